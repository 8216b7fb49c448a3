#include "test_support.h"

#include <algorithm>
#include <cstdio>

#include "engine_binding.h"
#include "platform/modules.h"

namespace browser_test {
namespace {

std::optional<LRESULT> HostAnswer(HWND, UINT message, WPARAM, LPARAM) {
  if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) return kPreviousAnswer;
  return std::nullopt;
}

}  // namespace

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
  hosts.emplace(platform::testing::EveryMessage);
}

void BrowserTest::TearDown() {
  hosts.reset();
  VirtualClockTest::TearDown();
}

HWND BrowserTest::MakeHostWindow(int width, int height, DWORD exStyle, int x, int y) {
  return hosts->Create("host", WS_VISIBLE, {x, y, x + width, y + height}, nullptr, HostAnswer, exStyle);
}

std::string BrowserTest::LastViewName() const {
  wkeWebView view = control.ScriptedLastView();
  return "v" + std::to_string(control.ScriptedViewId(view));
}

}  // namespace browser_test
