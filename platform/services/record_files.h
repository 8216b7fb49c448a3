// The file operations of the records, one side per system. Paths are UTF-8.
#pragma once

#include <string>
#include <vector>

namespace services::records {

// The user's folder of state that outlives a run: %LOCALAPPDATA% on Windows,
// $XDG_STATE_HOME or ~/.local/state on Linux; empty when unknown.
std::string UserStateFolder();
// Makes the folder and its missing parents; true when it is there afterwards.
bool MakeFolders(const std::string& folder);
// Appends the bytes to the file, made when missing (then starting with head), in one
// write that is on its way to the disk when the call returns.
bool AppendToFile(const std::string& path, const std::string& head, const std::string& bytes);
// The names of the plain files in the folder.
std::vector<std::string> FileNames(const std::string& folder);
bool RemoveFile(const std::string& path);
std::string JoinPath(const std::string& folder, const std::string& name);

// What a new record file begins with and how its lines end on this system.
extern const char kFileHead[];
extern const char kLineEnd[];

}  // namespace services::records
