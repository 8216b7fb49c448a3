/*
 * Helpers shared by the benchmarks, covering several jobs. A local HTTP site is made on first use
 * with fixed pages, and the Chromium engine module is loaded and started once per process. Clocks
 * come from clock_gettime, the memory of a process tree is read from /proc, and pixels are checked
 * on a window through GDI. RunChild and RunPlaywright both go through RunProgram, which spawns a
 * program, feeds each output line to a callback and reaps the child within a deadline.
 * FrameStatsOf and BrowserWindow both call StartChromium themselves before touching the engine.
 */
#include "bench_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "browser/engine_binding.h"
#include "browser/engine_setup.h"
#include "platform/modules.h"
#include "testing/local_http_server.h"
#include "win/windows.h"

extern char** environ;

namespace bench {
namespace {

// Milliseconds of the given clock, or -1 when clock_gettime fails; that is the negative the header
// promises for ThreadCpuMs.
double Ms(clockid_t clock) {
  timespec now{};
  if (clock_gettime(clock, &now) != 0) return -1;
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Six uppercase hex digits for a CSS colour; the buffer holds the digits and the ending NUL.
std::string Hex(uint32_t colour) {
  char text[8];
  snprintf(text, sizeof text, "%06X", colour);
  return text;
}

platform::testing::LocalHttpServer& Site() {
  // Made once by a function-local static and never deleted, so the server lives until the process
  // exits. Every page is set before the first address is handed out.
  static platform::testing::LocalHttpServer* server = [] {
    auto* made = new platform::testing::LocalHttpServer();
    made->Set("/bench", {200, ScriptPage(), ""});
    made->Set("/still", {200, StillPage(), ""});
    made->Set("/type", {200, TypingPage(), ""});
    made->Set("/animation", {200, AnimationPage(), ""});
    // The city site's base address ends in "/": its first listing page is "//p1/".
    made->Set("//p1/", {200, ListingPage(), ""});
    return made;
  }();
  return *server;
}

// Reads the number after the first line starting with field, so "VmRSS:   20480 kB" gives 20480. A
// file that cannot be read, or lacks the field, gives 0, so a vanished process adds nothing.
long FieldKb(const std::string& file, const std::string& field) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + field.size(), nullptr, 10);
  return 0;
}

pid_t ParentOf(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return -1;
  // The command name in parentheses may itself hold spaces or ')', so parsing starts after the
  // last ')'. Two characters on, past the space, come the state letter and then the parent id.
  size_t close = line.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(line.substr(close + 2));
  char state = 0;
  pid_t parent = -1;
  rest >> state >> parent;
  return parent;
}

std::vector<std::string> NumericEntries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* directory = opendir(folder.c_str())) {
    while (dirent* entry = readdir(directory)) {
      std::string name = entry->d_name;
      // Keeps only all-digit names, the process or thread ids; ".", ".." and named entries are
      // skipped.
      if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos) names.push_back(name);
    }
    closedir(directory);
  }
  return names;
}

}  // namespace

std::string ScriptPage() {
  return "<!DOCTYPE html><title>bench</title><a href='/a'>a</a><a href='/b'>b</a><a href='/c'>c</a>";
}

std::string StillPage() {
  return "<!DOCTYPE html><html><head><title>still</title></head><body style='margin:0;background:#" +
         Hex(kStillColour) + "'><p style='margin:40px;font:16px sans-serif'>still</p></body></html>";
}

std::string ListingPage() {
  std::string html = "<!DOCTYPE html><html><head><title>listing</title></head><body><ul>";
  // Four-digit numbers: no post address lies inside another.
  for (int i = 0; i < kHarvestAnchors; ++i) {
    // With kHarvestAnchors at 1000 the ids run from 1000 to 1999.
    std::string id = std::to_string(1000 + i);
    html += "<li><a href='/shuo/detail/" + id + "'>post " + id + "</a></li>";
  }
  return html + "</ul></body></html>";
}

std::string TypingPage() {
  // No caret: its blinking would show as a change in the glyph's area.
  return "<!DOCTYPE html><html><head><title>type</title><style>html,body{margin:0;background:#fff}"
         "input{position:absolute;left:40px;top:40px;width:700px;height:150px;padding:0;border:0;outline:none;"
         "font:120px monospace;color:#000;background:#fff;caret-color:transparent}</style></head>"
         "<body><input id='field' autocomplete='off'></body></html>";
}

