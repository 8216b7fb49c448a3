#include "graphics_test_support.h"

#include <algorithm>
#include <cstring>

#include "platform/graphics_journal.h"

namespace graphics_test {
namespace {

const char16_t kClassName[] = u"GraphicsTestWindow";

void RegisterTestClass() {
  static bool registered = [] {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.lpszClassName = kClassName;
    return RegisterClassW(&windowClass) != 0;
  }();
  (void)registered;
}

}  // namespace

HostWindow::HostWindow(int width, int height) {
  RegisterTestClass();
  parent_ = CreateWindowExW(0, kClassName, u"parent", WS_POPUP | WS_VISIBLE, 0, 0, width + 40, height + 40, nullptr,
                            nullptr, nullptr, nullptr);
  host_ = CreateWindowExW(0, kClassName, u"host", WS_CHILD | WS_VISIBLE, 0, 0, width, height, parent_, nullptr,
                          nullptr, nullptr);
}

HostWindow::~HostWindow() {
  if (host_) DestroyWindow(host_);
  if (parent_) DestroyWindow(parent_);
}

void HostWindow::ResizeHost(int width, int height) { MoveWindow(host_, 0, 0, width, height, TRUE); }

std::vector<uint32_t> WindowPixels(HWND window, int width, int height) {
  std::vector<uint32_t> pixels;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC memory = CreateCompatibleDC(nullptr);
  if (!bitmap || !memory || !bits) return pixels;
  HGDIOBJ previous = SelectObject(memory, bitmap);
  HDC windowDc = GetDC(window);
  BitBlt(memory, 0, 0, width, height, windowDc, 0, 0, SRCCOPY);
  ReleaseDC(window, windowDc);
  pixels.assign(static_cast<const uint32_t*>(bits), static_cast<const uint32_t*>(bits) + width * height);
  SelectObject(memory, previous);
  DeleteDC(memory);
  DeleteObject(bitmap);
  return pixels;
}

std::string CompareSequences(const std::vector<std::string>& expected, const std::vector<std::string>& actual) {
  if (expected == actual) return {};
  size_t width = 8;
  for (const std::string& line : expected) width = std::max(width, line.size());
  std::string listing = "expected" + std::string(width - 8 + 3, ' ') + "actual\n";
  for (size_t i = 0; i < std::max(expected.size(), actual.size()); ++i) {
    std::string left = i < expected.size() ? expected[i] : "";
    std::string right = i < actual.size() ? actual[i] : "";
    listing += left + std::string(width - left.size(), ' ') + (left == right ? " | " : " * ") + right + "\n";
  }
  return listing;
}

std::vector<std::string> JournalWith(const std::vector<std::string>& prefixes) {
  std::vector<std::string> chosen;
  for (const std::string& entry : platform::GraphicsJournal())
    for (const std::string& prefix : prefixes)
      if (entry.compare(0, prefix.size(), prefix) == 0) {
        chosen.push_back(entry);
        break;
      }
  return chosen;
}

}  // namespace graphics_test
