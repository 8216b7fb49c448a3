// Chromium's profile folders on Linux (chromium_process.h says where they lie and why):
// made, filled and removed through descriptors only, no link followed.
#include "profile_folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "account_pool.h"
#include "platform/unique_fd.h"
#include "services/diagnostics.h"

namespace wkechromium {

namespace {

constexpr char kBasePrefix[] = "wke-chromium-";
// A fresh folder in the temporary folder, when there is no run folder of the account.
constexpr char kTemporaryPrefix[] = "wke-chromium-run-";
constexpr char kFolderPrefix[] = "profile-";
constexpr char kOwnerFile[] = "owner.pid";

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The temporary folder: TMPDIR when it is an absolute path, else /tmp.
std::string TemporaryRoot() {
  const char* tmp = getenv("TMPDIR");
  std::string root = tmp && *tmp == '/' ? tmp : "/tmp";
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

// Whether the folder (open) is this account's alone: its own, and nobody else may
// write in it (root's run folder may be passed through, for Chromium's account).
bool IsPrivateFolder(int fd, mode_t forbidden) {
  struct stat info {};
  return fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
         (info.st_mode & forbidden) == 0;
}

// The folder the base lives in, one that no other account can have made before us:
// the account's XDG_RUNTIME_DIR when it is its own and nobody else may write in it (as
// root, one Chromium's account may pass through), else root's run folder
// /run/citypromo (made 0711 when missing); empty when neither applies (a fresh folder
// is then made in the temporary folder).
std::string ProfileRoot() {
  const bool root = geteuid() == 0;
  if (const char* runtime = getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
    platform::UniqueFd fd(open(runtime, kDirectoryFlags));
    struct stat info {};
    if (fd.Valid() && IsPrivateFolder(fd.Get(), 022) && fstat(fd.Get(), &info) == 0 && (!root || (info.st_mode & 001)))
      return runtime;
  }
  if (!root) return {};
  if (!platform::UniqueFd(OpenRunFolder()).Valid()) return {};
  return kRunFolder;
}

// The fresh folders of this account's earlier programs (killed before their end) in
// the temporary folder: their abandoned profiles go, and the folders with them when
// nothing else is left.
void RemoveAbandonedTemporaryRoots(const std::string& temporary, uid_t account);

std::string BaseName(uid_t uid) { return kBasePrefix + std::to_string(uid); }

// The base folder, opened without following a link, and only if it is a folder of
// this process's account that no other account may change: 0700 when Chromium runs
// as this account, 0711 (the account may pass through to its profile, nothing more)
// when root keeps it for another. Made when missing. None when it cannot be had.
platform::UniqueFd OpenBase(const std::string& root, uid_t account, bool create) {
  platform::UniqueFd rootFd(open(root.c_str(), kDirectoryFlags));
  if (!rootFd.Valid()) return {};
  const std::string name = BaseName(account);
  const bool kept = account != geteuid();  // root keeps it for the account
  const mode_t mode = kept ? 0711 : 0700;
  if (create && mkdirat(rootFd.Get(), name.c_str(), mode) != 0 && errno != EEXIST) return {};
  platform::UniqueFd fd(openat(rootFd.Get(), name.c_str(), kDirectoryFlags));
  rootFd.Reset();
  if (!fd.Valid()) return {};
  struct stat info {};
  bool ok = fstat(fd.Get(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
            (info.st_mode & 022) == 0;
  // A mask may have taken the passage away: it is given back, and nothing more.
  if (ok && (info.st_mode & 07777) != mode) ok = fchmod(fd.Get(), mode) == 0;
  if (!ok) return {};
  return fd;
}

// A listing of the folder `fd` names, on a descriptor of its own; null when it cannot
// be had.
DIR* ListingOf(int fd) {
  platform::UniqueFd listed(dup(fd));
  DIR* dir = listed.Valid() ? fdopendir(listed.Get()) : nullptr;
  if (dir) listed.Release();  // the listing owns it now
  return dir;
}

// Removes a tree without following links: a link is removed, never its target.
void RemoveTree(int parentFd, const char* name) {
  if (platform::UniqueFd fd(openat(parentFd, name, kDirectoryFlags)); fd.Valid()) {
    if (DIR* dir = fdopendir(fd.Get())) {
      fd.Release();  // the listing owns it now
      std::vector<std::string> names;
      while (dirent* entry = readdir(dir))
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
      for (const auto& n : names) {
        struct stat info {};
        if (fstatat(dirfd(dir), n.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode))
          RemoveTree(dirfd(dir), n.c_str());
        else
          unlinkat(dirfd(dir), n.c_str(), 0);
      }
      closedir(dir);
    }
  }
  unlinkat(parentFd, name, AT_REMOVEDIR);
}

// Profiles of programs that ended without their end (killed) are removed by the next
// start: a folder of the account whose owner.pid names a process that is gone.
void RemoveAbandonedProfiles(int baseFd, uid_t uid, Unrecorded unrecorded = Unrecorded::Go) {
  DIR* dir = ListingOf(baseFd);
  if (!dir) return;
  std::vector<std::string> abandoned;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name.rfind(kFolderPrefix, 0) != 0) continue;
    struct stat info {};
    if (fstatat(baseFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode) ||
        (info.st_uid != uid && info.st_uid != geteuid()))
      continue;
    platform::UniqueFd profileFd(openat(baseFd, name.c_str(), kDirectoryFlags));
    if (!profileFd.Valid()) continue;
    platform::UniqueFd ownerFd(openat(profileFd.Get(), kOwnerFile, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    profileFd.Reset();
    char text[32] = {};
    long pid = 0;
    struct stat ownerInfo {};
    // Only a record of the program's own account counts: one the account put there
    // (it owns the profile's folder) names no program.
    if (ownerFd.Valid() && fstat(ownerFd.Get(), &ownerInfo) == 0 && S_ISREG(ownerInfo.st_mode) &&
        ownerInfo.st_uid == geteuid()) {
      ssize_t n = read(ownerFd.Get(), text, sizeof text - 1);
      if (n > 0) pid = strtol(text, nullptr, 10);
    }
    ownerFd.Reset();
    // Without a readable owner the profile is one whose start was cut short.
    if (pid > 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)) continue;
    if (pid <= 0 && unrecorded == Unrecorded::Stay) continue;
    abandoned.push_back(name);
  }
  for (const auto& name : abandoned) RemoveTree(baseFd, name.c_str());
  closedir(dir);
}

void RemoveAbandonedTemporaryRoots(const std::string& temporary, uid_t account) {
  platform::UniqueFd tmpFd(open(temporary.c_str(), kDirectoryFlags));
  if (!tmpFd.Valid()) return;
  std::vector<std::string> names;
  if (DIR* dir = ListingOf(tmpFd.Get())) {
    while (dirent* entry = readdir(dir))
      if (strncmp(entry->d_name, kTemporaryPrefix, sizeof kTemporaryPrefix - 1) == 0) names.push_back(entry->d_name);
    closedir(dir);
  }
  for (const auto& name : names) {
    platform::UniqueFd fd(openat(tmpFd.Get(), name.c_str(), kDirectoryFlags));
    if (!fd.Valid()) continue;
    bool ours = IsPrivateFolder(fd.Get(), 022);
    if (ours) {
      const std::string base = BaseName(account);
      platform::UniqueFd baseFd(openat(fd.Get(), base.c_str(), kDirectoryFlags));
      if (baseFd.Valid()) {
        if (IsPrivateFolder(baseFd.Get(), 022)) RemoveAbandonedProfiles(baseFd.Get(), account);
        baseFd.Reset();
        unlinkat(fd.Get(), base.c_str(), AT_REMOVEDIR);  // only when empty
      }
    }
    fd.Reset();
    if (ours) unlinkat(tmpFd.Get(), name.c_str(), AT_REMOVEDIR);  // only when empty
  }
}

// A new name for a profile folder: "profile-" and six random letters or digits.
std::string NewProfileName() {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[6] = {};
  if (getentropy(random, sizeof random) != 0) {
    uint64_t mix = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                   (static_cast<uint64_t>(getpid()) << 32);
    for (auto& r : random) {
      r = static_cast<unsigned char>(mix);
      mix = mix * 6364136223846793005ULL + 1442695040888963407ULL;
    }
  }
  std::string name = kFolderPrefix;
  for (unsigned char r : random) name += kLetters[r % (sizeof kLetters - 1)];
  return name;
}

// Makes the profile folder inside the base, by descriptor only: the folder is made
// and filled while it is this account's and nobody else's (0700), and handed to the
// account last, on its descriptor. Answers its name, empty on failure.
std::string MakeProfileIn(int baseFd, uid_t uid, gid_t gid) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = NewProfileName();
    if (mkdirat(baseFd, name.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      return {};
    }
    platform::UniqueFd fd(openat(baseFd, name.c_str(), kDirectoryFlags));
    struct stat info {};
    bool ok = fd.Valid() && fstat(fd.Get(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid();
    if (ok) {
      platform::UniqueFd ownerFd(openat(fd.Get(), kOwnerFile, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
      ok = ownerFd.Valid();
      if (ok) {
        std::string pid = std::to_string(getpid()) + "\n";
        // The owner record stays the program's own (root's): the account cannot rewrite
        // it to keep an old profile from being swept.
        ok = write(ownerFd.Get(), pid.data(), pid.size()) == static_cast<ssize_t>(pid.size());
      }
      ownerFd.Reset();
      if (ok && uid != geteuid()) ok = fchown(fd.Get(), uid, gid) == 0;
    }
    fd.Reset();
    if (ok) return name;
    RemoveTree(baseFd, name.c_str());
    return {};
  }
  return {};
}

// The fresh folder of this program and its base, once they are empty.
void RemoveFreshRoot(const std::string& root, uid_t account) {
  platform::UniqueFd fd(open(root.c_str(), kDirectoryFlags));
  if (!fd.Valid()) return;
  unlinkat(fd.Get(), BaseName(account).c_str(), AT_REMOVEDIR);
  fd.Reset();
  rmdir(root.c_str());
}

}  // namespace

std::string ProfileBase(uid_t uid) {
  std::string root = ProfileRoot();
  return (root.empty() ? TemporaryRoot() + "/" + kTemporaryPrefix + "XXXXXX" : root) + "/" + BaseName(uid);
}

void RemoveAbandonedProfilesOf(uid_t uid, Unrecorded unrecorded) {
  const std::string root = ProfileRoot();
  if (root.empty()) {
    // The fresh folders go with their last profile: only when no program of the
    // account can be making one.
    if (unrecorded == Unrecorded::Go) RemoveAbandonedTemporaryRoots(TemporaryRoot(), uid);
  } else if (platform::UniqueFd fd = OpenBase(root, uid, false); fd.Valid()) {
    RemoveAbandonedProfiles(fd.Get(), uid, unrecorded);
  }
}

bool MakeProfile(uid_t accountUid, gid_t accountGid, ProfilePlace& place) {
  std::string root = ProfileRoot();
  bool freshRoot = false;
  if (root.empty()) {
    // No run folder of the account: a fresh folder of a name nobody could guess.
    const std::string temporary = TemporaryRoot();
    RemoveAbandonedTemporaryRoots(temporary, accountUid);
    std::string pattern = temporary + "/" + kTemporaryPrefix + "XXXXXX";
    if (!mkdtemp(pattern.data())) {
      services::DiagnosticOutput("Chromium could not be started: no private folder could be made in " + temporary);
      return false;
    }
    root = pattern;
    freshRoot = true;
  }
  platform::UniqueFd baseFd = OpenBase(root, accountUid, true);
  if (!baseFd.Valid()) {
    services::DiagnosticOutput("Chromium could not be started: " + root + "/" + BaseName(accountUid) +
                               " is not a private folder of this program's account");
    if (freshRoot) rmdir(root.c_str());
    return false;
  }
  RemoveAbandonedProfiles(baseFd.Get(), accountUid);
  std::string name = MakeProfileIn(baseFd.Get(), accountUid, accountGid);
  baseFd.Reset();
  if (name.empty()) {
    services::DiagnosticOutput("Chromium could not be started: no profile folder could be made in " + root + "/" +
                               BaseName(accountUid));
    if (freshRoot) RemoveFreshRoot(root, accountUid);
    return false;
  }
  place.root = root;
  place.freshRoot = freshRoot;
  place.name = name;
  return true;
}

std::string ProfilePath(const ProfilePlace& place, uid_t uid) {
  return place.root + "/" + BaseName(uid) + "/" + place.name;
}

void RemoveProfile(ProfilePlace& place, uid_t uid) {
  if (place.name.empty()) return;
  if (platform::UniqueFd baseFd = OpenBase(place.root, uid, false); baseFd.Valid())
    RemoveTree(baseFd.Get(), place.name.c_str());
  if (place.freshRoot) RemoveFreshRoot(place.root, uid);
  place = ProfilePlace{};
}

}  // namespace wkechromium
