// Local files as wkeLoadW and wkeLoadFileW name them: whether a path names a file that
// can be read, and its file: address. Paths are UTF-8. On Windows they go through the
// wide calls: a narrow call takes only what the ANSI code page spells, and a Chinese
// user name is in every per-user path.
#pragma once

#include <string>

namespace wkechromium {

bool IsReadableFile(const std::string& path);
// The file: address of a path (absolute, or relative to the current folder), its
// bytes beyond the plain ones percent-encoded; an address that is one already stays.
std::string FileUrl(std::string path);

}  // namespace wkechromium
