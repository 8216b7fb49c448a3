// One view's input: mouse, wheel and keys go to Chromium as Input.* commands, in order
// and never waited for (a page that stops answering cannot stop the window; sent input
// counts as taken); the clipboard's keys take the desktop's clipboard along
// (editor_commands.h); the context menu, focus and the caret. Owner thread.
#pragma once

#include <memory>
#include <string>

#include "editor_commands.h"
#include "frame_policy.h"
#include "input_queue.h"
#include "input_translator.h"
#include "view_session.h"
#include "wke.h"

namespace wkechromium {

class ViewInput {
 public:
  ViewInput(std::shared_ptr<ViewSession> session, std::shared_ptr<FramePolicy> frames);

  // The view whose page's clipboard script the clipboard's keys reach.
  void SetEditor(std::weak_ptr<EditorTarget> view) { editor = std::move(view); }
  InputQueue& Commands() { return *commands; }

  // Each answers whether the input was sent.
  bool Mouse(unsigned message, int x, int y, unsigned flags);
  bool Wheel(int x, int y, int delta, unsigned flags);
  // Every key-down reaches the page first, the clipboard's keys too: Chromium's own
  // copy, cut and paste follow it as a browser's do (with the page's clipboard events,
  // nothing from a password field), and the desktop's clipboard takes part only if the
  // page cancelled neither the key nor its clipboard event (page_scripts.h).
  bool KeyDown(unsigned code, unsigned flags, bool systemKey);
  // A key-up goes only after its key-down went: never one the page did not see go down.
  bool KeyUp(unsigned code, unsigned flags, bool systemKey);
  // Characters a keyboard types go in as char events; text outside ASCII (what an input
  // method commits arrives as such characters) is inserted as committed text.
  bool KeyPress(unsigned code);
  // The contextmenu event alone, at the element under the point (or the focused element
  // for a menu asked for from the keyboard, y < 0); true unless the page cancelled it.
  bool ContextMenu(int x, int y);
  void SetFocus(bool focused);
  // The caret in the view's pixels; empty when the page does not say soon.
  wkeRect CaretRect();

 private:
  // False once Chromium is gone.
  bool Send(const std::string& method, Json params);

  const std::shared_ptr<ViewSession> session;
  const std::shared_ptr<FramePolicy> frames;
  InputTranslator translator;
  std::shared_ptr<InputQueue> commands;
  std::weak_ptr<EditorTarget> editor;
};

}  // namespace wkechromium
