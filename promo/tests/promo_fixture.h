// Scenario tests of the promotion engine: the main form as the engine sees it
// (promo_form.h) built for real, the browser over the scripted engine, the virtual
// clock. Helpers read what came out (progress log messages, the engine's page calls
// and clicks) and compare it with tables.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/scripted/scripted_control.h"
#include "testing/sequence_comparison.h"
#include "testing/virtual_clock_fixture.h"
#include "ui/control.h"
#include "ui/form.h"
#include "ui/list_box.h"
#include "ui/timer.h"
#include "win/types.h"

namespace promo_testing {

// Program text (GBK) as UTF-8, for the engine's controls and for failure output.
std::string Utf8(const std::string& gbk);
// UTF-8 literal (u8"...") as a std::string.
inline std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// Sequences are compared by the kit's; program text is shown through Utf8.
using platform::testing::SameSequence;

// Samples the main thread every millisecond of program time (a thread timer served
// by every message-dispatching wait) and notes when the progress log grows and when
// the left edge of 列表框 changes.
class TimeProbe {
 public:
  TimeProbe();
  ~TimeProbe();
  // Program time at which each log line was first seen (index = line index).
  std::vector<uint64_t> lineTimes;
  // Each new left edge of 列表框 and the program time it was first seen.
  std::vector<std::pair<int, uint64_t>> leftEdges;

 private:
  static void CALLBACK Tick(HWND window, UINT message, UINT_PTR id, DWORD time);
  void Sample();
  UINT_PTR timerId_ = 0;
};

class PromoScenario : public platform::testing::VirtualClockTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  ui::Form& Form();
  ui::ListBox& List(const char* name);
  ui::Control& Control(const char* name);
  ui::Timer& Timer(const char* name);

  // Serves html (UTF-8) at url (UTF-8) from the scripted engine.
  void Page(const std::string& url, const std::string& html);
  // Loads url into the browser and dispatches until the engine has shown it.
  void ShowPage(const std::string& url);

  // The progress log, each line without its leading date-time text (program text).
  std::vector<std::string> LogMessages();
  // Loads and scripts the engine ran since the last ClearCalls, as
  // load <url> / js <script> (UTF-8).
  std::vector<std::string> PageCalls();
  // Anchor clicks since the last ClearCalls: "pageUrl|index|title|href" (UTF-8).
  std::vector<std::string> Clicks();
  void ClearCalls();

  // Dispatches messages in waits of stepMs until done() holds; false when limitMs of
  // program time pass first. Handlers run inside the waits, so done() is looked at
  // between them.
  bool RunUntil(const std::function<bool()>& done, uint64_t limitMs, int32_t stepMs = 1);
  // Dispatches messages for ms of program time.
  void RunFor(uint64_t ms);
  // Runs action once, delayMs of program time from now, inside whatever wait of the
  // main thread is dispatching then (a tick's wait included).
  void At(uint32_t delayMs, std::function<void()> action);

  // Destroys the main window and its controls, as the program's end does.
  void DestroyMainWindow() { window_.reset(); }

  ScriptedControl engine;

 private:
  std::unique_ptr<ui::Form> window_;
  size_t clickBase_ = 0;
};

// Expected page calls.
std::string Load(const std::string& url);
std::string Js(const std::string& script);
std::string AnchorJs(int k, const char* property);
std::string ClickJs(int k);
extern const char kAnchorCountJs[];
extern const char kWholePageJs[];
extern const char kSilenceAlertsJs[];

}  // namespace promo_testing
