// Callback thunks: their exact bytes, and every adapter reached through its thunk by
// the engine, handing its handler program text and numbers.
#include <cstring>
#include <string>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "engine_callbacks.h"
#include "render/layered_update.h"
#include "test_support.h"
#include "wke_browser.h"

namespace {

using browser_test::BrowserTest;
using browser_test::U8;

// Copies a thunk's bytes for an argument count `n`, sized by `ThunkSize(n)`. The tests below show
// that size is 12 + 6·n bytes: 30 for three arguments, 54 for seven.
std::vector<uint8_t> ThunkBytes(const void* thunk, int n) {
  const auto* bytes = static_cast<const uint8_t*>(thunk);
  return std::vector<uint8_t>(bytes, bytes + ThunkSize(n));
}

// Gives the low 32 bits of an address, least significant byte first, the way a thunk embeds its
// adapter. For example, 0x12345678 gives 78 56 34 12.
std::vector<uint8_t> AddressBytes(const void* address) {
  auto value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address));
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
          static_cast<uint8_t>(value >> 24)};
}

// A three-argument thunk is laid out as a four-byte head, the adapter's four address bytes, three
// six-byte pushes and a four-byte tail. That is 4 + 4 + 18 + 4 = 30 bytes.
TEST(Thunk, ThreeArgumentsExactBytes) {
  const void* adapter = reinterpret_cast<const void*>(&TitleChangedAdapter);
  void* thunk = MakeThunk(adapter, 3);
  ASSERT_NE(thunk, nullptr);
  std::vector<uint8_t> expected = {0x55, 0x8B, 0xEC, 0xB8};
  for (uint8_t b : AddressBytes(adapter)) expected.push_back(b);
  // Each push carries a 32-bit displacement, highest first: 0x10, 0x0C, then 0x08. This is 8 +
  // 4·(n−1) stepping down by 4, so the arguments are copied from last to first.
  for (uint8_t b : {0xFF, 0xB5, 0x10, 0x00, 0x00, 0x00, 0xFF, 0xB5, 0x0C, 0x00, 0x00, 0x00, 0xFF, 0xB5, 0x08, 0x00,
                    0x00, 0x00, 0xFF, 0xD0, 0x5D, 0xC3})
    expected.push_back(b);
  ASSERT_EQ(expected.size(), 30u);
  EXPECT_EQ(ThunkBytes(thunk, 3), expected);
  VirtualFree(thunk, 0, MEM_RELEASE);
}

// With seven arguments the first push, at bytes 8 to 14, uses displacement 8 + 4·6 = 32. The
// seventh push sits at 8 + 6·6 = 44.
TEST(Thunk, SevenArgumentsFirstPushesDisplacement32) {
  void* thunk = MakeThunk(reinterpret_cast<const void*>(&LayeredPaintUpdated), 7);
  ASSERT_NE(thunk, nullptr);
  std::vector<uint8_t> bytes = ThunkBytes(thunk, 7);
  ASSERT_EQ(bytes.size(), 54u);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 8, bytes.begin() + 14),
            (std::vector<uint8_t>{0xFF, 0xB5, 32, 0, 0, 0}));
  // The last push copies the first argument, just above the return address.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 44, bytes.begin() + 50),
            (std::vector<uint8_t>{0xFF, 0xB5, 8, 0, 0, 0}));
  EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end()), (std::vector<uint8_t>{0xFF, 0xD0, 0x5D, 0xC3}));
  VirtualFree(thunk, 0, MEM_RELEASE);
}

// A stdcall function with four arguments, called through a thunk with the
// caller-cleans convention: the arguments arrive in order, the result comes back and
// the caller's stack is intact.
int32_t __attribute__((stdcall)) Combine(int32_t a, int32_t b, int32_t c, int32_t d) {
  // Each argument lands in its own decimal digit, so a swapped or shifted argument changes the
  // result. For example, (1, 2, 3, 4) gives 1234.
  return a * 1000 + b * 100 + c * 10 + d;
}

TEST(Thunk, BridgesCallerCleansToStdcall) {
  void* thunk = MakeThunk(reinterpret_cast<const void*>(&Combine), 4);
  ASSERT_NE(thunk, nullptr);
  auto call = reinterpret_cast<int32_t(__attribute__((cdecl))*)(int32_t, int32_t, int32_t, int32_t)>(thunk);
  // Three calls in a row, each with a different last argument, show that every call still finds
  // its arguments in place after the previous one returned. Round 2 passes d = 6 and expects 1236.
  for (int round = 0; round < 3; ++round) EXPECT_EQ(call(1, 2, 3, 4 + round), 1234 + round);
  VirtualFree(thunk, 0, MEM_RELEASE);
}

