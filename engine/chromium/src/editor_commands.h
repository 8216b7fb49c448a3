// The editor's commands and the clipboard's keys, sent with the view's input.
#pragma once

#include <memory>
#include <string>

#include "input_queue.h"

namespace wkechromium {

// What the editor's commands need of a view: the queue of its input, and the engine's
// script world in its top document (empty while that is not known).
class EditorTarget {
 public:
  virtual InputQueue& InputCommands() = 0;
  virtual std::string ScriptWorld() const = 0;

 protected:
  ~EditorTarget() = default;
};

// The editor's commands; copy and cut fill the desktop's clipboard, paste types from
// it, each through the page's clipboard events; nothing leaves a password field.
enum class EditorAction { SelectAll, Copy, Cut, Paste, Delete };
void EditorCommand(const std::shared_ptr<EditorTarget>& view, EditorAction action);
// The clipboard's keys, in order with the view's input: before a paste key the
// desktop's text is handed to the page's clipboard script (and taken back after the
// key); after a copy or cut key, what the page let it copy goes to the desktop.
void ArmPaste(const std::shared_ptr<EditorTarget>& view);
void DisarmPaste(const std::shared_ptr<EditorTarget>& view);
void TakeCopy(const std::shared_ptr<EditorTarget>& view);

}  // namespace wkechromium
