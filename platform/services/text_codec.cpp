// UTF-8 and UTF-16 by hand; GBK through MultiByteToWideChar and WideCharToMultiByte,
// which are the system's on Windows and the stand-in's on Linux.
#include "services/text_codec.h"

#include "win/kernel.h"

namespace services {
namespace {

constexpr char16_t kReplacement = u'\uFFFD';
constexpr char kGbkReplacement = '?';
// GBK runs are converted this many UTF-16 units at a time while looking for the
// characters GBK lacks, so that one of them costs a short run, not the whole text.
constexpr size_t kGbkRunUnits = 64;

bool IsLeadSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsTrailSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
bool IsContinuation(unsigned char byte) { return byte >= 0x80 && byte <= 0xBF; }

void AppendCodePoint(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
    return;
  }
  c -= 0x10000;
  out += static_cast<char16_t>(0xD800 + (c >> 10));
  out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The length of the sequence a lead byte starts and the range its second byte must
// fall in (which rules out overlong forms, surrogates and values past U+10FFFF);
// length 0 for a byte that starts none.
struct SequenceStart {
  int length;
  unsigned char secondLow, secondHigh;
};

SequenceStart StartOf(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  if (lead == 0xED) return {3, 0x80, 0x9F};
  if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

std::u16string DecodeUtf8(std::string_view in, bool& replaced) {
  std::u16string out;
  out.reserve(in.size());
  size_t i = 0;
  while (i < in.size()) {
    auto lead = static_cast<unsigned char>(in[i]);
    if (lead < 0x80) {
      out += static_cast<char16_t>(lead);
      ++i;
      continue;
    }
    SequenceStart start = StartOf(lead);
    // The maximal subpart: the lead byte and every byte after it that could still
    // continue the sequence. A complete sequence is a character; anything less is one
    // replacement, and decoding resumes at the first byte that did not fit.
    size_t taken = 1;
    char32_t c = lead & (0x7F >> start.length);
    while (static_cast<int>(taken) < start.length && i + taken < in.size()) {
      auto next = static_cast<unsigned char>(in[i + taken]);
      bool fits = taken == 1 ? next >= start.secondLow && next <= start.secondHigh : IsContinuation(next);
      if (!fits) break;
      c = (c << 6) | (next & 0x3F);
      ++taken;
    }
    if (start.length > 0 && static_cast<int>(taken) == start.length) {
      AppendCodePoint(out, c);
    } else {
      out += kReplacement;
      replaced = true;
    }
    i += taken;
  }
  return out;
}

// The code points of UTF-16; a lone surrogate is one U+FFFD.
std::u32string DecodeUtf16(std::u16string_view in, bool& replaced) {
  std::u32string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    char16_t unit = in[i];
    if (IsLeadSurrogate(unit) && i + 1 < in.size() && IsTrailSurrogate(in[i + 1])) {
      out += 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (in[i + 1] - 0xDC00);
      ++i;
    } else if (IsLeadSurrogate(unit) || IsTrailSurrogate(unit)) {
      out += kReplacement;
      replaced = true;
    } else {
      out += unit;
    }
  }
  return out;
}

std::string EncodeUtf8(std::u16string_view in, bool& replaced) {
  std::string out;
  out.reserve(in.size() * 3);
  for (char32_t c : DecodeUtf16(in, replaced)) AppendUtf8(out, c);
  return out;
}

// GBK's shape: bytes below 0x80 and 0x80 itself stand alone; 0x81 to 0xFE lead a
// pair whose trail byte is 0x40 to 0xFE without 0x7F; 0xFF starts nothing.
bool IsGbkLead(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }
bool IsGbkTrail(unsigned char byte) { return byte >= 0x40 && byte <= 0xFE && byte != 0x7F; }

// Strict conversion of well-shaped GBK through the code-page tables; false when the
// tables leave a character of it unassigned.
bool GbkTableToUtf16(std::string_view gbk, std::u16string& out) {
  if (gbk.empty()) return true;
  int bytes = static_cast<int>(gbk.size());
  int units = MultiByteToWideChar(CP_GBK, MB_ERR_INVALID_CHARS, gbk.data(), bytes, nullptr, 0);
  if (units <= 0) return false;
  size_t at = out.size();
  out.resize(at + static_cast<size_t>(units));
  if (MultiByteToWideChar(CP_GBK, MB_ERR_INVALID_CHARS, gbk.data(), bytes, AsWide(out.data() + at), units) != units) {
    out.resize(at);
    return false;
  }
  return true;
}

std::u16string DecodeGbk(std::string_view in, bool& replaced) {
  std::u16string out;
  out.reserve(in.size());
  if (GbkTableToUtf16(in, out)) return out;
  // Something in it is not GBK: take it apart into characters and runs of good shape.
  size_t i = 0;
  while (i < in.size()) {
    size_t runStart = i;
    while (i < in.size()) {
      auto byte = static_cast<unsigned char>(in[i]);
      if (byte <= 0x80) {
        ++i;
      } else if (IsGbkLead(byte) && i + 1 < in.size() && IsGbkTrail(static_cast<unsigned char>(in[i + 1]))) {
        i += 2;
      } else {
        break;
      }
    }
    std::string_view run = in.substr(runStart, i - runStart);
    if (!GbkTableToUtf16(run, out)) {
      // An unassigned pair in the run: character by character.
      for (size_t at = 0; at < run.size();) {
        size_t length = static_cast<unsigned char>(run[at]) <= 0x80 ? 1 : 2;
        if (!GbkTableToUtf16(run.substr(at, length), out)) {
          out += kReplacement;
          replaced = true;
        }
        at += length;
      }
    }
    if (i < in.size()) {  // 0xFF, or a lead byte without its trail
      out += kReplacement;
      replaced = true;
      ++i;
    }
  }
  return out;
}

// Converts text without surrogates into GBK; false when GBK lacks a character of it.
bool Utf16ToGbkTable(std::u16string_view text, std::string& out) {
  if (text.empty()) return true;
  int units = static_cast<int>(text.size());
  BOOL usedDefault = FALSE;
  int bytes =
      WideCharToMultiByte(CP_GBK, WC_NO_BEST_FIT_CHARS, AsWide(text.data()), units, nullptr, 0, nullptr, &usedDefault);
  if (bytes <= 0 || usedDefault) return false;
  size_t at = out.size();
  out.resize(at + static_cast<size_t>(bytes));
  if (WideCharToMultiByte(CP_GBK, WC_NO_BEST_FIT_CHARS, AsWide(text.data()), units, out.data() + at, bytes, nullptr,
                          &usedDefault) != bytes ||
      usedDefault) {
    out.resize(at);
    return false;
  }
  return true;
}

void EncodeGbkRun(std::u16string_view run, std::string& out, bool& replaced) {
  if (Utf16ToGbkTable(run, out)) return;
  for (char16_t unit : run) {
    if (!Utf16ToGbkTable(std::u16string_view(&unit, 1), out)) {
      out += kGbkReplacement;
      replaced = true;
    }
  }
}

std::string EncodeGbk(std::u16string_view in, bool& replaced) {
  std::string out;
  out.reserve(in.size() * 2);
  // A surrogate makes the tables use their default character too, so success here
  // means there was nothing to replace.
  if (Utf16ToGbkTable(in, out)) return out;
  size_t runStart = 0;
  for (size_t i = 0; i < in.size(); ++i) {
    char16_t unit = in[i];
    bool surrogate = IsLeadSurrogate(unit) || IsTrailSurrogate(unit);
    if (!surrogate && i + 1 - runStart < kGbkRunUnits) continue;
    size_t runEnd = surrogate ? i : i + 1;
    EncodeGbkRun(in.substr(runStart, runEnd - runStart), out, replaced);
    if (surrogate) {
      // GBK holds nothing outside the Basic Multilingual Plane: a pair is one
      // character it lacks, a lone surrogate is none at all.
      if (IsLeadSurrogate(unit) && i + 1 < in.size() && IsTrailSurrogate(in[i + 1])) ++i;
      out += kGbkReplacement;
      replaced = true;
    }
    runStart = i + 1;
  }
  if (runStart < in.size()) EncodeGbkRun(in.substr(runStart), out, replaced);
  return out;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
  bool replaced = false;
  return DecodeUtf8(utf8, replaced);
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  bool replaced = false;
  return EncodeUtf8(utf16, replaced);
}

std::u32string Utf16ToCodePoints(std::u16string_view utf16) {
  bool replaced = false;
  return DecodeUtf16(utf16, replaced);
}

std::u16string GbkToUtf16(std::string_view gbk) {
  bool replaced = false;
  return DecodeGbk(gbk, replaced);
}

std::string Utf16ToGbk(std::u16string_view utf16) {
  bool replaced = false;
  return EncodeGbk(utf16, replaced);
}

std::string GbkToUtf8(std::string_view gbk) { return Utf16ToUtf8(GbkToUtf16(gbk)); }

std::string Utf8ToGbk(std::string_view utf8) { return Utf16ToGbk(Utf8ToUtf16(utf8)); }

std::optional<std::string> StrictGbkToUtf8(std::string_view gbk) {
  std::u16string wide;
  if (!GbkTableToUtf16(gbk, wide)) return std::nullopt;
  return Utf16ToUtf8(wide);
}

std::optional<std::string> StrictUtf8ToGbk(std::string_view utf8) {
  bool replaced = false;
  std::u16string wide = DecodeUtf8(utf8, replaced);
  if (replaced) return std::nullopt;
  std::string gbk = EncodeGbk(wide, replaced);
  if (replaced) return std::nullopt;
  return gbk;
}

std::u16string_view Utf16View(const char16_t* text) {
  if (text == nullptr) return {};
  return {text, std::char_traits<char16_t>::length(text)};
}

}  // namespace services
