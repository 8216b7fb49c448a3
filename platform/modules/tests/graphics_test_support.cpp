/*
 * Provides the host window pair and journal filter declared in graphics_test_support.h. HostWindow
 * registers a window class once, then makes a visible popup 40 pixels larger each way with a child
 * of exactly the requested size at its origin. JournalWith returns, in journal order, the entries
 * of the graphics journal that begin with any of the given prefixes.
 */
#include "graphics_test_support.h"

#include <algorithm>
#include <cstring>

#include "platform/graphics_journal.h"

namespace graphics_test {
namespace {

const char16_t kClassName[] = u"GraphicsTestWindow";

void RegisterTestClass() {
  // The static initialiser runs once per process, so later HostWindows reuse the class. The
  // registration result is not checked.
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
  // The child is created after the parent because it needs the parent's handle.
  parent_ = CreateWindowExW(0, kClassName, u"parent", WS_POPUP | WS_VISIBLE, 0, 0, width + 40, height + 40, nullptr,
                            nullptr, nullptr, nullptr);
  host_ = CreateWindowExW(0, kClassName, u"host", WS_CHILD | WS_VISIBLE, 0, 0, width, height, parent_, nullptr,
                          nullptr, nullptr);
}

HostWindow::~HostWindow() {
  // The child is destroyed before its parent.
  if (host_) DestroyWindow(host_);
  if (parent_) DestroyWindow(parent_);
}

void HostWindow::ResizeHost(int width, int height) { MoveWindow(host_, 0, 0, width, height, TRUE); }

std::vector<std::string> JournalWith(const std::vector<std::string>& prefixes) {
  std::vector<std::string> chosen;
  for (const std::string& entry : platform::GraphicsJournal())
    for (const std::string& prefix : prefixes)
      if (entry.compare(0, prefix.size(), prefix) == 0) {
        chosen.push_back(entry);
        // The break adds an entry only once, even when it matches several prefixes.
        break;
      }
  return chosen;
}

}  // namespace graphics_test
