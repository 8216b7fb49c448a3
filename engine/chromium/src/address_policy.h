// Which addresses the engine's address loaders (wkeLoadURLW, wkePostURLW) take: web
// pages and the empty page. A local file, a script address, inline data or a
// browser-internal page handed over as an "address" (a link planted in a page that came
// over plain HTTP, say) would run or show what nobody meant to.
#pragma once

#include <optional>
#include <string>

namespace wkechromium {

// True for an http: or https: address and for about:blank (schemes in either letter
// case); false for every other scheme, for text without a scheme, and for text that
// holds a control character (Chromium drops tabs and line ends inside an address, so
// "java<TAB>script:" would be read as a script address).
bool IsLoadableAddress(const std::string& address);

// Refuses the address when it is not loadable: says so in one line on the diagnostic
// output (`loader` names the export) and answers false.
bool AdmitAddress(const std::string& address, const char* loader);

// HTML as a document of its own (a data: address), so that it gets the same loading
// cycle, notifications and per-document scripts as any page.
std::string HtmlAddress(const std::string& html);

// What wkeLoadW loads for a text: a text with a scheme is an address (admitted as the
// address loaders admit one: nothing when refused), a text that names a readable file
// is that file, anything else is HTML. "C:" is a drive, not a scheme.
std::optional<std::string> AddressOfLoadText(const std::string& text);

}  // namespace wkechromium
