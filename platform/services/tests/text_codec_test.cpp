// The text codec against tables: well-formed texts in all three encodings, then each
// kind of ill-formed input and what it becomes. Built for both targets, so the GBK
// side is checked against the stand-in's code pages here and Windows's under Wine.
#include "services/text_codec.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "win/kernel.h"

namespace {

using services::GbkToUtf16;
using services::GbkToUtf8;
using services::StrictGbkToUtf8;
using services::StrictUtf8ToGbk;
using services::Utf16ToCodePoints;
using services::Utf16ToGbk;
using services::Utf16ToUtf8;
using services::Utf16View;
using services::Utf8ToGbk;
using services::Utf8ToUtf16;

// A text said in each encoding; gbk is what GBK makes of it, with '?' where it lacks
// a character, and gbkHoldsAll tells whether it lacks none.
struct SameText {
  const char* name;
  std::string utf8;
  std::u16string utf16;
  std::string gbk;
  bool gbkHoldsAll;
};

const SameText kSameTexts[] = {
    {"empty", "", u"", "", true},
    {"ascii", "Tab\there, done.", u"Tab\there, done.", "Tab\there, done.", true},
    {"embedded NUL", std::string("a\0b", 3), std::u16string(u"a\0b", 3), std::string("a\0b", 3), true},
    {"the window's title", "城市社区推广助手", u"城市社区推广助手",
     "\xB3\xC7\xCA\xD0\xC9\xE7\xC7\xF8\xCD\xC6\xB9\xE3\xD6\xFA\xCA\xD6", true},
    {"a progress line", ":软件启动成功.....", u":软件启动成功.....",
     ":\xC8\xED\xBC\xFE\xC6\xF4\xB6\xAF\xB3\xC9\xB9\xA6.....", true},
    {"the update notice, full-width marks", "发现新版本！请点击确定按钮进入新版本下载页面！",
     u"发现新版本！请点击确定按钮进入新版本下载页面！",
     "\xB7\xA2\xCF\xD6\xD0\xC2\xB0\xE6\xB1\xBE\xA3\xA1\xC7\xEB\xB5\xE3\xBB\xF7\xC8\xB7\xB6\xA8\xB0\xB4\xC5\xA5\xBD\xF8"
     "\xC8\xEB\xD0\xC2\xB0\xE6\xB1\xBE\xCF\xC2\xD4\xD8\xD2\xB3\xC3\xE6\xA3\xA1",
     true},
    {"the password prompt", "保存的密码已打不开配置文件，请重新输入。", u"保存的密码已打不开配置文件，请重新输入。",
     "\xB1\xA3\xB4\xE6\xB5\xC4\xC3\xDC\xC2\xEB\xD2\xD1\xB4\xF2\xB2\xBB\xBF\xAA\xC5\xE4\xD6\xC3\xCE\xC4\xBC\xFE\xA3\xAC"
     "\xC7\xEB\xD6\xD8\xD0\xC2\xCA\xE4\xC8\xEB\xA1\xA3",
     true},
    {"the bump anchor and the next-page link", "顶 下一页", u"顶 下一页", "\xB6\xA5 \xCF\xC2\xD2\xBB\xD2\xB3", true},
    {"a region", "呼和浩特", u"呼和浩特", "\xBA\xF4\xBA\xCD\xBA\xC6\xCC\xD8", true},
    {"the euro sign, one byte in GBK", "5€", u"5\u20AC", "5\x80", true},
    {"a surrogate pair", "a😀b", u"a\U0001F600b", "a?b", false},
    {"Thai, which GBK lacks", "a\u0E01b", u"a\u0E01b", "a?b", false},
    {"Chinese around a character GBK lacks", "中\u0E01文", u"中\u0E01文", "\xD6\xD0?\xCE\xC4", false},
};

TEST(TextCodecTest, ConvertsTheSameTextsEveryWay) {
  for (const SameText& c : kSameTexts) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
    EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8);
    EXPECT_EQ(Utf16ToGbk(c.utf16), c.gbk);
    EXPECT_EQ(Utf8ToGbk(c.utf8), c.gbk);
    EXPECT_EQ(StrictUtf8ToGbk(c.utf8), c.gbkHoldsAll ? std::optional<std::string>(c.gbk) : std::nullopt);
    if (!c.gbkHoldsAll) continue;
    EXPECT_EQ(GbkToUtf16(c.gbk), c.utf16);
    EXPECT_EQ(GbkToUtf8(c.gbk), c.utf8);
    EXPECT_EQ(StrictGbkToUtf8(c.gbk), c.utf8);
  }
}

