// The Chromium child's account, profile folder and start, on the process class itself:
// root never acts by path inside a folder another account can write, the account is
// the product's own (never root, never "nobody"), and the child cannot gain
// privileges and works inside its profile. The tests that need root say so and skip
// when the test runs as another account.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "account_pool.h"
#include "chromium_process.h"
#include "launch_options.h"
#include "said_while.h"

namespace {

constexpr char kAccount[] = "citypromo-chromium";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A fresh temporary folder that the Chromium account can pass through (0711), used
// as TMPDIR and XDG_RUNTIME_DIR for the test (so that its profiles are its own);
// removed afterwards.
class TemporaryRoot {
 public:
  TemporaryRoot() {
    char pattern[] = "/tmp/promo-account-test-XXXXXX";
    if (mkdtemp(pattern)) path = pattern;
    chmod(path.c_str(), 0711);
    for (int i = 0; i < 2; ++i) {
      const char* old = getenv(kSettings[i]);
      if (old) previous[i] = old;
      hadPrevious[i] = old != nullptr;
      setenv(kSettings[i], path.c_str(), 1);
    }
  }
  ~TemporaryRoot() {
    for (int i = 0; i < 2; ++i) {
      if (hadPrevious[i])
        setenv(kSettings[i], previous[i].c_str(), 1);
      else
        unsetenv(kSettings[i]);
    }
    if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
  }
  std::string path;

 private:
  static constexpr const char* kSettings[2] = {"TMPDIR", "XDG_RUNTIME_DIR"};
  std::string previous[2];
  bool hadPrevious[2] = {false, false};
};


int Lines(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// The account the tests run Chromium's side as: the product's own, or the one
// PROMO_CHROMIUM_USER names. Null (with the reason) when the test cannot run here.
const passwd* ChromiumAccount(std::string& why) {
  if (geteuid() != 0) {
    why = "runs only as root (id -u is " + std::to_string(geteuid()) + "): CI runs the tests as root";
    return nullptr;
  }
  const char* named = getenv("PROMO_CHROMIUM_USER");
  std::string account = named && *named ? named : kAccount;
  const passwd* entry = getpwnam(account.c_str());
  if (!entry) why = "the account \"" + account + "\" does not exist (scripts/install-deps.sh makes it)";
  return entry;
}

// The uid of the account whose base ("wke-chromium-<uid>") holds the profile folder.
uid_t BaseAccount(const std::string& profile) {
  const std::string marker = "/wke-chromium-";
  size_t at = profile.rfind(marker);
  return at == std::string::npos ? 0 : static_cast<uid_t>(std::stoul(profile.substr(at + marker.size())));
}

// The profile folder of a program that made it and was then killed (a child that
// leaves without any end): its profile stays behind, and the account it held is free.
std::string ProfileOfAKilledProgram() {
  int report[2];
  if (pipe(report) != 0) return {};
  pid_t program = fork();
  if (program == 0) {
    close(report[0]);
    auto* process = new wkechromium::ChromiumProcess;
    if (process->MakeProfileFolder()) {
      const std::string& folder = process->ProfileFolder();
      [[maybe_unused]] ssize_t n = write(report[1], folder.data(), folder.size());
    }
    _exit(0);
  }
  close(report[1]);
  std::string folder;
  char buffer[512];
  for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;) folder.append(buffer, static_cast<size_t>(n));
  close(report[0]);
  waitpid(program, nullptr, 0);
  return folder;
}

// Whether the process is there and neither a zombie nor dead.
bool Alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z' && line[close + 2] != 'X';
}

// The real user of the process, -1 when it is gone.
long UserOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("Uid:", 0) == 0) return std::stol(line.substr(4));
  return -1;
}

// The process group of the process, 0 when it is gone.
pid_t GroupOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) return 0;
  std::istringstream rest(line.substr(line.rfind(')') + 2));
  char state = 0;
  pid_t parent = 0, group = 0;
  rest >> state >> parent >> group;
  return group;
}

