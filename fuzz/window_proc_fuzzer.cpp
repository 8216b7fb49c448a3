// The browser's host window fed messages: numbers, wParam and lParam from the input,
// sent or posted to a host window that a WkeBrowser over the scripted engine has
// subclassed. Each input is a run of 10-byte records:
//   number (16 bits: high bit set picks one of the messages WindowProc knows, else the
//   number itself), wParam (32 bits), lParam (32 bits).
// A record whose number's bit 14 is set is posted and the queue pumped; others are
// sent. Messages whose lParam is a pointer by contract get a real one. A message that
// closes the host window ends the browser, which the next input makes again.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "engine_binding.h"
#include "fuzz_check.h"
#include "platform/clock.h"
#include "platform/modules.h"
#include "wke_browser.h"
#include "win/windows.h"

namespace {

constexpr char16_t kHostClass[] = u"FuzzBrowserHost";
constexpr int kHostWidth = 64;
constexpr int kHostHeight = 48;

constexpr UINT kKnownMessages[] = {
    WM_PAINT,      WM_SIZE,        kRepaintRequest, WM_KEYDOWN,       WM_KEYUP,          WM_CHAR,
    WM_LBUTTONDOWN, WM_MBUTTONDOWN, WM_RBUTTONDOWN,  WM_LBUTTONDBLCLK, WM_MBUTTONDBLCLK,  WM_RBUTTONDBLCLK,
    WM_LBUTTONUP,  WM_MBUTTONUP,   WM_RBUTTONUP,    WM_MOUSEMOVE,     WM_CONTEXTMENU,    WM_MOUSEWHEEL,
    WM_SETFOCUS,   WM_KILLFOCUS,   WM_IME_STARTCOMPOSITION, WM_SYSKEYDOWN, WM_CLOSE,     WM_SETTEXT,
    WM_GETTEXT,    WM_GETTEXTLENGTH};

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

struct Session {
  HWND host = nullptr;
  std::unique_ptr<WkeBrowser> browser;

  bool Open() {
    if (browser && IsWindow(host)) return true;
    Close();
    host = CreateWindowExW(0, kHostClass, u"host", WS_POPUP | WS_VISIBLE, 10, 20, kHostWidth, kHostHeight, nullptr,
                           nullptr, nullptr, nullptr);
    if (host == nullptr) return false;
    browser = std::make_unique<WkeBrowser>();
    return browser->Create(host, kRendererGdi);
  }

  void Close() {
    browser.reset();
    if (host != nullptr && IsWindow(host)) DestroyWindow(host);
    host = nullptr;
  }
};

// The scripted engine logs every call it takes; emptied after each input, so that a
// long run's memory stays flat.
using ClearCalls = void(__attribute__((cdecl)) *)();
ClearCalls clearEngineCalls = nullptr;

// Never destroyed: at exit the engine module's own statics may already be gone.
Session& TheSession() {
  static Session& session = *new Session;
  return session;
}

void Pump() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// wParam and lParam of a pointer message made real: a text to set, or a buffer of
// exactly wParam units to fill.
LRESULT SendWithPointer(HWND host, UINT message, WPARAM wParam) {
  if (message == WM_SETTEXT) {
    std::u16string text(wParam % 40, static_cast<char16_t>(u'a' + wParam % 26));
    return SendMessageW(host, message, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  size_t units = wParam % 64;
  auto buffer = std::make_unique<char16_t[]>(units);
  LRESULT copied =
      SendMessageW(host, message, static_cast<WPARAM>(units), reinterpret_cast<LPARAM>(units ? buffer.get() : nullptr));
  FUZZ_CHECK(units == 0 ? copied == 0 : static_cast<size_t>(copied) < units && buffer[copied] == 0);
  return copied;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Program time moves only while this thread waits, so the repaint thread sleeps
  // between inputs and every run is the same.
  platform::SetClockMode(platform::ClockMode::Virtual);
  if (!std::getenv("PROMO_MODULE_DIR")) platform::SetModuleFolder(PROMO_FUZZ_MODULE_DIR);
  platform::SetEngineModule("scripted");
  HMODULE engine = LoadLibraryA("wke.dll");
  if (engine == nullptr) {
    std::fprintf(stderr, "the scripted engine did not load from %s\n", platform::GetModuleFolder().c_str());
    std::abort();
  }
  BindEngineModule(engine);
  clearEngineCalls = reinterpret_cast<ClearCalls>(GetProcAddress(engine, "ScriptedClearCalls"));
  if (clearEngineCalls == nullptr) std::abort();
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = HostProc;
  windowClass.lpszClassName = kHostClass;
  if (RegisterClassW(&windowClass) == 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Session& session = TheSession();
  FUZZ_CHECK(session.Open());
  fuzz::InputReader input(data, size);
  while (input.Left() >= 10) {
    uint16_t number = input.U16();
    WPARAM wParam = input.U32();
    LPARAM lParam = static_cast<LPARAM>(input.U32());
    UINT message = number & 0x8000 ? kKnownMessages[(number & 0xFF) % std::size(kKnownMessages)] : number & 0x3FFF;
    bool post = number & 0x4000;
    HWND host = session.host;
    if (message == WM_SETTEXT || message == WM_GETTEXT) {
      SendWithPointer(host, message, wParam);
    } else if (post) {
      PostMessageW(host, message, wParam, lParam);
      Pump();
    } else {
      SendMessageW(host, message, wParam, lParam);
    }
    if (!IsWindow(host)) {
      // Closed: the browser lets go of the window it no longer has.
      session.Close();
      FUZZ_CHECK(session.Open());
    }
    // The browser stays in charge of its host window.
    FUZZ_CHECK(GetPropA(session.host, kBrowserProperty) == session.browser.get());
  }
  Pump();
  clearEngineCalls();
  return 0;
}
