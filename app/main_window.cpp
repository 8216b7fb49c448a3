// The main window: its form as one table, its two arrangements as one table, and the
// handlers of its window-level controls.
#include "app/main_window.h"

#include "app/main_window_regions.h"
#include "app/pictures.h"
#include "promo/activity_log.h"
#include "promo/app_state.h"
#include "promo/main_form_arrangements.h"
#include "promo/main_form_names.h"
#include "promo/run_control.h"
#include "services/processes.h"
#include "services/web_browser.h"
#include "ui/control.h"
#include "ui/form.h"
#include "ui/form_description.h"
#include "ui/list_box.h"
#include "ui/picture_codec.h"
#include "ui/tab_control.h"
#include "win/user.h"

namespace {

using ui::ControlKind;
using ui::CursorKind;
using ui::FontWeight;

enum class Event { None, Click, Press, PageChanged };
enum class Art { None, Logo, Minimise, Close, SupportBanner };

void MinimiseClicked();
void CloseClicked();
void HomepagePressed();
void UsagePagePressed();
void SupportChatPressed();
void PageChanged();

struct ControlRow {
  const char* name;
  ControlKind kind;
  const char* parent;
  int left, top, width, height;
  const char* caption;
  ui::FontSpec font;
  ui::Colour text;
  ui::Colour background;
  bool transparent;
  CursorKind cursor;
  Art art;
  Event event;
  void (*handler)();
  bool raised;
};

constexpr ui::Colour kBlack{0, 0, 0};
constexpr ui::Colour kWhite{255, 255, 255};
const ui::FontSpec kPlain{};
constexpr const char* kPage1Caption = "登陆引擎 / 功能设置   ";
constexpr const char* kPage2Caption = "联系客服   ";
constexpr const char* kLogoPlaceholder = "城市社区推广助手";
constexpr const char* kSupportGroupCaption = "点击下面的QQ图片即可与本软件客服在线交谈，客服QQ：";

// Every control of the main window, parents before children, each page's controls in
// the page's order.
const ControlRow kControls[] = {
    // name, kind, parent, left, top, width, height, caption, font, text, background,
    // transparent, cursor, pictures, event, handler, raised
    {main_form::kLogoPicture, ControlKind::PictureBox, "", 2, 2, 24, 24, "", kPlain, kBlack, kWhite, true, CursorKind::Arrow,
     Art::Logo, Event::None, nullptr, false},
    {main_form::kLogoLabel, ControlKind::Label, "", 30, 5, 274, 18, kLogoPlaceholder, {"黑体", 14, FontWeight::Bold},
     {0, 255, 255}, kWhite, true, CursorKind::Arrow, Art::None, Event::None, nullptr, false},
    {main_form::kMinimiseButton, ControlKind::ImageButton, "", 1011, 3, 21, 21, "", kPlain, kBlack, kWhite, true, CursorKind::Hand,
     Art::Minimise, Event::Click, MinimiseClicked, false},
    {main_form::kCloseButton, ControlKind::ImageButton, "", 1035, 3, 21, 21, "", kPlain, kBlack, kWhite, true, CursorKind::Hand,
     Art::Close, Event::Click, CloseClicked, false},
    {main_form::kTabs, ControlKind::TabControl, "", 6, 33, 1050, 597, "", kPlain, kBlack, kWhite, false, CursorKind::Hand,
     Art::None, Event::PageChanged, PageChanged, false},
    {main_form::kWebsiteLabel, ControlKind::Label, "", 6, 632, 117, 16, "点击这里进入官网", {"宋体", 12, FontWeight::Bold},
     {255, 255, 0}, kWhite, true, CursorKind::Hand, Art::None, Event::Press, HomepagePressed, false},
    {main_form::kUsageLabel, ControlKind::Label, "", 950, 632, 104, 16, "点击查看使用说明", {"宋体", 12, FontWeight::Bold},
     {255, 255, 255}, kWhite, true, CursorKind::Hand, Art::None, Event::Press, UsagePagePressed, false},

    {main_form::kPromotionPage, ControlKind::TabPage, main_form::kTabs, 0, 0, 0, 0, kPage1Caption, kPlain, kBlack, kWhite, false,
     CursorKind::Hand, Art::None, Event::None, nullptr, false},
    {main_form::kHostList, ControlKind::ListBox, main_form::kPromotionPage, 5, 24, 1037, 565, "", kPlain, kBlack, kWhite, false,
     CursorKind::Arrow, Art::None, Event::None, nullptr, true},
    {main_form::kLogList, ControlKind::ListBox, main_form::kPromotionPage, 5, 125, 578, 95, "", kPlain, {255, 0, 255}, kWhite, false,
     CursorKind::Arrow, Art::None, Event::None, nullptr, false},
    {main_form::kLinkList, ControlKind::ListBox, main_form::kPromotionPage, 5, 24, 578, 95, "", kPlain, {0, 0, 255}, kWhite, false,
     CursorKind::Arrow, Art::None, Event::None, nullptr, false},
    {main_form::kRegionList, ControlKind::ListBox, main_form::kPromotionPage, 589, 24, 100, 160, "", kPlain, {0, 0, 255}, kWhite, false,
     CursorKind::Arrow, Art::None, Event::None, nullptr, false},
    {main_form::kStartButton, ControlKind::PushButton, main_form::kPromotionPage, 589, 192, 100, 28, kStartCaption,
     {"黑体", 14, FontWeight::Regular}, kBlack, kWhite, false, CursorKind::Arrow, Art::None, Event::None, nullptr,
     false},

    {main_form::kSupportPage, ControlKind::TabPage, main_form::kTabs, 0, 0, 0, 0, kPage2Caption, kPlain, kBlack, kWhite, false,
     CursorKind::Hand, Art::None, Event::None, nullptr, false},
    {main_form::kSupportGroup, ControlKind::GroupBox, main_form::kSupportPage, 8, 129, 682, 94, kSupportGroupCaption, kPlain, {0, 0, 255},
     kWhite, false, CursorKind::Arrow, Art::None, Event::None, nullptr, false},
    {main_form::kSupportLabel, ControlKind::Label, main_form::kSupportGroup, 49, 36, 125, 35, "有问题请在线咨询：", {"", 12, FontWeight::Bold},
     kBlack, kWhite, false, CursorKind::Arrow, Art::None, Event::None, nullptr, false},
    {main_form::kSupportChatButton, ControlKind::ImageButton, main_form::kSupportGroup, 183, 36, 432, 35, "", kPlain, kBlack, kWhite, false,
     CursorKind::Hand, Art::SupportBanner, Event::Press, SupportChatPressed, false},
};

const char* const kTimers[] = {main_form::kLoginTimer, main_form::kLoopTimer};

using Property = ui::Dimension;

struct LayoutRow {
  const char* control;  // null: the main window
  Property property;
  int full;
  int compact;
};

// The two arrangements, written row by row in this order.
const LayoutRow kLayout[] = {
    {nullptr, Property::Width, 1060, 710},       {nullptr, Property::Height, 650, 290},
    {main_form::kTabs, Property::Width, 1050, 698},      {main_form::kTabs, Property::Height, 597, 231},
    {main_form::kMinimiseButton, Property::Left, 1011, 659},       {main_form::kMinimiseButton, Property::Top, 3, 3},
    {main_form::kCloseButton, Property::Left, 1035, 683},         {main_form::kCloseButton, Property::Top, 3, 3},
    {main_form::kWebsiteLabel, Property::Left, 6, 6},          {main_form::kWebsiteLabel, Property::Top, 632, 268},
    {main_form::kUsageLabel, Property::Left, 950, 600},  {main_form::kUsageLabel, Property::Top, 632, 268},
};

std::vector<ui::Picture> PicturesFor(Art art) {
  switch (art) {
    case Art::Logo: return {ui::DecodePicture(LogoJpeg())};
    case Art::Minimise: return {MinimisePicture(false), MinimisePicture(true)};
    case Art::Close: return {ClosePicture(false), ClosePicture(true)};
    case Art::SupportBanner:
      return {SupportBanner(BannerState::Normal), SupportBanner(BannerState::MouseOver),
              SupportBanner(BannerState::Pressed)};
    case Art::None: return {};
  }
  return {};
}

const ui::Picture& Wallpaper() {
  static const ui::Picture picture = ui::DecodePicture(WallpaperJpeg());
  return picture;
}

void Wire(ui::Form& form) {
  for (const ControlRow& row : kControls) {
    ui::Control* control = form.Find(row.name);
    if (!control || !row.handler) continue;
    switch (row.event) {
      case Event::Click: control->onClick = row.handler; break;
      case Event::Press: control->onPress = row.handler; break;
      case Event::PageChanged: static_cast<ui::TabControl*>(control)->onPageChanged = row.handler; break;
      case Event::None: break;
    }
  }
  // The progress log reads as a log: its newest line stays in view.
  form.Get<ui::ListBox>(main_form::kLogList).FollowNewest(true);
  // The start button and both timers belong to the promotion engine.
  WirePromotionHandlers(form);
}

void MinimiseClicked() {
  ui::MainForm().Minimise();
  ActivityLog.append(":窗口已经最小化....");
}

void CloseClicked() {
  ActivityLog.append(":程序即将关闭....");
  services::TerminateProcessByName(services::OwnExecutableName());
}

void HomepagePressed() { services::OpenInDefaultBrowser(AppState.homepageUrl); }
void UsagePagePressed() { services::OpenInDefaultBrowser(UsagePageAddress(AppState.homepageUrl)); }
void SupportChatPressed() { services::OpenInDefaultBrowser(SupportChatAddress(AppState.supportQq)); }

// The group box names the service's number, known once the configuration is read.
void PageChanged() {
  if (ui::Control* group = ui::MainForm().Find(main_form::kSupportGroup))
    group->SetCaption(std::string(kSupportGroupCaption) + AppState.supportQq);
  TabPageChanged();
}

}  // namespace

