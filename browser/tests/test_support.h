// Shared set-up of the browser tests: the scripted engine bound on the virtual clock,
// host windows whose own procedure records what reaches it, and the call log filtered
// by name (compared with platform::testing::SameSequence).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripted_control.h"
#include "testing/sequence_comparison.h"
#include "testing/virtual_clock_fixture.h"
#include "win/windows.h"

namespace browser_test {

struct RecordedMessage {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// The host windows' own procedure: records every message and answers
// kPreviousAnswer for WM_KEYDOWN and WM_SYSKEYDOWN, DefWindowProcW otherwise.
LRESULT CALLBACK RecordingWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
constexpr LRESULT kPreviousAnswer = 0x5A5A;
std::vector<RecordedMessage>& RecordedMessages();
bool Received(UINT message);

// Keeps the entries whose name (the text before "(") is one of names.
std::vector<std::string> OnlyCalls(const std::vector<std::string>& calls, const std::vector<std::string>& names);

class BrowserTest : public platform::testing::VirtualClockTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A visible top-level window of the given client size with RecordingWindowProc.
  HWND MakeHostWindow(int width = 300, int height = 200, DWORD exStyle = 0, int x = 0, int y = 0);
  std::vector<std::string> Calls() const { return control.Calls(); }
  // "v<id>" of the engine's most recent view.
  std::string LastViewName() const;

  ScriptedControl control;
  std::vector<HWND> windows;
};

// UTF-8 text for the engine's controls; the tests' own literals are GBK.
inline const char* U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// "0x<hex>" as the call log writes pointers and windows.
std::string Hex(const void* pointer);

}  // namespace browser_test
