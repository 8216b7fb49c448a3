#include "known_to_differ_under_wine.h"

#include "under_wine.h"

namespace platform::testing {
namespace {

// A skip or failure is recorded against the current test; GTEST_SKIP returns from the
// function it is written in, hence one of its own.
void Skip(const std::string& why) { GTEST_SKIP() << why; }

}  // namespace

KnownToDifferUnderWine::KnownToDifferUnderWine(std::string reason, std::source_location where)
    : reason_(std::move(reason)), where_(where) {
  if (UnderWine()) held_.emplace(::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results_);
}

KnownToDifferUnderWine::~KnownToDifferUnderWine() {
  if (!held_) return;
  held_.reset();  // what follows reaches the test again
  const ::testing::TestPartResult* firstFailure = nullptr;
  const ::testing::TestPartResult* ownSkip = nullptr;
  for (int i = 0; i < results_.size(); ++i) {
    const ::testing::TestPartResult& result = results_.GetTestPartResult(i);
    if (result.failed() && !firstFailure) firstFailure = &result;
    if (result.skipped() && !ownSkip) ownSkip = &result;
  }
  std::string at = std::string(where_.file_name()) + ":" + std::to_string(where_.line());
  if (firstFailure) {
    Skip("known to differ under Wine (" + at + "): " + reason_ + "\n  what Wine gave: " + firstFailure->summary());
  } else if (ownSkip) {
    Skip(ownSkip->message());
  } else {
    ADD_FAILURE_AT(where_.file_name(), static_cast<int>(where_.line()))
        << "now passes under Wine: remove the marker (it said: " << reason_ << ")";
  }
}

}  // namespace platform::testing
