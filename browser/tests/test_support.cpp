#include "test_support.h"

#include <algorithm>
#include <cstdio>

#include "engine_binding.h"
#include "platform/modules.h"

namespace browser_test {

namespace {
constexpr char16_t kHostClass[] = u"BrowserTestHost";
}

std::vector<RecordedMessage>& RecordedMessages() {
  static std::vector<RecordedMessage> messages;
  return messages;
}

bool Received(UINT message) {
  const auto& messages = RecordedMessages();
  return std::any_of(messages.begin(), messages.end(), [message](const RecordedMessage& m) { return m.message == message; });
}

LRESULT CALLBACK RecordingWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  RecordedMessages().push_back({window, message, wParam, lParam});
  if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) return kPreviousAnswer;
  return DefWindowProcW(window, message, wParam, lParam);
}

std::vector<std::string> OnlyCalls(const std::vector<std::string>& calls, const std::vector<std::string>& names) {
  std::vector<std::string> kept;
  for (const std::string& call : calls) {
    std::string name = call.substr(0, call.find('('));
    if (std::find(names.begin(), names.end(), name) != names.end()) kept.push_back(call);
  }
  return kept;
}

std::string Hex(const void* pointer) {
  if (pointer == nullptr) return "null";
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(pointer)));
  return text;
}

void BrowserTest::SetUp() {
  VirtualClockTest::SetUp();
  platform::SetEngineModule("scripted");
  ASSERT_TRUE(control.Bind()) << "the scripted engine module did not load";
  BindEngineModule(LoadLibraryA("wke.dll"));
  control.ScriptedReset();
  RecordedMessages().clear();
  static bool registered = [] {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = RecordingWindowProc;
    windowClass.lpszClassName = AsWide(kHostClass);
    return RegisterClassW(&windowClass) != 0;
  }();
  ASSERT_TRUE(registered);
}

void BrowserTest::TearDown() {
  for (HWND window : windows)
    if (IsWindow(window)) DestroyWindow(window);
  windows.clear();
  VirtualClockTest::TearDown();
}

HWND BrowserTest::MakeHostWindow(int width, int height, DWORD exStyle, int x, int y) {
  HWND window = CreateWindowExW(exStyle, AsWide(kHostClass), AsWide(u"host"), WS_POPUP | WS_VISIBLE, x, y, width, height, nullptr,
                                nullptr, nullptr, nullptr);
  windows.push_back(window);
  return window;
}

std::string BrowserTest::LastViewName() const {
  wkeWebView view = control.ScriptedLastView();
  return "v" + std::to_string(control.ScriptedViewId(view));
}

}  // namespace browser_test
