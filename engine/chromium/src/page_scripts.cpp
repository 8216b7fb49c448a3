#include "page_scripts.h"

#include <nlohmann/json.hpp>

namespace wkechromium {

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

const char kTitleBinding[] = "__wkeTitleChanged";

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

const char kCaretRectScript[] = R"JS((() => {
  const el = document.activeElement;
  const sel = window.getSelection();
  if (sel && sel.rangeCount) {
    const r = sel.getRangeAt(0).getBoundingClientRect();
    if (r.width || r.height) return [r.left, r.top, r.width, r.height].map(Math.round);
  }
  if (el && el !== document.body) {
    const r = el.getBoundingClientRect();
    const cs = getComputedStyle(el);
    const left = r.left + (parseFloat(cs.paddingLeft) || 0) + (parseFloat(cs.borderLeftWidth) || 0);
    const line = parseFloat(cs.lineHeight) || parseFloat(cs.fontSize) * 1.2 || r.height;
    const top = r.top + Math.max(0, (r.height - line) / 2);
    return [left, top, 1, Math.min(line, r.height)].map(Math.round);
  }
  return [0, 0, 0, 0];
})())JS";

}  // namespace wkechromium
