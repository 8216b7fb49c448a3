// Script values as the table keeps them: the latest ones, within a count and a byte
// budget; older handles read as unknown.
#include <gtest/gtest.h>

#include <string>

#include "script_value_table.h"

namespace {

using wkechromium::ScriptValueTable;

TEST(ScriptValueTable, KeepsTheNewestValuesWithinItsByteBudget) {
  ScriptValueTable table(1000);  // bytes of UTF-16 text
  std::u16string text;
  int32_t integer = 0;
  int64_t first = table.Add(std::u16string(200, u'a'), 1);   // 400 bytes
  int64_t second = table.Add(std::u16string(200, u'b'), 2);  // 800
  ASSERT_TRUE(table.Find(first, text, integer));
  int64_t third = table.Add(std::u16string(200, u'c'), 3);  // 1200: the first goes
  EXPECT_FALSE(table.Find(first, text, integer));
  ASSERT_TRUE(table.Find(second, text, integer));
  EXPECT_EQ(integer, 2);
  ASSERT_TRUE(table.Find(third, text, integer));
  EXPECT_EQ(text, std::u16string(200, u'c'));
  // A value larger than the whole budget is kept alone, since it is the one asked for.
  int64_t big = table.Add(std::u16string(2000, u'd'), 4);
  EXPECT_FALSE(table.Find(third, text, integer));
  ASSERT_TRUE(table.Find(big, text, integer));
  EXPECT_EQ(text.size(), 2000u);
  // Small values after it push it out again.
  int64_t small = table.Add(u"e", 5);
  EXPECT_FALSE(table.Find(big, text, integer));
  EXPECT_TRUE(table.Find(small, text, integer));
}

TEST(ScriptValueTable, KeepsAtMostItsCapacityOfValues) {
  ScriptValueTable table;
  std::u16string text;
  int32_t integer = 0;
  int64_t first = table.Add(u"x", 0);
  for (size_t i = 0; i < ScriptValueTable::kCapacity; ++i) table.Add(u"y", static_cast<int32_t>(i));
  EXPECT_FALSE(table.Find(first, text, integer));
  EXPECT_TRUE(table.Find(first + 1, text, integer));
}

}  // namespace
