// Composition of a small window tree: an opaque top-level window, a child painting a
// pattern, a layered child with per-pixel alpha over it, and a child sticking out of
// its parent. The frame must match a pixel model computed independently.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include "platform/compositor.h"
#include "platform/screen.h"
#include "testing/dib_section.h"
#include "win/windows.h"

namespace {

using Painter = std::function<uint32_t(int x, int y)>;  // client pixel, 0xAARRGGBB

std::map<HWND, Painter>& Painters() {
  static std::map<HWND, Painter> painters;
  return painters;
}

// Paints the window's client from its painter through a top-down DIB section.
LRESULT CALLBACK PatternProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_PAINT || !Painters().count(window)) return DefWindowProcW(window, message, wParam, lParam);
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(window, &paint);
  RECT client{};
  GetClientRect(window, &client);
  {
    platform::testing::DibSection memory(client.right, -client.bottom, dc);
    for (int y = 0; y < client.bottom; ++y)
      for (int x = 0; x < client.right; ++x) memory.At(x, y) = Painters()[window](x, y);
    BitBlt(dc, 0, 0, client.right, client.bottom, memory.Dc(), 0, 0, SRCCOPY);
  }
  EndPaint(window, &paint);
  return 0;
}

void RegisterPatternClass() {
  static bool registered = false;
  if (registered) return;
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = PatternProc;
  windowClass.lpszClassName = u"ComposeTestPattern";
  RegisterClassW(&windowClass);
  registered = true;
}

void Drain() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

constexpr uint32_t kBackground = 0xFF204060;
constexpr uint32_t kSticking = 0xFF00C000;
uint32_t Checker(int x, int y) { return ((x / 4 + y / 4) % 2) ? 0xFFC0C0C0 : 0xFF202020; }

// The layered child's premultiplied pixels: half-transparent red, a clear column at
// x 0 and an opaque blue column at x 1.
uint32_t LayeredPixel(int x, int) {
  if (x == 0) return 0x00000000;
  if (x == 1) return 0xFF0000FF;
  return 0x80800000;
}

uint32_t Over(uint32_t src, uint32_t dst) {
  uint32_t a = src >> 24, out = 0xFF000000u;
  for (int shift = 0; shift <= 16; shift += 8) {
    uint32_t c = ((src >> shift) & 0xFF) + (((dst >> shift) & 0xFF) * (255 - a) + 127) / 255;
    out |= std::min<uint32_t>(c, 255) << shift;
  }
  return out;
}

struct Tree {
  HWND top = nullptr, pattern = nullptr, layered = nullptr, sticking = nullptr;
  ~Tree() {
    if (top) DestroyWindow(top);
    Painters().clear();
  }
};

// Top-level 60x50 at (30, 40); pattern child (10,10) 30x20; layered child (20,15)
// 30x20; a child at (50,40) 20x20 that only shows its top-left 10x10.
void BuildTree(Tree& tree) {
  RegisterPatternClass();
  tree.top = CreateWindowExW(0, u"ComposeTestPattern", u"", WS_POPUP | WS_VISIBLE, 30, 40, 60, 50, nullptr, nullptr,
                             nullptr, nullptr);
  Painters()[tree.top] = [](int, int) { return kBackground; };
  tree.pattern = CreateWindowExW(0, u"ComposeTestPattern", u"", WS_CHILD | WS_VISIBLE, 10, 10, 30, 20, tree.top,
                                 nullptr, nullptr, nullptr);
  Painters()[tree.pattern] = Checker;
  tree.layered = CreateWindowExW(WS_EX_LAYERED, u"ComposeTestPattern", u"", WS_CHILD | WS_VISIBLE, 20, 15, 30, 20,
                                 tree.top, nullptr, nullptr, nullptr);
  tree.sticking = CreateWindowExW(0, u"ComposeTestPattern", u"", WS_CHILD | WS_VISIBLE, 50, 40, 20, 20, tree.top,
                                  nullptr, nullptr, nullptr);
  Painters()[tree.sticking] = [](int, int) { return kSticking; };

  {
    platform::testing::DibSection memory(30, -20);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 30; ++x) memory.At(x, y) = LayeredPixel(x, y);
    SIZE size{30, 20};
    POINT origin{0, 0};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    EXPECT_TRUE(UpdateLayeredWindow(tree.layered, nullptr, nullptr, &size, memory.Dc(), &origin, 0, &blend, ULW_ALPHA));
  }
  Drain();
}

uint32_t Expected(int x, int y) {
  uint32_t pixel = kBackground;
  if (x >= 10 && x < 40 && y >= 10 && y < 30) pixel = Checker(x - 10, y - 10);
  if (x >= 20 && x < 50 && y >= 15 && y < 35) pixel = Over(LayeredPixel(x - 20, y - 15), pixel);
  if (x >= 50 && y >= 40) pixel = kSticking;
  return pixel;
}

TEST(Compose, WindowTreeMatchesThePixelModel) {
  Tree tree;
  BuildTree(tree);
  platform::Frame frame = platform::UseScreen("headless").Compose();
  ASSERT_EQ(frame.width, 60);
  ASSERT_EQ(frame.height, 50);
  int mismatches = 0;
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 60; ++x) {
      uint32_t got = frame.pixels[static_cast<size_t>(y) * 60 + x], want = Expected(x, y);
      if (got != want && ++mismatches <= 5)
        ADD_FAILURE() << "pixel (" << x << ", " << y << "): got " << std::hex << got << ", want " << want;
    }
  EXPECT_EQ(mismatches, 0);
}

TEST(Compose, HiddenWindowsAndTheirChildrenAreLeftOut) {
  Tree tree;
  BuildTree(tree);
  ShowWindow(tree.pattern, SW_HIDE);
  ShowWindow(tree.layered, SW_HIDE);
  platform::Frame frame = platform::UseScreen("headless").Compose();
  ASSERT_EQ(frame.width, 60);
  EXPECT_EQ(frame.pixels[15 * 60 + 15], kBackground);
  EXPECT_EQ(frame.pixels[20 * 60 + 30], kBackground);
  EXPECT_EQ(frame.pixels[45 * 60 + 55], kSticking);
}

TEST(Compose, ScreenshotIsAPngOfTheFrame) {
  Tree tree;
  BuildTree(tree);
  std::string path = ::testing::TempDir() + "compose_test.png";
  ASSERT_TRUE(platform::SaveScreenshot(path));
  std::ifstream file(path, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 24u);
  const unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  EXPECT_TRUE(std::equal(std::begin(kSignature), std::end(kSignature), bytes.begin()));
  // IHDR: width and height, big-endian, at bytes 16 and 20.
  EXPECT_EQ((bytes[16] << 24) | (bytes[17] << 16) | (bytes[18] << 8) | bytes[19], 60);
  EXPECT_EQ((bytes[20] << 24) | (bytes[21] << 16) | (bytes[22] << 8) | bytes[23], 50);
  std::remove(path.c_str());
  EXPECT_FALSE(platform::WritePng(platform::Frame{}, path));
}

}  // namespace
