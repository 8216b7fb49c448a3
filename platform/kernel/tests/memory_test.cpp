#include <gtest/gtest.h>

#include <cstring>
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

TEST(MemoryTest, HeapZeroesOnRequest) {
  HANDLE heap = GetProcessHeap();
  auto* block = static_cast<uint8_t*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 1236));
  ASSERT_NE(block, nullptr);
  bool allZero = true;
  for (int i = 0; i < 1236; ++i) allZero = allZero && block[i] == 0;
  EXPECT_TRUE(allZero);
  EXPECT_TRUE(HeapFree(heap, 0, block));
}

}  // namespace
