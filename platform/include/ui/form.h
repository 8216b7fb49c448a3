// The form toolkit's form: building it from its FormSpec creates every control as a
// window of the platform, then raises the form's created event. Texts given to and
// taken from the toolkit are program text: GBK bytes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "ui/control.h"
#include "ui/form_description.h"
#include "ui/timer.h"
#include "ui/window_moves.h"

namespace ui {

class Form : public Control {
 public:
  // Builds the window and every control of the FormSpec, then raises onCreated. The
  // window is shown at the form's own left and top.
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

}  // namespace ui