std::string AnimationPage() {
  // The band moves by one period of its stripes a second, so every frame differs from
  // the one before and the loop has no seam.
  return "<!DOCTYPE html><html><head><title>animation</title><style>html,body{margin:0;overflow:hidden}"
         "#band{position:absolute;left:-240px;top:0;width:calc(100% + 480px);height:100%;"
         "background:repeating-linear-gradient(100deg,#d33 0 40px,#33d 40px 80px,#fff 80px 120px);"
         "animation:slide 1s linear infinite}"
         "@keyframes slide{from{transform:translateX(0)}to{transform:translateX(121.85px)}}"
         "p{position:absolute;left:40px;top:40px;margin:0;font:bold 48px sans-serif;color:#000;"
         "background:rgba(255,255,255,.7)}</style></head>"
         "<body><div id='band'></div><p>moving</p></body></html>";
}

std::string SiteUrl(const std::string& path) { return Site().Url(path); }

namespace {
HMODULE chromiumModule = nullptr;
}

bool StartChromium() {
  // Runs at most once per process. A failed load is remembered too, so later calls answer false
  // without trying again.
  static bool started = [] {
    platform::SetEngineModule("chromium");
    chromiumModule = LoadLibraryA("wke.dll");
    if (chromiumModule == nullptr) return false;
    BindEngineModule(chromiumModule);
    InitializeEngine();
    return true;
  }();
  return started;
}

bool FrameStatsOf(WkeBrowser& browser, wkeFrameStats* stats) {
  if (!StartChromium()) return false;
  // Looked up once. A module without this export leaves it null, and every call then answers
  // false.
  static auto function =
      reinterpret_cast<wkeFrameStatsFunction>(GetProcAddress(chromiumModule, "wkeChromiumFrameStats"));
  return function != nullptr && function(browser.GetWebView(), stats);
}

// error stays null only when the engine started and the browser view was made in the host window
// with the Direct2D back-end.
BrowserWindow::BrowserWindow() {
  if (!StartChromium())
    error = "the Chromium engine did not start";
  else if (!browser.Create(window.Host(), kRendererDirect2D))
    error = "the browser view could not be made";
}

BrowserWindow::~BrowserWindow() { browser.Destroy(); }

double MonotonicMs() { return Ms(CLOCK_MONOTONIC); }
double ProcessCpuMs() { return Ms(CLOCK_PROCESS_CPUTIME_ID); }

double ThreadCpuMs(pid_t tid) {
  // The kernel's clock id of a thread's CPU time, as pthread_getcpuclockid makes it.
  const clockid_t clock = static_cast<clockid_t>((~static_cast<unsigned>(tid) << 3) | 6);
  return Ms(clock);
}

// A snapshot: threads may start or end right after the directory is read.
std::vector<pid_t> ThreadIds() {
  std::vector<pid_t> ids;
  for (const std::string& name : NumericEntries("/proc/self/task")) ids.push_back(std::atoi(name.c_str()));
  return ids;
}

// Scans the words after the first for --type= and --utility-sub-type=. Without a type, the process
// is "browser" when its path contains "chrom", else its base name, so "/usr/bin/node" gives
// "node". "--type=utility --utility-sub-type=network.mojom.NetworkService" gives
// "utility:network".
std::string ProcessKind(const std::vector<std::string>& words) {
  std::string type, service;
  for (size_t i = 1; i < words.size(); ++i) {
    if (words[i].rfind("--type=", 0) == 0) type = words[i].substr(7);
    if (words[i].rfind("--utility-sub-type=", 0) == 0) service = words[i].substr(19);
  }
  if (type.empty()) {
    const std::string& program = words.empty() ? std::string() : words[0];
    const bool chromium = program.find("chrom") != std::string::npos;
    // A name without '/' is kept whole, since npos + 1 wraps to 0.
    return chromium ? "browser" : program.substr(program.rfind('/') + 1);
  }
  if (!service.empty()) {
    // network.mojom.NetworkService -> network
    return type + ":" + service.substr(0, service.find('.'));
  }
  return type;
}

