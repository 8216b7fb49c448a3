// Soak: ten thousand ticks of 循环时钟 on the virtual clock, through harvests (full and
// empty listing pages), visits, bumps, chains of next pages, thanked posts, failed
// loads, pauses and restarts. Every platform resource count is the same after the run
// as after the warm-up, and the heap grows by no more than the progress log's own
// new lines explain.
#include <cstdio>
#include <map>

#include "platform/clock.h"
#include "platform/resource_counts.h"
#include "promo/app_state.h"
#include "promo/promotion_loop.h"
#include "promo/run_control.h"
#include "promo_fixture.h"
#include "ui/list_box.h"

namespace promo_testing {
namespace {

const std::string kBase = "http://sx.test/";
const std::string kBump = U8(u8"<a href=\"javascript:;\" title=\"顶\">顶</a>");
const std::string kThanked = U8(u8"<span title=\"感谢楼主\">x</span>");

constexpr int kWarmUpTicks = 1000;
constexpr int kSoakTicks = 10000;
constexpr uint32_t kRoundMs = 120000;

std::string NextAnchor(const std::string& href) { return "<a href=\"" + href + U8(u8"\"><em>下一页</em></a>"); }
std::string Html(const std::string& body) { return "<html><head><title>t</title></head><body>" + body + "</body></html>"; }

// A full listing: a chain post, a thanked post, a plain post, a post that fails to
// load, a duplicate, a capitalised marker and unrelated anchors.
std::string FullListing() {
  return Html("<a href=\"/\">home</a><a href=\"/shuo/detail/300\">a</a><a href=\"/shuo/detail/200\">b</a>"
              "<a href=\"/shuo/detail/123\">c</a><a href=\"/shuo/detail/999\">gone</a>"
              "<a href=\"/shuo/detail/300\">again</a><a href=\"/SHUO/DETAIL/5\">caps</a><a href=\"/p2/\">next</a>");
}

struct Figures {
  platform::ResourceCounts counts;
  platform::MemoryFigures memory;
  size_t logLines = 0;
  uint64_t logBytes = 0;
};

class SoakTest : public PromoScenario {
 protected:
  void SetUp() override {
    PromoScenario::SetUp();
    Page(kBase + "shuo/detail/300", Html(kBump + kBump + NextAnchor("/shuo/detail/300?page=2")));
    Page(kBase + "shuo/detail/300?page=2", Html(kBump + NextAnchor("/shuo/detail/300?page=3")));
    Page(kBase + "shuo/detail/300?page=3", Html(kBump));
    Page(kBase + "shuo/detail/200", Html(kThanked + kBump + NextAnchor("/shuo/detail/200?page=2")));
    Page(kBase + "shuo/detail/123", Html(kBump));
    engine.ScriptedSetLoadFailure((kBase + "shuo/detail/999").c_str(), 1);
    Page(kBase + "/p1/", FullListing());
    for (int n = 3; n <= 6; ++n) Page(kBase + "/p" + std::to_string(n) + "/", FullListing());
    Timer("循环时钟").onTick = [this] {
      ++ticks;
      LoopTick();
    };
    List("区域列表框").SetSelection(0);
    AppState.paused = true;
    AppState.regionUrl = kBase;
    Control("开始按钮").onClick();
  }
  void TearDown() override {
    Timer("循环时钟").SetPeriod(0);
    PromoScenario::TearDown();
  }

  bool Running() { return Control("开始按钮").Caption() == kPauseCaption; }

  // One round of program time. Listing page 2 alternates between full and empty, so
  // that some harvests store nothing and the next one reads page 3. Every third round
  // the run is paused somewhere inside it and started again a few seconds later.
  void Round(int round) {
    Page(kBase + "/p2/", round % 2 == 0 ? FullListing() : Html("<a href=\"/\">home</a>"));
    if (round % 3 == 0) {
      uint32_t pauseAt = 1000 + static_cast<uint32_t>(round * 7919) % 90000;
      uint32_t restartAfter = 500 + static_cast<uint32_t>(round * 104729) % 12000;
      At(pauseAt, [this] {
        if (Running()) StartButtonClicked();
      });
      At(pauseAt + restartAfter, [this] {
        if (!Running()) StartButtonClicked();
      });
    }
    RunFor(kRoundMs);
    // The scripted engine's records are the test's, not the program's: tally and drop.
    for (const std::string& click : engine.Clicks()) ++clicks[click.substr(0, click.find('|'))];
    engine.ScriptedClearCalls();
    engine.ScriptedClearClicks();
  }

