#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/unique_fd.h"
#include "services/files.h"

namespace services {

// The path's bytes are taken as they stand; the program only names plain ASCII files.
// Only a regular file is read. It is opened without blocking, so that a pipe or a
// device in the file's place is refused at once instead of holding the caller until
// a writer appears.
std::optional<Bytes> ReadWholeFile(const std::string& path) {
  platform::UniqueFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!file.Valid()) return std::nullopt;
  struct stat info {};
  if (fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode) || fcntl(file.Get(), F_SETFL, 0) != 0)
    return std::nullopt;
  Bytes bytes;
  uint8_t chunk[16384];
  for (;;) {
    ssize_t n = read(file.Get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  return bytes;
}

bool WriteFileAtomically(const std::string& path, const Bytes& bytes) {
  std::string temporary = path + ".tmp";
  platform::UniqueFd file(open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!file.Valid()) return false;
  size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = write(file.Get(), bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  bool ok = written == bytes.size() && fsync(file.Get()) == 0;
  ok = file.Close() && ok;
  if (ok && rename(temporary.c_str(), path.c_str()) == 0) return true;
  unlink(temporary.c_str());
  return false;
}

}  // namespace services
