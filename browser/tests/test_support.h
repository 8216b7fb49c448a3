// Shared set-up of the browser tests: the scripted engine bound on the virtual clock,
// host windows whose own procedure is the test kit's recording one (every message
// that reaches it logged), and the call log filtered by name (compared with
// platform::testing::SameSequence).
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "scripted_control.h"
#include "testing/message_recorder.h"
#include "testing/sequence_comparison.h"
#include "testing/virtual_clock_fixture.h"
#include "win/windows.h"

namespace browser_test {

// What the host windows' own procedure answers for WM_KEYDOWN and WM_SYSKEYDOWN
// (DefWindowProcW answers the rest).
constexpr LRESULT kPreviousAnswer = 0x5A5A;

// Keeps the entries whose name (the text before "(") is one of names.
std::vector<std::string> OnlyCalls(const std::vector<std::string>& calls, const std::vector<std::string>& names);

class BrowserTest : public platform::testing::VirtualClockTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A visible top-level recording window "host" of the given client size.
  HWND MakeHostWindow(int width = 300, int height = 200, DWORD exStyle = 0, int x = 0, int y = 0);
  // What reached the host windows' own procedure.
  platform::testing::MessageLog& HostLog() { return hosts->Log(); }
  bool Received(UINT message) { return HostLog().CountOf(message) > 0; }
  std::vector<std::string> Calls() const { return control.Calls(); }
  // The engine's wkePaint2 calls.
  std::vector<std::string> PaintCalls() const { return OnlyCalls(control.Calls(), {"wkePaint2"}); }
  // "v<id>" of the engine's most recent view.
  std::string LastViewName() const;

  ScriptedControl control;
  std::optional<platform::testing::RecordingWindows> hosts;
};

// UTF-8 text for the engine's controls; the tests' own literals are GBK.
inline const char* U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// "0x<hex>" as the call log writes pointers and windows.
std::string Hex(const void* pointer);

}  // namespace browser_test
