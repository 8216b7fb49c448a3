// Helpers for tests of the graphics modules and the renderers: a host window with a
// parent and the graphics journal filtered. Pixels are read back with the kit's
// WindowPixels, journals compared with its SameSequence.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testing/dib_section.h"
#include "testing/sequence_comparison.h"
#include "win/windows.h"

namespace graphics_test {

// A visible top-level window with one child of the given client size at its
// origin, as the browser's host window sits in the main window.
class HostWindow {
 public:
  HostWindow(int width, int height);
  ~HostWindow();
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;

  HWND Host() const { return host_; }
  HWND Parent() const { return parent_; }
  void ResizeHost(int width, int height);

 private:
  HWND parent_ = nullptr;
  HWND host_ = nullptr;
};

// Entries of the graphics journal that start with one of the prefixes.
std::vector<std::string> JournalWith(const std::vector<std::string>& prefixes);

}  // namespace graphics_test
