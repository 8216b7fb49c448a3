// Whole files read and written at once. Paths are UTF-8.
#pragma once

#include <optional>
#include <string>

#include "services/bytes.h"

namespace services {

// The whole file; nothing when it is missing or unreadable.
std::optional<Bytes> ReadWholeFile(const std::string& path);

// Writes the file beside its place and renames it over the target, so that a failure
// never leaves a half-written file behind; false on failure.
bool WriteFileAtomically(const std::string& path, const Bytes& bytes);

}  // namespace services
