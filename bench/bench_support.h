// What the benchmarks share: the local site and its pages, the Chromium engine
// started once in this process, clocks, the memory of a process tree, the CPU time
// of one thread, and runs of this program as a child that measures one thing.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace bench {

constexpr int kViewWidth = 800;
constexpr int kViewHeight = 600;
// The still page's background, 0xRRGGBB: the first frame is there when the
// window shows it.
constexpr uint32_t kStillColour = 0x1E90FF;
constexpr int kHarvestAnchors = 1000;

// A page of three anchors for the script round trip.
std::string ScriptPage();
// A page without motion, in kStillColour.
std::string StillPage();
// A listing page of kHarvestAnchors distinct post links.
std::string ListingPage();

// The local site on 127.0.0.1, started on first use: /bench, /still and the first
// listing page of the city site at Url("/") ("//p1/").
std::string SiteUrl(const std::string& path);

// Chooses the Chromium engine, binds it and starts it with the message hook, once.
bool StartChromium();

double MonotonicMs();
double ProcessCpuMs();
// CPU time of one thread of this process; negative when it cannot be read.
double ThreadCpuMs(pid_t tid);
// The threads of this process now.
std::vector<pid_t> ThreadIds();

struct TreeMemory {
  double pssMb = 0;
  double rssMb = 0;
  int processes = 0;
};
// This process and every process descended from it, from /proc.
TreeMemory MeasureTreeMemory();

// Whether the window's client pixel at x, y is within a few steps of colour.
bool WindowShows(void* window, int x, int y, uint32_t colour);

// Runs this program with "--bench-child" and the arguments; calls onLine with each
// line of its standard output (standard error goes nowhere) as it arrives, and
// answers its exit status, -1 when it could not start. A child running past
// limitSeconds is killed.
int RunChild(const std::vector<std::string>& arguments, const std::function<void(const std::string&)>& onLine,
             int limitSeconds = 120);

}  // namespace bench
