// Helpers for tests of the graphics modules and the renderers: a host window with a
// parent, reading back a window's pixels, and sequence comparison with a
// side-by-side listing on failure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// The window's client pixels (0xAARRGGBB, rows top to bottom), read through its DC.
std::vector<uint32_t> WindowPixels(HWND window, int width, int height);

// Empty when equal; else both sequences side by side, differing lines marked.
std::string CompareSequences(const std::vector<std::string>& expected, const std::vector<std::string>& actual);

// Entries of the graphics journal that start with one of the prefixes.
std::vector<std::string> JournalWith(const std::vector<std::string>& prefixes);

}  // namespace graphics_test
