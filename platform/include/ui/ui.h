// The form toolkit: a form is data (every control with kind, parent, place, size,
// caption, font, colours, cursor and pictures); building it creates all controls as
// windows of the platform, then raises the form's created event. Texts given to and
// taken from the toolkit are program text: GBK bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "win/user.h"

namespace ui {

struct Colour {
  uint8_t r = 0, g = 0, b = 0;
};

enum class ControlKind { ListBox, PushButton, ImageButton, Label, PictureBox, GroupBox, TabControl, TabPage, Form };
enum class CursorKind { Arrow, Hand };
enum class FontWeight { Regular, Bold };

struct FontSpec {
  std::string face;  // GBK, e.g. "黑体" or "宋体"; empty: the toolkit's default face
  int heightPx = 12;  // character height in pixels
  FontWeight weight = FontWeight::Regular;
};

// A picture: 32-bit pixels 0xAARRGGBB, rows top to bottom.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};

struct ControlSpec {
  std::string name;     // GBK, e.g. "开始按钮"
  ControlKind kind = ControlKind::Label;
  std::string parent;   // name of the parent control; empty: the form itself
  int left = 0, top = 0, width = 0, height = 0;
  std::string caption;  // GBK
  FontSpec font;
  Colour text{0, 0, 0};
  Colour background{255, 255, 255};
  bool transparentBackground = false;  // labels drawn over the parent's picture
  CursorKind cursor = CursorKind::Arrow;
  std::vector<std::string> items;       // list box items, GBK
  std::vector<Picture> pictures;        // picture box: [0]; image button: normal, over, pressed
  bool raised = false;  // lies above its siblings created after it
};

struct TimerSpec {
  std::string name;
  int periodMs = 0;
};

// A form's arrangement: places and sizes for the form and its controls, by name.
enum class Dimension { Width, Height, Left, Top };
struct ArrangementRow {
  std::string control;  // empty: the form itself
  Dimension dimension;
  int value;
};
struct ArrangementSpec {
  std::string name;
  std::vector<ArrangementRow> rows;  // applied in this order
};

struct FormSpec {
  std::string caption;
  int left = 0, top = 0, width = 0, height = 0;
  Picture background;
  std::vector<ControlSpec> controls;  // parents before children; tab pages in page order
  std::vector<TimerSpec> timers;
  std::vector<ArrangementSpec> arrangements;
};

// An arrangement as moves of window handles. Applying it touches handles only, which
// the system checks: from another thread, after the window has gone, every move
// simply fails. Places and sizes here, as everywhere in the toolkit, are logical
// pixels (96 to the inch), which the toolkit turns into the display's.
struct WindowMove {
  HWND window;
  bool child;  // a control (placed in its parent's client area), not the form
  Dimension dimension;
  int value;
};
void ApplyWindowMoves(const std::vector<WindowMove>& moves);
// The place of a window (in its parent's client area for a child); false when it is gone.
bool WindowPlace(HWND window, bool child, RECT& place);

// Every control; property reads and writes are safe from any thread and each write
// has taken effect before the call returns.
class Control {
 public:
  virtual ~Control() = default;
  const std::string& Name() const { return name_; }
  ControlKind Kind() const { return kind_; }
  HWND Handle() const { return window_; }

  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;
  void SetLeft(int value);
  void SetTop(int value);
  void SetWidth(int value);
  void SetHeight(int value);
  std::string Caption() const;
  void SetCaption(const std::string& text);
  bool Enabled() const;
  void SetEnabled(bool enabled);
  bool Visible() const;
  void SetVisible(bool visible);

  // Left mouse button pressed on the control (acts on the way down).
  std::function<void()> onPress;
  // Click (pressed and released over the control).
  std::function<void()> onClick;

 protected:
  Control(std::string name, ControlKind kind, HWND window) : name_(std::move(name)), kind_(kind), window_(window) {}

 private:
  std::string name_;
  ControlKind kind_;
  HWND window_;
  friend class Form;
};

class ListBox : public Control {
 public:
  int Count() const;
  std::string Item(int index) const;  // 0-based; empty when out of range
  void Append(const std::string& text);
  // A log view: each append keeps the newest item in view, unless the person has
  // scrolled up from the end.
  void FollowNewest(bool follow);
  void DeleteAt(int index);           // 0-based; out of range does nothing
  int Selection() const;              // 0-based; -1 = none
  void SetSelection(int index);
  void SetTextColour(Colour colour);