// A process of the account that left every group and session, as a daemon does: what
// a Chromium of that account may leave behind. Once it runs as the account.
pid_t StartEscapedAs(const passwd& account) {
  pid_t child = fork();
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(account.pw_gid) != 0 || setuid(account.pw_uid) != 0) _exit(2);
    setsid();
    execl("/bin/sleep", "sleep", "600", static_cast<char*>(nullptr));
    _exit(127);
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (child > 0 && UserOf(child) != static_cast<long>(account.pw_uid) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return child;
}

// Ends and reaps a child of the test, whatever became of it.
void EndChildOfTest(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// A stand-in for Chromium that leaves one process outside its group and session (a
// new session, its standard handles and the pipe closed) and waits. That process
// writes its id into `escaped`.
std::string EscapingBrowser(const std::string& folder, const std::string& name, const std::string& escaped) {
  const std::string script = folder + "/" + name;
  std::ofstream(script) << "#!/bin/sh\n"
                        << "setsid sh -c 'echo $$ > \"$0\"; exec sleep 600' '" << escaped
                        << "' 3>&- 4>&- </dev/null >/dev/null 2>&1 &\n"
                        << "exec sleep 600\n";
  chmod(script.c_str(), 0755);
  int fd = open(escaped.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  fchmod(fd, 0666);
  close(fd);
  return script;
}

// The id the escaped process wrote, 0 when none came.
pid_t EscapedId(const std::string& escaped) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    std::string text = ReadFile(escaped);
    if (!text.empty() && text.back() == '\n') return static_cast<pid_t>(std::stol(text));
    if (std::chrono::steady_clock::now() >= deadline) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// The pool has a second account (scripts/install-deps.sh makes citypromo-chromium-1).
bool PoolHasTwo(std::string& why) {
  if (geteuid() != 0) {
    why = "runs only as root (id -u is " + std::to_string(geteuid()) + ")";
    return false;
  }
  for (const std::string& name : {std::string(kAccount), std::string(kAccount) + "-1"})
    if (!getpwnam(name.c_str())) {
      why = "the account \"" + name + "\" does not exist (scripts/install-deps.sh makes it)";
      return false;
    }
  return true;
}

// An account for the test's runs, named in PROMO_CHROMIUM_USER: the one named there
// already, else the first of the pool that no other run holds now (so that the test's
// runs seldom wait for one). False (with the reason) when the test cannot run here.
bool PinAccount(passwd& account, std::string& why) {
  const passwd* found = ChromiumAccount(why);
  if (!found) return false;
  const char* named = getenv("PROMO_CHROMIUM_USER");
  if (!named || !*named) {
    wkechromium::AccountLease free;
    if (!wkechromium::TakeAccount(free)) {
      why = "no account of the pool came free";
      return false;
    }
    found = getpwuid(free.Uid());
    if (!found) return false;
  }
  account = *found;
  setenv("PROMO_CHROMIUM_USER", account.pw_name, 1);
  return true;
}

// Every entry under `folder` (itself included) whose owner is not `owner`, leaving
// out the entries `skip` accepts, and what lies inside them.
void OwnedByOthers(const std::string& folder, uid_t owner, const std::function<bool(const std::string&)>& skip,
                   std::vector<std::string>& found) {
  struct stat info {};
  if (skip(folder) || lstat(folder.c_str(), &info) != 0) return;
  if (info.st_uid != owner) found.push_back(folder + " (uid " + std::to_string(info.st_uid) + ")");
  if (!S_ISDIR(info.st_mode)) return;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir))
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
  closedir(dir);
  for (const auto& name : names) OwnedByOthers(folder + "/" + name, owner, skip, found);
}

