/*
 * Describes the main form for the tests. One tab page holds the host, log, link and region list
 * boxes and the start button, each at the main window's places. Both timers start stopped, and two
 * arrangements set the form and tab sizes. The code reaches every control, timer and arrangement
 * by the names in main_form_names.h and run_control.
 */
#include "promo_form.h"

#include <string>

#include "promo/main_form_arrangements.h"
#include "promo/main_form_names.h"
#include "promo/run_control.h"

namespace promo_testing {
namespace {

// Fills in one ControlSpec; the caption and items are left empty unless set afterwards.
ui::ControlSpec Control(const char* name, ui::ControlKind kind, const char* parent, int left, int top, int width,
                        int height) {
  ui::ControlSpec control;
  control.name = name;
  control.kind = kind;
  control.parent = parent;
  control.left = left;
  control.top = top;
  control.width = width;
  control.height = height;
  return control;
}

}  // namespace

ui::FormSpec PromoForm() {
  using ui::ControlKind;
  ui::FormSpec spec;
  spec.caption = "promo";
  spec.width = 1060;
  spec.height = 650;
  spec.controls = {
      Control(main_form::kTabs, ControlKind::TabControl, "", 6, 33, 1050, 597),
      Control(main_form::kPromotionPage, ControlKind::TabPage, main_form::kTabs, 0, 0, 0, 0),
      Control(main_form::kHostList, ControlKind::ListBox, main_form::kPromotionPage, 5, 24, 1037, 565),
      Control(main_form::kLogList, ControlKind::ListBox, main_form::kPromotionPage, 5, 125, 578, 95),
      Control(main_form::kLinkList, ControlKind::ListBox, main_form::kPromotionPage, 5, 24, 578, 95),
      Control(main_form::kRegionList, ControlKind::ListBox, main_form::kPromotionPage, 589, 24, 100, 160),
      Control(main_form::kStartButton, ControlKind::PushButton, main_form::kPromotionPage, 589, 192, 100, 28),
  };
  // Indexes 6 and 5 are the start button and the region list in the controls above, so reordering
  // those entries breaks these lines.
  spec.controls[6].caption = kStartCaption;
  const char* cities[kRegionCount] = {"绍兴", "嵊州", "诸暨", "杭州", "苏州", "湖州", "嘉兴", "舟山"};
  for (int i = 0; i < kRegionCount; ++i)
    spec.controls[5].items.push_back(std::string(cities[i]) + "-http://c" + std::to_string(i) + ".citybbs.test/");
  // Both timers have period 0, stopped until the program arms them.
  spec.timers = {{main_form::kLoginTimer, 0}, {main_form::kLoopTimer, 0}};
  // Selecting the compact arrangement gives the 710 x 290 form that the login watcher tests
  // expect.
  spec.arrangements = {
      {kFullArrangement, {{"", ui::Dimension::Width, 1060}, {"", ui::Dimension::Height, 650},
                          {main_form::kTabs, ui::Dimension::Width, 1050}, {main_form::kTabs, ui::Dimension::Height, 597}}},
      {kCompactArrangement, {{"", ui::Dimension::Width, 710}, {"", ui::Dimension::Height, 290},
                             {main_form::kTabs, ui::Dimension::Width, 698}, {main_form::kTabs, ui::Dimension::Height, 231}}},
  };
  return spec;
}

}  // namespace promo_testing
