// The names of the main form's controls and timers: the one spelling that the form's
// control table and every lookup share (ui::Form::Get checks name and kind).
#pragma once

namespace main_form {

inline constexpr char kLogoPicture[] = "图片框1";
inline constexpr char kLogoLabel[] = "logo标签";
inline constexpr char kMinimiseButton[] = "最小化";
inline constexpr char kCloseButton[] = "关闭";
inline constexpr char kTabs[] = "分组夹";
inline constexpr char kWebsiteLabel[] = "官网标签";
inline constexpr char kUsageLabel[] = "使用说明标签";
inline constexpr char kPromotionPage[] = "分组夹页1";
inline constexpr char kHostList[] = "列表框";
inline constexpr char kLogList[] = "记录列表框";
inline constexpr char kLinkList[] = "链接列表框";
inline constexpr char kRegionList[] = "区域列表框";
inline constexpr char kStartButton[] = "开始按钮";
inline constexpr char kSupportPage[] = "分组夹页2";
inline constexpr char kSupportGroup[] = "分组框3";
inline constexpr char kSupportLabel[] = "标签4";
inline constexpr char kSupportChatButton[] = "QQ客服按钮";

inline constexpr char kLoginTimer[] = "登陆时钟";
inline constexpr char kLoopTimer[] = "循环时钟";

}  // namespace main_form
