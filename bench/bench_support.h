// What the benchmarks share: the local site and its pages, the Chromium engine
// started once in this process, clocks, the memory of a process tree, the CPU time
// of one thread, and runs of this program as a child that measures one thing.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "browser/wke_browser.h"
#include "graphics_test_support.h"
#include "wke_frame_stats.h"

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
// An empty text field in a large black font on white, at kTypingField.
std::string TypingPage();
// A band of stripes that a CSS animation slides across the whole view for ever.
std::string AnimationPage();

// Where the typing page's field shows its first character, in client pixels.
struct Area {
  int x, y, width, height;
};
constexpr Area kTypingGlyph{40, 60, 100, 110};

// The local site on 127.0.0.1, started on first use: /bench, /still, /type,
// /animation and the first listing page of the city site at Url("/") ("//p1/").
std::string SiteUrl(const std::string& path);

// Chooses the Chromium engine, binds it and starts it with the message hook, once.
bool StartChromium();
// The engine's counts and time stamps of the browser's frames (wke_frame_stats.h);
// false when the engine module does not tell them.
bool FrameStatsOf(WkeBrowser& browser, wkeFrameStats* stats);

// A browser object on the Chromium engine in a window of the view's size, with the
// Direct2D back-end as the program's. Error() says why it could not be made.
class BrowserWindow {
 public:
  BrowserWindow();
  ~BrowserWindow();
  BrowserWindow(const BrowserWindow&) = delete;
  BrowserWindow& operator=(const BrowserWindow&) = delete;

  const char* Error() const { return error; }  // null when the browser is there
  HWND Host() const { return window.Host(); }
  WkeBrowser& Browser() { return browser; }

 private:
  graphics_test::HostWindow window{kViewWidth, kViewHeight};
  WkeBrowser browser;
  const char* error = nullptr;
};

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
  double rootPssMb = 0;  // the first process alone
  // PSS by the kind of process below the first: Chromium's --type= (with the utility's
  // service, "utility:network"), "browser" for one without, else the program's name.
  std::map<std::string, double> pssMbByKind;
  std::map<std::string, int> processesByKind;
};
// A process (this one by default) and every process descended from it, from /proc.
TreeMemory MeasureTreeMemory(pid_t root = 0);
// The kind of a process from its command line's words, as pssMbByKind names it.
std::string ProcessKind(const std::vector<std::string>& words);

// Whether the window's client pixel at x, y is within a few steps of colour.
bool WindowShows(void* window, int x, int y, uint32_t colour);
// How many of the window's client pixels in the area are dark (each channel below
// 0x60), as a glyph in black is.
int DarkPixels(void* window, Area area);

// The value of "key": in a line of JSON; negative when it is not there.
double JsonNumber(const std::string& json, const std::string& key);

// Runs this program with "--bench-child" and the arguments; calls onLine with each
// line of its standard output (standard error goes nowhere) as it arrives, and
// answers its exit status, -1 when it could not start. A child running past
// limitSeconds is killed.
int RunChild(const std::vector<std::string>& arguments, const std::function<void(const std::string&)>& onLine,
             int limitSeconds = 120);

// Runs a program (words[0] is looked up in PATH) the same way, with its standard
// input on a pipe: onLine gets each line and the program's process id, and answers
// false to close that pipe, which tells a program waiting on it to end.
int RunProgram(const std::vector<std::string>& words,
               const std::function<bool(const std::string& line, pid_t pid)>& onLine, int limitSeconds = 120);

// The Chromium the engine starts, by the engine's rule: PROMO_CHROMIUM, else Debian's
// headless shell when installed, else the full Chromium. Playwright gets the same.
std::string EngineChromium();
// The full Chromium, which the engine started in earlier rounds.
constexpr char kFullChromium[] = "/usr/bin/chromium";

// Runs bench/playwright_page.js with node: what, the Chromium, the address, the
// view's size and more arguments; answers its line of JSON figures, or "" (with why
// in *error). With "memory", onReady gets the line and node's process id while the
// page is open.
// *spawnToLineMs, when given, is the time from node's spawn to that line.
std::string RunPlaywright(const std::vector<std::string>& arguments, std::string* error,
                          const std::function<void(const std::string& json, pid_t pid)>& onReady = {},
                          double* spawnToLineMs = nullptr);

}  // namespace bench
