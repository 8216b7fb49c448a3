#include "dropped_work.h"

#include <cstdio>
#include <exception>
#include <mutex>
#include <set>

#include "services/diagnostics.h"

namespace wkechromium {

namespace {

// Past this many kinds (a browser that names ever new events) the rest go unsaid,
// after one line that says so.
constexpr size_t kMostKinds = 64;

std::mutex saidLock;  // guards said
std::set<std::string>& Said() {
  static auto& said = *new std::set<std::string>();  // outlives static destructors at exit
  return said;
}

std::string ExceptionInFlight() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "an exception of no standard type";
  }
}

}  // namespace

void SayDropped(const std::string& what) noexcept {
  try {
    std::string line;
    {
      std::lock_guard<std::mutex> hold(saidLock);
      auto& said = Said();
      if (said.count(what) || said.size() > kMostKinds) return;
      said.insert(what);
      line = said.size() > kMostKinds ? "engine: further kinds of dropped work go unsaid"
                                      : "engine: dropped " + what + " (" + ExceptionInFlight() + ")";
    }
    services::DiagnosticOutput(line);
  } catch (const std::exception&) {
    // Memory has run out while this was said: the plainest output left.
    std::fputs("engine: dropped work could not be said in full\n", stderr);
  }
}

void ForgetSaidDrops() {
  std::lock_guard<std::mutex> hold(saidLock);
  Said().clear();
}

}  // namespace wkechromium
