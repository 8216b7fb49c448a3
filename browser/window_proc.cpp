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

}  // namespace

// The host window's messages, each to its handler through one table. A handler answers
// whether the view took the message; what it did not take goes on to the previous
// procedure.
struct HostWindowMessages {
  struct Message {
    WkeBrowser& browser;
    const EngineFunctions& engine;
    wkeWebView view;
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };
  using Handler = bool (*)(const Message&);

  static bool Paint(const Message& m) {
    PAINTSTRUCT paint{};
    BeginPaint(m.window, &paint);
    m.engine.wkeSetDirty(m.view, true);
    EndPaint(m.window, &paint);
    return true;
  }

  static bool Size(const Message& m) {
    int width = PointX(m.lParam);
    int height = PointY(m.lParam);
    m.engine.wkeResize(m.view, width, height);
    m.browser.ResizeRenderer(width, height);
    return true;
  }

  static bool Repaint(const Message& m) {
    WkeBrowser& b = m.browser;
    RECT client{};
    GetClientRect(b.hostWindow.load(), &client);
    m.engine.wkeResize(m.view, client.right, client.bottom);
    // The engine paints an image of the client area's size: a renderer last sized by
    // a size message that said otherwise gets that size first, or the image would
    // overrun its buffer.
    if (client.right != b.rendererWidth || client.bottom != b.rendererHeight) b.ResizeRenderer(client.right, client.bottom);
    b.renderer->Paint(m.view);
    return true;
  }

  static bool KeyDown(const Message& m) {
    return m.engine.wkeFireKeyDownEvent(m.view, static_cast<unsigned>(m.wParam), KeyFlags(m.lParam), false);
  }
  static bool KeyUp(const Message& m) {
    return m.engine.wkeFireKeyUpEvent(m.view, static_cast<unsigned>(m.wParam), KeyFlags(m.lParam), false);
  }
  static bool Char(const Message& m) {
    return m.engine.wkeFireKeyPressEvent(m.view, static_cast<unsigned>(m.wParam), KeyFlags(m.lParam), false);
  }

  static bool Mouse(const Message& m) {
    return m.engine.wkeFireMouseEvent(m.view, m.message, PointX(m.lParam), PointY(m.lParam), MouseFlags(m.wParam));
  }
  // A button pressed in the view gives it the focus and the mouse until it is let go.
  static bool ButtonDown(const Message& m) {
    SetFocus(m.browser.hostWindow.load());
    SetCapture(m.browser.hostWindow.load());
    return Mouse(m);
  }
  static bool ButtonUp(const Message& m) {
    ReleaseCapture();
    return Mouse(m);
  }

  static bool ContextMenu(const Message& m) {
    POINT point{PointX(m.lParam), PointY(m.lParam)};
    // From the keyboard (lParam 0xFFFFFFFF) y is -1: the point is passed unconverted.
    if (point.x != -1 && point.y != -1) ScreenToClient(m.window, &point);
    return m.engine.wkeFireContextMenuEvent(m.view, point.x, point.y, static_cast<unsigned>(m.wParam));
  }

  static bool Wheel(const Message& m) {
    POINT point{PointX(m.lParam), PointY(m.lParam)};
    ScreenToClient(m.window, &point);
    int delta = static_cast<int>(static_cast<LONG>(m.wParam) >> 16);
    return m.engine.wkeFireMouseWheelEvent(m.view, point.x, point.y, delta, MouseFlags(m.wParam));
  }

  static bool SetFocused(const Message& m) {
    m.engine.wkeSetFocus(m.view);
    return true;
  }
  static bool KillFocused(const Message& m) {
    m.engine.wkeKillFocus(m.view);
    return true;
  }

  // The input method's candidate window goes below the caret.
  static bool StartComposition(const Message& m) {
    wkeRect caret = m.engine.wkeGetCaretRect(m.view);
    CANDIDATEFORM form{};
    form.dwIndex = 0;
    form.dwStyle = CFS_EXCLUDE;
    form.ptCurrentPos = POINT{caret.x, caret.y + caret.h};
    form.rcArea = RECT{caret.x, caret.y, caret.x + caret.w, caret.y + caret.h};
    HIMC context = ImmGetContext(m.window);
    ImmSetCandidateWindow(context, &form);
    ImmReleaseContext(m.window, context);
    return true;
  }

  static Handler For(UINT message) {
    static constexpr struct {
      UINT message;
      Handler handler;
    } kRoutes[] = {
        {WM_PAINT, Paint},
        {WM_SIZE, Size},
        {kRepaintRequest, Repaint},
        {WM_KEYDOWN, KeyDown},
        {WM_KEYUP, KeyUp},
        {WM_CHAR, Char},
        {WM_LBUTTONDOWN, ButtonDown},
        {WM_MBUTTONDOWN, ButtonDown},
        {WM_RBUTTONDOWN, ButtonDown},
        {WM_LBUTTONDBLCLK, Mouse},
        {WM_MBUTTONDBLCLK, Mouse},
        {WM_RBUTTONDBLCLK, Mouse},
        {WM_LBUTTONUP, ButtonUp},
        {WM_MBUTTONUP, ButtonUp},
        {WM_RBUTTONUP, ButtonUp},
        {WM_MOUSEMOVE, Mouse},
        {WM_CONTEXTMENU, ContextMenu},
        {WM_MOUSEWHEEL, Wheel},
        {WM_SETFOCUS, SetFocused},
        {WM_KILLFOCUS, KillFocused},
        {WM_IME_STARTCOMPOSITION, StartComposition},
    };
    for (const auto& route : kRoutes)
      if (route.message == message) return route.handler;
    return nullptr;
  }
};

LRESULT WkeBrowser::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  HostWindowMessages::Handler handler = HostWindowMessages::For(message);
  bool handled = handler && handler({*this, Engine(), webView.load(), window, message, wParam, lParam});
  if (!handled) return CallWindowProcW(previousWndProc, window, message, wParam, lParam);
  return 0;
}

void WkeBrowser::ResizeRenderer(int width, int height) {
  rendererWidth = width;
  rendererHeight = height;
  renderer->Resize(width, height);
}
