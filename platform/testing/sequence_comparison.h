// Comparison of two sequences of text entries (call logs, journals, progress-log
// lines) that names the first difference and shows both sides on a mismatch.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace platform::testing {

// Shows an entry in a failure's listing (e.g. program text as UTF-8); nullptr shows it
// as it is.
using ShowEntry = std::function<std::string(const std::string&)>;

// Succeeds when both hold the same entries in the same order; otherwise fails naming
// the first differing entry and listing both sequences side by side, differing rows
// marked.
::testing::AssertionResult SameSequence(const std::vector<std::string>& actual,
                                        const std::vector<std::string>& expected, const ShowEntry& show = nullptr);

}  // namespace platform::testing
