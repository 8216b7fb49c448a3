/*
 * Shared parts of the toolkit's modal windows: one-time class registration, painting of the white
 * body with a coloured title bar and grey border, a bottom-right row of buttons, the choice of
 * owner with a centred position, and the modal loop. A caller registers its class and works out
 * its window size, then calls ModalButtons::Place so that At and Paint see current rectangles. Its
 * window procedure passes mouse messages to OnMouse first and paints through PaintModalWindow. It
 * then hands the window to RunModal, which destroys it before returning.
 */
#include "modal_window.h"

#include <cstdlib>
#include <cstring>

#include <mutex>
#include <set>

#include "control_state.h"
#include "platform/screen.h"
#include "services/environment.h"
#include "text_renderer.h"
#include "toolkit_thread.h"
#include "ui/form_description.h"
#include "ui/message_loop.h"
#include "win/kernel.h"

namespace ui {

// Only the exact text "1" counts. Any other value, or no setting at all, gives false.
bool UnattendedAnswers() {
  return services::SettingText("PROMO_UNATTENDED") == std::optional<std::string>("1");
}

// Both fonts are device-scaled from the same 13-pixel spec and differ only in weight. The title
// bar measures and draws with the bold one.
const FontSpec kModalBodyFont = ToDevice(FontSpec{"", 13, FontWeight::Regular});
const FontSpec kModalTitleFont = ToDevice(FontSpec{"", 13, FontWeight::Bold});

namespace {

constexpr Colour kTitleColour{0, 120, 215};

}  // namespace

// The static set, guarded by the mutex, turns a second call with the same name into a no-op, so
// RegisterClassW runs at most once per name in the process.
void RegisterModalClass(const char16_t* name, WNDPROC procedure) {
  static std::mutex lock;
  static std::set<std::u16string> registered;
  std::lock_guard<std::mutex> hold(lock);
  if (!registered.insert(name).second) return;
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = procedure;
  windowClass.lpszClassName = AsWide(name);
  windowClass.hIcon = ProgramIcon();
  RegisterClassW(&windowClass);
}

// Draws in layers: white background, title band, title text, then the caller's body. The border
// goes last so nothing the painter draws covers it.
void PaintModalWindow(Canvas& canvas, const std::u16string& title, const std::function<void()>& painter) {
  canvas.Fill(Colour{255, 255, 255});
  canvas.Fill(RECT{0, 0, canvas.Width(), kModalTitleHeight}, kTitleColour);
  int titleLine = MeasureFont(kModalTitleFont).lineHeight;
  // The title is centred vertically in the band. For example, a band of 26 and a line height of 18
  // put its top at (26-18)/2 = 4.
  DrawText(canvas, title, kModalTitleFont, Colour{255, 255, 255}, 10, (kModalTitleHeight - titleLine) / 2);
  painter();
  canvas.Frame(RECT{0, 0, canvas.Width(), canvas.Height()}, Colour{100, 100, 100});
}

// Fills rects from the last label to the first, right to left, so the first label ends up
// leftmost. At scale 1 in a 360-wide window, the last button spans 268..348 and the one before it
// 178..258. Call this again whenever the labels or the window size change.
void ModalButtons::Place(int windowWidth, int windowHeight) {
  rects.assign(labels.size(), RECT{});
  int right = windowWidth - 12;
  // The `i-- > 0` form counts an unsigned index down without wrapping. With no labels the body
  // never runs.
  for (size_t i = labels.size(); i-- > 0;) {
    rects[i] = RECT{right - kModalButtonWidth, windowHeight - 12 - kModalButtonHeight, right, windowHeight - 12};
    right -= kModalButtonWidth + kModalButtonGap;
  }
}

// The test is half-open, so a button's right and bottom edges are outside it. The first match
// wins, and a point outside every button gives -1.
int ModalButtons::At(POINT point) const {
  for (size_t i = 0; i < rects.size(); ++i) {
    const RECT& r = rects[i];
    if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom) return static_cast<int>(i);
  }
  return -1;
}

