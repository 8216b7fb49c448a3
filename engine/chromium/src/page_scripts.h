// Script texts the engine runs in pages.
#pragma once

#include <string>

namespace wkechromium {

// Installed in every document: follows an anchor's link when a page script dispatches
// a plain (non-mouse) untrusted `click` Event on it, or on an element inside it, and
// no listener cancelled it — as engines of the contract's generation did. The check
// runs in a microtask, after the event has finished propagating.
// It also reports every change of the top document's title through the binding
// kTitleBinding (in the engine's own script world).
extern const char kClickRestorationScript[];

// Installed in every document, in the engine's world: the clipboard's keys as a
// browser has them. Chromium's own copy and cut run on the key, with the page's key
// and clipboard events (nothing in a password field); the engine then takes the text
// they copied for the desktop's clipboard only if neither the key nor the event was
// cancelled (__wkeClipboard.takeCopy()). Chromium's own clipboard is never pasted:
// its paste event goes no further, and the page gets a paste event carrying the
// desktop's text that the engine armed before the key (__wkeClipboard.armPaste(text));
// the text goes in only if the page did not cancel that event. command(kind) and
// pasteNow(text) serve the editor commands the same way.
extern const char kClipboardScript[];
extern const char kTitleBinding[];
constexpr char kScriptWorld[] = "wke";

// Wraps a program script so that one evaluation gives [String(value), ToInt32(value)]
// of its completion value; a script that throws gives ["undefined", 0]. Indirect eval
// runs it as a global script (its `var`s become globals).
std::string WrapForValue(const std::string& scriptUtf8);

// Answers [x, y, width, height] of the caret or selection of the focused element.
extern const char kCaretRectScript[];

}  // namespace wkechromium
