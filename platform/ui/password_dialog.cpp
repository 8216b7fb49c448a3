// The modal password dialog: a top-level window over the latest form with a notice,
// a prompt, a masked field (a dot for each character typed) and OK and Cancel. Its
// own loop dispatches every message of the thread, like the message box's. The typed
// text is overwritten in memory once it has been handed over. As in any password
// field, the input method is off (letters typed arrive as letters, not as what an
// input method makes of them behind the dots) and the clipboard's text can be pasted
// (Ctrl+V, Shift+Insert), since a password often arrives by a chat program; nothing
// is ever copied out.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "control_state.h"
#include "modal_window.h"
#include "platform/screen.h"
#include "services/text_codec.h"
#include "text_renderer.h"
#include "toolkit_thread.h"
#include "ui/form_description.h"
#include "ui/password_dialog.h"
#include "win/imm.h"
#include "win/kernel.h"

namespace ui {
namespace {

constexpr const char16_t* kClassName = u"PromoPasswordDialog";
const int kWidth = ToDevice(360);  // device pixels (display_scale.h)
const int kFieldHeight = ToDevice(26);
constexpr size_t kMaxLength = 256;
constexpr char16_t kMaskDot = u'\u25CF';
constexpr Colour kNoticeColour{200, 0, 0};
constexpr int kOk = 0;  // the buttons, in order

enum class Answer { Open, Ok, Cancel };

struct DialogState {
  std::u16string title;
  std::vector<std::u16string> notice;
  std::vector<std::u16string> prompt;
  std::u16string typed;
  RECT field{};
  ModalButtons buttons;
  Answer answer = Answer::Open;
};

void Wipe(std::u16string& text) {
  volatile char16_t* at = text.data();
  for (size_t i = 0; i < text.size(); ++i) at[i] = 0;
  text.clear();
}

// Takes a character into the field; control characters and what passes the field's
// length are left out.
bool Take(DialogState& dialog, char16_t unit) {
  if (unit < 0x20 || unit == 0x7F || dialog.typed.size() >= kMaxLength) return false;
  dialog.typed += unit;
  return true;
}

// The clipboard's text, its first line: a password copied from a chat message often
// carries the line end after it.
void Paste(HWND window, DialogState& dialog) {
  if (!OpenClipboard(window)) return;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* text = static_cast<const char16_t*>(GlobalLock(data))) {
      size_t units = GlobalSize(data) / sizeof(char16_t);
      for (size_t i = 0; i < units && text[i] && text[i] != u'\r' && text[i] != u'\n'; ++i) Take(dialog, text[i]);
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  InvalidateRect(window, nullptr, FALSE);
}

bool Held(int key) { return (GetKeyState(key) & 0x8000) != 0; }

DialogState* DialogOf(HWND window) {
  return reinterpret_cast<DialogState*>(static_cast<uintptr_t>(GetWindowLongW(window, GWL_USERDATA)));
}

int DrawLines(Canvas& canvas, const std::vector<std::u16string>& lines, Colour colour, int top) {
  int lineHeight = MeasureFont(kModalBodyFont).lineHeight;
  for (const std::u16string& line : lines) {
    DrawText(canvas, line, kModalBodyFont, colour, kModalPadding, top);
    top += lineHeight;
  }
  return top;
}

void PaintDialog(const DialogState& dialog, Canvas& canvas) {
  PaintModalWindow(canvas, dialog.title, [&] {
    int top = DrawLines(canvas, dialog.notice, kNoticeColour, kModalTitleHeight + kModalPadding);
    DrawLines(canvas, dialog.prompt, Colour{0, 0, 0}, top);
    const RECT& field = dialog.field;
    canvas.Fill(field, Colour{255, 255, 255});
    canvas.Frame(field, kSelectionColour);
    int lineHeight = MeasureFont(kModalBodyFont).lineHeight;
    std::u16string dots(dialog.typed.size(), kMaskDot);
    int end = field.left + 6;
    if (!dots.empty())
      end = DrawText(canvas, dots, kModalBodyFont, Colour{0, 0, 0}, end, field.top + (kFieldHeight - lineHeight) / 2);
    end = std::min<int>(end, field.right - 3);
    canvas.Fill(RECT{end + 1, field.top + 5, end + 2, field.bottom - 5}, Colour{0, 0, 0});  // the caret
    dialog.buttons.Paint(canvas);
  });
}

LRESULT CALLBACK PasswordDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogState* dialog = DialogOf(window);
  if (!dialog) return DefWindowProcW(window, message, wParam, lParam);
  int clicked = -1;
  if (dialog->buttons.OnMouse(window, message, lParam, clicked)) {
    if (clicked >= 0) dialog->answer = clicked == kOk ? Answer::Ok : Answer::Cancel;
    return 0;
  }
  switch (message) {
    case WM_PAINT:
      PaintWith(window, [&](Canvas& canvas) { PaintDialog(*dialog, canvas); });
      return 0;
    // The editing keys act on their key-down; their characters are left out below.
    case WM_KEYDOWN:
      if (wParam == VK_RETURN) dialog->answer = Answer::Ok;
      if (wParam == VK_ESCAPE) dialog->answer = Answer::Cancel;
      if (wParam == VK_BACK && !dialog->typed.empty()) {
        dialog->typed.back() = 0;
        dialog->typed.pop_back();
        InvalidateRect(window, nullptr, FALSE);
      }
      if ((wParam == 'V' && Held(VK_CONTROL) && !Held(VK_MENU)) ||
          (wParam == VK_INSERT && Held(VK_SHIFT) && !Held(VK_CONTROL)))
        Paste(window, *dialog);
      return 0;
    case WM_CHAR:
      // Ctrl+V's character (0x16) is a control character: only the key-down pastes.
      if (Take(*dialog, static_cast<char16_t>(wParam))) InvalidateRect(window, nullptr, FALSE);
      return 0;
    case WM_CLOSE:
      dialog->answer = Answer::Cancel;
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

// Lays out the dialog; answers its height.
int Layout(DialogState& dialog) {
  int lineHeight = MeasureFont(kModalBodyFont).lineHeight;
  int top = kModalTitleHeight + kModalPadding +
            static_cast<int>(dialog.notice.size() + dialog.prompt.size()) * lineHeight + 8;
  dialog.field = RECT{kModalPadding, top, kWidth - kModalPadding, top + kFieldHeight};
  int height = dialog.field.bottom + kModalPadding + kModalButtonBand;
  dialog.buttons.labels = {u"确定", u"取消"};
  dialog.buttons.Place(kWidth, height);
  return height;
}

}  // namespace

std::optional<std::string> AskPassword(const std::string& title, const std::string& prompt,
                                       const std::string& notice) {
  DialogState dialog;
  dialog.typed.reserve(kMaxLength);  // never moved: no copy of it is left behind unwiped
  dialog.title = services::GbkToUtf16(title);
  if (UnattendedAnswers()) {
    std::printf("%s: %s\n", services::Utf16ToUtf8(dialog.title).c_str(), services::GbkToUtf8(prompt).c_str());
    std::fflush(stdout);
    return std::nullopt;
  }

  PrepareToolkitThread();
  RegisterModalClass(kClassName, PasswordDialogProc);
  platform::UseScreen();
  int textWidth = kWidth - 2 * kModalPadding;
  if (!notice.empty()) dialog.notice = WrapText(services::GbkToUtf16(notice), kModalBodyFont, textWidth);
  dialog.prompt = WrapText(services::GbkToUtf16(prompt), kModalBodyFont, textWidth);
  int height = Layout(dialog);

  HWND owner = ModalOwner();
  POINT place = PlaceOverOwner(owner, kWidth, height);
  HWND window = CreateWindowExW(0, AsWide(kClassName), AsWide(dialog.title.c_str()), WS_POPUP, place.x, place.y,
                                kWidth, height, nullptr, nullptr, nullptr, nullptr);
  if (!window) return std::nullopt;
  SetWindowLongW(window, GWL_USERDATA, static_cast<LONG>(reinterpret_cast<uintptr_t>(&dialog)));
  // No input method for the field: the window has no input context.
  ImmAssociateContextEx(window, nullptr, 0);
  RunModal(window, owner, [&] { return dialog.answer != Answer::Open; });
  std::optional<std::string> answer;
  if (dialog.answer == Answer::Ok) answer = services::Utf16ToGbk(dialog.typed);
  Wipe(dialog.typed);
  return answer;
}

}  // namespace ui
