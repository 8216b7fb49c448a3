#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/known_to_differ_under_wine.h"
#include "win/windows.h"

namespace {

std::vector<uint8_t> BytesOf(const void* data, size_t size) {
  auto* bytes = static_cast<const uint8_t*>(data);
  return std::vector<uint8_t>(bytes, bytes + size);
}

struct ToWideCase {
  const char* name;
  UINT codePage;
  std::string source;
  int sourceBytes;
  std::u16string expected;
};

TEST(CodePageTest, MultiByteToWideCharConvertsATableOfCases) {
  const ToWideCase cases[] = {
      {"ascii with terminator", CP_GBK, "abc", -1, std::u16string(u"abc\0", 4)},
      {"ascii counted", CP_GBK, "abc", 3, u"abc"},
      {"gbk chinese", CP_GBK, "\xD6\xD0\xCE\xC4", -1, std::u16string(u"\u4E2D\u6587\0", 3)},
      {"utf-8 chinese", CP_UTF8, "\xE4\xB8\xAD", 3, u"\u4E2D"},
      {"utf-8 astral", CP_UTF8, "\xF0\x9F\x98\x80", 4, u"\U0001F600"},
      {"utf-8 invalid byte", CP_UTF8, "a\xFF" "b", 3, u"a\uFFFDb"},
  };
  for (const ToWideCase& c : cases) {
    SCOPED_TRACE(c.name);
    int units = MultiByteToWideChar(c.codePage, 0, c.source.c_str(), c.sourceBytes, nullptr, 0);
    ASSERT_EQ(units, static_cast<int>(c.expected.size()));
    std::u16string out(units, u'#');
    EXPECT_EQ(MultiByteToWideChar(c.codePage, 0, c.source.c_str(), c.sourceBytes, AsWide(out.data()), units), units);
    EXPECT_EQ(out, c.expected);
  }
}

// The program's users run a Chinese Windows, whose ANSI code page is GBK.
TEST(CodePageTest, TheAnsiCodePageOfAChineseSystemIsGbk) {
  if (GetACP() != CP_GBK) GTEST_SKIP() << "the system's ANSI code page is " << GetACP() << ", not a Chinese one";
  char16_t out[2] = {};
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "\xD6\xD0\xCE\xC4", 4, AsWide(out), 2), 2);
  EXPECT_EQ(std::u16string(out, 2), u"\u4E2D\u6587");
}

TEST(CodePageTest, AbcGivesTheEightBytesWithItsTerminator) {
  char16_t out[8] = {};
  ASSERT_EQ(MultiByteToWideChar(936, 0, "abc", -1, AsWide(out), 8), 4);
  EXPECT_EQ(BytesOf(out, 8), (std::vector<uint8_t>{0x61, 0, 0x62, 0, 0x63, 0, 0, 0}));
}

TEST(CodePageTest, GbkChineseBecomesThreeUtf8BytesPerCharacter) {
  const char* gbk = "\xD6\xD0\xCE\xC4";  // two Chinese characters
  char16_t wide[8] = {};
  int units = MultiByteToWideChar(936, 0, gbk, -1, AsWide(wide), 8);
  ASSERT_EQ(units, 3);
  char utf8[16] = {};
  ASSERT_EQ(WideCharToMultiByte(65001, 0, AsWide(wide), units, utf8, 16, nullptr, nullptr), 7);
  EXPECT_STREQ(utf8, "\xE4\xB8\xAD\xE6\x96\x87");
}

struct ToBytesCase {
  const char* name;
  UINT codePage;
  std::u16string source;
  int sourceUnits;
  const char* defaultChar;
  std::string expected;
  bool usedDefault;
};

