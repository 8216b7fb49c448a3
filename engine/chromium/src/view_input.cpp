#include "view_input.h"

#include "page_scripts.h"

namespace wkechromium {

namespace {

constexpr int kCaretTimeoutMs = 1000;

}  // namespace

ViewInput::ViewInput(std::shared_ptr<ViewSession> session, std::shared_ptr<FramePolicy> frames)
    : session(std::move(session)), frames(std::move(frames)), translator(this->frames->Scale()) {
  // Input goes to the page the view shows now, also after it was made anew.
  commands = InputQueue::Make([session = this->session](const std::string& method, Json params, ReplyHandler then) {
    session->Post(method, std::move(params), std::move(then));
  });
}

bool ViewInput::Send(const std::string& method, Json params) {
  if (!session->IsAlive()) return false;
  commands->Send(method, std::move(params));
  return true;
}

bool ViewInput::Mouse(unsigned message, int x, int y, unsigned flags) {
  auto params = translator.Mouse(message, x, y, flags);
  if (!params) return false;
  if ((*params)["type"] != "mouseMoved") frames->InputSent();
  return Send("Input.dispatchMouseEvent", std::move(*params));
}

bool ViewInput::Wheel(int x, int y, int delta, unsigned flags) {
  return Send("Input.dispatchMouseEvent", translator.Wheel(x, y, delta, flags));
}

bool ViewInput::KeyDown(unsigned code, unsigned flags, bool systemKey) {
  if (!session->IsAlive()) return false;
  auto key = InputTranslator::ClipboardShortcut(code);
  std::shared_ptr<EditorTarget> view = editor.lock();
  if (view && key == InputTranslator::ClipboardKey::Paste) ArmPaste(view);
  frames->InputSent();
  bool sent = Send("Input.dispatchKeyEvent", translator.KeyDown(code, flags, systemKey));
  if (view && key == InputTranslator::ClipboardKey::Paste) DisarmPaste(view);
  if (view && (key == InputTranslator::ClipboardKey::Copy || key == InputTranslator::ClipboardKey::Cut)) TakeCopy(view);
  return sent;
}

bool ViewInput::KeyUp(unsigned code, unsigned flags, bool systemKey) {
  auto params = translator.KeyUp(code, flags, systemKey);
  if (!params) return false;
  return Send("Input.dispatchKeyEvent", std::move(*params));
}

bool ViewInput::KeyPress(unsigned code) {
  Json params;
  std::string text;
  frames->InputSent();
  switch (translator.Char(code, params, text)) {
    case InputTranslator::CharAction::CharEvent:
      return Send("Input.dispatchKeyEvent", std::move(params));
    case InputTranslator::CharAction::InsertText:
      return Send("Input.insertText", {{"text", text}});
    case InputTranslator::CharAction::None:
      break;
  }
  return false;
}

bool ViewInput::ContextMenu(int x, int y) {
  // The page's places are CSS pixels.
  const DeviceScale& scale = frames->Scale();
  std::string script = "(() => { const x = " + Json(scale.ToCss(x)).dump() + ", y = " + Json(scale.ToCss(y)).dump() +
                       "; const keyboard = y < 0;"
                       " const el = (keyboard ? document.activeElement : document.elementFromPoint(x, y))"
                       " || document.body || document.documentElement;"
                       " if (!el) return false;"
                       " return el.dispatchEvent(new MouseEvent('contextmenu', {bubbles: true, cancelable: true,"
                       " composed: true, button: 2, buttons: 0, clientX: keyboard ? 0 : x, clientY: keyboard ? 0 : y}));"
                       " })()";
  return session->Evaluate(script, UserGesture::Yes) == Json(true);
}

void ViewInput::SetFocus(bool focused) { Send("Emulation.setFocusEmulationEnabled", {{"enabled", focused}}); }

wkeRect ViewInput::CaretRect() {
  // Asked as a composition starts: a page that does not answer soon keeps its caret unknown.
  Json v = session->Evaluate(kCaretRectScript, UserGesture::No, kCaretTimeoutMs);
  // The page's CSS pixels in the view's.
  const DeviceScale& scale = frames->Scale();
  if (v.is_array() && v.size() == 4 && v[0].is_number() && v[1].is_number() && v[2].is_number() && v[3].is_number())
    return {scale.ToDevice(v[0].get<double>()), scale.ToDevice(v[1].get<double>()), scale.ToDevice(v[2].get<double>()),
            scale.ToDevice(v[3].get<double>())};
  return {0, 0, 0, 0};
}

}  // namespace wkechromium