// A thunk's page can be run but not written: VirtualProtect answers its protection,
// PAGE_EXECUTE_READ, when asked to set it again.
TEST(Thunk, LivesInAPageThatIsExecutableButNotWritable) {
  void* thunk = MakeThunk(reinterpret_cast<const void*>(&Combine), 4);
  ASSERT_NE(thunk, nullptr);
  DWORD old = 0;
  // Setting the protection it already has reports the old value. So `PAGE_EXECUTE_READ` coming
  // back means `MakeThunk` left the page read-and-execute.
  ASSERT_TRUE(VirtualProtect(thunk, ThunkSize(4), PAGE_EXECUTE_READ, &old));
  EXPECT_EQ(old, PAGE_EXECUTE_READ);
#ifdef _WIN32
  MEMORY_BASIC_INFORMATION page{};
  ASSERT_EQ(VirtualQuery(thunk, &page, sizeof page), sizeof page);
  EXPECT_EQ(page.Protect, static_cast<DWORD>(PAGE_EXECUTE_READ));
#else
  // What the kernel holds for the page, not what the stand-in remembers.
  std::ifstream maps("/proc/self/maps");
  std::string perms;
  for (std::string line; std::getline(maps, line);) {
    unsigned long low = 0, high = 0;
    char p[8] = {};
    uintptr_t at = reinterpret_cast<uintptr_t>(thunk);
    // Keeps the first three permission characters of the mapping whose range holds the thunk's
    // address. The range's high end is exclusive.
    if (sscanf(line.c_str(), "%lx-%lx %7s", &low, &high, p) == 3 && at >= low && at < high) perms.assign(p, 3);
  }
  EXPECT_EQ(perms, "r-x");
#endif
  VirtualFree(thunk, 0, MEM_RELEASE);
}

// What the handlers saw.
struct Seen {
  // Handlers append to or replace these fields; `SetUp` clears `seen` before each test so nothing
  // carries over.
  std::vector<std::string> texts;
  std::vector<int32_t> numbers;
};
// One global, because the handlers are plain functions with no context argument.
Seen seen;

void TextHandler(const char* text) { seen.texts.push_back(text); }
bool ConfirmYes(const char* text) {
  seen.texts.push_back(text);
  return true;
}
std::string PromptReply(const char* message, const char* preset) {
  seen.texts.push_back(message);
  seen.texts.push_back(preset);
  // The handler answers in this file's narrow string; the prompt test checks that the engine's
  // buffer receives the same text as UTF-8.
  return "回答";
}
void ConsoleHandler(int32_t source, int32_t type, int32_t level, const char* message, const char* url, int32_t line) {
  // Replaces rather than appends, so only the latest console message is kept.
  seen.numbers = {source, type, level, line};
  seen.texts = {message, url};
}
bool NavigationNo(int32_t type, const char* url) {
  seen.numbers.push_back(type);
  seen.texts.push_back(url);
  return false;
}
wkeWebView CreateViewHandlerRecord(int32_t type, const char* url, const char* target, int32_t x, int32_t y,
                                   int32_t width, int32_t height, int32_t flags) {
  seen.numbers = {type, x, y, width, height, flags};
  seen.texts = {url, target};
  // An arbitrary non-null view handle, used to check that the adapter hands the handler's result
  // back to the engine.
  return reinterpret_cast<wkeWebView>(0x1234);
}
// Appends the URL but replaces the numbers, so each call leaves only its own frame pair.
void DocumentReadyRecord(const char* url, int32_t frame, int32_t mainFrame) {
  seen.texts.push_back(url);
  seen.numbers = {frame, mainFrame};
}
void LoadingFinishRecord(const char* url, int32_t result, const char* reason) {
  seen.texts = {url, reason};
  seen.numbers = {result};
}