TEST(CodePageTest, WideCharToMultiByteConvertsATableOfCases) {
  const ToBytesCase cases[] = {
      {"three whole units of seven bytes", CP_GBK, std::u16string(u"abc\0", 4), 7 / 2, nullptr, "abc", false},
      {"with terminator", CP_GBK, u"abc", -1, nullptr, std::string("abc\0", 4), false},
      {"chinese to gbk", CP_GBK, u"\u4E2D\u6587", 2, nullptr, "\xD6\xD0\xCE\xC4", false},
      {"emoji to gbk: one per unit of the pair", CP_GBK, u"a\U0001F600b", 4, nullptr, "a??b", true},
      {"thai to gbk with given default", CP_GBK, u"\u0E01", 1, "*", "*", true},
      {"lone surrogate to gbk", CP_GBK, u"\xD800x", 2, nullptr, "?x", true},
      {"lone surrogate to utf-8", CP_UTF8, u"\xDC00", 1, nullptr, "\xEF\xBF\xBD", false},
  };
  for (const ToBytesCase& c : cases) {
    SCOPED_TRACE(c.name);
    bool isUtf8 = c.codePage == CP_UTF8;
    BOOL usedDefault = -1;
    BOOL* usedDefaultOut = isUtf8 ? nullptr : &usedDefault;
    int bytes = WideCharToMultiByte(c.codePage, 0, AsWide(c.source.c_str()), c.sourceUnits, nullptr, 0,
                                    c.defaultChar, usedDefaultOut);
    ASSERT_EQ(bytes, static_cast<int>(c.expected.size()));
    std::string out(bytes, '#');
    EXPECT_EQ(WideCharToMultiByte(c.codePage, 0, AsWide(c.source.c_str()), c.sourceUnits, out.data(), bytes,
                                  c.defaultChar, usedDefaultOut),
              bytes);
    EXPECT_EQ(out, c.expected);
    if (!isUtf8) {
      EXPECT_EQ(usedDefault, c.usedDefault ? TRUE : FALSE);
    }
  }
}

TEST(CodePageTest, FailuresAnswerZero) {
  char16_t wide[2];
  char bytes[2];
  struct Case {
    const char* name;
    int result;
    DWORD error;
  } cases[] = {
      {"output too small for bytes", MultiByteToWideChar(936, 0, "abc", -1, AsWide(wide), 2), 122},
      {"output too small for units", WideCharToMultiByte(936, 0, AsWide(u"abc"), -1, bytes, 2, nullptr, nullptr), 122},
      {"empty source", MultiByteToWideChar(936, 0, "abc", 0, AsWide(wide), 2), 87},
      {"no such code page", MultiByteToWideChar(12345, 0, "abc", 3, nullptr, 0), 87},
      {"no source", WideCharToMultiByte(936, 0, nullptr, 3, nullptr, 0, nullptr, nullptr), 87},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.result, 0);
  }
  // The error of the last call stays readable on this thread.
  EXPECT_EQ(GetLastError(), 87u);
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(936, 0, "abc", -1, AsWide(wide), 2), 0);
  EXPECT_EQ(GetLastError(), 122u);
}

// Microsoft's documentation of WideCharToMultiByte: for CP_UTF8, lpUsedDefaultChar
// "must be set to NULL. Otherwise, the function fails with ERROR_INVALID_PARAMETER."
TEST(CodePageTest, Utf8RefusesAUsedDefaultFlag) {
  platform::testing::KnownToDifferUnderWine differs("Wine converts and leaves the flag alone");
  char bytes[2];
  BOOL used = FALSE;
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, AsWide(u"a"), 1, bytes, 2, nullptr, &used), 0);
  EXPECT_EQ(GetLastError(), 87u);
}

TEST(CodePageTest, StrictDecodingRefusesInvalidBytes) {
  EXPECT_EQ(MultiByteToWideChar(65001, 8, "a\xFF", 2, nullptr, 0), 0);
  EXPECT_EQ(lstrlenW(AsWide(u"abcd")), 4);
  EXPECT_EQ(lstrlenW(nullptr), 0);
}

}  // namespace
