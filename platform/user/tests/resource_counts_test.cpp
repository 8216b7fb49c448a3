// Live resource counts: each kind of object raises its own count by one while it
// lives and nothing else; releasing it brings every count back.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/resource_counts.h"
#include "testing/dib_section.h"
#include "testing/virtual_clock_fixture.h"
#include "win/windows.h"

namespace {

using platform::ResourceCounts;

const char16_t kClassName[] = u"ResourceCountsTest";

LRESULT CALLBACK PlainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

DWORD WINAPI WaitForEvent(LPVOID event) {
  WaitForSingleObject(static_cast<HANDLE>(event), INFINITE);
  return 0;
}

class ResourceCountsTest : public platform::testing::VirtualClockTest {
 protected:
  void SetUp() override {
    VirtualClockTest::SetUp();
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = PlainProc;
    windowClass.lpszClassName = reinterpret_cast<LPCWSTR>(kClassName);
    RegisterClassW(&windowClass);
    platform::testing::DrainMessages();
  }
};

struct Step {
  const char* what;
  std::function<void()> make;
  std::function<void()> release;
  std::function<void(ResourceCounts&)> expectedChange;  // applied to the counts before
};

TEST_F(ResourceCountsTest, EachObjectCountsWhileItLives) {
  HANDLE event = nullptr, waitableTimer = nullptr, thread = nullptr, threadGo = nullptr;
  HWND window = nullptr;
  UINT_PTR timer = 0;
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  void* block = nullptr;
  void* codeBlock = nullptr;
  const std::vector<Step> steps = {
      {"event", [&] { event = CreateEventA(nullptr, TRUE, FALSE, nullptr); }, [&] { CloseHandle(event); },
       [](ResourceCounts& c) { c.kernelHandles += 1; }},
      {"waitable timer", [&] { waitableTimer = CreateWaitableTimerA(nullptr, FALSE, nullptr); },
       [&] { CloseHandle(waitableTimer); }, [](ResourceCounts& c) { c.kernelHandles += 1; }},
      {"thread",
       [&] {
         threadGo = CreateEventA(nullptr, TRUE, FALSE, nullptr);
         thread = CreateThread(nullptr, 0, WaitForEvent, threadGo, 0, nullptr);
       },
       [&] {
         SetEvent(threadGo);
         WaitForSingleObject(thread, INFINITE);
         CloseHandle(thread);
         CloseHandle(threadGo);
       },
       // Its handle and its go event.
       [](ResourceCounts& c) {
         c.kernelHandles += 2;
         c.threads += 1;
       }},
      {"window",
       [&] {
         window = CreateWindowExW(0, reinterpret_cast<LPCWSTR>(kClassName), nullptr, 0, 0, 0, 20, 20, nullptr,
                                  nullptr, nullptr, nullptr);
       },
       [&] { DestroyWindow(window); }, [](ResourceCounts& c) { c.windows += 1; }},
      {"thread timer", [&] { timer = SetTimer(nullptr, 0, 1000, nullptr); }, [&] { KillTimer(nullptr, timer); },
       [](ResourceCounts& c) { c.timers += 1; }},
      {"memory DC", [&] { dc = CreateCompatibleDC(nullptr); }, [&] { DeleteDC(dc); },
       [](ResourceCounts& c) {
         c.deviceContexts += 1;
         c.gdiObjects += 1;
       }},
      {"DIB section",
       [&] {
         BITMAPINFO info = platform::testing::DibInfo(8, -8);
         void* bits = nullptr;
         bitmap = CreateDIBSection(nullptr, &info, 0, &bits, nullptr, 0);
       },
       [&] { DeleteObject(bitmap); },
       [](ResourceCounts& c) {
         c.dibSections += 1;
         c.gdiObjects += 1;
       }},
      {"read-write block", [&] { block = VirtualAlloc(nullptr, 4096, MEM_COMMIT, PAGE_READWRITE); },
       [&] { VirtualFree(block, 0, MEM_RELEASE); }, [](ResourceCounts& c) { c.virtualBlocks += 1; }},
      {"executable block", [&] { codeBlock = VirtualAlloc(nullptr, 64, MEM_COMMIT, PAGE_EXECUTE_READWRITE); },
       [&] { VirtualFree(codeBlock, 0, MEM_RELEASE); },
       [](ResourceCounts& c) {
         c.virtualBlocks += 1;
         c.executableBlocks += 1;
       }},
  };
  // The process's own thread count also moves with threads of earlier tests that are
  // still leaving: it is reported, not compared here.
  auto live = [] {
    ResourceCounts counts = platform::LiveResourceCounts();
    counts.processThreads = 0;
    return counts;
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    ResourceCounts before = live();
    step.make();
    ResourceCounts expected = before;
    step.expectedChange(expected);
    ResourceCounts during = live();
    EXPECT_EQ(during, expected) << "got      " << platform::ResourceCountsText(during) << "\nexpected "
                                << platform::ResourceCountsText(expected);
    step.release();
    platform::testing::DrainMessages();
    ResourceCounts after = live();
    EXPECT_EQ(after, before) << "got      " << platform::ResourceCountsText(after) << "\nexpected "
                             << platform::ResourceCountsText(before);
  }
}

TEST_F(ResourceCountsTest, ExecutableBlockCountFollowsACommitThatChangesProtection) {
  ResourceCounts before = platform::LiveResourceCounts();
  void* block = VirtualAlloc(nullptr, 4096, MEM_RESERVE, PAGE_READWRITE);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(platform::LiveResourceCounts().executableBlocks, before.executableBlocks);
  ASSERT_EQ(VirtualAlloc(block, 4096, MEM_COMMIT, PAGE_EXECUTE_READWRITE), block);
  EXPECT_EQ(platform::LiveResourceCounts().executableBlocks, before.executableBlocks + 1);
  VirtualFree(block, 0, MEM_RELEASE);
  EXPECT_EQ(platform::LiveResourceCounts(), before);
}

// Other threads (those of earlier tests still leaving) may free a little meanwhile:
// the figures are compared with 64 KiB to spare against a 4 MiB block.
TEST(MemoryFigures, HeapFiguresSeeAnAllocation) {
  constexpr uint64_t kSpare = 64 * 1024;
  platform::MemoryFigures before = platform::CurrentMemory();
  std::vector<char> block(4 << 20, 'x');
  platform::MemoryFigures during = platform::CurrentMemory();
  EXPECT_GE(during.heapBytes + kSpare, before.heapBytes + block.size());
  EXPECT_GT(during.residentBytes, 0u);
  block = {};
  block.shrink_to_fit();
  EXPECT_LT(platform::CurrentMemory().heapBytes + block.capacity(), during.heapBytes - (4 << 20) + kSpare);
}

}  // namespace
