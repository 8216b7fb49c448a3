// Mouse, keyboard, focus and caret (view_input.h says how they travel).
#include "export_support.h"

using namespace wkechromium;

// Every input export returns false, or does nothing, when ViewOf does not resolve the handle.
// Otherwise the answer is what the view's Input() reports.
WKE_EXPORT bool WKE_CALL wkeFireMouseEvent(wkeWebView handle, unsigned message, int x, int y, unsigned flags) try {
  auto view = ViewOf(handle);
  return view && view->Input().Mouse(message, x, y, flags);
} WKE_FALLBACK(false)

WKE_EXPORT bool WKE_CALL wkeFireContextMenuEvent(wkeWebView handle, int x, int y, unsigned) try {
  // The flags argument is unnamed and ignored: only the position reaches ContextMenu.
  auto view = ViewOf(handle);
  return view && view->Input().ContextMenu(x, y);
} WKE_FALLBACK(false)

WKE_EXPORT bool WKE_CALL wkeFireMouseWheelEvent(wkeWebView handle, int x, int y, int delta, unsigned flags) try {
  auto view = ViewOf(handle);
  return view && view->Input().Wheel(x, y, delta, flags);
} WKE_FALLBACK(false)

WKE_EXPORT bool WKE_CALL wkeFireKeyDownEvent(wkeWebView handle, unsigned code, unsigned flags, bool systemKey) try {
  auto view = ViewOf(handle);
  return view && view->Input().KeyDown(code, flags, systemKey);
} WKE_FALLBACK(false)

WKE_EXPORT bool WKE_CALL wkeFireKeyUpEvent(wkeWebView handle, unsigned code, unsigned flags, bool systemKey) try {
  auto view = ViewOf(handle);
  return view && view->Input().KeyUp(code, flags, systemKey);
} WKE_FALLBACK(false)

WKE_EXPORT bool WKE_CALL wkeFireKeyPressEvent(wkeWebView handle, unsigned code, unsigned, bool) try {
  // Only the character code reaches KeyPress; the flags and system-key arguments are ignored.
  auto view = ViewOf(handle);
  return view && view->Input().KeyPress(code);
} WKE_FALLBACK(false)

WKE_EXPORT void WKE_CALL wkeSetFocus(wkeWebView handle) try {
  // Focus and blur both go through SetFocus, with true here and false in wkeKillFocus.
  if (auto view = ViewOf(handle)) view->Input().SetFocus(true);
} WKE_FALLBACK()

WKE_EXPORT void WKE_CALL wkeKillFocus(wkeWebView handle) try {
  if (auto view = ViewOf(handle)) view->Input().SetFocus(false);
} WKE_FALLBACK()

WKE_EXPORT wkeRect WKE_CALL wkeGetCaretRect(wkeWebView handle) try {
  auto view = ViewOf(handle);
  // An unknown view gives an all-zero rectangle rather than failing.
  return view ? view->Input().CaretRect() : wkeRect{0, 0, 0, 0};
} WKE_FALLBACK(wkeRect{})
