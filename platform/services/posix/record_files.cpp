// The records' file operations on Linux. Folders are reached from "/" one name at a
// time, none through a link (O_NOFOLLOW), and files are made, listed and removed
// relative to the folder's descriptor. A program running as root keeps records only in
// folders that are root's and that no other account can change, from the state folder
// down: under `sudo -E` the state folder is the user's, and a link or a file planted
// there would have root write or remove files anywhere.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "../record_files.h"
#include "platform/unique_fd.h"
#include "services/diagnostics.h"

namespace services::records {

const char kFileHead[] = "";
const char kLineEnd[] = "\n";

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The base the records' folders hang from, as UserStateFolder answered it (root's
// checks start there).
std::string& CheckedBase() {
  static auto* base = new std::string;
  return *base;
}

bool IsUnder(const std::string& path, const std::string& base) {
  return !base.empty() && path.compare(0, base.size(), base) == 0 &&
         (path.size() == base.size() || path[base.size()] == '/');
}

// Root writes only into a folder of its own that nobody else may change.
bool IsRootsOwn(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == 0 && (info.st_mode & 022) == 0;
}

// The names of an absolute path in order, "." and empty ones left out; none for a
// relative path or one that holds "..".
std::optional<std::vector<std::string>> PathNames(const std::string& path) {
  if (path.empty() || path[0] != '/') return std::nullopt;
  std::vector<std::string> names;
  for (size_t start = 1; start <= path.size();) {
    size_t slash = path.find('/', start);
    size_t end = slash == std::string::npos ? path.size() : slash;
    std::string name = path.substr(start, end - start);
    start = end + 1;
    if (name == "..") return std::nullopt;
    if (!name.empty() && name != ".") names.push_back(name);
  }
  return names;
}

// The path written plainly ("/a/b"), for comparisons; empty when it has no plain form.
std::string PlainPath(const std::string& path) {
  auto names = PathNames(path);
  if (!names) return {};
  std::string plain;
  for (const auto& name : *names) plain += "/" + name;
  return plain.empty() ? "/" : plain;
}

// The folder opened from "/" a name at a time, no link followed; missing folders made
// (0700) when `make`. As root, every folder from the base down must be root's own.
// None (not Valid) when it cannot be had.
platform::UniqueFd OpenFolder(const std::string& folder, bool make) {
  auto names = PathNames(folder);
  if (!names) return {};
  const bool root = geteuid() == 0;
  const std::string base = PlainPath(CheckedBase());
  std::string reached;
  platform::UniqueFd fd(open("/", kFolderFlags));
  for (const auto& name : *names) {
    if (!fd.Valid()) break;
    if (make && mkdirat(fd.Get(), name.c_str(), 0700) != 0 && errno != EEXIST) return {};
    fd = platform::UniqueFd(openat(fd.Get(), name.c_str(), kFolderFlags));
    reached += "/" + name;
    if (fd.Valid() && root && IsUnder(reached, base) && !IsRootsOwn(fd.Get())) return {};
  }
  return fd;
}

// Splits a path into its folder and its last name.
bool SplitPath(const std::string& path, std::string& folder, std::string& name) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash + 1 >= path.size()) return false;
  folder = slash == 0 ? "/" : path.substr(0, slash);
  name = path.substr(slash + 1);
  return true;
}

// Whether a state folder may hold root's records: every part of it that exists is a
// folder and no link; the state folder is root's own, or missing inside a folder of
// root's own.
bool RootMayUse(const std::string& state) {
  auto names = PathNames(state);
  if (!names) return false;
  platform::UniqueFd fd(open("/", kFolderFlags));
  for (const auto& name : *names) {
    if (!fd.Valid()) return false;
    struct stat info {};
    if (fstatat(fd.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      // Root makes what is missing, and it is root's; but only inside a folder of its own.
      return errno == ENOENT && IsRootsOwn(fd.Get());
    }
    fd = platform::UniqueFd(openat(fd.Get(), name.c_str(), kFolderFlags));
  }
  return fd.Valid() && IsRootsOwn(fd.Get());
}

}  // namespace

std::string UserStateFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  const char* home = std::getenv("HOME");
  std::string folder;
  // A relative XDG_STATE_HOME counts as unset, as XDG readers treat it.
  if (state && state[0] == '/')
    folder = state;
  else if (home && home[0] == '/')
    folder = std::string(home) + "/.local/state";
  if (geteuid() == 0 && !folder.empty() && !RootMayUse(folder)) {
    const passwd* account = getpwuid(0);
    std::string own = account && account->pw_dir && account->pw_dir[0] == '/'
                          ? std::string(account->pw_dir) + "/.local/state"
                          : std::string();
    DiagnosticOutput("the program runs as root and the state folder " + folder +
                     " is not root's own: the records are kept in " + (own.empty() ? "no folder" : own));
    folder = own;
  }
  CheckedBase() = folder;
  return folder;
}

bool MakeFolders(const std::string& folder) { return OpenFolder(folder, true).Valid(); }

bool AppendToFile(const std::string& path, const std::string& head, const std::string& bytes) {
  std::string folder, name;
  if (!SplitPath(path, folder, name)) return false;
  platform::UniqueFd fd;
  {
    platform::UniqueFd folderFd = OpenFolder(folder, false);
    if (!folderFd.Valid()) return false;
    fd.Reset(openat(folderFd.Get(), name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK,
                    0600));
  }
  if (!fd.Valid()) return false;
  struct stat info {};
  // A plain file of this account, linked once: never a device, a pipe or another's file.
  if (fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid() || info.st_nlink != 1)
    return false;
  std::string all = bytes;
  if (!head.empty() && info.st_size == 0) all = head + bytes;
  size_t written = 0;
  while (written < all.size()) {
    ssize_t n = write(fd.Get(), all.data() + written, all.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  bool ok = written == all.size();
  return fd.Close() && ok;
}

std::vector<std::string> FileNames(const std::string& folder) {
  std::vector<std::string> names;
  platform::UniqueFd fd = OpenFolder(folder, false);
  if (!fd.Valid()) return names;
  DIR* dir = fdopendir(fd.Get());
  if (!dir) return names;
  fd.Release();  // the folder stream owns it now
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    struct stat info {};
    if (fstatat(dirfd(dir), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
      names.push_back(name);
  }
  closedir(dir);
  return names;
}

bool RemoveFile(const std::string& path) {
  std::string folder, name;
  if (!SplitPath(path, folder, name)) return false;
  platform::UniqueFd fd = OpenFolder(folder, false);
  return fd.Valid() && unlinkat(fd.Get(), name.c_str(), 0) == 0;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

}  // namespace services::records
