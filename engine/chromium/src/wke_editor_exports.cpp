// The editor's exports (editor_commands.h says how they travel with the input).
#include "editor_commands.h"
#include "export_support.h"

using namespace wkechromium;

// Each of the five editor exports does nothing when ViewOf does not resolve the handle, and
// otherwise hands one EditorAction to EditorCommand. WKE_FALLBACK supplies the handler of the
// function-try-block, so an exception stays inside the export.
WKE_EXPORT void WKE_CALL wkeEditorSelectAll(wkeWebView handle) try {
  if (auto view = ViewOf(handle)) EditorCommand(view, EditorAction::SelectAll);
} WKE_FALLBACK()
WKE_EXPORT void WKE_CALL wkeEditorCopy(wkeWebView handle) try {
  if (auto view = ViewOf(handle)) EditorCommand(view, EditorAction::Copy);
} WKE_FALLBACK()
WKE_EXPORT void WKE_CALL wkeEditorCut(wkeWebView handle) try {
  if (auto view = ViewOf(handle)) EditorCommand(view, EditorAction::Cut);
} WKE_FALLBACK()
WKE_EXPORT void WKE_CALL wkeEditorPaste(wkeWebView handle) try {
  if (auto view = ViewOf(handle)) EditorCommand(view, EditorAction::Paste);
} WKE_FALLBACK()
WKE_EXPORT void WKE_CALL wkeEditorDelete(wkeWebView handle) try {
  if (auto view = ViewOf(handle)) EditorCommand(view, EditorAction::Delete);
} WKE_FALLBACK()
