/*
 * Script texts the engine runs in a page, and a wrapper for the program's scripts. The click and
 * clipboard scripts install capture-phase listeners on window and keep their state in closures.
 * The clipboard's state is reached only through the frozen __wkeClipboard object, and the title
 * leaves only through the binding named by kTitleBinding. WrapForValue and kCaretRectScript are
 * single expressions whose completion value is the whole answer.
 */
#include "page_scripts.h"

#include <nlohmann/json.hpp>

namespace wkechromium {

// Only an untrusted click that is not a MouseEvent gets past the listener's first check; a text
// node at the start of the path is replaced by its parent element. In follow, a target of '' or
// '_self' loads in the anchor's own window, '_top' and '_parent' load in those windows, and any
// other name, '_blank' included, goes to window.open. For the title, last starts as null, so the
// first mutation always reports; nothing is reported before the document first mutates.
const char kClickRestorationScript[] = R"JS((() => {
  const follow = (event, origin) => {
    if (event.defaultPrevented) return;
    const anchor = origin.closest('a[href], area[href]');
    if (!anchor) return;
    const view = anchor.ownerDocument.defaultView;
    if (!view) return;
    const target = (anchor.getAttribute('target') || '').toLowerCase();
    const href = anchor.href;
    if (target === '' || target === '_self') view.location.href = href;
    else if (target === '_top') view.top.location.href = href;
    else if (target === '_parent') view.parent.location.href = href;
    else view.open(href, target);
  };
  window.addEventListener('click', (event) => {
    if (event.isTrusted || event.type !== 'click' || event instanceof MouseEvent) return;
    const path = event.composedPath();
    let origin = path.length ? path[0] : event.target;
    if (origin && origin.nodeType !== 1) origin = origin.parentElement;
    if (!origin || typeof origin.closest !== 'function') return;
    queueMicrotask(() => follow(event, origin));
  }, true);
  // Title changes, however the page makes them, go to the engine.
  const report = globalThis.__wkeTitleChanged;
  if (typeof report === 'function' && window === window.top) {
    let last = null;
    const check = () => {
      const title = document.title;
      if (title !== last) {
        last = title;
        report(title);
      }
    };
    new MutationObserver(check).observe(document, {subtree: true, childList: true, characterData: true});
  }
})();)JS";

