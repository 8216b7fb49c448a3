// VirtualProtect checked against what the system maps: the pages' protection as
// /proc/self/maps shows it, so Linux only.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "win/windows.h"

namespace {

// The protection /proc/self/maps shows for the page at `address` ("rw-", "r-x"...).
std::string PagePermissions(const void* address) {
  std::ifstream maps("/proc/self/maps");
  uintptr_t at = reinterpret_cast<uintptr_t>(address);
  for (std::string line; std::getline(maps, line);) {
    unsigned long low = 0, high = 0;
    char perms[8] = {};
    if (sscanf(line.c_str(), "%lx-%lx %7s", &low, &high, perms) == 3 && at >= low && at < high)
      return std::string(perms, 3);
  }
  return "";
}

TEST(MemoryTest, VirtualProtectChangesPagesAndAnswersTheOldProtection) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  auto* block = static_cast<uint8_t*>(VirtualAlloc(nullptr, 2 * page, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(PagePermissions(block), "rw-");
  DWORD old = 0;
  // The second page alone, through a range that starts inside it.
  ASSERT_TRUE(VirtualProtect(block + page + 10, 20, PAGE_EXECUTE_READ, &old));
  EXPECT_EQ(old, PAGE_READWRITE);
  EXPECT_EQ(PagePermissions(block), "rw-");
  EXPECT_EQ(PagePermissions(block + page), "r-x");
  ASSERT_TRUE(VirtualProtect(block + page, 1, PAGE_READONLY, &old));
  EXPECT_EQ(old, PAGE_EXECUTE_READ);
  EXPECT_EQ(PagePermissions(block + page), "r--");

  struct Case {
    void* address;
    SIZE_T bytes;
    DWORD protect;
    bool withOld;
    DWORD error;
  } refused[] = {
      {block, 16, PAGE_READWRITE, false, 87},        // no place for the old protection
      {block, 16, 0x1234, true, 87},                 // no such protection
      {block, 0, PAGE_READWRITE, true, 87},          // nothing to change
      {block + page, 2 * page, PAGE_READWRITE, true, 487},  // runs past the block
      {reinterpret_cast<void*>(16), 16, PAGE_READWRITE, true, 487},  // not ours
  };
  for (const Case& c : refused) {
    SetLastError(0);
    DWORD before = 0xABCD;
    EXPECT_FALSE(VirtualProtect(c.address, c.bytes, c.protect, c.withOld ? &before : nullptr));
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(before, 0xABCDu);
  }
  EXPECT_TRUE(VirtualFree(block, 0, MEM_RELEASE));
  EXPECT_FALSE(VirtualProtect(block, 16, PAGE_READWRITE, &old));  // released
}

}  // namespace