// Ill-formed bytes and the UTF-16 they become.
struct IllFormed {
  const char* name;
  std::string bytes;
  std::u16string utf16;
};

// UTF-8: each maximal ill-formed subpart is one U+FFFD, and decoding goes on at the
// first byte that did not fit.
const IllFormed kBadUtf8[] = {
    {"a byte that starts nothing", "a\xFF" "b", u"a\uFFFDb"},
    {"a lone continuation byte", "\x80", u"\uFFFD"},
    {"an overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
    {"an overlong three-byte form", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
    {"a sequence cut off at the end", "中\xE6\x96", u"中\uFFFD"},
    {"a sequence cut off by ASCII", "\xE6\x96" "a", u"\uFFFDa"},
    {"a four-byte sequence cut off", "\xF0\x9F\x98" "!", u"\uFFFD!"},
    {"an encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
    {"past U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"Latin-1 text", "caf\xE9", u"caf\uFFFD"},
    {"GBK bytes read as UTF-8", "\xD6\xD0\xCE\xC4", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
};

TEST(TextCodecTest, IllFormedUtf8BecomesReplacementCharacters) {
  for (const IllFormed& c : kBadUtf8) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf8ToUtf16(c.bytes), c.utf16);
    EXPECT_EQ(StrictUtf8ToGbk(c.bytes), std::nullopt);
    // GBK lacks U+FFFD: each replacement is a '?' there.
    std::string gbk = Utf8ToGbk(c.bytes);
    EXPECT_EQ(gbk, Utf16ToGbk(c.utf16));
    EXPECT_NE(gbk.find('?'), std::string::npos);
  }
}

// Ill-formed UTF-16: a surrogate without its partner.
struct BadUtf16 {
  const char* name;
  std::u16string utf16;
  std::string utf8;
  std::string gbk;
  std::u32string codePoints;
};

const BadUtf16 kBadUtf16[] = {
    {"a lone lead surrogate", u"a\xD800" u"b", "a\xEF\xBF\xBD" "b", "a?b", U"a\uFFFDb"},
    {"a lone trail surrogate", u"\xDC00", "\xEF\xBF\xBD", "?", U"\uFFFD"},
    {"a pair the wrong way round", u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD", "??", U"\uFFFD\uFFFD"},
    {"a lead surrogate at the end", u"中\xD83D", "中\xEF\xBF\xBD", "\xD6\xD0?", U"中\uFFFD"},
};

TEST(TextCodecTest, LoneSurrogatesAreReplaced) {
  for (const BadUtf16& c : kBadUtf16) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8);
    EXPECT_EQ(Utf16ToGbk(c.utf16), c.gbk);
    EXPECT_EQ(Utf16ToCodePoints(c.utf16), c.codePoints);
  }
}

TEST(TextCodecTest, CodePointsJoinSurrogatePairs) {
  EXPECT_EQ(Utf16ToCodePoints(u"中a\U0001F600\uFFFF"), U"中a\U0001F600\uFFFF");
  EXPECT_EQ(Utf16ToCodePoints(std::u16string(u"a\0b", 3)), std::u32string(U"a\0b", 3));
  EXPECT_EQ(Utf16ToCodePoints(u""), U"");
}

// GBK: a byte that starts no character, or a lead byte without its trail.
const IllFormed kBadGbk[] = {
    {"0xFF", "a\xFF" "b", u"a\uFFFDb"},
    {"a lead byte at the end", "\xD6\xD0\xCE", u"中\uFFFD"},
    {"a lead byte before a byte that trails nothing", "\x81" "0", u"\uFFFD0"},
    {"a lead byte before DEL", "\xD6\x7F", u"\uFFFD\x7F"},
    {"0xFF between Chinese characters", "\xD6\xD0\xFF\xCE\xC4", u"中\uFFFD文"},
    {"UTF-8 read as GBK", "\xE4\xB8\xAD", u"\x6D93\uFFFD"},
};

TEST(TextCodecTest, IllFormedGbkBecomesReplacementCharacters) {
  for (const IllFormed& c : kBadGbk) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GbkToUtf16(c.bytes), c.utf16);
    EXPECT_EQ(GbkToUtf8(c.bytes), Utf16ToUtf8(c.utf16));
    EXPECT_EQ(StrictGbkToUtf8(c.bytes), std::nullopt);
  }
}

