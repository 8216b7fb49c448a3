// The program's one text codec: UTF-8, UTF-16 (char16_t) and GBK (code page 936, the
// program's own text), for every layer.
//
// Ill-formed input is replaced, never dropped, cut short or refused:
// - UTF-8: each maximal ill-formed subpart (a byte that starts no sequence, or the
//   longest start of a sequence that breaks off) becomes one U+FFFD, as Unicode
//   recommends and browsers decode.
// - UTF-16: a lone surrogate becomes U+FFFD in UTF-8 and '?' in GBK.
// - GBK: a byte that starts no character (0xFF), a lead byte without its trail byte
//   and a pair the code-page tables leave unassigned each become one U+FFFD; a byte after a lone lead
//   byte is read afresh, so "\x81" "0" is U+FFFD and "0".
// - A character GBK cannot hold (every one past U+FFFF among them) becomes one '?';
//   no look-alike is put in its place.
// Embedded NULs are characters like any other. The Strict conversions answer nothing
// instead of replacing, for callers that must know.
//
// GBK goes through the code-page tables of the system (Windows) or of the stand-in
// (Linux, platform/kernel); UTF-8 and UTF-16 are converted here, the same on both.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace services {

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);
// The code points of a UTF-16 text, for those that draw it glyph by glyph.
std::u32string Utf16ToCodePoints(std::u16string_view utf16);

std::u16string GbkToUtf16(std::string_view gbk);
std::string Utf16ToGbk(std::u16string_view utf16);

std::string GbkToUtf8(std::string_view gbk);
std::string Utf8ToGbk(std::string_view utf8);

// Nothing when the input is not valid in its encoding or holds a character that the
// other one cannot say.
std::optional<std::string> StrictGbkToUtf8(std::string_view gbk);
std::optional<std::string> StrictUtf8ToGbk(std::string_view utf8);

// A NUL-terminated UTF-16 text, as the wide interfaces pass it; null reads as empty.
std::u16string_view Utf16View(const char16_t* text);

}  // namespace services
