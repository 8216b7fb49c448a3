// Pictures: decoding, encoding, and program text drawn onto them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/form_description.h"

namespace ui {

// Decodes JPEG or PNG bytes (an empty picture on failure), encodes JPEG, and draws
// program text onto a picture with the toolkit's fonts.
Picture DecodePicture(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> EncodeJpeg(const Picture& picture, int quality);
void DrawTextOnPicture(Picture& picture, int left, int top, const std::string& text, const FontSpec& font,
                       Colour colour);

}  // namespace ui