// The early return keeps a second run in the same world from adding a second set of listeners. A
// trusted keydown clears any earlier copy record, so takeCopy answers only for a copy made after
// that key. take() refuses a record from a password field, or one whose copy or cut event or
// keydown was cancelled, and an empty text answers null. armPaste holds text for exactly one
// trusted paste, which consumes it; endPaste drops it unused. A defineProperty with only a value
// is read-only and non-configurable.
const char kClipboardScript[] = R"JS((() => {
  if (globalThis.__wkeClipboard) return;
  const isPassword = (node) => !!node && node.nodeType === 1 && node.localName === 'input' &&
      String(node.type).toLowerCase() === 'password';
  // The text a copy or cut takes: the field's selected part, or the document's selection.
  const selectedText = (target) => {
    let field = target && target.nodeType === 1 ? target : document.activeElement;
    while (field && field.shadowRoot && field.shadowRoot.activeElement) field = field.shadowRoot.activeElement;
    if (field && typeof field.selectionStart === 'number' && typeof field.value === 'string')
      return {text: field.value.substring(field.selectionStart, field.selectionEnd), password: isPassword(field)};
    return {text: String(getSelection()), password: false};
  };
  let key = null, copied = null, pasteText = null, pasteArmed = false;
  window.addEventListener('keydown', (event) => {
    if (!event.isTrusted) return;
    key = event;
    copied = null;
  }, true);
  const noteCopy = (event) => {
    if (!event.isTrusted) return;
    const target = event.composedPath()[0] || event.target;
    const selection = selectedText(target);
    copied = {event, text: selection.text, password: selection.password || isPassword(target)};
  };
  window.addEventListener('copy', noteCopy, true);
  window.addEventListener('cut', noteCopy, true);
  // The paste the page sees carries the desktop's text; the text goes in unless the
  // page cancels that event.
  const paste = (target, text) => {
    const data = new DataTransfer();
    data.setData('text/plain', text);
    const event = new ClipboardEvent('paste', {bubbles: true, cancelable: true, composed: true, clipboardData: data});
    if (target.dispatchEvent(event) && text) document.execCommand('insertText', false, text);
  };
  window.addEventListener('paste', (event) => {
    if (!event.isTrusted) return;
    // Chromium's own clipboard is not the desktop's: its paste goes no further.
    event.stopImmediatePropagation();
    event.preventDefault();
    if (!pasteArmed) return;
    const text = pasteText || '';
    pasteArmed = false;
    pasteText = null;
    paste(event.composedPath()[0] || event.target, text);
  }, true);
  const take = () => {
    const c = copied;
    copied = null;
    if (!c || c.password || c.event.defaultPrevented || (key && key.defaultPrevented)) return null;
    return c.text || null;
  };
  Object.defineProperty(globalThis, '__wkeClipboard', {value: Object.freeze({
    takeCopy: () => { const text = take(); key = null; return text; },
    armPaste: (text) => { pasteText = String(text); pasteArmed = true; return true; },
    endPaste: () => { pasteArmed = false; pasteText = null; return true; },
    command: (kind) => { key = null; copied = null; document.execCommand(kind); return take(); },
    pasteNow: (text) => { paste(document.activeElement || document.body || document.documentElement, String(text)); return true; },
  })});
})();)JS";

// The click restoration script reads globalThis.__wkeTitleChanged by this same literal name, so
// the two must change together.
const char kTitleBinding[] = "__wkeTitleChanged";

// The json dump turns the script into a quoted string literal, and invalid UTF-8 is replaced
// instead of throwing. The comma form (0, eval) makes the eval indirect. String() and | 0 each
// have their own try, so a value that cannot be converted gives '' or 0 for that half only. For
// example, '2.7' gives ['2.7', 2], and a script that throws gives ['undefined', 0].
std::string WrapForValue(const std::string& scriptUtf8) {
  std::string literal = nlohmann::json(scriptUtf8).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return "(() => { let v, t = 'undefined', i = 0;"
         " try { v = (0, eval)(" +
         literal +
         "); } catch (e) { return ['undefined', 0]; }"
         " try { t = String(v); } catch (e) { t = ''; }"
         " try { i = v | 0; } catch (e) { i = 0; }"
         " return [t, i]; })()";
}

// A selection whose box has any width or height wins. Otherwise the focused element's box is used:
// left moves in past its padding and border, and a box one line high is centred vertically. A
// lineHeight of 'normal' parses as NaN, so it falls back to fontSize × 1.2, then to the box
// height. For example, a field at top 100 and 40 high with 20px lines gives top 110 and height 20.
const char kCaretRectScript[] = R"JS((() => {
  const el = document.activeElement;
  const sel = window.getSelection();
  if (sel && sel.rangeCount) {
    const r = sel.getRangeAt(0).getBoundingClientRect();
    if (r.width || r.height) return [r.left, r.top, r.width, r.height];
  }
  if (el && el !== document.body) {
    const r = el.getBoundingClientRect();
    const cs = getComputedStyle(el);
    const left = r.left + (parseFloat(cs.paddingLeft) || 0) + (parseFloat(cs.borderLeftWidth) || 0);
    const line = parseFloat(cs.lineHeight) || parseFloat(cs.fontSize) * 1.2 || r.height;
    const top = r.top + Math.max(0, (r.height - line) / 2);
    return [left, top, 1, Math.min(line, r.height)];
  }
  return [0, 0, 0, 0];
})())JS";

}  // namespace wkechromium
