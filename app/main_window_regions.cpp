// Region items and link addresses.
#include "app/main_window_regions.h"

#include "promo/settings.h"

namespace {

struct Region {
  const char* city;
  const char* host;  // the city's pinyin abbreviation; letters only
};

// In list order. The first six stand again, with the same hosts, in their places of
// the alphabetical run that follows.
constexpr Region kRegions[] = {
    {"绍兴", "sx"},   {"嵊州", "shz"},  {"诸暨", "zj"},   {"新昌", "xc"},   {"上虞", "sy"},   {"舟山", "zs"},
    {"安吉", "aj"},   {"常熟", "cs"},   {"赤峰", "cf"},   {"重庆", "cq"},   {"长兴", "cx"},   {"苍南", "cn"},
    {"德清", "dq"},   {"东阳", "dy"},   {"富阳", "fy"},   {"呼和浩特", "hhht"}, {"河池", "hc"}, {"海宁", "hn"},
    {"海盐", "hy"},   {"杭州", "hz"},   {"湖州", "huz"},  {"金山", "js"},   {"吉安", "ja"},   {"监利", "jl"},
    {"交城", "jc"},   {"景德镇", "jdz"}, {"嘉兴", "jx"},  {"嘉善", "jsh"},  {"建德", "jd"},   {"昆山", "ks"},
    {"六安", "la"},   {"雷州", "lz"},   {"溧阳", "ly"},   {"丽水", "ls"},   {"临安", "lan"},  {"临海", "lh"},
    {"兰溪", "lx"},   {"龙泉", "lq"},   {"梅州", "mz"},   {"南平", "np"},   {"宁国", "ng"},   {"南宁", "nn"},
    {"平阳", "py"},   {"萍乡", "px"},   {"平湖", "ph"},   {"衢州", "qz"},   {"瑞安", "ra"},   {"绍兴", "sx"},
    {"嵊州", "shz"},  {"苏州", "sz"},   {"上虞", "sy"},   {"上饶", "sr"},   {"太仓", "tc"},   {"台州", "tz"},
    {"桐乡", "tx"},   {"天台", "tt"},   {"吴江", "wj"},   {"温岭", "wl"},   {"万州", "wz"},   {"新昌", "xc"},
    {"玉环", "yh"},   {"宜兴", "yx"},   {"玉林", "yl"},   {"宜春", "yc"},   {"营山", "ys"},   {"余姚", "yy"},
    {"义乌", "yw"},   {"永康", "yk"},   {"永嘉", "yj"},   {"乐清", "yq"},   {"诸暨", "zj"},   {"张家港", "zjg"},
    {"枣庄", "zz"},   {"舟山", "zs"},
};
static_assert(sizeof(kRegions) / sizeof(kRegions[0]) == 74, "the region list has 74 items");

constexpr const char* kChatHost = "wpa.qq.com";

}  // namespace

std::vector<std::string> RegionItems() {
  const std::string domain = settings::SiteDomain();
  std::vector<std::string> items;
  items.reserve(sizeof(kRegions) / sizeof(kRegions[0]));
  for (const Region& region : kRegions)
    items.push_back(std::string(region.city) + "-http://" + region.host + "." + domain + "/");
  return items;
}

std::string UsagePageAddress(const std::string& homepageUrl) { return homepageUrl + "sm.html"; }

std::string SupportChatAddress(const std::string& supportQq) {
  return std::string("http://") + kChatHost + "/msgrd" + "?v=3&uin=" + supportQq + "&site=qq&menu=yes";
}
