// The modal message box: a top-level window over the latest form with the text, an
// OK button (flags 0) or Yes and No buttons (flags 4). Its own loop dispatches every
// message of the thread, so timers keep ticking while it waits for an answer.
#include <algorithm>
#include <cstdio>

#include "control_state.h"
#include "modal_window.h"
#include "platform/screen.h"
#include "services/text_codec.h"
#include "text_renderer.h"
#include "toolkit_thread.h"
#include "ui/form_description.h"
#include "ui/message_box.h"

namespace ui {
namespace {

// Registered for the box through RegisterModalClass on each call.
constexpr const char16_t* kClassName = u"PromoMessageBox";
// Device pixels, computed once.
const int kMinWidth = ToDevice(280);
const int kMaxWidth = ToDevice(520);

// Lives on MessageBox's stack, and the window's GWL_USERDATA points at it while RunModal runs.
// answer 0 means no answer yet, since IDOK, IDYES and IDNO are all non-zero.
struct BoxState {
  std::u16string title;
  std::vector<std::u16string> lines;
  ModalButtons buttons;
  std::vector<int> answers;  // of the buttons, in order
  int answer = 0;
};

BoxState* BoxOf(HWND window) {
  return reinterpret_cast<BoxState*>(static_cast<uintptr_t>(GetWindowLongW(window, GWL_USERDATA)));
}

void PaintBox(const BoxState& box, Canvas& canvas) {
  PaintModalWindow(canvas, box.title, [&] {
    int lineHeight = MeasureFont(kModalBodyFont).lineHeight;
    int top = kModalTitleHeight + kModalPadding;
    for (const std::u16string& line : box.lines) {
      DrawText(canvas, line, kModalBodyFont, Colour{0, 0, 0}, kModalPadding, top);
      top += lineHeight;
    }
    box.buttons.Paint(canvas);
  });
}

// The buttons see mouse messages first, and a clicked index picks its answer. Enter and Space
// choose the first button; Escape and closing choose the last, which is the only one in a
// one-button box. WM_CLOSE only records the answer.
LRESULT CALLBACK MessageBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  BoxState* box = BoxOf(window);
  if (!box) return DefWindowProcW(window, message, wParam, lParam);
  int clicked = -1;
  if (box->buttons.OnMouse(window, message, lParam, clicked)) {
    if (clicked >= 0) box->answer = box->answers[static_cast<size_t>(clicked)];
    return 0;
  }
  switch (message) {
    case WM_PAINT:
      PaintWith(window, [&](Canvas& canvas) { PaintBox(*box, canvas); });
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_RETURN || wParam == VK_SPACE) box->answer = box->answers.front();
      if (wParam == VK_ESCAPE) box->answer = box->answers.back();
      return 0;
    case WM_CLOSE:
      box->answer = box->answers.back();
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

// The low four bits select the buttons: MB_YESNO gives two answering IDYES and IDNO, and any other
// value gives one answering IDOK. Unattended, the text is printed and the first answer returned
// without a window.
int MessageBox(const std::string& text, unsigned flags, const std::string& title) {
  BoxState box;
  box.title = services::GbkToUtf16(title);
  if ((flags & 0xF) == MB_YESNO) {
    box.buttons.labels = {u"是", u"否"};
    box.answers = {IDYES, IDNO};
  } else {
    box.buttons.labels = {u"确定"};
    box.answers = {IDOK};
  }
  if (UnattendedAnswers()) {
    std::printf("%s: %s\n", services::Utf16ToUtf8(box.title).c_str(), services::GbkToUtf8(text).c_str());
    std::fflush(stdout);
    return box.answers.front();
  }

  PrepareToolkitThread();
  RegisterModalClass(kClassName, MessageBoxProc);
  platform::UseScreen();
  box.lines = WrapText(services::GbkToUtf16(text), kModalBodyFont, kMaxWidth - 2 * kModalPadding);
  int textWidth = 0;
  for (const std::u16string& line : box.lines) textWidth = std::max(textWidth, MeasureWidth(line, kModalBodyFont));
  int buttonsWidth = static_cast<int>(box.answers.size()) * (kModalButtonWidth + kModalButtonGap);
  int width = std::clamp(std::max(textWidth, buttonsWidth) + 2 * kModalPadding, kMinWidth, kMaxWidth);
  int lineHeight = MeasureFont(kModalBodyFont).lineHeight;
  int height = kModalTitleHeight + kModalPadding + static_cast<int>(box.lines.size()) * lineHeight + kModalPadding +
               kModalButtonBand;
  box.buttons.Place(width, height);

  HWND owner = ModalOwner();
  POINT place = PlaceOverOwner(owner, width, height);
  HWND window = CreateWindowExW(0, AsWide(kClassName), AsWide(box.title.c_str()), WS_POPUP, place.x, place.y, width,
                                height, nullptr, nullptr, nullptr, nullptr);
  // Without a window the answer is the last button's.
  if (!window) return box.answers.back();
  SetWindowLongW(window, GWL_USERDATA, static_cast<LONG>(reinterpret_cast<uintptr_t>(&box)));
  // No answer (the window went, or the thread's loop was asked to quit): the last button.
  if (!RunModal(window, owner, [&] { return box.answer != 0; })) box.answer = box.answers.back();
  return box.answer;
}

}  // namespace ui