 protected:
  using Control::Control;
  friend class Form;
};

class TabControl : public Control {
 public:
  int SelectedPage() const;  // 0 = first
  void SelectPage(int index);  // raises onPageChanged when the page changes
  std::function<void()> onPageChanged;

 protected:
  using Control::Control;
  friend class Form;
};

class Timer {
 public:
  const std::string& Name() const { return name_; }
  // 0 stops; a positive period fires onTick that long after it was set, again and again.
  void SetPeriod(int ms);
  int Period() const;
  std::function<void()> onTick;

 private:
  explicit Timer(std::string name) : name_(std::move(name)) {}
  std::string name_;
  int period_ = 0;
  UINT_PTR id_ = 0;
  HWND owner_ = nullptr;
  friend class Form;
};

class Form : public Control {
 public:
  // Builds the window and every control of the FormSpec, then raises onCreated. The
  // window is shown at the spec's place.
  static std::unique_ptr<Form> Build(const FormSpec& spec, std::function<void(Form&)> onCreated);
  ~Form() override;

  Control* Find(const std::string& name) const;
  // The control of that name as a T. A name the form lacks, or a control of another
  // kind, is a fault of the program: it is said on the diagnostic output with the name
  // and the kind asked for, and the program stops there, never with a null or
  // mistyped control in hand.
  template <typename T>
  T& Get(const std::string& name) const {
    Control* found = Find(name);
    if (T* typed = dynamic_cast<T*>(found)) return *typed;
    FailLookup(name, found != nullptr, typeid(T).name());
  }
  Timer& GetTimer(const std::string& name) const;

  // The named arrangement as moves, taken on the user-interface thread (empty when the
  // form has no such arrangement), and the arrangement applied.
  std::vector<WindowMove> ArrangementMoves(const std::string& name) const;
  void Arrange(const std::string& name);

  [[noreturn]] void FailLookup(const std::string& name, bool otherKind, const char* wanted) const;

  void Minimise();
  bool IsMinimised() const;
  void Close();  // destroys the window; RunMessageLoop then returns
  // Raised once when the form object goes away.
  std::function<void()> onDestroyed;
  // Raised when the system's session ends (log-off, shutdown), which the form
  // consents to: the system ends the process soon after, so the handler ends the
  // program itself, in order, before it returns.
  std::function<void()> onSessionEnd;

 protected:
  using Control::Control;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The program's main form: the first form built that is still there. MainForm() may
// be asked only while HasMainForm() holds.
bool HasMainForm();
Form& MainForm();

// Runs the thread's message loop until the form's window is gone.
void RunMessageLoop(const Form& form);
// Hands on a message the toolkit's loops took off the queue. A Tab key-down is the
// dialog's navigation key: it is neither translated nor dispatched (a message hook
// may hand it to a control itself, once). Every other message is translated and
// dispatched.
void DispatchLoopMessage(const MSG& message);
// Dispatches the thread's pending messages, paints included, and returns when none
// is left (a WM_QUIT met on the way is posted again).
void ProcessPendingMessages();

// Pictures: decoding JPEG or PNG bytes (an empty picture on failure), encoding JPEG,
// and drawing program text onto a picture with the toolkit's fonts.
Picture DecodePicture(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> EncodeJpeg(const Picture& picture, int quality);
void DrawTextOnPicture(Picture& picture, int left, int top, const std::string& text, const FontSpec& font,
                       Colour colour);
int MeasureTextWidth(const std::string& text, const FontSpec& font);

// Modal message box: flags 0 = OK alone, 4 = Yes and No. Answers IDOK, IDYES or IDNO.
// The thread's other messages keep being dispatched while it is open. With the
// setting PROMO_UNATTENDED=1 it answers its first button at once and prints one line
// "<title>: <text>" (UTF-8) to standard output.
int MessageBox(const std::string& text, unsigned flags, const std::string& title);

// Modal password dialog: the notice (when not empty, in red), the prompt, a masked
// field (a dot for each character typed; Backspace takes the last one back), OK and
// Cancel. Return answers OK, Escape and closing answer Cancel. Answers the typed text
// (program text), nothing when cancelled. The thread's other messages keep being
// dispatched while it is open. With PROMO_UNATTENDED=1 nobody can type: it answers
// nothing at once and prints one line "<title>: <prompt>" (UTF-8) to standard output.
std::optional<std::string> AskPassword(const std::string& title, const std::string& prompt,
                                       const std::string& notice);

}  // namespace ui
