// The protocol connection against messages of unexpected shapes, without Chromium: a
// reply or event that does not look as the protocol says is answered or dropped, and
// nothing throws out of the reader thread's message handling.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "devtools_pipe.h"
#include "protocol_connection.h"

namespace {

using wkechromium::DevToolsPipe;
using wkechromium::Json;
using wkechromium::ProtocolConnection;
using wkechromium::Reply;

class ProtocolConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, commands), 0);
    pipe.Attach(commands[0], -1);
  }
  void TearDown() override {
    close(commands[0]);
    close(commands[1]);
  }

  int commands[2] = {-1, -1};
  DevToolsPipe pipe;
  ProtocolConnection connection{pipe};
};

TEST_F(ProtocolConnectionTest, ReplyErrorsOfAnyShapeFailTheCall) {
  struct Case {
    const char* reply;
    bool ok;
    std::string error;
  } cases[] = {
      {R"({"id":ID,"result":{"a":1}})", true, ""},
      {R"({"id":ID,"error":{"code":-32000,"message":"No target"}})", false, "No target"},
      {R"({"id":ID,"error":5})", false, "error"},
      {R"({"id":ID,"error":{"message":7}})", false, "error"},
      {R"({"id":ID,"error":{"message":""}})", false, "error"},
      {R"({"id":ID,"error":null})", false, "error"},
  };
  int id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    std::optional<Reply> got;
    connection.Post("Test.method", Json::object(), {}, [&](const Reply& reply) { got = reply; });
    ++id;
    std::string text = c.reply;
    text.replace(text.find("ID"), 2, std::to_string(id));
    EXPECT_NO_THROW(connection.OnMessage(text));
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->ok, c.ok);
    EXPECT_EQ(got->error, c.error);
  }
}

TEST_F(ProtocolConnectionTest, EventsWithASessionThatIsNoTextAreDropped) {
  std::vector<std::string> seen;
  connection.SetEventHandler([&](const std::string& method, const Json&, const std::string& session) {
    seen.push_back(method + "@" + session);
  });
  const char* events[] = {
      R"({"method":"A.one","sessionId":7})",
      R"({"method":"A.two","sessionId":["S"]})",
      R"({"method":"A.three","sessionId":"S","params":{}})",
      R"({"method":"A.four"})",
  };
  for (const char* event : events) EXPECT_NO_THROW(connection.OnMessage(event)) << event;
  EXPECT_EQ(seen, (std::vector<std::string>{"A.three@S", "A.four@"}));
}

}  // namespace