// The attacker: a process of the Chromium account that, for every profile folder that
// appears in the base, renames it away and plants a link to `victim` in its place,
// as fast as inotify tells it, until it is killed.
pid_t StartAttacker(const passwd& account, const std::string& base, const std::string& victim) {
  pid_t child = fork();
  if (child != 0) return child;
  // On the starter's processor and ahead of it: woken by the folder's appearance, it
  // runs before the starter's next step, as a busy machine may let it.
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(0, &one);
  sched_setaffinity(0, sizeof one, &one);
  setpriority(PRIO_PROCESS, 0, -20);
  if (setgroups(0, nullptr) != 0 || setgid(account.pw_gid) != 0 || setuid(account.pw_uid) != 0) _exit(2);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  int watch = -1;
  int notify = inotify_init1(IN_CLOEXEC);
  char events[4096];
  for (unsigned round = 0;; ++round) {
    if (watch < 0 && notify >= 0) watch = inotify_add_watch(notify, base.c_str(), IN_CREATE | IN_MOVED_TO);
    std::vector<std::string> names;
    if (watch >= 0) {
      ssize_t n = read(notify, events, sizeof events);
      for (ssize_t at = 0; n > 0 && at < n;) {
        auto* event = reinterpret_cast<inotify_event*>(events + at);
        if (event->len && strncmp(event->name, "profile-", 8) == 0 && !strchr(event->name, '.'))
          names.push_back(event->name);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    } else if (DIR* dir = opendir(base.c_str())) {
      // No watch allowed: the folder is listed instead, when that is allowed.
      while (dirent* entry = readdir(dir))
        if (strncmp(entry->d_name, "profile-", 8) == 0 && !strchr(entry->d_name, '.')) names.push_back(entry->d_name);
      closedir(dir);
    } else if (round % 64 == 0) {
      usleep(200);
    }
    for (const auto& name : names) {
      std::string path = base + "/" + name;
      struct stat info {};
      if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) continue;  // its own link, or gone
      std::string moved = path + "." + std::to_string(round);
      if (rename(path.c_str(), moved.c_str()) == 0) symlink(victim.c_str(), path.c_str());
    }
  }
}