// Takes every process's parent from /proc, then grows the family breadth-first from the root,
// appending each member's children and visiting them in turn. Sizes come from smaps_rollup and
// status in kB and are summed in MB.
TreeMemory MeasureTreeMemory(pid_t root) {
  std::vector<std::pair<pid_t, pid_t>> all;
  for (const std::string& name : NumericEntries("/proc")) all.emplace_back(std::atoi(name.c_str()), ParentOf(name));
  // A root of 0 or below means this process.
  std::vector<pid_t> family = {root > 0 ? root : getpid()};
  for (size_t i = 0; i < family.size(); ++i)
    for (const auto& [pid, parent] : all)
      if (parent == family[i]) family.push_back(pid);
  TreeMemory memory;
  for (pid_t pid : family) {
    std::string base = "/proc/" + std::to_string(pid);
    const double pss = FieldKb(base + "/smaps_rollup", "Pss:") / 1024.0;
    memory.rssMb += FieldKb(base + "/status", "VmRSS:") / 1024.0;
    memory.pssMb += pss;
    // The first in the family is the root: it adds to the totals and keeps its PSS alone, but gets
    // no kind.
    if (memory.processes++ == 0) {
      memory.rootPssMb = pss;
      continue;
    }
    // Chromium's children rewrite their command line as one text of words between
    // spaces; others keep theirs NUL-separated.
    std::ifstream cmdline(base + "/cmdline");
    std::string line((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    for (char& c : line)
      if (c == '\0') c = ' ';
    std::istringstream split(line);
    std::vector<std::string> words;
    for (std::string word; split >> word;) words.push_back(word);
    const std::string kind = ProcessKind(words);
    memory.pssMbByKind[kind] += pss;
    ++memory.processesByKind[kind];
  }
  return memory;
}

// Reads one client pixel through the window's DC and compares each channel within 6. Colour
// 0x102030 matches a pixel with red 0x14, green 0x1C and blue 0x30.
bool WindowShows(void* window, int x, int y, uint32_t colour) {
  HWND handle = static_cast<HWND>(window);
  HDC dc = GetDC(handle);
  if (dc == nullptr) return false;
  COLORREF pixel = GetPixel(dc, x, y);
  ReleaseDC(handle, dc);
  auto near = [](uint32_t a, uint32_t b) { return (a > b ? a - b : b - a) <= 6; };
  // A COLORREF holds red in its low byte.
  return near(pixel & 0xFF, (colour >> 16) & 0xFF) && near((pixel >> 8) & 0xFF, (colour >> 8) & 0xFF) &&
         near((pixel >> 16) & 0xFF, colour & 0xFF);
}

// Copies the area from the window into a top-down 32-bit DIB, where the negative height makes row
// 0 the top. It then counts pixels whose three channels are all below 0x60. Answers -1 when any
// GDI object could not be made.
int DarkPixels(void* window, Area area) {
  HWND handle = static_cast<HWND>(window);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), area.width, -area.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC memory = CreateCompatibleDC(nullptr);
  HDC dc = GetDC(handle);
  int dark = -1;
  if (bitmap && bits && memory && dc) {
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, area.width, area.height, dc, area.x, area.y, SRCCOPY);
    // The bitmap is selected out of the memory DC before its bits are read and before it is
    // deleted.
    SelectObject(memory, previous);
    dark = 0;
    const auto* pixels = static_cast<const uint32_t*>(bits);
    for (int i = 0; i < area.width * area.height; ++i) {
      const uint32_t p = pixels[i];
      if ((p & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && ((p >> 16) & 0xFF) < 0x60) ++dark;
    }
  }
  if (dc) ReleaseDC(handle, dc);
  if (memory) DeleteDC(memory);
  if (bitmap) DeleteObject(bitmap);
  return dark;
}

// Finds the first "key": with no space after the colon and parses the number that follows. The
// offset skips the key, its two quotes and the colon, so key "fps" skips 6 characters.
double JsonNumber(const std::string& json, const std::string& key) {
  size_t at = json.find("\"" + key + "\":");
  return at == std::string::npos ? -1 : std::strtod(json.c_str() + at + key.size() + 3, nullptr);
}

// Runs /proc/self/exe, this same binary. Its callback always answers true, so the child's input is
// never closed early.
int RunChild(const std::vector<std::string>& arguments, const std::function<void(const std::string&)>& onLine,
             int limitSeconds) {
  std::vector<std::string> words = {"/proc/self/exe", "--bench-child"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  return RunProgram(
      words,
      [&](const std::string& line, pid_t) {
        onLine(line);
        return true;
      },
      limitSeconds);
}

int RunProgram(const std::vector<std::string>& arguments,
               const std::function<bool(const std::string& line, pid_t pid)>& onLine, int limitSeconds) {
  int out[2], in[2];
  // Both pipes close on exec, so the child keeps only the ends that dup2 puts on 0 and 1.
  if (pipe2(out, O_CLOEXEC) != 0) return -1;
  if (pipe2(in, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  // The child's standard error goes to /dev/null.
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> words = arguments;
  std::vector<char*> argv;
  // posix_spawnp wants mutable char*, so the words are copied and their data pointers used.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t child = -1;
  int failed = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes the child's ends at once. A read then sees end of file when the child exits,
  // and the child sees its input end when input is closed.
  close(out[1]);
  close(in[0]);
  int input = in[1];
  if (failed != 0) {
    close(out[0]);
    close(input);
    return -1;
  }
  const double deadline = MonotonicMs() + limitSeconds * 1000.0;
  std::string pending;
  char buffer[4096];
  for (;;) {
    const double left = deadline - MonotonicMs();
    // Past the deadline the child is killed and reading stops. waitpid below reaps it, and the
    // answer is -1 since it did not exit normally.
    if (left <= 0) {
      kill(child, SIGKILL);
      break;
    }
    pollfd fd{out[0], POLLIN, 0};
    // A timeout or an interrupted poll only rechecks the deadline.
    if (poll(&fd, 1, static_cast<int>(left)) <= 0) continue;
    ssize_t n = read(out[0], buffer, sizeof buffer);
    // End of file or a read error ends reading: the child has closed its output.
    if (n <= 0) break;
    pending.append(buffer, static_cast<size_t>(n));
    // Splits complete lines off the buffer. A partial line waits for more data, and text after the
    // last newline at end of file is dropped.
    for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
      if (!onLine(pending.substr(0, end), child) && input >= 0) {
        close(input);
        input = -1;
      }
  }
  close(out[0]);
  if (input >= 0) close(input);
  int status = 0;
  // Blocks until the child ends. Only a normal exit gives its status; a signal gives -1.
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string EngineChromium() {
  // A non-empty PROMO_CHROMIUM wins; an empty one is ignored.
  if (const char* named = getenv("PROMO_CHROMIUM"); named && *named) return named;
  constexpr char kHeadlessShell[] = "/usr/lib/chromium/chromium-headless-shell";
  return access(kHeadlessShell, X_OK) == 0 ? kHeadlessShell : kFullChromium;
}

// Lines starting with "{" are JSON figures, and the last one seen is answered; the first such line
// stamps spawnToLineMs. A line containing "ready":true goes to onReady with node's pid and then
// closes node's standard input.
std::string RunPlaywright(const std::vector<std::string>& arguments, std::string* error,
                          const std::function<void(const std::string& json, pid_t pid)>& onReady,
                          double* spawnToLineMs) {
  std::vector<std::string> words = {"node", std::string(BENCH_DIR) + "/playwright_page.js"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::string figures, output;
  const double spawned = MonotonicMs();
  const int status = RunProgram(words, [&](const std::string& line, pid_t pid) {
    output += line + "\n";
    if (line.rfind("{", 0) != 0) return true;
    if (figures.empty() && spawnToLineMs) *spawnToLineMs = MonotonicMs() - spawned;
    figures = line;
    if (line.find("\"ready\":true") == std::string::npos) return true;
    if (onReady) onReady(line, pid);
    return false;
  });
  // A nonzero exit, a kill at the deadline, a failed spawn or no JSON line all answer "", with the
  // first 300 characters of the output in *error.
  if (status != 0 || figures.empty()) {
    *error = "Playwright did not run (./bench.sh installs playwright-core): " + output.substr(0, 300);
    return "";
  }
  return figures;
}

}  // namespace bench
