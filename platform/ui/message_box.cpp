// The modal message box: a top-level window over the latest form with the text, an
// OK button (flags 0) or Yes and No buttons (flags 4). Its own loop dispatches every
// message of the thread, so timers keep ticking while it waits for an answer.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "control_state.h"
#include "platform/screen.h"
#include "text_codec.h"
#include "text_renderer.h"
#include "toolkit_thread.h"
#include "win/kernel.h"

namespace ui {
namespace {

constexpr const char16_t* kClassName = u"PromoMessageBox";
constexpr int kTitleHeight = 26;
constexpr int kPadding = 20;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 26;
constexpr int kButtonGap = 10;
constexpr int kMinWidth = 280;
constexpr int kMaxWidth = 520;
constexpr Colour kTitleColour{0, 120, 215};

const FontSpec kBodyFont{"", 13, FontWeight::Regular};
const FontSpec kTitleFont{"", 13, FontWeight::Bold};

struct BoxButton {
  std::u16string label;
  int answer;
  RECT rect;
};

struct BoxState {
  std::u16string title;
  std::vector<std::u16string> lines;
  std::vector<BoxButton> buttons;
  int hover = -1;
  int pressed = -1;
  int answer = 0;
};

BoxState* BoxOf(HWND window) {
  return reinterpret_cast<BoxState*>(static_cast<uintptr_t>(GetWindowLongW(window, GWL_USERDATA)));
}

int ButtonAt(const BoxState& box, POINT point) {
  for (size_t i = 0; i < box.buttons.size(); ++i) {
    const RECT& r = box.buttons[i].rect;
    if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom) return static_cast<int>(i);
  }
  return -1;
}

void PaintBox(HWND window, const BoxState& box, Canvas& canvas) {
  canvas.Fill(Colour{255, 255, 255});
  canvas.Fill(RECT{0, 0, canvas.Width(), kTitleHeight}, kTitleColour);
  int titleLine = MeasureFont(kTitleFont).lineHeight;
  DrawText(canvas, box.title, kTitleFont, Colour{255, 255, 255}, 10, (kTitleHeight - titleLine) / 2);
  int lineHeight = MeasureFont(kBodyFont).lineHeight;
  int top = kTitleHeight + kPadding;
  for (const std::u16string& line : box.lines) {
    DrawText(canvas, line, kBodyFont, Colour{0, 0, 0}, kPadding, top);
    top += lineHeight;
  }
  canvas.Fill(RECT{0, canvas.Height() - kButtonHeight - 24, canvas.Width(), canvas.Height()}, kFaceColour);
  for (size_t i = 0; i < box.buttons.size(); ++i) {
    const BoxButton& button = box.buttons[i];
    bool hover = box.hover == static_cast<int>(i);
    bool down = hover && box.pressed == static_cast<int>(i);
    canvas.Fill(button.rect, down ? Colour{204, 228, 247} : hover ? kHoverFace : Colour{225, 225, 225});
    canvas.Frame(button.rect, hover || i == 0 ? kSelectionColour : Colour{173, 173, 173});
    int width = MeasureWidth(button.label, kBodyFont);
    DrawText(canvas, button.label, kBodyFont, Colour{0, 0, 0},
             button.rect.left + (kButtonWidth - width) / 2,
             button.rect.top + (kButtonHeight - lineHeight) / 2);
  }
  canvas.Frame(RECT{0, 0, canvas.Width(), canvas.Height()}, Colour{100, 100, 100});
}

LRESULT CALLBACK MessageBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  BoxState* box = BoxOf(window);
  if (!box) return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case WM_PAINT:
      PaintWith(window, [&](Canvas& canvas) { PaintBox(window, *box, canvas); });
      return 0;
    case WM_MOUSEMOVE: {
      int hover = ButtonAt(*box, PointFromLParam(lParam));
      if (hover != box->hover) {
        box->hover = hover;
        InvalidateRect(window, nullptr, FALSE);
      }
      return 0;
    }
    case WM_MOUSELEAVE:
      box->hover = -1;
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    case WM_LBUTTONDOWN:
      box->pressed = box->hover = ButtonAt(*box, PointFromLParam(lParam));
      if (box->pressed >= 0) SetCapture(window);
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    case WM_LBUTTONUP: {
      int under = ButtonAt(*box, PointFromLParam(lParam));
      if (box->pressed >= 0) ReleaseCapture();
      if (under >= 0 && under == box->pressed) box->answer = box->buttons[static_cast<size_t>(under)].answer;
      box->pressed = -1;
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    }
    case WM_KEYDOWN:
      if (wParam == VK_RETURN || wParam == VK_SPACE) box->answer = box->buttons.front().answer;
      if (wParam == VK_ESCAPE) box->answer = box->buttons.back().answer;
      return 0;
    case WM_CLOSE:
      box->answer = box->buttons.back().answer;
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

void RegisterBoxClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = MessageBoxProc;
    windowClass.lpszClassName = AsWide(kClassName);
    RegisterClassW(&windowClass);
  });
}

