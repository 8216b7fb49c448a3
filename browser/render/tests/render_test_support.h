// Shared set-up of the renderer tests: the graphics modules of the build, COM on the
// test thread, a fake engine view whose calls go into the graphics journal (so that
// engine and device calls form one sequence), and private module folders that lack
// one module.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "graphics_test_support.h"
#include "platform/graphics_journal.h"
#include "wke.h"
#include "win/windows.h"

namespace render_test {

// The engine as the renderers see it: wkeIsDirty, wkeSetDirty and wkePaint2 of one
// view of a given size, painting Pattern(x, y). Every call is journaled as
// "wkeIsDirty() -> 0", "wkeSetDirty(1)", "wkePaint2(pitch)".
class FakeEngine {
 public:
  static void Bind(int width, int height);  // binds the browser's engine table to it
  static void Unbind();                     // binds the scripted engine again
  static void SetDirty(bool dirty);
  static bool Dirty();
  static wkeWebView View() { return reinterpret_cast<wkeWebView>(0x1234); }
  static uint32_t Pattern(int x, int y) { return 0xFF000000u | (x & 0xFF) << 16 | (y & 0xFF) << 8 | ((x * y) & 0xFF); }
};

// A folder of links to the build's modules, leaving out the given file.
class ModuleFolderWithout {
 public:
  explicit ModuleFolderWithout(const std::string& fileName);
  ~ModuleFolderWithout();
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  int objectsBefore = 0;
  bool comInitialised = false;
};

// How many pixels differ from expected(x, y); a few first ones go into where.
int DifferingPixels(const std::vector<uint32_t>& pixels, int width, int height, const std::function<uint32_t(int, int)>& expected,
                    std::string* where = nullptr);

// The size of the fake engine's view and of the host window in the back-end tests.
constexpr int kViewWidth = 64;
constexpr int kViewHeight = 48;

// A back-end over the fake engine's view in a host window of the view's size;
// released at the end of every test, before the leak check.
template <typename Backend>
class BackendTest : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    FakeEngine::Bind(kViewWidth, kViewHeight);
  }
  void TearDown() override {
    renderer.Release();
    FakeEngine::Unbind();
    RendererTest::TearDown();
  }
  std::vector<std::string> Journal() { return platform::GraphicsJournal(); }
  // How many pixels of the window differ from the engine's pattern.
  int WindowDiffersFromView(std::string* where = nullptr) {
    return DifferingPixels(platform::testing::WindowPixels(window.Host(), kViewWidth, kViewHeight), kViewWidth,
                           kViewHeight, FakeEngine::Pattern, where);
  }

  graphics_test::HostWindow window{kViewWidth, kViewHeight};
  Backend renderer;
};

}  // namespace render_test
