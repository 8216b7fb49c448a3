// The toolkit's list box: items of program text, a selection, and a log view's scrolling.
#pragma once

#include <string>

#include "ui/control.h"

namespace ui {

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

 protected:
  using Control::Control;
  friend class Form;
};

}  // namespace ui