// Where the code-page tables leave a pair unassigned, it is one U+FFFD. Which pairs
// that is depends on the tables: glibc's GBK (the stand-in's) lacks 0xD7FA, Windows's
// code page 936 (Wine's too) gives it a private-use character; the codec follows them.
std::u16string TablesOrReplacement(const char* pair) {
  char16_t unit = 0;
  return MultiByteToWideChar(CP_GBK, MB_ERR_INVALID_CHARS, pair, 2, AsWide(&unit), 1) == 1 ? std::u16string(1, unit)
                                                                                            : u"\uFFFD";
}

TEST(TextCodecTest, PairsTheTablesLeaveUnassignedAreReplaced) {
  for (const char* pair : {"\xD7\xFA", "\xA2\xE3", "\xFE\x50", "\xA6\xD9"}) {
    SCOPED_TRACE(::testing::PrintToString(std::string(pair)));
    std::u16string expected = u"中" + TablesOrReplacement(pair) + u"文";
    EXPECT_EQ(GbkToUtf16(std::string("\xD6\xD0") + pair + "\xCE\xC4"), expected);
    EXPECT_EQ(StrictGbkToUtf8(std::string("\xD6\xD0") + pair + "\xCE\xC4"),
              expected.find(u'\uFFFD') == std::u16string::npos ? std::optional(Utf16ToUtf8(expected)) : std::nullopt);
  }
}

// Long texts go to the code pages in runs; a fault in the middle of one costs only
// its own character.
TEST(TextCodecTest, OneFaultInALongTextChangesOnlyItsCharacter) {
  std::u16string before(100, u'中');
  std::u16string after(100, u'文');
  std::string gbkBefore;
  std::string gbkAfter;
  for (int i = 0; i < 100; ++i) {
    gbkBefore += "\xD6\xD0";
    gbkAfter += "\xCE\xC4";
  }

  EXPECT_EQ(Utf16ToGbk(before + u"\U0001F600" + after), gbkBefore + "?" + gbkAfter);
  EXPECT_EQ(Utf16ToGbk(before + u"\u0E01" + after), gbkBefore + "?" + gbkAfter);
  EXPECT_EQ(GbkToUtf16(gbkBefore + "\xFF" + gbkAfter), before + u"\uFFFD" + after);
  EXPECT_EQ(GbkToUtf16(gbkBefore + "\xD7\xFA" + gbkAfter), before + TablesOrReplacement("\xD7\xFA") + after);
  EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(before) + "\xFF" + Utf16ToUtf8(after)), before + u"\uFFFD" + after);
}

TEST(TextCodecTest, Utf16ViewEndsAtTheFirstNul) {
  EXPECT_EQ(Utf16View(nullptr), u"");
  EXPECT_EQ(Utf16View(u""), u"");
  EXPECT_EQ(Utf16View(u"ab\0c"), u"ab");
}

}  // namespace
