// Timers on the virtual clock, and the modal message box: its answers, its loop that
// keeps the thread's timers ticking, and the unattended mode.
#include <cstdlib>

#include "platform/clock.h"
#include "testing/virtual_clock_fixture.h"
#include "toolkit_fixture.h"
#include "ui/form.h"
#include "ui/message_box.h"
#include "ui/message_loop.h"
#include "ui/timer.h"

namespace toolkit_test {
namespace {

using TimerTest = FormOnVirtualClockTest;

TEST_F(TimerTest, TicksComeOnePeriodApartUntilStopped) {
  ui::Timer& timer = form->GetTimer("钟");
  std::vector<uint64_t> ticks;
  timer.onTick = [&] {
    ticks.push_back(platform::ClockNowMs());
    if (ticks.size() == 3) timer.SetPeriod(0);
  };
  uint64_t start = platform::ClockNowMs();
  timer.SetPeriod(250);
  EXPECT_EQ(timer.Period(), 250);
  platform::testing::PumpMessagesUntil([&] { return ticks.size() == 3; }, 5000);
  ASSERT_EQ(ticks.size(), 3u);
  for (size_t i = 0; i < ticks.size(); ++i) EXPECT_EQ(ticks[i] - start, 250 * (i + 1)) << "tick " << i;
  EXPECT_EQ(timer.Period(), 0);
  // Stopped: a long wait brings no tick.
  uint64_t until = platform::ClockNowMs() + 2000;
  while (platform::ClockNowMs() < until) {
    Pump();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(until - platform::ClockNowMs()), QS_ALLINPUT);
  }
  EXPECT_EQ(ticks.size(), 3u);
}

TEST_F(TimerTest, SettingThePeriodAgainRestartsTheWait) {
  ui::Timer& timer = form->GetTimer("钟");
  std::vector<uint64_t> ticks;
  timer.onTick = [&] {
    ticks.push_back(platform::ClockNowMs());
    timer.SetPeriod(0);  // as the program's ticks do: stop, work, re-arm
    if (ticks.size() < 2) timer.SetPeriod(1000);
  };
  uint64_t start = platform::ClockNowMs();
  timer.SetPeriod(1000);
  platform::testing::PumpMessagesUntil([&] { return ticks.size() == 2; }, 10000);
  ASSERT_EQ(ticks.size(), 2u);
  EXPECT_EQ(ticks[0] - start, 1000u);
  EXPECT_EQ(ticks[1] - start, 2000u);
}

// The box's buttons, from its window's rectangle: right-aligned, 80 by 26, 10 apart,
// 12 from the right and bottom edges.
POINT BoxButton(HWND box, int fromRight) {
  RECT rect{};
  GetWindowRect(box, &rect);
  return POINT{rect.right - 12 - 40 - fromRight * 90, rect.bottom - 12 - 13};
}

struct BoxCase {
  unsigned flags;
  int fromRight;  // which button the test clicks
  int answer;
};

class MessageBoxTest : public TimerTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(MessageBoxTest, AnswersTheClickedButtonWhileTimersTick) {
  const BoxCase& row = GetParam();
  ui::Timer& timer = form->GetTimer("钟");
  int ticks = 0;
  HWND box = nullptr;
  timer.onTick = [&] {
    ++ticks;
    // The box has the focus while it is open; click once a few ticks have come.
    if (ticks == 3) {
      box = GetFocus();
      Click(BoxButton(box, row.fromRight));
    }
  };
  timer.SetPeriod(100);
  int answer = ui::MessageBox("登陆成功！", row.flags, "提示：");
  EXPECT_EQ(answer, row.answer);
  EXPECT_GE(ticks, 3) << "the form's timer kept ticking while the box was open";
  EXPECT_NE(box, form->Handle());
  EXPECT_FALSE(IsWindow(box)) << "the box is gone once answered";
  EXPECT_TRUE(IsWindowEnabled(form->Handle()));
  timer.SetPeriod(0);
}

INSTANTIATE_TEST_SUITE_P(Flags, MessageBoxTest,
                         ::testing::Values(BoxCase{0, 0, IDOK}, BoxCase{4, 0, IDNO}, BoxCase{4, 1, IDYES}));

TEST(MessageBoxUnattended, AnswersTheFirstButtonAndPrintsOneLine) {
  setenv("PROMO_UNATTENDED", "1", 1);
  struct Row {
    unsigned flags;
    int answer;
  } rows[] = {{0, IDOK}, {4, IDYES}};
  for (const Row& row : rows) {
    ::testing::internal::CaptureStdout();
    int answer = ui::MessageBox("程序已经运行，是否关闭前一个进程", row.flags, "程序已运行");
    std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(answer, row.answer);
    EXPECT_EQ(printed, reinterpret_cast<const char*>(u8"程序已运行: 程序已经运行，是否关闭前一个进程\n"));
  }
  unsetenv("PROMO_UNATTENDED");
}

}  // namespace
}  // namespace toolkit_test

namespace toolkit_test {
namespace {

TEST_F(TimerTest, MessageLoopRunsUntilTheFormIsClosed) {
  ui::Timer& timer = form->GetTimer("钟");
  int ticks = 0;
  timer.onTick = [&] {
    if (++ticks == 3) form->Close();
  };
  timer.SetPeriod(100);
  platform::testing::Watchdog watchdog(10000, "the loop did not return");
  ui::RunMessageLoop(*form);
  EXPECT_EQ(ticks, 3);
  EXPECT_FALSE(IsWindow(form->Handle()));
}

DWORD WINAPI CloseFromWorker(LPVOID parameter) {
  static_cast<ui::Form*>(parameter)->Close();
  return 0;
}

TEST_F(TimerTest, ACloseFromAnotherThreadEndsTheLoopToo) {
  HANDLE thread = CreateThread(nullptr, 0, CloseFromWorker, form.get(), 0, nullptr);
  ASSERT_NE(thread, nullptr);
  platform::testing::Watchdog watchdog(10000, "the loop did not return");
  ui::RunMessageLoop(*form);
  EXPECT_FALSE(IsWindow(form->Handle()));
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
}

}  // namespace
}  // namespace toolkit_test

namespace toolkit_test {
namespace {

// The system's end of the session: the form consents to the query, and only an end
// that happens (WM_ENDSESSION with TRUE) raises the event.
TEST_F(TimerTest, TheSessionsEndRaisesTheEventOnce) {
  int raised = 0;
  form->onSessionEnd = [&] { ++raised; };
  struct Step {
    UINT message;
    WPARAM wParam;
    LRESULT answer;
    int raisedAfter;
  } steps[] = {
      {WM_QUERYENDSESSION, 0, TRUE, 0},
      {WM_ENDSESSION, FALSE, 0, 0},  // another program refused: the session goes on
      {WM_QUERYENDSESSION, 0, TRUE, 0},
      {WM_ENDSESSION, TRUE, 0, 1},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(SendMessageW(form->Handle(), step.message, step.wParam, 0), step.answer) << step.message;
    EXPECT_EQ(raised, step.raisedAfter) << step.message;
  }
}

}  // namespace
}  // namespace toolkit_test