TEST(ChromiumAccountTest, RootGivesNothingOutsideTheProfileToTheAccountWhileItsProcessesRace) {
  std::string why;
  passwd account{};
  if (!PinAccount(account, why)) GTEST_SKIP() << "skipped: the race " << why;
  TemporaryRoot tmp;
  ASSERT_FALSE(tmp.path.empty());
  // What a link planted by the account would hand over: a folder and a file of root's.
  const std::string victim = tmp.path + "/victim";
  ASSERT_EQ(mkdir(victim.c_str(), 0755), 0);
  ASSERT_TRUE(std::ofstream(victim + "/file.txt") << "root's");
  const std::string base = wkechromium::ProfileBase(account.pw_uid);
  {
    // The base is there before the race begins, as after any earlier start.
    wkechromium::ChromiumProcess first;
    ASSERT_TRUE(first.MakeProfileFolder());
    first.RemoveProfileFolder();
  }
  // Every start ends the account's processes before its profile exists, so the
  // attacker lives only until the first start: what root hands over must hold either way.
  pid_t attacker = StartAttacker(account, base, victim);
  ASSERT_GT(attacker, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // The starts run on the attacker's processor, behind it.
  cpu_set_t before, one;
  sched_getaffinity(0, sizeof before, &before);
  CPU_ZERO(&one);
  CPU_SET(0, &one);
  sched_setaffinity(0, sizeof one, &one);
  int niceBefore = getpriority(PRIO_PROCESS, 0);
  setpriority(PRIO_PROCESS, 0, 19);
  int made = 0;
  for (int start = 0; start < 20; ++start) {
    wkechromium::ChromiumProcess process;
    if (process.MakeProfileFolder()) ++made;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    process.RemoveProfileFolder();
  }
  setpriority(PRIO_PROCESS, 0, niceBefore);
  sched_setaffinity(0, sizeof before, &before);
  kill(attacker, SIGKILL);
  waitpid(attacker, nullptr, 0);
  std::vector<std::string> given;
  // Only profile folders (and whatever the account renamed them to) are the account's
  // to have; everything else stays root's: the victim above all.
  OwnedByOthers(tmp.path, 0, [&](const std::string& path) { return path.rfind(base + "/profile-", 0) == 0; }, given);
  given.erase(std::remove_if(given.begin(), given.end(),
                             [&](const std::string& g) { return g.rfind(base + " ", 0) == 0; }),
              given.end());
  EXPECT_TRUE(given.empty()) << "owned by the account after 20 raced starts:\n  " << ::testing::PrintToString(given);
  EXPECT_EQ(made, 20);
  struct stat info {};
  ASSERT_EQ(lstat(base.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 0u) << "the base folder of the profiles belongs to the account";
  EXPECT_EQ(info.st_mode & 07777, 0711u);
}

TEST(ChromiumAccountTest, AsRootTheAccountMustBeAnUnprivilegedOneOfItsOwnOrThereIsNoBrowser) {
  if (geteuid() != 0) GTEST_SKIP() << "skipped: runs only as root (id -u is " << geteuid() << ")";
  TemporaryRoot tmp;
  for (const char* name : {"promo-no-such-account", "nobody", "root"}) {
    SCOPED_TRACE(name);
    setenv("PROMO_CHROMIUM_USER", name, 1);
    bool made = true;
    wkechromium::ChromiumProcess process;
    std::string said = SaidWhile([&] { made = process.MakeProfileFolder(); });
    EXPECT_FALSE(made) << "Chromium would run as root or a shared account";
    EXPECT_EQ(Lines(said), 1) << said;
    EXPECT_NE(said.find(name), std::string::npos) << said;
    EXPECT_EQ(said.find("--no-sandbox"), std::string::npos) << said;
    process.RemoveProfileFolder();
  }
  unsetenv("PROMO_CHROMIUM_USER");
  // Without a setting it is one of the product's own accounts (the first that no other
  // run holds).
  if (getpwnam(kAccount)) {
    wkechromium::ChromiumProcess process;
    ASSERT_TRUE(process.MakeProfileFolder());
    const uid_t uid = BaseAccount(process.ProfileFolder());
    const passwd* entry = getpwuid(uid);
    ASSERT_NE(entry, nullptr) << process.ProfileFolder();
    EXPECT_EQ(std::string(entry->pw_name).rfind(kAccount, 0), 0u) << entry->pw_name;
    process.RemoveProfileFolder();
  }
}

// A name in the shared temporary folder that another account made first (a folder of
// its own, or a link) stops no browser: the profiles live where no other account can
// make a name (root's run folder, the account's runtime folder, or a fresh folder).
TEST(ChromiumAccountTest, ANameAnotherAccountMadeFirstInTheTemporaryFolderStopsNothing) {
  TemporaryRoot tmp;
  ASSERT_EQ(chmod(tmp.path.c_str(), 01777), 0);  // as the shared temporary folder is
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  const std::string savedRuntime = runtime ? runtime : "";
  unsetenv("XDG_RUNTIME_DIR");
  uid_t account = geteuid();
  if (geteuid() == 0) {
    std::string why;
    passwd entry{};
    if (!PinAccount(entry, why)) GTEST_SKIP() << "skipped: " << why;
    account = entry.pw_uid;
  }
  const std::string taken = tmp.path + "/wke-chromium-" + std::to_string(account);
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"a link", [&] { ASSERT_EQ(symlink("/", taken.c_str()), 0); }},
      {"another account's folder",
       [&] {
         ASSERT_EQ(mkdir(taken.c_str(), 0700), 0);
         if (geteuid() == 0) ASSERT_EQ(chown(taken.c_str(), 65534, 65534), 0);
         else ASSERT_EQ(chmod(taken.c_str(), 0777), 0);  // not private: refused like another's
       }},
  };
  for (const auto& [name, plant] : cases) {
    SCOPED_TRACE(name);
    std::system(("rm -rf '" + taken + "'").c_str());
    plant();
    wkechromium::ChromiumProcess process;
    bool made = false;
    std::string said = SaidWhile([&] { made = process.MakeProfileFolder(); });
    EXPECT_TRUE(made) << said;
    EXPECT_EQ(process.ProfileFolder().rfind(taken + "/", 0), std::string::npos) << process.ProfileFolder();
    struct stat info {};
    EXPECT_EQ(stat(process.ProfileFolder().c_str(), &info), 0) << process.ProfileFolder();
    std::string folder = process.ProfileFolder();
    process.RemoveProfileFolder();
    EXPECT_NE(access(folder.c_str(), F_OK), 0) << folder;
  }
  // Nothing of the program is left in the temporary folder.
  std::system(("rm -rf '" + taken + "'").c_str());
  DIR* dir = opendir(tmp.path.c_str());
  ASSERT_NE(dir, nullptr);
  std::vector<std::string> left;
  while (dirent* entry = readdir(dir))
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) left.push_back(entry->d_name);
  closedir(dir);
  EXPECT_TRUE(left.empty()) << left.front();
  if (!savedRuntime.empty()) setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
}

