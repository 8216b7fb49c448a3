// The desktop's clipboard behind the system's clipboard functions. A screen that
// reaches a desktop (SDL) connects it; without one the clipboard stays in the process.
#pragma once

#include <functional>
#include <string>

namespace platform {

struct DesktopClipboard {
  // The desktop's text now; false when it cannot be read (the process's own text stays).
  std::function<bool(std::u16string* text)> read;
  // Puts the text on the desktop's clipboard.
  std::function<void(const std::u16string& text)> write;
};

// Connects (or, with empty functions, disconnects) the desktop's clipboard.
void ConnectDesktopClipboard(DesktopClipboard desktop);

}  // namespace platform
