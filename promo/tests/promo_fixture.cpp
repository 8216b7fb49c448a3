/*
 * Runs each promotion scenario over the scripted engine and the virtual clock. SetUp binds the
 * engine module and starts the engine once per process, then resets its script, the app state and
 * the promotion form with its handlers wired. The browser is hosted in the host list box. The read
 * helpers turn the engine's call and click logs and the progress log into the plain strings that
 * the tests' tables hold. Every wait goes through WaitWithMessages, so thread timers such as
 * TimeProbe's and At's fire inside the program's own waits. TearDown must drop the browser before
 * the window that hosts it.
 */
#include "promo_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <map>
#include <cstdlib>
#include <regex>

#include "browser/engine_setup.h"
#include "browser/message_pump.h"
#include "browser/text_conversion.h"
#include "browser/wke_browser.h"
#include "platform/clock.h"
#include "platform/modules.h"
#include "promo_form.h"
#include "promo/app_state.h"
#include "promo/main_form_names.h"
#include "promo/run_control.h"
#include "ui/control.h"
#include "ui/form.h"
#include "ui/list_box.h"
#include "ui/timer.h"
#include "win/user.h"

namespace promo_testing {

// These texts must equal the engine's recorded script text exactly, since PageCalls results are
// compared as whole strings.
const char kAnchorCountJs[] = "document.getElementsByTagName('a').length";
const char kWholePageJs[] = "document.getElementsByTagName('html')[0].outerHTML";
const char kSilenceAlertsJs[] = "window.alert=function(str){return;}";

std::string Utf8(const std::string& gbk) { return TextToUtf8(gbk); }

std::string Load(const std::string& url) { return "load " + url; }
std::string Js(const std::string& script) { return "js " + script; }
std::string AnchorJs(int k, const char* property) {
  return Js("document.getElementsByTagName('a').item(" + std::to_string(k) + ")." + property);
}
// The expected click script dispatches a bubbling, cancelable "click" Event on anchor k.
std::string ClickJs(int k) {
  return Js("var d = document.getElementsByTagName('a').item(" + std::to_string(k) +
            ");var evt = document.createEvent('Event');evt.initEvent('click',true,true);d.dispatchEvent(evt);");
}

// --- TimeProbe -------------------------------------------------------------------

namespace {
// One probe is sampled at a time: constructing a probe replaces the current one, and destroying
// any probe clears it.
TimeProbe* activeProbe = nullptr;
}

TimeProbe::TimeProbe() {
  activeProbe = this;
  // The first sample is taken before the timer exists, so leftEdges starts with the left edge at
  // construction.
  Sample();
  timerId_ = SetTimer(nullptr, 0, 1, Tick);
}

TimeProbe::~TimeProbe() {
  if (timerId_ != 0) KillTimer(nullptr, timerId_);
  activeProbe = nullptr;
}

void CALLBACK TimeProbe::Tick(HWND, UINT, UINT_PTR, DWORD) {
  if (activeProbe != nullptr) activeProbe->Sample();
}

void TimeProbe::Sample() {
  uint64_t now = platform::ClockNowMs();
  int lines = ui::MainForm().Get<ui::ListBox>("记录列表框").Count();
  while (static_cast<int>(lineTimes.size()) < lines) lineTimes.push_back(now);
  int left = ui::MainForm().Get<ui::Control>("列表框").Left();
  // A left edge is recorded only when it differs from the last one recorded, so a still host adds
  // nothing.
  if (leftEdges.empty() || leftEdges.back().first != left) leftEdges.emplace_back(left, now);
}

// --- PromoScenario ----------------------------------------------------------------

namespace {

std::string ExecutableFolder() {
  char path[4096];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  // readlink does not add a terminator, so the returned length sets the string. On failure the
  // folder is ".", which makes the module folder "./../modules".
  if (length <= 0) return ".";
  std::string text(path, static_cast<size_t>(length));
  return text.substr(0, text.rfind('/'));
}

// Process-wide, so InitializeEngine runs only in the first test's SetUp; later tests rely on
// ScriptedReset.
bool engineStarted = false;

// Keyed by the thread timer id that At got from SetTimer.
std::map<UINT_PTR, std::function<void()>> pendingActions;

void CALLBACK RunPendingAction(HWND, UINT, UINT_PTR id, DWORD) {
  // The timer is killed first, so the action runs once even if it dispatches messages long enough
  // for the period to pass again.
  KillTimer(nullptr, id);
  auto found = pendingActions.find(id);
  if (found == pendingActions.end()) return;
  // The action is moved out and erased before it runs, so it may call At itself without touching
  // the entry being used.
  std::function<void()> action = std::move(found->second);
  pendingActions.erase(found);
  action();
}

}  // namespace

void PromoScenario::SetUp() {
  platform::testing::VirtualClockTest::SetUp();
  // The executable's own module folder is used only when PROMO_MODULE_DIR is not set.
  if (std::getenv("PROMO_MODULE_DIR") == nullptr) platform::SetModuleFolder(ExecutableFolder() + "/../modules");
  platform::SetEngineModule("scripted");
  ASSERT_TRUE(engine.Bind()) << "the scripted engine module is missing from " << platform::GetModuleFolder();
  if (!engineStarted) {
    InitializeEngine();
    engineStarted = true;
  }
  engine.ScriptedReset();

  AppState = AppStateRecord{};
  AppState.paused = true;  // as start-up leaves it
  AppState.browser = std::make_unique<WkeBrowser>();
  window_ = ui::Form::Build(PromoForm(), [](ui::Form& form) {
    // As the program's main window has them.
    form.Get<ui::ListBox>(main_form::kLogList).FollowNewest(true);
    WirePromotionHandlers(form);
  });
  ASSERT_TRUE(window_ != nullptr);
  // The browser's window is created inside 列表框, the control that the login slide moves.
  ASSERT_TRUE(AppState.browser->Create(Control("列表框").Handle(), kRendererGdi));
  ClearCalls();
}

void PromoScenario::TearDown() {
  // Actions that never ran are cancelled, so they cannot fire in the next test's waits.
  for (const auto& [id, action] : pendingActions) KillTimer(nullptr, id);
  pendingActions.clear();
  // The browser goes before window_, because its window lives inside one of the form's controls.
  AppState.browser.reset();
  AppState = AppStateRecord{};
  window_.reset();
  // Messages left by the destruction are handled here, before the virtual clock is torn down.
  DispatchWaitingMessages();
  platform::testing::VirtualClockTest::TearDown();
}

ui::Form& PromoScenario::Form() { return ui::MainForm(); }
ui::ListBox& PromoScenario::List(const char* name) { return Form().Get<ui::ListBox>(name); }
ui::Control& PromoScenario::Control(const char* name) { return Form().Get<ui::Control>(name); }
ui::Timer& PromoScenario::Timer(const char* name) { return Form().GetTimer(name); }

void PromoScenario::Page(const std::string& url, const std::string& html) {
  engine.ScriptedSetPage(url.c_str(), html.c_str());
}

void PromoScenario::ShowPage(const std::string& url) {
  AppState.browser->LoadURL(url);
  WaitWithMessages(10);
}

std::vector<std::string> PromoScenario::LogMessages() {
  // Strips the leading date-time. A line without one keeps a visible prefix, so any comparison
  // with it fails.
  static const std::regex dateTime(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})");
  std::vector<std::string> messages;
  ui::ListBox& log = List("记录列表框");
  for (int i = 0; i < log.Count(); ++i) {
    std::string line = log.Item(i);
    std::smatch match;
    if (std::regex_search(line, match, dateTime)) line = line.substr(static_cast<size_t>(match.length(0)));
    else line = "<no date-time> " + line;
    messages.push_back(line);
  }
  return messages;
}

