// The screen on Windows is the system's own: composing reads the program's windows
// back from the screen, and injected input goes through SendInput, as a person's
// mouse and keyboard would.
#include <windows.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "platform/screen.h"

namespace platform {
namespace {

// The area of the process's visible top-level windows, in screen coordinates.
BOOL CALLBACK AddOwnWindow(HWND window, LPARAM parameter) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process != GetCurrentProcessId() || !IsWindowVisible(window) || IsIconic(window)) return TRUE;
  RECT area;
  GetWindowRect(window, &area);
  RECT& total = *reinterpret_cast<RECT*>(parameter);
  if (IsRectEmpty(&total)) total = area;
  else UnionRect(&total, &total, &area);
  return TRUE;
}

class SystemScreen : public Screen {
 public:
  Frame Compose() override {
    RECT area{};
    EnumWindows(AddOwnWindow, reinterpret_cast<LPARAM>(&area));
    Frame frame;
    frame.width = area.right - area.left;
    frame.height = area.bottom - area.top;
    if (frame.width <= 0 || frame.height <= 0) return Frame{};
    frame.pixels.resize(static_cast<size_t>(frame.width) * frame.height);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = frame.width;
    info.bmiHeader.biHeight = -frame.height;  // rows top to bottom
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap) {
      HGDIOBJ old = SelectObject(memory, bitmap);
      BitBlt(memory, 0, 0, frame.width, frame.height, screen, area.left, area.top, SRCCOPY);
      GdiFlush();
      const auto* source = static_cast<const uint32_t*>(bits);
      for (size_t i = 0; i < frame.pixels.size(); ++i) frame.pixels[i] = source[i] | 0xFF000000u;
      SelectObject(memory, old);
      DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return frame;
  }
  void Present() override {}
  const char* Name() const override { return "system"; }
};

std::mutex gChoiceLock;
std::unique_ptr<Screen> gScreen;

void SendMouse(DWORD flags, int x, int y, int data = 0) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  // Absolute positions are in 65536ths of the primary screen.
  int width = std::max(1, GetSystemMetrics(SM_CXSCREEN) - 1);
  int height = std::max(1, GetSystemMetrics(SM_CYSCREEN) - 1);
  input.mi.dx = MulDiv(x, 65535, width);
  input.mi.dy = MulDiv(y, 65535, height);
  input.mi.mouseData = static_cast<DWORD>(data);
  input.mi.dwFlags = flags | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE;
  SendInput(1, &input, sizeof input);
}

}  // namespace

// The name is the stand-in's choice of presenter; Windows has one screen.
Screen& UseScreen(const std::string&) {
  std::lock_guard<std::mutex> hold(gChoiceLock);
  if (!gScreen) gScreen = std::make_unique<SystemScreen>();
  return *gScreen;
}

Screen* CurrentScreen() {
  std::lock_guard<std::mutex> hold(gChoiceLock);
  return gScreen.get();
}

void InjectMouseMove(int x, int y) { SendMouse(0, x, y); }

void InjectMouseButton(MouseButton button, bool down, int x, int y, bool doubleClick) {
  DWORD flags = 0;
  switch (button) {
    case MouseButton::Left: flags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP; break;
    case MouseButton::Right: flags = down ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP; break;
    case MouseButton::Middle: flags = down ? MOUSEEVENTF_MIDDLEDOWN : MOUSEEVENTF_MIDDLEUP; break;
  }
  // The system makes a double click of two clicks in time; one more press gives it.
  if (doubleClick && down) {
    SendMouse(flags, x, y);
    SendMouse(button == MouseButton::Left ? MOUSEEVENTF_LEFTUP
              : button == MouseButton::Right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_MIDDLEUP, x, y);
  }
  SendMouse(flags, x, y);
}

void InjectMouseWheel(int x, int y, int delta) { SendMouse(MOUSEEVENTF_WHEEL, x, y, delta); }

void InjectKey(UINT virtualKey, bool down, bool, bool extended) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = static_cast<WORD>(virtualKey);
  input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC));
  input.ki.dwFlags = (down ? 0 : KEYEVENTF_KEYUP) | (extended ? KEYEVENTF_EXTENDEDKEY : 0);
  SendInput(1, &input, sizeof input);
}

void InjectText(const std::u16string& text) {
  for (char16_t unit : text) {
    INPUT inputs[2]{};
    for (int i = 0; i < 2; ++i) {
      inputs[i].type = INPUT_KEYBOARD;
      inputs[i].ki.wScan = unit;
      inputs[i].ki.dwFlags = KEYEVENTF_UNICODE | (i ? KEYEVENTF_KEYUP : 0);
    }
    SendInput(2, inputs, sizeof inputs[0]);
  }
}

}  // namespace platform
