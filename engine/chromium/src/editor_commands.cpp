// Editor commands over the desktop's clipboard, and the clipboard's keys. They travel
// with the view's input, in order: a copy reads the selection that the keys before it
// made, and nothing waits for the page. What touches the clipboard runs in the
// engine's own script world (kClipboardScript), out of the page's reach; while that
// world is not known for the page, the desktop's clipboard is left alone.
#include "editor_commands.h"

#include "desktop_clipboard.h"
#include "page_scripts.h"

using namespace wkechromium;

namespace {

// An evaluation in the engine's world of the view's top document; false when that
// world is not known (yet).
bool InScriptWorld(const std::shared_ptr<EditorTarget>& view, const std::string& expression, std::string* method,
                   Json* params) {
  std::string context = view->ScriptWorld();
  if (context.empty()) return false;
  *method = "Runtime.evaluate";
  *params = {{"expression", expression}, {"uniqueContextId", context}, {"returnByValue", true},
             {"userGesture", true}};
  return true;
}

// Runs after every earlier input has acted; `then` gets the reply.
void AfterInputInWorld(const std::shared_ptr<EditorTarget>& view, std::string expression, ReplyHandler then = {}) {
  std::string context = view->ScriptWorld();
  if (context.empty()) return;
  view->InputCommands().SendAfterEarlier("Runtime.evaluate",
                                         {{"expression", std::move(expression)},
                                          {"uniqueContextId", context},
                                          {"returnByValue", true},
                                          {"userGesture", true}},
                                         std::move(then));
}

void RunAfterInput(const std::shared_ptr<EditorTarget>& view, const std::string& script) {
  view->InputCommands().SendAfterEarlier(
      "Runtime.evaluate", {{"expression", script}, {"returnByValue", true}, {"userGesture", true}}, {});
}

// What the page let a copy or cut take goes to the desktop's clipboard; nothing
// (nothing selected, a password field, a cancelled key or event) leaves it as it was.
void KeepCopied(const Reply& reply) {
  if (!reply.ok || !reply.result.is_object() || reply.result.contains("exceptionDetails")) return;
  const Json& value = reply.result.value("result", Json::object());
  if (auto text = value.find("value"); text != value.end() && text->is_string() && !text->get<std::string>().empty())
    WriteClipboardText(text->get<std::string>());
}

std::string Literal(const std::string& text) {
  return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

namespace wkechromium {

void ArmPaste(const std::shared_ptr<EditorTarget>& view) {
  // The clipboard is read when the input before has acted (a copy just asked for has
  // filled it), and the page's script has the text before the key goes.
  std::weak_ptr<EditorTarget> weak = view;
  view->InputCommands().RunAfterEarlier(
      [weak](std::string* method, Json* params) {
        auto v = weak.lock();
        return v && InScriptWorld(v, "__wkeClipboard.armPaste(" + Literal(ReadClipboardText()) + ")", method, params);
      },
      true);
}

void DisarmPaste(const std::shared_ptr<EditorTarget>& view) {
  // A key the page cancelled brings no paste: the text it was given goes.
  AfterInputInWorld(view, "__wkeClipboard.endPaste()");
}

void TakeCopy(const std::shared_ptr<EditorTarget>& view) { AfterInputInWorld(view, "__wkeClipboard.takeCopy()", KeepCopied); }

void EditorCommand(const std::shared_ptr<EditorTarget>& view, EditorAction action) {
  switch (action) {
    case EditorAction::SelectAll:
      RunAfterInput(view, "document.execCommand('selectAll')");
      break;
    case EditorAction::Copy:
      AfterInputInWorld(view, "__wkeClipboard.command('copy')", KeepCopied);
      break;
    case EditorAction::Cut:
      AfterInputInWorld(view, "__wkeClipboard.command('cut')", KeepCopied);
      break;
    case EditorAction::Paste: {
      std::weak_ptr<EditorTarget> weak = view;
      view->InputCommands().RunAfterEarlier([weak](std::string* method, Json* params) {
        auto v = weak.lock();
        return v && InScriptWorld(v, "__wkeClipboard.pasteNow(" + Literal(ReadClipboardText()) + ")", method, params);
      });
      break;
    }
    case EditorAction::Delete:
      RunAfterInput(view, "document.execCommand('delete')");
      break;
  }
}

}  // namespace wkechromium
