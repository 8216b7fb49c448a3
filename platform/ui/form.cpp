// Building a form: the form's window, then every control of its FormSpec as a window of
// its own class, the timers on the form's window, and last the created event.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "control_state.h"
#include "platform/screen.h"
#include "services/text_codec.h"
#include "toolkit_thread.h"
#include "ui/control.h"
#include "ui/form.h"
#include "ui/form_description.h"
#include "ui/list_box.h"
#include "ui/tab_control.h"
#include "ui/timer.h"
#include "ui/window_moves.h"
#include "win/kernel.h"

namespace ui {

// Owns everything a built form keeps. States are held through unique_ptr so their addresses,
// stored in each window's GWL_USERDATA, stay fixed as the vector grows; they must outlive their
// windows.
struct Form::Impl {
  Picture background;
  std::vector<ArrangementSpec> arrangements;
  std::vector<std::unique_ptr<ControlState>> states;
  std::map<std::string, std::unique_ptr<Control>> controls;
  std::vector<std::unique_ptr<Timer>> timers;
  // What GetTimer hands back for a name no timer has.
  std::unique_ptr<Timer> noTimer;

  // Every state points formBackground at this Impl's single background picture. With a spec, its
  // look and items are copied, and the font is scaled to device pixels. The form's own state
  // passes no spec and keeps the defaults.
  ControlState& NewState(const ControlSpec* spec, ControlKind kind, HWND form) {
    states.push_back(std::make_unique<ControlState>());
    ControlState& state = *states.back();
    state.kind = kind;
    state.form = form;
    state.formBackground = &background;
    if (spec) {
      state.font = ToDevice(spec->font);  // painting is in device pixels
      state.text = spec->text;
      state.background = spec->background;
      state.transparent = spec->transparentBackground;
      state.pictures = spec->pictures;
      state.items = spec->items;
    }
    return state;
  }

  // List boxes and tab controls get their own subclasses; every other kind, buttons included, is a
  // plain Control.
  static std::unique_ptr<Control> MakeControl(const ControlSpec& spec, HWND window) {
    switch (spec.kind) {
      case ControlKind::ListBox: return std::unique_ptr<Control>(new ListBox(spec.name, spec.kind, window));
      case ControlKind::TabControl: return std::unique_ptr<Control>(new TabControl(spec.name, spec.kind, window));
      default: return std::unique_ptr<Control>(new Control(spec.name, spec.kind, window));
    }
  }

