// The host window's messages: paint, size and the repaint request reach the renderer;
// keyboard, mouse, wheel, context menu, focus and input-method messages reach the
// view. What the view does not take goes on to the window's previous procedure.
#include "engine_binding.h"
#include "wke_browser.h"
#include "win/imm.h"

namespace {

constexpr unsigned kKeyRepeat = 0x4000;
constexpr unsigned kKeyExtended = 0x0100;

// x is read unsigned (0 to 65535), y with its sign.
int PointX(LPARAM lParam) { return static_cast<int>(static_cast<DWORD>(lParam) & 0xFFFF); }
int PointY(LPARAM lParam) { return static_cast<int>(static_cast<LONG>(lParam) >> 16); }

unsigned KeyFlags(LPARAM lParam) {
  unsigned high = static_cast<unsigned>(static_cast<LONG>(lParam) >> 16);
  unsigned flags = 0;
  if (high & kKeyRepeat) flags |= kKeyRepeat;
  if (high & kKeyExtended) flags |= kKeyExtended;
  return flags;
}

unsigned MouseFlags(WPARAM wParam) {
  unsigned flags = 0;
  for (WPARAM bit : {MK_CONTROL, MK_SHIFT, MK_LBUTTON, MK_MBUTTON, MK_RBUTTON})
    if (wParam & bit) flags |= static_cast<unsigned>(bit);
  return flags;
}

bool IsMouseMessage(UINT message) {
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_MBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MOUSEMOVE:
      return true;
    default:
      return false;
  }
}

}  // namespace

LRESULT WkeBrowser::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const EngineFunctions& engine = Engine();
  wkeWebView view = webView.load();
  bool handled = true;

  if (message == WM_PAINT) {
    PAINTSTRUCT paint{};
    BeginPaint(window, &paint);
    engine.wkeSetDirty(view, true);
    EndPaint(window, &paint);
  } else if (message == WM_SIZE) {
    int width = PointX(lParam);
    int height = PointY(lParam);
    engine.wkeResize(view, width, height);
    ResizeRenderer(width, height);
  } else if (message == kRepaintRequest) {
    RECT client{};
    GetClientRect(hostWindow.load(), &client);
    engine.wkeResize(view, client.right, client.bottom);
    // The engine paints an image of the client area's size: a renderer last sized by
    // a size message that said otherwise gets that size first, or the image would
    // overrun its buffer.
    if (client.right != rendererWidth || client.bottom != rendererHeight) ResizeRenderer(client.right, client.bottom);
    renderer->Paint(view);
  } else if (message == WM_KEYDOWN) {
    handled = engine.wkeFireKeyDownEvent(view, static_cast<unsigned>(wParam), KeyFlags(lParam), false);
  } else if (message == WM_KEYUP) {
    handled = engine.wkeFireKeyUpEvent(view, static_cast<unsigned>(wParam), KeyFlags(lParam), false);
  } else if (message == WM_CHAR) {
    handled = engine.wkeFireKeyPressEvent(view, static_cast<unsigned>(wParam), KeyFlags(lParam), false);
  } else if (IsMouseMessage(message)) {
    if (message == WM_LBUTTONDOWN || message == WM_MBUTTONDOWN || message == WM_RBUTTONDOWN) {
      SetFocus(hostWindow.load());
      SetCapture(hostWindow.load());
    } else if (message == WM_LBUTTONUP || message == WM_MBUTTONUP || message == WM_RBUTTONUP) {
      ReleaseCapture();
    }
    handled = engine.wkeFireMouseEvent(view, message, PointX(lParam), PointY(lParam), MouseFlags(wParam));
  } else if (message == WM_CONTEXTMENU) {
    POINT point{PointX(lParam), PointY(lParam)};
    // From the keyboard (lParam 0xFFFFFFFF) y is -1: the point is passed unconverted.
    if (point.x != -1 && point.y != -1) ScreenToClient(window, &point);
    handled = engine.wkeFireContextMenuEvent(view, point.x, point.y, static_cast<unsigned>(wParam));
  } else if (message == WM_MOUSEWHEEL) {
    POINT point{PointX(lParam), PointY(lParam)};
    ScreenToClient(window, &point);
    int delta = static_cast<int>(static_cast<LONG>(wParam) >> 16);
    handled = engine.wkeFireMouseWheelEvent(view, point.x, point.y, delta, MouseFlags(wParam));
  } else if (message == WM_SETFOCUS) {
    engine.wkeSetFocus(view);
  } else if (message == WM_KILLFOCUS) {
    engine.wkeKillFocus(view);
  } else if (message == WM_IME_STARTCOMPOSITION) {
    wkeRect caret = engine.wkeGetCaretRect(view);
    CANDIDATEFORM form{};
    form.dwIndex = 0;
    form.dwStyle = CFS_EXCLUDE;
    form.ptCurrentPos = POINT{caret.x, caret.y + caret.h};
    form.rcArea = RECT{caret.x, caret.y, caret.x + caret.w, caret.y + caret.h};
    HIMC context = ImmGetContext(window);
    ImmSetCandidateWindow(context, &form);
    ImmReleaseContext(window, context);
  } else {
    handled = false;
  }

  if (!handled) return CallWindowProcW(previousWndProc, window, message, wParam, lParam);
  return 0;
}

void WkeBrowser::ResizeRenderer(int width, int height) {
  rendererWidth = width;
  rendererHeight = height;
  renderer->Resize(width, height);
}
