// The notifier between a view and the program's callbacks: notices and questions reach
// the registered callback on the owner thread; a view that is closed or gone is called
// no more, and every question gets exactly one answer, the default when the program
// cannot give one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_strings.h"
#include "manual_deadlines.h"
#include "notification_queue.h"
#include "services/text_codec.h"
#include "view_notifier.h"

namespace {

using namespace wkechromium;

const auto kView = reinterpret_cast<wkeWebView>(0x40);

std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

void WKE_CALL OnTitle(wkeWebView view, void*, wkeString title) {
  Calls().push_back((view == kView ? "title " : "title of another view ") + services::Utf16ToUtf8(EngineStrings::Read(title)));
}

bool WKE_CALL OnConfirm(wkeWebView, void* param, wkeString message) {
  Calls().push_back("confirm " + services::Utf16ToUtf8(EngineStrings::Read(message)));
  return param != nullptr;
}

class ViewNotifierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Calls().clear();
    ASSERT_TRUE(NotificationQueue::PrepareCurrentThread());
    notifier = ViewNotifier::Make(kView, deadlines);
    notifier->SetOwnerThread(NotificationQueue::CurrentThread());
  }
  void TearDown() override {
    NotificationQueue::RunQueuedTasks(false);
    NotificationQueue::ReleaseCurrentThread();
  }
  void RunOwnerThreadTasks() { NotificationQueue::RunQueuedTasks(false); }
  void Register(Notification which, auto function, bool param = true) {
    notifier->SetHandler(which, reinterpret_cast<void*>(function), param ? this : nullptr);
  }

  ManualDeadlines deadlines;
  std::shared_ptr<ViewNotifier> notifier;
};

TEST_F(ViewNotifierTest, ANoticeRunsOnTheOwnerThreadUnlessTheViewIsClosedOrGoneMeanwhile) {
  Register(Notification::TitleChanged, OnTitle);
  notifier->TitleChanged(u"one");
  EXPECT_TRUE(Calls().empty()) << "a notice waits for the owner thread's dispatching";
  RunOwnerThreadTasks();
  EXPECT_EQ(Calls(), std::vector<std::string>{"title one"});

  notifier->TitleChanged(u"closed before it ran");
  notifier->Close();
  notifier->TitleChanged(u"after the close");
  notifier->SetHandler(Notification::TitleChanged, reinterpret_cast<void*>(OnTitle), nullptr);
  RunOwnerThreadTasks();
  EXPECT_EQ(Calls(), std::vector<std::string>{"title one"});

  auto other = ViewNotifier::Make(reinterpret_cast<wkeWebView>(0x50), deadlines);
  other->SetOwnerThread(NotificationQueue::CurrentThread());
  other->SetHandler(Notification::TitleChanged, reinterpret_cast<void*>(OnTitle), nullptr);
  other->TitleChanged(u"gone before it ran");
  other.reset();
  RunOwnerThreadTasks();
  EXPECT_EQ(Calls(), std::vector<std::string>{"title one"});
}

TEST_F(ViewNotifierTest, EveryQuestionGetsExactlyOneAnswer) {
  struct Case {
    const char* what;
    bool registered;
    bool handlerSays;
    bool closeFirst;      // the view is closed while the question waits
    bool boundFirst;      // the answer bound passes before the owner thread runs
    std::vector<std::string> calls;
    std::vector<bool> answers;
  } cases[] = {
      {"no handler: the default at once", false, true, false, false, {}, {false}},
      {"the handler's yes", true, true, false, false, {"confirm sure?"}, {true}},
      {"the handler's no", true, false, false, false, {"confirm sure?"}, {false}},
      {"closed meanwhile: the default", true, true, true, false, {}, {false}},
      {"not answered in time: the default, once", true, true, false, true, {}, {false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Calls().clear();
    notifier = ViewNotifier::Make(kView, deadlines);
    notifier->SetOwnerThread(NotificationQueue::CurrentThread());
    if (c.registered) Register(Notification::ConfirmBox, OnConfirm, c.handlerSays);
    std::vector<bool> answers;
    notifier->Confirm(u"sure?", [&](bool ok) { answers.push_back(ok); });
    if (c.closeFirst) notifier->Close();
    if (c.boundFirst) deadlines.RunAll();
    RunOwnerThreadTasks();
    deadlines.RunAll();
    EXPECT_EQ(Calls(), c.calls);
    EXPECT_EQ(answers, c.answers);
  }
}

TEST_F(ViewNotifierTest, AQuestionToAThreadThatCannotBeAskedGetsTheDefaultAtOnce) {
  Register(Notification::ConfirmBox, OnConfirm);
  notifier->SetOwnerThread(0);  // no thread of the platform's
  std::vector<bool> answers;
  notifier->Confirm(u"sure?", [&](bool ok) { answers.push_back(ok); });
  EXPECT_EQ(answers, std::vector<bool>{false});
  EXPECT_EQ(deadlines.Waiting(), 0u);
  RunOwnerThreadTasks();
  EXPECT_TRUE(Calls().empty());
}

}  // namespace
