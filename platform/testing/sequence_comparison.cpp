/*
 * Builds a gtest assertion that succeeds on equal sequences and otherwise lists both side by side,
 * differing rows marked.
 */
#include "sequence_comparison.h"

#include <algorithm>
#include <sstream>

namespace platform::testing {

::testing::AssertionResult SameSequence(const std::vector<std::string>& actual,
                                        const std::vector<std::string>& expected, const ShowEntry& show) {
  if (actual == expected) return ::testing::AssertionSuccess();
  auto text = [&](const std::vector<std::string>& entries, size_t i) {
    if (i >= entries.size()) return std::string("-");
    return show ? show(entries[i]) : entries[i];
  };
  size_t rows = std::max(actual.size(), expected.size());
  // The first differing index; when one sequence is a prefix of the other it is the shorter
  // length, e.g. 2 for actual [a, b] against expected [a, b, c].
  size_t first = 0;
  while (first < rows && first < actual.size() && first < expected.size() && actual[first] == expected[first]) ++first;
  size_t width = 6;
  // The actual column is as wide as its widest shown entry, at least 6 so its heading fits.
  for (size_t i = 0; i < actual.size(); ++i) width = std::max(width, text(actual, i).size());

  auto padded = [width](std::string entry) {
    entry.resize(std::max(entry.size(), width), ' ');
    return entry;
  };
  std::ostringstream out;
  out << "sequences differ at entry " << first << " (" << actual.size() << " actual, " << expected.size()
      << " expected)\n";
  out << "       " << padded("actual") << " | expected\n";
  for (size_t i = 0; i < rows; ++i) {
    bool same = i < actual.size() && i < expected.size() && actual[i] == expected[i];
    std::string index = std::to_string(i) + ":";
    out << (same ? "   " : "!! ") << index << std::string(index.size() < 4 ? 4 - index.size() : 0, ' ')
        << padded(text(actual, i)) << " | " << text(expected, i) << "\n";
  }
  return ::testing::AssertionFailure() << out.str();
}

}  // namespace platform::testing
