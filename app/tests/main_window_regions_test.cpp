// The region list and the addresses the link controls open.
#include <string>

#include "app/main_window_regions.h"
#include "main_window_fixture.h"
#include "promo/settings.h"
#include "ui/form.h"
#include "ui/list_box.h"

namespace main_window_test {
namespace {

// The 74 cities in the order RegionItems must give them. Six appear twice: indices 0/47, 1/48,
// 2/70, 3/59, 4/50 and 5/73.
const char* const kCities[] = {
    "绍兴", "嵊州", "诸暨", "新昌", "上虞", "舟山", "安吉", "常熟", "赤峰", "重庆", "长兴", "苍南", "德清",
    "东阳", "富阳", "呼和浩特", "河池", "海宁", "海盐", "杭州", "湖州", "金山", "吉安", "监利", "交城", "景德镇",
    "嘉兴", "嘉善", "建德", "昆山", "六安", "雷州", "溧阳", "丽水", "临安", "临海", "兰溪", "龙泉", "梅州",
    "南平", "宁国", "南宁", "平阳", "萍乡", "平湖", "衢州", "瑞安", "绍兴", "嵊州", "苏州", "上虞", "上饶",
    "太仓", "台州", "桐乡", "天台", "吴江", "温岭", "万州", "新昌", "玉环", "宜兴", "玉林", "宜春", "营山",
    "余姚", "义乌", "永康", "永嘉", "乐清", "诸暨", "张家港", "枣庄", "舟山",
};

TEST(RegionItems, SeventyFourCitiesEachWithOneDashAndNoBlank) {
  std::vector<std::string> items = RegionItems();
  ASSERT_EQ(items.size(), std::size(kCities));
  ASSERT_EQ(items.size(), 74u);
  const std::string domain = settings::SiteDomain();
  for (size_t i = 0; i < items.size(); ++i) {
    const std::string& item = items[i];
    EXPECT_EQ(std::count(item.begin(), item.end(), '-'), 1) << i;
    EXPECT_EQ(item.find(' '), std::string::npos) << i;
    size_t dash = item.find('-');
    EXPECT_EQ(item.substr(0, dash), kCities[i]) << i;
    std::string address = item.substr(dash + 1);
    const std::string head = "http://", tail = "." + domain + "/";
    // Requires at least one host character. Without this check, the length arithmetic in the host
    // substr below would underflow.
    ASSERT_GT(address.size(), head.size() + tail.size()) << i;
    EXPECT_EQ(address.substr(0, head.size()), head) << i;
    EXPECT_EQ(address.substr(address.size() - tail.size()), tail) << i;
    std::string host = address.substr(head.size(), address.size() - head.size() - tail.size());
    EXPECT_TRUE(std::all_of(host.begin(), host.end(), [](char c) { return c >= 'a' && c <= 'z'; })) << host;
  }
}

TEST(RegionItems, DuplicatesEqualTheirTwinsAndOtherCitiesDiffer) {
  std::vector<std::string> items = RegionItems();
  // Each pair holds the two indices of one twice-listed city, and both entries must be identical.
  const std::pair<int, int> twins[] = {{0, 47}, {1, 48}, {2, 70}, {3, 59}, {4, 50}, {5, 73}};
  for (auto [first, later] : twins) EXPECT_EQ(items[first], items[later]) << first << " and " << later;
  // Every other pair of different cities has different hosts.
  for (size_t i = 0; i < items.size(); ++i)
    for (size_t j = i + 1; j < items.size(); ++j) {
      // Same-name pairs are the twins already required equal above.
      if (std::string(kCities[i]) == kCities[j]) continue;
      // Each substring starts at the dash. The cities are already known to differ, so these checks
      // compare only the addresses.
      std::string a = items[i].substr(items[i].find('-')), b = items[j].substr(items[j].find('-'));
      EXPECT_NE(a, b) << kCities[i] << " and " << kCities[j];
    }
}

// The live list box holds exactly RegionItems in order, with nothing selected.
TEST_F(MainWindowTest, RegionListHoldsTheItemsAsBuilt) {
  auto& regions = ui::MainForm().Get<ui::ListBox>("区域列表框");
  std::vector<std::string> items = RegionItems();
  ASSERT_EQ(regions.Count(), 74);
  for (int i = 0; i < 74; ++i) EXPECT_EQ(regions.Item(i), items[static_cast<size_t>(i)]);
  EXPECT_EQ(regions.Selection(), -1);
}

// Both addresses are plain concatenation of the input, with no check on it. An empty input gives
// "sm.html" and a chat link with an empty uin. A full address is passed into uin unchanged.
TEST(LinkAddresses, AreFormedExactly) {
  struct Row {
    std::string input;
    std::string usage;
    std::string chat;
  } rows[] = {
      {"http://www.vendor.test/", "http://www.vendor.test/sm.html",
       "http://wpa.qq.com/msgrd?v=3&uin=http://www.vendor.test/&site=qq&menu=yes"},
      {"12345678", "12345678sm.html", "http://wpa.qq.com/msgrd?v=3&uin=12345678&site=qq&menu=yes"},
      {"", "sm.html", "http://wpa.qq.com/msgrd?v=3&uin=&site=qq&menu=yes"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(UsagePageAddress(row.input), row.usage);
    EXPECT_EQ(SupportChatAddress(row.input), row.chat);
  }
}

}  // namespace
}  // namespace main_window_test
