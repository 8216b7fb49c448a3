// A stretch of a test whose result under Wine is known to differ from Windows's
// documented behaviour. On Linux and on Windows it runs as any other. Under Wine it
// still runs: while the failure is there the case is skipped with the reason; once
// the stretch passes there the case fails, so that the marker is removed.
//
//   {
//     KnownToDifferUnderWine differs("Wine answers TRUE and deletes the bitmap later");
//     EXPECT_FALSE(DeleteObject(selected));
//   }
//
// It covers what runs on the test's own thread from its construction to the end of
// its scope; a fatal failure inside it ends the test as usual.
#pragma once

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <optional>
#include <source_location>
#include <string>

namespace platform::testing {

class KnownToDifferUnderWine {
 public:
  explicit KnownToDifferUnderWine(std::string reason, std::source_location where = std::source_location::current());
  ~KnownToDifferUnderWine();
  KnownToDifferUnderWine(const KnownToDifferUnderWine&) = delete;
  KnownToDifferUnderWine& operator=(const KnownToDifferUnderWine&) = delete;

 private:
  std::string reason_;
  std::source_location where_;
  ::testing::TestPartResultArray results_;
  std::optional<::testing::ScopedFakeTestPartResultReporter> held_;
};

}  // namespace platform::testing
