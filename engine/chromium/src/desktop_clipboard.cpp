#include "desktop_clipboard.h"

#include <cstring>

#include "services/text_codec.h"
#include "win/kernel.h"
#include "win/user.h"

namespace wkechromium {

bool WriteClipboardText(const std::string& text) {
  std::u16string wide = services::Utf8ToUtf16(text);
  size_t bytes = (wide.size() + 1) * sizeof(char16_t);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (!block) return false;
  if (void* data = GlobalLock(block)) {
    std::memcpy(data, wide.c_str(), bytes);
    GlobalUnlock(block);
  }
  if (!OpenClipboard(nullptr)) {
    GlobalFree(block);
    return false;
  }
  EmptyClipboard();
  bool kept = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
  CloseClipboard();
  if (!kept) GlobalFree(block);
  return kept;
}

std::string ReadClipboardText() {
  if (!OpenClipboard(nullptr)) return {};
  std::u16string wide;
  if (HANDLE block = GetClipboardData(CF_UNICODETEXT)) {
    size_t units = GlobalSize(block) / sizeof(char16_t);
    if (const auto* data = static_cast<const char16_t*>(GlobalLock(block))) {
      size_t length = 0;
      while (length < units && data[length]) ++length;
      wide.assign(data, length);
      GlobalUnlock(block);
    }
  }
  CloseClipboard();
  return services::Utf16ToUtf8(wide);
}

}  // namespace wkechromium