std::vector<std::string> PromoScenario::PageCalls() {
  // Only load and script entries of the form name(v<digits>,"text") are kept; other entries are
  // skipped.
  static const std::regex call(R"re(^(wkeLoadURLW|wkeRunJSW)\(v\d+,"(.*)"\)$)re");
  std::vector<std::string> calls;
  for (const std::string& entry : engine.Calls()) {
    std::smatch match;
    if (!std::regex_match(entry, match, call)) continue;
    calls.push_back((match[1] == "wkeLoadURLW" ? "load " : "js ") + match[2].str());
  }
  return calls;
}

std::vector<std::string> PromoScenario::Clicks() {
  std::vector<std::string> clicks = engine.Clicks();
  // min keeps the erase in range when fewer clicks are recorded than clickBase_.
  clicks.erase(clicks.begin(), clicks.begin() + static_cast<long>(std::min(clickBase_, clicks.size())));
  return clicks;
}

void PromoScenario::ClearCalls() {
  engine.ScriptedClearCalls();
  // Clicks have no clearing control of their own: those made so far are skipped.
  clickBase_ = engine.Clicks().size();
}

// done() is checked before the first wait, so a condition that already holds returns true without
// moving the clock. The limit is checked only between waits.
bool PromoScenario::RunUntil(const std::function<bool()>& done, uint64_t limitMs, int32_t stepMs) {
  uint64_t end = platform::ClockNowMs() + limitMs;
  while (!done()) {
    if (platform::ClockNowMs() >= end) return false;
    WaitWithMessages(stepMs);
  }
  return true;
}

void PromoScenario::RunFor(uint64_t ms) { WaitWithMessages(static_cast<int32_t>(ms)); }

void PromoScenario::At(uint32_t delayMs, std::function<void()> action) {
  UINT_PTR id = SetTimer(nullptr, 0, delayMs, RunPendingAction);
  // A zero id means no timer was made, and the action would never run.
  ASSERT_NE(id, 0u);
  pendingActions[id] = std::move(action);
}

}  // namespace promo_testing