ui::FormSpec MainWindowForm() {
  ui::FormSpec spec;
  spec.caption = "";
  spec.left = 50;
  spec.top = 50;
  spec.width = 1060;
  spec.height = 650;
  spec.background = Wallpaper();
  for (const ControlRow& row : kControls) {
    ui::ControlSpec control;
    control.name = row.name;
    control.kind = row.kind;
    control.parent = row.parent;
    control.left = row.left;
    control.top = row.top;
    control.width = row.width;
    control.height = row.height;
    control.caption = row.caption;
    control.font = row.font;
    control.text = row.text;
    control.background = row.background;
    control.transparentBackground = row.transparent;
    control.cursor = row.cursor;
    control.pictures = PicturesFor(row.art);
    control.raised = row.raised;
    if (std::string(row.name) == main_form::kRegionList) control.items = RegionItems();
    spec.controls.push_back(std::move(control));
  }
  for (const char* timer : kTimers) spec.timers.push_back(ui::TimerSpec{timer, 0});
  ui::ArrangementSpec full{kFullArrangement, {}}, compact{kCompactArrangement, {}};
  for (const LayoutRow& row : kLayout) {
    std::string control = row.control ? row.control : "";
    full.rows.push_back({control, row.property, row.full});
    compact.rows.push_back({control, row.property, row.compact});
  }
  spec.arrangements = {full, compact};
  return spec;
}

std::unique_ptr<ui::Form> BuildMainWindow(std::function<void(ui::Form&)> onCreated) {
  std::unique_ptr<ui::Form> form = ui::Form::Build(MainWindowForm(), [onCreated](ui::Form& built) {
    Wire(built);
    if (onCreated) onCreated(built);
  });
  return form;
}

void FullLayout() { ui::MainForm().Arrange(kFullArrangement); }
void CompactLayout() { ui::MainForm().Arrange(kCompactArrangement); }

void TabPageChanged() {
  if (AppState.loggedIn) return;
  if (!ui::HasMainForm()) return;
  int page = ui::MainForm().Get<ui::TabControl>(main_form::kTabs).SelectedPage();
  if (page == 1)
    CompactLayout();
  else
    FullLayout();
}