bool ModalButtons::OnMouse(HWND window, UINT message, LPARAM lParam, int& clicked) {
  clicked = -1;
  switch (message) {
    case WM_MOUSEMOVE: {
      int under = At(PointFromLParam(lParam));
      if (under != hover) {
        hover = under;
        // Repaints only when the hovered button changes, not on every move.
        InvalidateRect(window, nullptr, FALSE);
      }
      return true;
    }
    case WM_MOUSELEAVE:
      hover = -1;
      InvalidateRect(window, nullptr, FALSE);
      return true;
    case WM_LBUTTONDOWN:
      // A press records the button under the cursor as both pressed and hovered. Capture is taken
      // only over a button, so its release still arrives if the cursor leaves the window.
      pressed = hover = At(PointFromLParam(lParam));
      if (pressed >= 0) SetCapture(window);
      InvalidateRect(window, nullptr, FALSE);
      return true;
    case WM_LBUTTONUP: {
      int under = At(PointFromLParam(lParam));
      if (pressed >= 0) ReleaseCapture();
      // A click needs the press and the release over the same button. Releasing after dragging off
      // it yields clicked = -1.
      if (under >= 0 && under == pressed) clicked = under;
      pressed = -1;
      InvalidateRect(window, nullptr, FALSE);
      return true;
    }
    default:
      return false;
  }
}

void ModalButtons::Paint(Canvas& canvas) const {
  canvas.Fill(RECT{0, canvas.Height() - kModalButtonBand, canvas.Width(), canvas.Height()}, kFaceColour);
  int lineHeight = MeasureFont(kModalBodyFont).lineHeight;
  for (size_t i = 0; i < rects.size(); ++i) {
    const RECT& button = rects[i];
    bool over = hover == static_cast<int>(i);
    // `down` requires `over`, so a held button whose cursor has moved off paints as plain.
    bool down = over && pressed == static_cast<int>(i);
    canvas.Fill(button, down ? Colour{204, 228, 247} : over ? kHoverFace : Colour{225, 225, 225});
    // The first button, the default, keeps its outline even when not hovered.
    canvas.Frame(button, over || i == 0 ? kSelectionColour : Colour{173, 173, 173});
    int width = MeasureWidth(labels[i], kModalBodyFont);
    DrawText(canvas, labels[i], kModalBodyFont, Colour{0, 0, 0}, button.left + (kModalButtonWidth - width) / 2,
             button.top + (kModalButtonHeight - lineHeight) / 2);
  }
}

HWND ModalOwner() {
  HWND form = LatestFormWindow();
  // The latest form is used only while it exists, is visible and is not minimised. Otherwise the
  // active window is used, which may be null.
  if (form && IsWindow(form) && IsWindowVisible(form) && !IsIconic(form)) return form;
  return GetActiveWindow();
}

POINT PlaceOverOwner(HWND owner, int width, int height) {
  if (!owner) return POINT{100, 100};
  RECT area{0, 0, 0, 0};
  GetWindowRect(owner, &area);
  // Centres on the owner's outer rectangle. For example, owner left 200, width 800 and dialog
  // width 360 give x = 200 + (800-360)/2 = 420.
  return POINT{area.left + (area.right - area.left - width) / 2, area.top + (area.bottom - area.top - height) / 2};
}

bool RunModal(HWND window, HWND owner, const std::function<bool()>& answered) {
  HWND previousFocus = GetFocus();
  // The owner is disabled only if it was enabled, so re-enabling later restores that state and
  // leaves an already-disabled owner disabled.
  bool ownerWasEnabled = owner && IsWindowEnabled(owner);
  if (ownerWasEnabled) EnableWindow(owner, FALSE);
  ShowWindow(window, SW_SHOW);
  InvalidateRect(window, nullptr, FALSE);
  SetActiveWindow(window);
  SetFocus(window);

  bool quit = false;
  int quitCode = 0;
  while (!quit && !answered() && IsWindow(window)) {
    MSG message;
    // answered() is checked before each message is pulled, so nothing more is removed from the
    // queue once the answer is set.
    while (!answered() && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        quit = true;
        quitCode = static_cast<int>(message.wParam);
        break;
      }
      DispatchLoopMessage(message);
    }
    if (quit || answered() || !IsWindow(window)) break;
    if (platform::Screen* screen = platform::CurrentScreen()) screen->Present();
    // Waits up to 16 ms or until input arrives, so the screen is presented at least that often
    // without spinning.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 16, QS_ALLINPUT);
  }
  // A quit overrides any answer.
  bool answer = !quit && answered();

  if (ownerWasEnabled) EnableWindow(owner, TRUE);
  // User data is cleared before destruction, so messages sent during DestroyWindow find no state.
  // The password dialog's DialogOf then returns null and the procedure falls back to
  // DefWindowProcW, never touching the caller's stack state again.
  SetWindowLongW(window, GWL_USERDATA, 0);
  if (IsWindow(window)) DestroyWindow(window);
  if (owner && IsWindow(owner)) SetActiveWindow(owner);
  if (previousFocus && IsWindow(previousFocus)) SetFocus(previousFocus);
  // The quit is re-posted only after cleanup, so the outer loop meets it.
  if (quit) PostQuitMessage(quitCode);
  return answer;
}

}  // namespace ui
