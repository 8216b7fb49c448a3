// The desktop's clipboard as the system's clipboard functions give it: text only.
#pragma once

#include <string>

namespace wkechromium {

// Replaces the clipboard's content with the text (UTF-8); false when it cannot.
bool WriteClipboardText(const std::string& text);
// The clipboard's text (UTF-8); empty when it holds none.
std::string ReadClipboardText();

}  // namespace wkechromium