class CallbackTest : public BrowserTest {
 protected:
  void SetUp() override {
    BrowserTest::SetUp();
    seen = Seen{};
    // Every test gets a freshly created browser, whose creation already builds the callback thunk
    // table.
    ASSERT_TRUE(browser.Create(MakeHostWindow(), kRendererGdi));
    view = browser.GetWebView();
  }
  void TearDown() override {
    browser.Destroy();
    BrowserTest::TearDown();
  }
  WkeBrowser browser;
  wkeWebView view = nullptr;
};

TEST_F(CallbackTest, BuildingTwiceKeepsTheTable) {
  CallbackThunks before = browser.Thunks();
  for (void* entry : before.entries) EXPECT_NE(entry, nullptr);
  // Building again must reuse the existing thunks. Handles registered with the engine point at
  // these addresses, so the test requires them to stay the same.
  browser.BuildCallbackThunks();
  EXPECT_EQ(browser.Thunks().entries, before.entries);
  for (int i = 0; i < kCallbackThunkCount; ++i) {
    SCOPED_TRACE(i);
    std::vector<uint8_t> bytes = ThunkBytes(before.entries[i], Notification(i).argumentCount);
    // Bytes 4 to 8 of each thunk, right after the four-byte head, must hold the address of the
    // adapter that `Notification(i)` names.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 4, bytes.begin() + 8), AddressBytes(Notification(i).adapter));
  }
}

TEST_F(CallbackTest, RegistrationPassesViewThunkAndHandler) {
  // Clears the engine call log so only the two registrations below are compared.
  control.ScriptedClearCalls();
  browser.OnTitleChanged(TextHandler);
  // A null handler still registers the thunk with the engine; only the handler argument is logged
  // as null.
  browser.OnLoadingFinish(nullptr);
  const std::string v = LastViewName();
  EXPECT_TRUE(platform::testing::SameSequence(
      Calls(),
      {"wkeOnTitleChanged(" + v + "," + browser_test::Hex(browser.Thunks().entries[kTitleChangedThunk]) + "," +
           browser_test::Hex(reinterpret_cast<void*>(&TextHandler)) + ")",
       "wkeOnLoadingFinish(" + v + "," + browser_test::Hex(browser.Thunks().entries[kLoadingFinishThunk]) + ",null)"}));
}

TEST_F(CallbackTest, TextNotificationsArriveAsGbk) {
  browser.OnTitleChanged(TextHandler);
  browser.OnURLChanged(TextHandler);
  browser.OnAlertBox(TextHandler);
  // The engine is given UTF-8 built by `U8`, while the expected values are this file's plain
  // narrow literals. A match means the adapter converted the text before calling the handler. A
  // void handler makes the raise return 0.
  EXPECT_EQ(control.ScriptedRaiseTitleChanged(view, U8(u8"标题")), 0);
  EXPECT_EQ(control.ScriptedRaiseURLChanged(view, "http://a.test/x"), 0);
  control.ScriptedRaiseAlert(view, U8(u8"提示"));
  EXPECT_EQ(seen.texts, (std::vector<std::string>{"标题", "http://a.test/x", "提示"}));
}

TEST_F(CallbackTest, ConfirmAndNavigationAnswersReachTheEngine) {
  browser.OnConfirmBox(ConfirmYes);
  // The handler's `true` reaches the engine as 1, and `NavigationNo`'s `false` reaches it as 0.
  EXPECT_EQ(control.ScriptedRaiseConfirm(view, U8(u8"确定吗")), 1);
  browser.OnNavigation(NavigationNo);
  EXPECT_EQ(control.ScriptedRaiseNavigation(view, WKE_NAVIGATION_TYPE_LINKCLICK, "http://a.test/n"), 0);
  EXPECT_EQ(seen.texts, (std::vector<std::string>{"确定吗", "http://a.test/n"}));
  EXPECT_EQ(seen.numbers, (std::vector<int32_t>{WKE_NAVIGATION_TYPE_LINKCLICK}));
}

TEST_F(CallbackTest, NullHandlerDefaults) {
  browser.OnConfirmBox(nullptr);
  browser.OnNavigation(nullptr);
  browser.OnCreateView(nullptr);
  browser.OnPromptBox(nullptr);
  // With no handler, confirm answers 0, navigation answers 1, create-view returns a null view and
  // prompt returns 0.
  EXPECT_EQ(control.ScriptedRaiseConfirm(view, "?"), 0);
  EXPECT_EQ(control.ScriptedRaiseNavigation(view, 5, "http://a.test/"), 1);
  EXPECT_EQ(control.ScriptedRaiseCreateView(view, 0, "http://a.test/", "_blank", 1, 2, 3, 4, 0x7F), 0);
  char reply[16] = "untouched";
  EXPECT_EQ(control.ScriptedRaisePrompt(view, "q", "d", reply, sizeof reply), 0);
  // A prompt with no handler empties the engine's reply buffer instead of leaving its earlier
  // contents.
  EXPECT_STREQ(reply, "");
}

