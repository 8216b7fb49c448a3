// Editor commands over the desktop's clipboard. They travel with the view's input, in
// order: a copy reads the selection that the keys before it made, and nothing waits
// for the page.
#include "desktop_clipboard.h"
#include "export_support.h"

using namespace wkechromium;

namespace {

// The selection of the focused field, or of the document; a cut also deletes it.
std::string SelectionScript(bool cut) {
  return std::string(
             "(() => { const e = document.activeElement; let text;"
             " if (e && typeof e.selectionStart === 'number' && typeof e.value === 'string')"
             " text = e.value.substring(e.selectionStart, e.selectionEnd);"
             " else text = String(getSelection());") +
         (cut ? " if (text) document.execCommand('delete');" : "") + " return text; })()";
}

void RunAfterInput(const std::shared_ptr<PageView>& view, const std::string& script, ReplyHandler then = {}) {
  view->InputCommands().SendAfterEarlier(
      "Runtime.evaluate", {{"expression", script}, {"returnByValue", true}, {"userGesture", true}}, std::move(then));
}

// Nothing selected leaves the clipboard as it was, as a desktop's does.
void KeepSelection(const Reply& reply) {
  if (!reply.ok || !reply.result.is_object() || reply.result.contains("exceptionDetails")) return;
  const Json& value = reply.result.value("result", Json::object());
  if (auto text = value.find("value"); text != value.end() && text->is_string() && !text->get<std::string>().empty())
    WriteClipboardText(text->get<std::string>());
}

}  // namespace

namespace wkechromium {

void EditorCommand(const std::shared_ptr<PageView>& view, EditorAction action) {
  switch (action) {
    case EditorAction::SelectAll:
      RunAfterInput(view, "document.execCommand('selectAll')");
      break;
    case EditorAction::Copy:
      RunAfterInput(view, SelectionScript(false), KeepSelection);
      break;
    case EditorAction::Cut:
      RunAfterInput(view, SelectionScript(true), KeepSelection);
      break;
    case EditorAction::Paste:
      // The clipboard is read when the commands before have acted: a copy just asked for
      // has filled it by then.
      view->InputCommands().RunAfterEarlier([](std::string* method, Json* params) {
        std::string text = ReadClipboardText();
        if (text.empty()) return false;
        *method = "Input.insertText";
        *params = {{"text", text}};
        return true;
      });
      break;
    case EditorAction::Delete:
      RunAfterInput(view, "document.execCommand('delete')");
      break;
  }
}

}  // namespace wkechromium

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
