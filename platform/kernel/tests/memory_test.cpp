#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "win/windows.h"

namespace {

int WINAPI Combine(int a, int b, int c) { return a * 100 + b * 10 + c; }

TEST(MemoryTest, GeneratedCodeInAnExecutableBlockReachesAStdcallFunction) {
  // push ebp; mov ebp,esp; mov eax,imm32; push [ebp+10h]; push [ebp+0Ch]; push [ebp+8];
  // call eax; pop ebp; ret  -- called caller-cleans, calling a stdcall target.
  std::vector<uint8_t> code = {0x55, 0x8B, 0xEC, 0xB8, 0, 0, 0, 0};
  uint32_t target = reinterpret_cast<uint32_t>(&Combine);
  memcpy(&code[4], &target, 4);
  for (uint8_t displacement : {0x10, 0x0C, 0x08}) code.insert(code.end(), {0xFF, 0xB5, displacement, 0, 0, 0});
  code.insert(code.end(), {0xFF, 0xD0, 0x5D, 0xC3});

  void* block = VirtualAlloc(nullptr, 64, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE);
  ASSERT_NE(block, nullptr);
  memcpy(block, code.data(), code.size());
  auto thunk = reinterpret_cast<int (*)(int, int, int)>(block);
  EXPECT_EQ(thunk(1, 2, 3), 123);
  EXPECT_EQ(thunk(7, 0, 9), 709);
  EXPECT_TRUE(VirtualFree(block, 0, MEM_RELEASE));
  EXPECT_FALSE(VirtualFree(block, 0, MEM_RELEASE));
}

TEST(MemoryTest, VirtualAllocRefusesWhatItCannotHonour) {
  EXPECT_EQ(VirtualAlloc(nullptr, 0, MEM_COMMIT, PAGE_READWRITE), nullptr);
  EXPECT_EQ(VirtualAlloc(nullptr, 16, MEM_COMMIT, 0x1234), nullptr);
  void* block = VirtualAlloc(nullptr, 4096, MEM_RESERVE, PAGE_READWRITE);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(VirtualAlloc(block, 4096, MEM_COMMIT, PAGE_READWRITE), block);
  EXPECT_FALSE(VirtualFree(block, 4096, MEM_RELEASE));  // release takes size 0
  EXPECT_TRUE(VirtualFree(block, 0, MEM_RELEASE));
}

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

TEST(MemoryTest, HeapZeroesOnRequest) {
  HANDLE heap = GetProcessHeap();
  auto* block = static_cast<uint8_t*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 1236));
  ASSERT_NE(block, nullptr);
  bool allZero = true;
  for (int i = 0; i < 1236; ++i) allZero = allZero && block[i] == 0;
  EXPECT_TRUE(allZero);
  EXPECT_TRUE(HeapFree(heap, 0, block));
  EXPECT_EQ(HeapAlloc(reinterpret_cast<HANDLE>(0x77), 0, 16), nullptr);
}

}  // namespace