TEST_F(CallbackTest, PromptReplyIsStoredInTheEnginesString) {
  browser.OnPromptBox(PromptReply);
  char reply[64] = {};
  // The raise returns 1 because a handler supplied a reply.
  EXPECT_EQ(control.ScriptedRaisePrompt(view, U8(u8"姓名"), U8(u8"张三"), reply, sizeof reply), 1);
  EXPECT_EQ(seen.texts, (std::vector<std::string>{"姓名", "张三"}));
  EXPECT_STREQ(reply, "\xE5\x9B\x9E\xE7\xAD\x94");  // UTF-8 of the reply
}

TEST_F(CallbackTest, ConsoleMessageOutsideGbkGetsTheDefaultCharacter) {
  browser.OnConsoleMessage(ConsoleHandler);
  // The three numbers and the line come through in the handler's order, 1, 2, 3 and 42. The
  // message carries bytes the handler cannot get in GBK.
  EXPECT_EQ(control.ScriptedRaiseConsole(view, 1, 2, 3, "bad \xE0\xB8\x81 char", "http://a.test/c.js", 42), 0);
  EXPECT_EQ(seen.numbers, (std::vector<int32_t>{1, 2, 3, 42}));
  EXPECT_EQ(seen.texts, (std::vector<std::string>{"bad ? char", "http://a.test/c.js"}));
}

TEST_F(CallbackTest, CreateViewFlagsAndResult) {
  browser.OnCreateView(CreateViewHandlerRecord);
  // Bits 1 and 5 give 2 + 32 = 34, which is 0x22. The handler must receive this exact value.
  const int statusBarAndResizable = (1 << 1) | (1 << 5);
  EXPECT_EQ(control.ScriptedRaiseCreateView(view, 3, U8(u8"http://a.test/新"), "_blank", 10, 20, 640, 480,
                                            statusBarAndResizable),
            0x1234);
  EXPECT_EQ(seen.numbers, (std::vector<int32_t>{3, 10, 20, 640, 480, 0x22}));
  EXPECT_EQ(seen.texts, (std::vector<std::string>{"http://a.test/新", "_blank"}));
}

TEST_F(CallbackTest, DocumentReadyAndLoadingFinish) {
  browser.OnDocumentReady(DocumentReadyRecord);
  browser.OnLoadingFinish(LoadingFinishRecord);
  // Both notifications return 0 to the engine. Frame 7 and main frame 9 reach the handler
  // unchanged.
  EXPECT_EQ(control.ScriptedRaiseDocumentReady(view, "http://a.test/d", 7, 9), 0);
  EXPECT_EQ(seen.texts, (std::vector<std::string>{"http://a.test/d"}));
  EXPECT_EQ(seen.numbers, (std::vector<int32_t>{7, 9}));
  EXPECT_EQ(control.ScriptedRaiseLoadingFinish(view, "http://a.test/f", WKE_LOADING_FAILED, U8(u8"失败")), 0);
  EXPECT_EQ(seen.texts, (std::vector<std::string>{"http://a.test/f", "失败"}));
  EXPECT_EQ(seen.numbers, (std::vector<int32_t>{WKE_LOADING_FAILED}));
}

TEST_F(CallbackTest, NotificationsOfALoadRunOnTheNextDispatch) {
  browser.OnTitleChanged(TextHandler);
  control.ScriptedSetPage("http://a.test/t", U8(u8"<html><head><title>首页</title></head><body></body></html>"));
  browser.LoadURL("http://a.test/t");
  // `LoadURL` raises nothing by itself; the title arrives only once messages are dispatched.
  EXPECT_TRUE(seen.texts.empty());  // the engine loads on the view's next message dispatch
  // Pumps for up to 1000 ms, stopping as soon as the handler has recorded something.
  platform::testing::PumpMessagesUntil([] { return !seen.texts.empty(); }, 1000);
  EXPECT_EQ(seen.texts, (std::vector<std::string>{"首页"}));
}

}  // namespace