  Figures Take() {
    Figures figures;
    figures.counts = platform::LiveResourceCounts();
    figures.memory = platform::CurrentMemory();
    ui::ListBox& log = List("记录列表框");
    figures.logLines = static_cast<size_t>(log.Count());
    for (int i = 0; i < log.Count(); ++i) figures.logBytes += log.Item(i).size();
    return figures;
  }

  int ticks = 0;
  std::map<std::string, int> clicks;  // by page address
};

void Print(const char* when, const Figures& f) {
  std::printf("soak %s: %s heapBytes=%llu residentBytes=%llu logLines=%zu logBytes=%llu\n", when,
              platform::ResourceCountsText(f.counts).c_str(), static_cast<unsigned long long>(f.memory.heapBytes),
              static_cast<unsigned long long>(f.memory.residentBytes), f.logLines,
              static_cast<unsigned long long>(f.logBytes));
  std::fflush(stdout);
}

TEST_F(SoakTest, TenThousandTicksLeakNothing) {
  int round = 0;
  while (ticks < kWarmUpTicks) Round(round++);
  Figures before = Take();
  int ticksBefore = ticks;
  uint64_t programMsBefore = platform::ClockNowMs();
  while (ticks < ticksBefore + kSoakTicks) Round(round++);
  Figures after = Take();
  Print("after warm-up", before);
  Print("after soak", after);
  std::printf("soak: %d ticks in %llu s of program time, %d rounds, %d dirty-flag polls\n", ticks - ticksBefore,
              static_cast<unsigned long long>((platform::ClockNowMs() - programMsBefore) / 1000), round,
              engine.ScriptedDirtyQueryCount());

  EXPECT_EQ(after.counts, before.counts) << "after warm-up " << platform::ResourceCountsText(before.counts)
                                         << "\nafter soak    " << platform::ResourceCountsText(after.counts);

  // The bound: each new log line costs its text, its terminating zero, the list's
  // string object (twice over while the list's storage doubles) and a heap chunk
  // header with alignment; 256 KiB of fixed slack covers the rest (the engine's
  // store of recent script values, whose mix of texts differs between the two
  // moments, the link queue's few items, heap rounding). What the run leaves between
  // the growth and the bound is about 40 bytes a tick: a larger leak fails the test.
  const uint64_t newLines = after.logLines - before.logLines;
  const uint64_t perLineOverhead = 1 + 2 * sizeof(std::string) + 16;
  const uint64_t explained = (after.logBytes - before.logBytes) + newLines * perLineOverhead + 256 * 1024;
  const uint64_t growth =
      after.memory.heapBytes > before.memory.heapBytes ? after.memory.heapBytes - before.memory.heapBytes : 0;
  std::printf("soak: heap growth %llu bytes for %llu new log lines (%llu bytes of text); bound %llu\n",
              static_cast<unsigned long long>(growth), static_cast<unsigned long long>(newLines),
              static_cast<unsigned long long>(after.logBytes - before.logBytes),
              static_cast<unsigned long long>(explained));
  EXPECT_LE(growth, explained);

  // Every path of the loop was taken, many times.
  std::map<std::string, int> kinds;
  for (const std::string& line : LogMessages()) ++kinds[line];
  EXPECT_GT(kinds[":正在抓取相关数据链接....."], 1000) << "harvests";
  EXPECT_GT(kinds[":操作成功，准备进入下一个操作....."], 1000) << "bumps";
  EXPECT_GT(kinds[":准备进入下一个层次....."], 500) << "next pages";
  EXPECT_GT(kinds[":软件已暂停....."], 100) << "pauses";
  EXPECT_EQ(kinds[":软件启动成功....."], kinds[":软件已暂停....."] + (Running() ? 1 : 0)) << "restarts";
  EXPECT_GT(clicks[kBase + "shuo/detail/300?page=3"], 100) << "chains followed to their end";
  EXPECT_EQ(clicks[kBase + "shuo/detail/200"], 0) << "the thanked post is never bumped";
}

}  // namespace
}  // namespace promo_testing
