// Mouse, keyboard, focus and caret.
#include "export_support.h"
#include "page_scripts.h"

using namespace wkechromium;

namespace {
constexpr int kCaretTimeoutMs = 1000;
}

// Input goes to Chromium in order and is never waited for: a page that stops
// answering cannot stop the window. Sent input counts as taken.
WKE_EXPORT bool WKE_CALL wkeFireMouseEvent(wkeWebView handle, unsigned message, int x, int y, unsigned flags) try {
  auto view = ViewOf(handle);
  if (!view) return false;
  auto params = view->Input().Mouse(message, x, y, flags);
  if (!params) return false;
  if ((*params)["type"] != "mouseMoved") view->Frames().InputSent();
  return ViewInput(view, "Input.dispatchMouseEvent", std::move(*params));
} WKE_FALLBACK(false)

// The contextmenu event alone, at the element under the point (or the focused element
// for a menu asked for from the keyboard); true unless the page cancelled it.
WKE_EXPORT bool WKE_CALL wkeFireContextMenuEvent(wkeWebView handle, int x, int y, unsigned flags) try {
  auto view = ViewOf(handle);
  if (!view) return false;
  // The page's places are CSS pixels.
  const DeviceScale& scale = view->Frames().Scale();
  std::string script = "(() => { const x = " + Json(scale.ToCss(x)).dump() + ", y = " + Json(scale.ToCss(y)).dump() +
                       "; const keyboard = y < 0;"
                       " const el = (keyboard ? document.activeElement : document.elementFromPoint(x, y))"
                       " || document.body || document.documentElement;"
                       " if (!el) return false;"
                       " return el.dispatchEvent(new MouseEvent('contextmenu', {bubbles: true, cancelable: true,"
                       " composed: true, button: 2, buttons: 0, clientX: keyboard ? 0 : x, clientY: keyboard ? 0 : y}));"
                       " })()";
  return EvaluateValue(view, script, true) == Json(true);
} WKE_FALLBACK(false)

WKE_EXPORT bool WKE_CALL wkeFireMouseWheelEvent(wkeWebView handle, int x, int y, int delta, unsigned flags) try {
  auto view = ViewOf(handle);
  if (!view) return false;
  return ViewInput(view, "Input.dispatchMouseEvent", view->Input().Wheel(x, y, delta, flags));
} WKE_FALLBACK(false)

// Every key-down reaches the page first, the clipboard's keys too: Chromium's own
// copy, cut and paste follow it as a browser's do (with the page's clipboard events,
// nothing from a password field), and the desktop's clipboard takes part only if the
// page cancelled neither the key nor its clipboard event (page_scripts.h).
WKE_EXPORT bool WKE_CALL wkeFireKeyDownEvent(wkeWebView handle, unsigned code, unsigned flags, bool systemKey) try {
  auto view = ViewOf(handle);
  if (!view || !Protocol().IsAlive()) return false;
  auto key = InputTranslator::ClipboardShortcut(code);
  if (key == InputTranslator::ClipboardKey::Paste) ArmPaste(view);
  view->Frames().InputSent();
  bool sent = ViewInput(view, "Input.dispatchKeyEvent", view->Input().KeyDown(code, flags, systemKey));
  if (key == InputTranslator::ClipboardKey::Paste) DisarmPaste(view);
  if (key == InputTranslator::ClipboardKey::Copy || key == InputTranslator::ClipboardKey::Cut) TakeCopy(view);
  return sent;
} WKE_FALLBACK(false)

// A key-up goes only after its key-down went: never one the page did not see go down.
WKE_EXPORT bool WKE_CALL wkeFireKeyUpEvent(wkeWebView handle, unsigned code, unsigned flags, bool systemKey) try {
  auto view = ViewOf(handle);
  if (!view) return false;
  auto params = view->Input().KeyUp(code, flags, systemKey);
  if (!params) return false;
  return ViewInput(view, "Input.dispatchKeyEvent", std::move(*params));
} WKE_FALLBACK(false)

// Characters a keyboard types go in as char events; text outside ASCII (what an input
// method commits arrives as such characters) is inserted as committed text.
WKE_EXPORT bool WKE_CALL wkeFireKeyPressEvent(wkeWebView handle, unsigned code, unsigned flags, bool systemKey) try {
  auto view = ViewOf(handle);
  if (!view) return false;
  Json params;
  std::string text;
  view->Frames().InputSent();
  switch (view->Input().Char(code, params, text)) {
    case InputTranslator::CharAction::CharEvent:
      return ViewInput(view, "Input.dispatchKeyEvent", std::move(params));
    case InputTranslator::CharAction::InsertText:
      return ViewInput(view, "Input.insertText", {{"text", text}});
    case InputTranslator::CharAction::None:
      break;
  }
  return false;
} WKE_FALLBACK(false)

WKE_EXPORT void WKE_CALL wkeSetFocus(wkeWebView handle) try {
  if (auto view = ViewOf(handle)) ViewInput(view, "Emulation.setFocusEmulationEnabled", {{"enabled", true}});
} WKE_FALLBACK()

WKE_EXPORT void WKE_CALL wkeKillFocus(wkeWebView handle) try {
  if (auto view = ViewOf(handle)) ViewInput(view, "Emulation.setFocusEmulationEnabled", {{"enabled", false}});
} WKE_FALLBACK()

WKE_EXPORT wkeRect WKE_CALL wkeGetCaretRect(wkeWebView handle) try {
  wkeRect rect{0, 0, 0, 0};
  auto view = ViewOf(handle);
  if (!view) return rect;
  // Asked as a composition starts: a page that does not answer soon keeps its caret unknown.
  Json v = EvaluateValue(view, std::string(kCaretRectScript), false, kCaretTimeoutMs);
  // The page's CSS pixels in the view's.
  const DeviceScale& scale = view->Frames().Scale();
  if (v.is_array() && v.size() == 4 && v[0].is_number() && v[1].is_number() && v[2].is_number() && v[3].is_number())
    rect = {scale.ToDevice(v[0].get<double>()), scale.ToDevice(v[1].get<double>()), scale.ToDevice(v[2].get<double>()),
            scale.ToDevice(v[3].get<double>())};
  return rect;
} WKE_FALLBACK(wkeRect{})