std::vector<BoxButton> ButtonsFor(unsigned flags) {
  if ((flags & 0xF) == MB_YESNO) return {{u"是", IDYES, {}}, {u"否", IDNO, {}}};
  return {{u"确定", IDOK, {}}};
}

bool Unattended() {
  const char* value = std::getenv("PROMO_UNATTENDED");
  return value && std::strcmp(value, "1") == 0;
}

// The window the box belongs to: the latest form while it is shown.
HWND OwnerWindow() {
  HWND form = LatestFormWindow();
  if (form && IsWindow(form) && IsWindowVisible(form) && !IsIconic(form)) return form;
  return GetActiveWindow();
}

}  // namespace

int MessageBox(const std::string& text, unsigned flags, const std::string& title) {
  BoxState box;
  box.title = GbkToWide(title);
  box.buttons = ButtonsFor(flags);
  if (Unattended()) {
    std::printf("%s: %s\n", WideToUtf8(box.title).c_str(), WideToUtf8(GbkToWide(text)).c_str());
    std::fflush(stdout);
    return box.buttons.front().answer;
  }

  PrepareToolkitThread();
  RegisterBoxClass();
  platform::UseScreen();
  std::u16string wide = GbkToWide(text);
  box.lines = WrapText(wide, kBodyFont, kMaxWidth - 2 * kPadding);
  int textWidth = 0;
  for (const std::u16string& line : box.lines) textWidth = std::max(textWidth, MeasureWidth(line, kBodyFont));
  int buttonsWidth = static_cast<int>(box.buttons.size()) * (kButtonWidth + kButtonGap);
  int width = std::clamp(std::max(textWidth, buttonsWidth) + 2 * kPadding, kMinWidth, kMaxWidth);
  int lineHeight = MeasureFont(kBodyFont).lineHeight;
  int height = kTitleHeight + kPadding + static_cast<int>(box.lines.size()) * lineHeight + kPadding + kButtonHeight + 24;
  int right = width - 12;
  for (auto it = box.buttons.rbegin(); it != box.buttons.rend(); ++it) {
    it->rect = RECT{right - kButtonWidth, height - 12 - kButtonHeight, right, height - 12};
    right -= kButtonWidth + kButtonGap;
  }

  HWND owner = OwnerWindow();
  int left = 100, top = 100;
  if (owner) {
    RECT area{0, 0, 0, 0};
    GetWindowRect(owner, &area);
    left = area.left + (area.right - area.left - width) / 2;
    top = area.top + (area.bottom - area.top - height) / 2;
  }
  HWND window = CreateWindowExW(0, AsWide(kClassName), AsWide(box.title.c_str()), WS_POPUP, left, top, width, height, nullptr,
                                nullptr, nullptr, nullptr);
  if (!window) return box.buttons.back().answer;
  SetWindowLongW(window, GWL_USERDATA, static_cast<LONG>(reinterpret_cast<uintptr_t>(&box)));
  HWND previousFocus = GetFocus();
  bool ownerWasEnabled = owner && IsWindowEnabled(owner);
  if (ownerWasEnabled) EnableWindow(owner, FALSE);
  ShowWindow(window, SW_SHOW);
  InvalidateRect(window, nullptr, FALSE);
  SetActiveWindow(window);
  SetFocus(window);

  bool quit = false;
  int quitCode = 0;
  while (box.answer == 0) {
    MSG message;
    while (box.answer == 0 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        quit = true;
        quitCode = static_cast<int>(message.wParam);
        box.answer = box.buttons.back().answer;
        break;
      }
      DispatchLoopMessage(message);
    }
    if (box.answer != 0) break;
    if (!IsWindow(window)) {
      box.answer = box.buttons.back().answer;
      break;
    }
    if (platform::Screen* screen = platform::CurrentScreen()) screen->Present();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 16, QS_ALLINPUT);
  }

  if (ownerWasEnabled) EnableWindow(owner, TRUE);
  SetWindowLongW(window, GWL_USERDATA, 0);
  if (IsWindow(window)) DestroyWindow(window);
  if (owner && IsWindow(owner)) SetActiveWindow(owner);
  if (previousFocus && IsWindow(previousFocus)) SetFocus(previousFocus);
  // A quit met while the box was open belongs to the loop outside.
  if (quit) PostQuitMessage(quitCode);
  return box.answer;
}

}  // namespace ui
