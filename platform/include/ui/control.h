// The toolkit's control: a platform window with its name, kind and properties.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "ui/form_description.h"
#include "win/user.h"

namespace ui {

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

}  // namespace ui
