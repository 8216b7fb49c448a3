// Which addresses the engine's address loaders (wkeLoadURLW, wkePostURLW) take: web
// pages and the empty page. A local file, a script address, inline data or a
// browser-internal page handed over as an "address" (a link planted in a page that came
// over plain HTTP, say) would run or show what nobody meant to.
#pragma once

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

}  // namespace wkechromium
