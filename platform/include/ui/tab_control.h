// The toolkit's tab control and its pages.
#pragma once

#include <functional>

#include "ui/control.h"

namespace ui {

class TabControl : public Control {
 public:
  int SelectedPage() const;  // 0 = first
  void SelectPage(int index);  // raises onPageChanged when the page changes
  std::function<void()> onPageChanged;

 protected:
  using Control::Control;
  friend class Form;
};

}  // namespace ui