// The owner record of a profile is root's: the account (which owns the profile's
// folder) can put a record of its own there, naming a process that lives on, and that
// record keeps nothing from being swept.
TEST(ChromiumAccountTest, TheOwnerRecordIsRootsAndOneTheAccountForgedKeepsNothing) {
  std::string why;
  passwd account{};
  if (!PinAccount(account, why)) GTEST_SKIP() << "skipped: " << why;
  TemporaryRoot tmp;
  // A program killed after it made its profile: the profile stays, its account is free.
  const std::string firstFolder = ProfileOfAKilledProgram();
  ASSERT_FALSE(firstFolder.empty());
  const std::string owner = firstFolder + "/owner.pid";
  struct stat info {};
  ASSERT_EQ(lstat(owner.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 0u) << "the owner record belongs to the account";
  // The account replaces the record with one naming init, which never ends (while the
  // test holds the account, so that no other run ends the forger first).
  wkechromium::AccountLease holding;
  ASSERT_TRUE(wkechromium::TakeAccount(holding));
  pid_t forger = fork();
  if (forger == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(account.pw_gid) != 0 || setuid(account.pw_uid) != 0) _exit(2);
    if (unlink(owner.c_str()) != 0) _exit(3);
    FILE* forged = fopen(owner.c_str(), "w");
    if (!forged) _exit(4);
    fputs("1\n", forged);
    fclose(forged);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(forger, &status, 0), forger);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  holding.Release();
  wkechromium::ChromiumProcess second;
  ASSERT_TRUE(second.MakeProfileFolder());
  EXPECT_NE(access(firstFolder.c_str(), F_OK), 0) << "a forged record kept " << firstFolder;
  second.RemoveProfileFolder();
}

// What a stand-in for Chromium wrote about itself: a shell script whose subshell runs
// `commands` (of which $$ is the stand-in itself, which holds no descriptor of its own
// meanwhile), their output the report. The account it runs as, and its profile's path,
// come back too.
struct StandInRun {
  std::string report;
  std::string profile;
  uid_t accountUid = 0;
};

