// Messages of the DevTools pipe as the reader parses them.
#include <gtest/gtest.h>

#include "protocol_message.h"

namespace {

TEST(ProtocolMessageTest, LoneSurrogatesReadAsReplacementAndNothingElseChanges) {
  struct Case {
    const char* message;
    const char* value;  // UTF-8 of result.v, or nullptr when the message is refused
  } cases[] = {
      {R"({"id":1,"result":{"v":"a\ud800b"}})", "a\xEF\xBF\xBD" "b"},
      {R"({"id":1,"result":{"v":"\udc00"}})", "\xEF\xBF\xBD"},
      {R"({"id":1,"result":{"v":"x\ud83d"}})", "x\xEF\xBF\xBD"},
      {R"({"id":1,"result":{"v":"\ud83d\ud83d\ude00"}})", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
      {R"({"id":1,"result":{"v":"\ud83d\ude00"}})", "\xF0\x9F\x98\x80"},
      {R"({"id":1,"result":{"v":"\\ud800\ud800"}})", "\\ud800\xEF\xBF\xBD"},
      {R"({"id":1,"result":{"v":"\u4e2d"}})", "\xE4\xB8\xAD"},
      {R"({"id":1,"result":{"v":"\ud800)", nullptr},
      {R"({"id":1,"result":{"v":"\u12"}})", nullptr},
      {"not json", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    nlohmann::json parsed = wkechromium::ParseProtocolMessage(c.message);
    if (!c.value) {
      EXPECT_TRUE(parsed.is_discarded());
      continue;
    }
    ASSERT_FALSE(parsed.is_discarded());
    EXPECT_EQ(parsed["result"]["v"].get<std::string>(), c.value);
    EXPECT_EQ(parsed["id"].get<int>(), 1);
  }
}

}  // namespace
