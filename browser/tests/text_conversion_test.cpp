// Text conversions and the engine settings image.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine_setup.h"
#include "text_conversion.h"
#include "wke.h"
#include "win/kernel.h"

namespace {

ByteBuffer Bytes(std::initializer_list<int> values) {
  ByteBuffer bytes;
  for (int v : values) bytes.push_back(static_cast<uint8_t>(v));
  return bytes;
}

TEST(TextConversion, TextToWide) {
  EXPECT_EQ(TextToWide("abc"), Bytes({0x61, 0, 0x62, 0, 0x63, 0, 0, 0}));
  EXPECT_EQ(TextToWide(""), Bytes({0, 0}));
  EXPECT_EQ(TextToWide(static_cast<const char*>(nullptr)), Bytes({0, 0}));
  // "中文" in GBK becomes U+4E2D U+6587.
  EXPECT_EQ(TextToWide("中文"), Bytes({0x2D, 0x4E, 0x87, 0x65, 0, 0}));
}

TEST(TextConversion, WideToTextConvertsWholeCodeUnitsOnly) {
  // Seven bytes: three code units and an odd byte that is ignored.
  ByteBuffer seven = Bytes({0x61, 0, 0x62, 0, 0x63, 0, 0x64});
  EXPECT_EQ(WideToText(seven), "abc");
  EXPECT_EQ(WideToText(TextToWide("中文")), "中文");
  EXPECT_EQ(WideToText(ByteBuffer{}), "");
  // The terminator ends the text.
  EXPECT_EQ(WideToText(Bytes({0x61, 0, 0, 0, 0x62, 0})), "a");
}

TEST(TextConversion, StringToWideAndBack) {
  EXPECT_EQ(StringToWide("ab"), Bytes({0x61, 0, 0x62, 0, 0, 0}));
  EXPECT_EQ(StringToWide(nullptr), Bytes({0, 0}));
  EXPECT_EQ(WideStringToText(u"中文abc"), "中文abc");
  EXPECT_EQ(WideStringToText(u""), "");
  EXPECT_EQ(WideStringToText(nullptr), "");
  // A character outside GBK comes out as the default character.
  EXPECT_EQ(WideStringToText(u"a\u0E01b"), "a?b");
}

// Every conversion takes a code page, 936 when none is given; a page the system cannot
// convert gives a buffer of just the terminator, or empty text.
TEST(TextConversion, EachConversionTakesItsCodePage) {
  const ByteBuffer zhongWen = Bytes({0x2D, 0x4E, 0x87, 0x65, 0, 0});  // U+4E2D U+6587
  const struct {
    const char* what;
    unsigned codePage;
    std::string text;  // "中文" in that code page
    ByteBuffer wide;
  } cases[] = {
      {"936 (GBK)", 936, "\xD6\xD0\xCE\xC4", zhongWen},
      {"65001 (UTF-8)", 65001, "\xE4\xB8\xAD\xE6\x96\x87", zhongWen},
      {"an invalid page", 12345, "", Bytes({0, 0})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string source = c.codePage == 12345 ? "abc" : c.text;
    EXPECT_EQ(TextToWide(source, c.codePage), c.wide);
    EXPECT_EQ(TextToWide(source.c_str(), c.codePage), c.wide);
    EXPECT_EQ(StringToWide(source.c_str(), c.codePage), c.wide);
    EXPECT_EQ(WideToText(zhongWen, c.codePage), c.text);
    EXPECT_EQ(WideStringToText(u"中文", c.codePage), c.text);
  }
  // Without a code page: 936.
  EXPECT_EQ(TextToWide("\xD6\xD0\xCE\xC4"), zhongWen);
  EXPECT_EQ(WideStringToText(u"中文"), "\xD6\xD0\xCE\xC4");
}

TEST(TextConversion, TextToUtf8) {
  EXPECT_EQ(TextToUtf8("abc"), "abc");
  // Two GBK characters, three UTF-8 bytes each.
  EXPECT_EQ(TextToUtf8("中文"), "\xE4\xB8\xAD\xE6\x96\x87");
  EXPECT_EQ(TextToUtf8(""), "");
}

TEST(ProcessHeap, ZeroedBlocks) {
  auto* block = static_cast<uint8_t*>(ProcessHeapAllocZeroed(1236));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 1236; ++i) ASSERT_EQ(block[i], 0) << i;
  ProcessHeapFree(block);
}

struct ImageField {
  size_t offset;
  std::vector<uint8_t> bytes;
};

struct SettingsCase {
  const char* name;
  EngineSettings settings;
  std::vector<ImageField> fields;  // every other byte is zero
};

std::vector<uint8_t> Ascii(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }
std::vector<uint8_t> Le32(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

EngineSettings Proxy(const std::string& host, const std::string& user, const std::string& password) {
  EngineSettings settings;
  settings.mask = kSettingsProxy;
  settings.proxy.type = 2;
  settings.proxy.host = host;
  settings.proxy.port = 0x01020304;
  settings.proxy.userName = user;
  settings.proxy.password = password;
  return settings;
}

TEST(PackEngineSettings, ImageTable) {
  std::string host150(150, 'h');
  std::string user49(49, 'u');
  std::string user50(50, 'v');
  EngineSettings emptyOptions;
  emptyOptions.mask = kSettingsOptionText;
  EngineSettings options;
  options.mask = kSettingsOptionText | kSettingsProxy;
  options.optionText = "opt";
  const SettingsCase cases[] = {
      {"mask 0", EngineSettings{}, {}},
      {"mask 2, empty option text", emptyOptions, {{1232, Le32(2)}}},
      {"150-character host",
       Proxy(host150, "", ""),
       {{0, Le32(2)}, {4, Ascii(std::string(99, 'h'))}, {104, Le32(0x01020304)}, {1232, Le32(1)}}},
      {"49-character user name",
       Proxy("", user49, "pw"),
       {{0, Le32(2)}, {104, Le32(0x01020304)}, {108, Ascii(user49)}, {158, Ascii("pw")}, {1232, Le32(1)}}},
      {"50-character user name",
       Proxy("", user50, ""),
       {{0, Le32(2)}, {104, Le32(0x01020304)}, {108, Ascii(std::string(49, 'v'))}, {1232, Le32(1)}}},
      {"Chinese host in UTF-8",
       Proxy("中文", "", ""),
       {{0, Le32(2)}, {4, {0xE4, 0xB8, 0xAD, 0xE6, 0x96, 0x87}}, {104, Le32(0x01020304)}, {1232, Le32(1)}}},
      {"proxy and option text",
       [&] {
         EngineSettings s = Proxy("a", "", "");
         s.mask |= kSettingsOptionText;
         s.optionText = "中";
         return s;
       }(),
       {{0, Le32(2)}, {4, Ascii("a")}, {104, Le32(0x01020304)}, {208, Ascii("中")}, {1232, Le32(3)}}},
  };
  for (const SettingsCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> image(kWkeSettingsImageSize, 0);
    EngineSettings settings = c.settings;
    PackEngineSettings(image.data(), settings);
    std::vector<uint8_t> expected(kWkeSettingsImageSize, 0);
    for (const ImageField& field : c.fields)
      std::copy(field.bytes.begin(), field.bytes.end(), expected.begin() + static_cast<long>(field.offset));
    for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(image[i], expected[i]) << "offset " << i;
  }
}

TEST(PackEngineSettings, LongOptionTextIsCutInTheCallersRecordToo) {
  EngineSettings settings;
  settings.mask = kSettingsOptionText;
  settings.optionText = std::string(2000, 'x');
  settings.optionText[1022] = 'y';
  settings.optionText[1023] = 'z';
  std::vector<uint8_t> image(kWkeSettingsImageSize, 0);
  PackEngineSettings(image.data(), settings);
  ASSERT_EQ(settings.optionText.size(), 1023u);
  EXPECT_EQ(settings.optionText.back(), 'y');
  EXPECT_EQ(image[208 + 1022], 'y');
  EXPECT_EQ(image[208 + 1023], 0);  // the field ends with a zero byte
  EXPECT_EQ(std::memcmp(image.data() + 208, settings.optionText.data(), 1023), 0);
}

}  // namespace