  // Ids are 1-based positions in timers, as Build numbers them: id 3 is timers[2]. Id 0, or one
  // past the end, is ignored. The handler is copied before the call.
  void Tick(UINT_PTR id) {
    if (id == 0 || id > timers.size()) return;
    Timer& timer = *timers[id - 1];
    if (timer.onTick) {
      auto handler = timer.onTick;
      handler();
    }
  }
};

namespace {

// gLatestForm is the window of the most recently built form, cleared when that form is destroyed.
// gMainForm is set by the first form built while none is main, and later forms don't replace it.
std::atomic<HWND> gLatestForm{nullptr};
std::atomic<Form*> gMainForm{nullptr};

// Stores the state's address as a LONG in GWL_USERDATA, where StateOf reads it back.
void Attach(HWND window, ControlState& state) {
  SetWindowLongW(window, GWL_USERDATA, static_cast<LONG>(reinterpret_cast<uintptr_t>(&state)));
}

}  // namespace

HWND LatestFormWindow() { return gLatestForm.load(); }

LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  ControlState* state = StateOf(window);
  if (!state) return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case WM_PAINT:
      // The background colour goes down first, then the form's picture over the whole client area,
      // stretched when it is smaller.
      PaintWith(window, [&](Canvas& canvas) {
        canvas.Fill(state->background);
        if (state->formBackground)
          PaintFormPicture(*state->formBackground, canvas.Width(), canvas.Height(), 0, 0, canvas);
      });
      return 0;
    case WM_TIMER:
      // onTimer is Impl::Tick, given the timer id from wParam.
      if (state->onTimer) state->onTimer(wParam);
      return 0;
    // Destroys the window directly. This is how Close, called from another thread, takes effect on
    // the window's own thread.
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    // Always agrees to end the session. WM_ENDSESSION with a non-zero wParam means the session
    // really ends. The cast holds because Build puts the Form object in the form state's control.
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION:
      if (wParam && state->control) {
        auto handler = static_cast<Form*>(state->control)->onSessionEnd;
        if (handler) handler();
      }
      return 0;
    case WM_SIZE:
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

// The order is fixed: form window, its state attached, controls in spec order, raised controls to
// the top, timers, show, and onCreated last, when every control can be found. Returns null only
// when the form window can't be created.
std::unique_ptr<Form> Form::Build(const FormSpec& spec, std::function<void(Form&)> onCreated) {
  PrepareToolkitThread();
  platform::UseScreen();
  auto impl = std::make_unique<Impl>();
  impl->background = spec.background;
  impl->arrangements = spec.arrangements;

  std::u16string caption = services::GbkToUtf16(spec.caption);
  // The spec's place is in logical pixels and becomes device pixels. The caption is converted from
  // GBK to UTF-16.
  HWND formWindow = CreateWindowExW(0, ClassNameFor(ControlKind::Form), AsWide(caption.c_str()), WS_POPUP | WS_CLIPCHILDREN,
                                    ToDevice(spec.left), ToDevice(spec.top), ToDevice(spec.width),
                                    ToDevice(spec.height), nullptr, nullptr, nullptr, nullptr);
  if (!formWindow) return nullptr;
  ControlState& formState = impl->NewState(nullptr, ControlKind::Form, formWindow);
  formState.background = Colour{0, 128, 64};
  // The raw pointer stays valid because the Impl moves into the Form at the end of Build and lives
  // as long as it.
  Impl* rawImpl = impl.get();
  formState.onTimer = [rawImpl](UINT_PTR id) { rawImpl->Tick(id); };
  Attach(formWindow, formState);
  std::unique_ptr<Form> form(new Form("form", ControlKind::Form, formWindow));
  formState.control = form.get();

  std::vector<HWND> raised;
  for (const ControlSpec& control : spec.controls) {
    HWND parent = formWindow;
    ControlState* parentState = &formState;
    if (!control.parent.empty()) {
      auto found = impl->controls.find(control.parent);
      // controls holds only controls already created, so a parent must precede its children in the
      // spec.
      if (found == impl->controls.end()) continue;  // parents come first; an orphan is left out
      parent = found->second->Handle();
      parentState = StateOf(parent);
    }
    int left = ToDevice(control.left), top = ToDevice(control.top), width = ToDevice(control.width),
        height = ToDevice(control.height);
    DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
    if (control.kind == ControlKind::TabPage) {
      // Pages fill their tab control; only the first is shown at first.
      SIZE tabSize = ClientSize(parent);
      left = 0, top = 0, width = tabSize.cx, height = tabSize.cy;
      if (parentState && !parentState->pages.empty()) style &= ~WS_VISIBLE;
    }
    // form is the form window even for nested controls, so PaintFormBackgroundUnder measures
    // offsets from the form.
    ControlState& state = impl->NewState(&control, control.kind, formWindow);
    std::u16string text = services::GbkToUtf16(control.caption);
    HWND window = CreateWindowExW(0, ClassNameFor(control.kind), AsWide(text.c_str()), style, left, top, width, height,
                                  parent, nullptr, nullptr, nullptr);
    // A control whose window can't be created is skipped; its state stays in states.
    if (!window) continue;
    Attach(window, state);
    std::unique_ptr<Control> object = Impl::MakeControl(control, window);
    state.control = object.get();
    // Pages are appended in creation order, and that order is the tab order.
    if (control.kind == ControlKind::TabPage && parentState) {
      state.tab = parent;
      parentState->pages.push_back(window);
    }
    // A page also gets the hand cursor when its tab control carries the cursor property, so pages
    // inherit it.
    bool hand = control.cursor == CursorKind::Hand ||
                (control.kind == ControlKind::TabPage && GetPropA(parent, platform::kCursorProperty));
    if (hand) SetPropA(window, platform::kCursorProperty, platform::kHandCursor);
    if (control.raised) raised.push_back(window);
    InvalidateRect(window, nullptr, FALSE);
    impl->controls[control.name] = std::move(object);
  }
  // Raising after every control exists puts these windows above siblings created after them.
  for (HWND window : raised) SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

  // Timers are numbered 1, 2, … in spec order, matching Tick's lookup, and are owned by the form
  // window.
  UINT_PTR id = 0;
  for (const TimerSpec& timerSpec : spec.timers) {
    impl->timers.push_back(std::unique_ptr<Timer>(new Timer(timerSpec.name)));
    Timer& timer = *impl->timers.back();
    timer.id_ = ++id;
    timer.owner_ = formWindow;
    timer.SetPeriod(timerSpec.periodMs);
  }
  impl->noTimer.reset(new Timer(""));

  form->impl_ = std::move(impl);
  ShowWindow(formWindow, SW_SHOW);
  InvalidateRect(formWindow, nullptr, FALSE);
  gLatestForm = formWindow;
  Form* expected = nullptr;
  // Becomes the main form only if none is set yet.
  gMainForm.compare_exchange_strong(expected, form.get());
  if (onCreated) onCreated(*form);
  return form;
}

// onDestroyed runs while the window still exists. The globals are cleared only when they point at
// this form. The window is destroyed here, before impl_ and its states go after this body.
Form::~Form() {
  if (onDestroyed) onDestroyed();
  Form* self = this;
  gMainForm.compare_exchange_strong(self, nullptr);
  HWND window = Handle();
  if (gLatestForm.load() == window) gLatestForm = nullptr;
  if (IsWindow(window)) DestroyWindow(window);
}

// Null for an unknown name. A name used twice in the spec maps to the last control made under it.
Control* Form::Find(const std::string& name) const {
  if (!impl_) return nullptr;
  auto found = impl_->controls.find(name);
  return found == impl_->controls.end() ? nullptr : found->second.get();
}

// Prints the name converted to UTF-8 and ends the process; it never returns.
void Form::FailLookup(const std::string& name, bool otherKind, const char* wanted) const {
  std::string shown = services::GbkToUtf8(name);
  std::fprintf(stderr, "the form has %s \"%s\" (wanted as %s)\n",
               otherKind ? "a control of another kind under the name" : "no control named", shown.c_str(), wanted);
  std::fflush(stderr);
  std::abort();
}

// Every arrangement with this name contributes, in order. An empty control in a row means the form
// itself, and a row naming an unknown control is skipped.
std::vector<WindowMove> Form::ArrangementMoves(const std::string& name) const {
  std::vector<WindowMove> moves;
  if (!impl_) return moves;
  for (const ArrangementSpec& arrangement : impl_->arrangements) {
    if (arrangement.name != name) continue;
    for (const ArrangementRow& row : arrangement.rows) {
      const Control* control = row.control.empty() ? this : Find(row.control);
      if (control) moves.push_back({control->Handle(), !row.control.empty(), row.dimension, row.value});
    }
  }
  return moves;
}

void Form::Arrange(const std::string& name) { ApplyWindowMoves(ArrangementMoves(name)); }

bool HasMainForm() { return gMainForm.load() != nullptr; }
Form& MainForm() { return *gMainForm.load(); }

// impl_ must be set. An unknown name yields the placeholder noTimer instead of failing.
Timer& Form::GetTimer(const std::string& name) const {
  for (auto& timer : impl_->timers)
    if (timer->Name() == name) return *timer;
  return *impl_->noTimer;
}

void Form::Minimise() { ShowWindow(Handle(), SW_MINIMIZE); }

bool Form::IsMinimised() const { return IsIconic(Handle()) != FALSE; }

// On the window's own thread the window is destroyed at once. From any other thread, Close posts
// WM_CLOSE and returns before the window is gone.
void Form::Close() {
  HWND window = Handle();
  if (!IsWindow(window)) return;
  // Windows are destroyed by their own thread; another thread asks it to.
  if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId())
    DestroyWindow(window);
  else
    PostMessageW(window, WM_CLOSE, 0, 0);
}

}  // namespace ui
