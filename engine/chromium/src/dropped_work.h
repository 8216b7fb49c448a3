// What the engine contains rather than let it cross an export or end one of its
// threads: work that threw. Each kind of drop is said once on the program's diagnostic
// output, with what was dropped and what the exception said, however often it
// recurs; a reader that meets the same fault on every message says it one time.
#pragma once

#include <string>

namespace wkechromium {

// Inside a catch handler only: says (once per `what`) that `what` was dropped, with
// the text of the exception being handled. Never throws.
void SayDropped(const std::string& what) noexcept;

// Forgets which drops were said, so that a test sees the first one of its own.
void ForgetSaidDrops();

}  // namespace wkechromium