bool RunStandIn(const std::string& commands, StandInRun& run, std::string& why) {
  const bool asRoot = geteuid() == 0;
  passwd account{};
  if (asRoot ? !PinAccount(account, why) : !getpwuid(geteuid())) return false;
  if (!asRoot) account = *getpwuid(geteuid());
  run.accountUid = account.pw_uid;  // the entry's buffer is reused by later look-ups
  TemporaryRoot tmp;
  const std::string report = tmp.path + "/report.txt";
  const std::string script = tmp.path + "/fake-chromium";
  {
    std::ofstream out(script);
    out << "#!/bin/sh\n(" << commands << "; echo end) > '" << report << "'\n";
  }
  chmod(script.c_str(), 0755);
  int fd = open(report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);  // the account writes it
  fchmod(fd, 0666);
  close(fd);
  wkechromium::ChromiumProcess process;
  EXPECT_TRUE(process.MakeProfileFolder());
  run.profile = process.ProfileFolder();
  wkechromium::LaunchOptions options;
  options.executable = script;
  EXPECT_TRUE(process.Start(options));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (ReadFile(report).find("end\n") == std::string::npos && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  process.Stop();
  run.report = ReadFile(report);
  return true;
}

// The program's open descriptors, by number.
std::vector<int> OpenDescriptors() {
  std::vector<int> open;
  if (DIR* folder = opendir("/proc/self/fd")) {
    while (const dirent* entry = readdir(folder))
      if (entry->d_name[0] != '.' && atoi(entry->d_name) != dirfd(folder)) open.push_back(atoi(entry->d_name));
    closedir(folder);
  }
  std::sort(open.begin(), open.end());
  return open;
}

// The child's own view of itself.
TEST(ChromiumAccountTest, TheChildCannotGainPrivilegesAndWorksInsideItsProfile) {
  std::string why;
  StandInRun run;
  if (!RunStandIn("grep '^NoNewPrivs:' /proc/self/status; echo \"cwd:$(pwd -P)\"; echo \"uid:$(id -u)\"", run, why))
    GTEST_SKIP() << "skipped: " << why;
  const std::string& seen = run.report;
  EXPECT_NE(seen.find("NoNewPrivs:\t1"), std::string::npos) << seen;
  // The profile is gone by now; its path, as the child saw it, is what counts.
  EXPECT_NE(seen.find("cwd:" + run.profile + "\n"), std::string::npos) << seen << "(profile " << run.profile << ")";
  EXPECT_NE(seen.find("uid:" + std::to_string(run.accountUid) + "\n"), std::string::npos) << seen;
}

// The child has its standard streams and the two ends of the pipe on 3 and 4, nothing
// else of the program's; the program keeps no descriptor of the run once it has ended.
TEST(ChromiumAccountTest, TheChildInheritsItsStreamsAndThePipeAloneAndTheProgramKeepsNothingOfIt) {
  std::string why;
  StandInRun run;
  const std::vector<int> before = OpenDescriptors();
  // Each descriptor of the stand-in with what it is; the shell's copy of its script is
  // left out.
  const char* log = getenv("PROMO_CHROMIUM_LOG");
  const std::string savedLog = log ? log : "";
  unsetenv("PROMO_CHROMIUM_LOG");  // standard output to /dev/null
  const bool ran = RunStandIn(
      "for fd in /proc/$$/fd/*; do what=$(readlink \"$fd\"); case \"$what\" in *fake-chromium) ;;"
      " socket:*) echo \"${fd##*/} socket\";; pipe:*) echo \"${fd##*/} pipe\";; *) echo \"${fd##*/} $what\";;"
      " esac; done",
      run, why);
  if (log) setenv("PROMO_CHROMIUM_LOG", savedLog.c_str(), 1);
  if (!ran) GTEST_SKIP() << "skipped: " << why;
  EXPECT_EQ(run.report, "0 /dev/null\n1 /dev/null\n2 pipe\n3 socket\n4 socket\nend\n");
  EXPECT_EQ(OpenDescriptors(), before);
}

// A process of the browser that left its group and session (a daemon of it) goes with
// the run: after the browser ends, every process of its account is ended.
TEST(ChromiumAccountTest, WhatLeftTheBrowsersGroupEndsWithTheRun) {
  std::string why;
  passwd account{};
  if (!PinAccount(account, why)) GTEST_SKIP() << "skipped: " << why;
  TemporaryRoot tmp;
  const std::string escaped = tmp.path + "/escaped.pid";
  wkechromium::LaunchOptions options;
  options.executable = EscapingBrowser(tmp.path, "chromium", escaped);
  wkechromium::ChromiumProcess process;
  ASSERT_TRUE(process.MakeProfileFolder());
  ASSERT_TRUE(process.Start(options));
  const pid_t left = EscapedId(escaped);
  ASSERT_GT(left, 0);
  EXPECT_NE(GroupOf(left), process.Pid()) << "the stand-in's process stayed in the browser's group";
  process.Stop();
  EXPECT_FALSE(Alive(left)) << "process " << left << " of the account outlived the run";
  kill(left, SIGKILL);
}

// What a killed program's browser left of the account is ended by the next start
// before its profile exists.
TEST(ChromiumAccountTest, WhatAKilledRunLeftOfTheAccountIsEndedBeforeTheNextStart) {
  std::string why;
  passwd account{};
  if (!PinAccount(account, why)) GTEST_SKIP() << "skipped: " << why;
  TemporaryRoot tmp;
  // The killed run held the account while its browser left this behind (no other run
  // may end it meanwhile); then it was gone.
  wkechromium::AccountLease killedRun;
  ASSERT_TRUE(wkechromium::TakeAccount(killedRun));
  const pid_t left = StartEscapedAs(account);
  ASSERT_TRUE(Alive(left));
  ASSERT_EQ(UserOf(left), static_cast<long>(account.pw_uid));
  killedRun.Release();
  wkechromium::ChromiumProcess process;
  ASSERT_TRUE(process.MakeProfileFolder());
  EXPECT_FALSE(Alive(left)) << "a process of the account lives beside the new profile";
  process.RemoveProfileFolder();
  EndChildOfTest(left);
}

// Two runs at the same time: each holds an account of its own, and neither's start or
// end touches the other's browser (nor what that browser left outside its group).
TEST(ChromiumAccountTest, RunsAtTheSameTimeHoldDifferentAccountsAndLeaveEachOthersBrowserAlone) {
  std::string why;
  if (!PoolHasTwo(why)) GTEST_SKIP() << "skipped: " << why;
  unsetenv("PROMO_CHROMIUM_USER");
  TemporaryRoot tmp;
  const std::string escapedFirst = tmp.path + "/first.pid", escapedSecond = tmp.path + "/second.pid";
  wkechromium::LaunchOptions firstOptions, secondOptions;
  firstOptions.executable = EscapingBrowser(tmp.path, "first-chromium", escapedFirst);
  secondOptions.executable = EscapingBrowser(tmp.path, "second-chromium", escapedSecond);
  wkechromium::ChromiumProcess first, second;
  ASSERT_TRUE(first.MakeProfileFolder());
  ASSERT_TRUE(first.Start(firstOptions));
  const pid_t leftFirst = EscapedId(escapedFirst);
  ASSERT_GT(leftFirst, 0);
  ASSERT_TRUE(second.MakeProfileFolder());
  EXPECT_TRUE(Alive(first.Pid()) && Alive(leftFirst)) << "the second start ended the first run's browser";
  ASSERT_TRUE(second.Start(secondOptions));
  const pid_t leftSecond = EscapedId(escapedSecond);
  ASSERT_GT(leftSecond, 0);
  EXPECT_NE(UserOf(first.Pid()), UserOf(second.Pid())) << "both browsers run as one account";
  second.Stop();
  EXPECT_FALSE(Alive(leftSecond));
  EXPECT_TRUE(Alive(first.Pid()) && Alive(leftFirst)) << "the second run's end ended the first run's browser";
  first.Stop();
  EXPECT_FALSE(Alive(leftFirst));
  kill(leftFirst, SIGKILL);
  kill(leftSecond, SIGKILL);
}

// An account another run holds: passed over for the next one of the pool, its browser
// left alone; when it is the one account PROMO_CHROMIUM_USER names, waited for (said in
// one line), and no browser when it stays held.
TEST(ChromiumAccountTest, AnAccountAnotherRunHoldsIsPassedOverOrWaitedFor) {
  std::string why;
  if (!PoolHasTwo(why)) GTEST_SKIP() << "skipped: " << why;
  unsetenv("PROMO_CHROMIUM_USER");
  wkechromium::AccountLease held;  // the other run, on the first account that is free
  ASSERT_TRUE(wkechromium::TakeAccount(held));
  const passwd account = *getpwuid(held.Uid());
  const std::string heldName = held.Name();
  const pid_t othersBrowser = StartEscapedAs(account);
  ASSERT_TRUE(Alive(othersBrowser));
  TemporaryRoot tmp;
  unsetenv("PROMO_CHROMIUM_USER");
  {
    wkechromium::ChromiumProcess process;
    ASSERT_TRUE(process.MakeProfileFolder());
    EXPECT_NE(BaseAccount(process.ProfileFolder()), account.pw_uid) << process.ProfileFolder();
    process.RemoveProfileFolder();
  }
  EXPECT_TRUE(Alive(othersBrowser)) << "a run ended the browser of an account another run holds";

  setenv("PROMO_CHROMIUM_USER", heldName.c_str(), 1);
  {
    wkechromium::AccountLease lease;
    bool taken = true;
    std::string said = SaidWhile([&] { taken = wkechromium::TakeAccount(lease, std::chrono::milliseconds(300)); });
    EXPECT_FALSE(taken);
    EXPECT_NE(said.find("Chromium is not started"), std::string::npos) << said;
    EXPECT_NE(said.find(heldName), std::string::npos) << said;
  }
  {
    wkechromium::AccountLease lease;
    bool taken = false;
    std::thread letGo([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      held.Release();
    });
    std::string said = SaidWhile([&] { taken = wkechromium::TakeAccount(lease); });
    letGo.join();
    EXPECT_TRUE(taken) << said;
    EXPECT_EQ(lease.Uid(), account.pw_uid);
    EXPECT_EQ(Lines(said), 1) << said;
    EXPECT_NE(said.find("waits"), std::string::npos) << said;
  }
  EndChildOfTest(othersBrowser);
}

// A profile that a killed program left under another account of the pool goes with the
// next start, whichever account that start takes: whether that account is free or
// another run holds it by then. A profile of a held account without an owner record
// (one that run is making) stays.
TEST(ChromiumAccountTest, WhatAKilledRunLeftUnderAnotherAccountOfThePoolIsSwept) {
  std::string why;
  if (!PoolHasTwo(why)) GTEST_SKIP() << "skipped: " << why;
  for (const bool heldByAnother : {false, true}) {
    SCOPED_TRACE(heldByAnother ? "held by another run" : "free");
    // Two accounts that no other run holds now: the killed program's and the next start's.
    unsetenv("PROMO_CHROMIUM_USER");
    wkechromium::AccountLease first, second;
    ASSERT_TRUE(wkechromium::TakeAccount(first));
    ASSERT_TRUE(wkechromium::TakeAccount(second));
    const std::string other = first.Name(), nextName = second.Name();
    const uid_t otherUid = first.Uid();
    first.Release();
    second.Release();
    TemporaryRoot tmp;
    setenv("PROMO_CHROMIUM_USER", other.c_str(), 1);
    const std::string left = ProfileOfAKilledProgram();
    ASSERT_FALSE(left.empty());
    ASSERT_EQ(BaseAccount(left), otherUid) << left;
    wkechromium::AccountLease anotherRun;
    std::string beingMade;
    if (heldByAnother) {
      ASSERT_TRUE(wkechromium::TakeAccount(anotherRun));
      beingMade = left.substr(0, left.rfind('/')) + "/profile-making";
      ASSERT_EQ(mkdir(beingMade.c_str(), 0700), 0);
    }
    // The next start: the first free account of the pool when the killed program's is
    // held, and another one named alone when it is free.
    if (heldByAnother)
      unsetenv("PROMO_CHROMIUM_USER");
    else
      setenv("PROMO_CHROMIUM_USER", nextName.c_str(), 1);
    wkechromium::ChromiumProcess next;
    ASSERT_TRUE(next.MakeProfileFolder());
    EXPECT_NE(BaseAccount(next.ProfileFolder()), otherUid);
    EXPECT_NE(access(left.c_str(), F_OK), 0) << "the next start left " << left;
    if (heldByAnother) {
      EXPECT_EQ(access(beingMade.c_str(), F_OK), 0) << "a profile being made was swept";
    }
    next.RemoveProfileFolder();
  }
}

}  // namespace
