// The protocol connection against messages of unexpected shapes, without Chromium: a
// reply or event that does not look as the protocol says is answered or dropped, and
// nothing throws out of the reader thread's message handling.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <new>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>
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

TEST_F(ProtocolConnectionTest, AFailedSessionAnswersAtOnceUntilRevived) {
  std::optional<Reply> pendingReply;
  connection.Post("Page.one", Json::object(), "S", [&](const Reply& r) { pendingReply = r; });
  std::optional<Reply> otherReply;
  connection.Post("Page.two", Json::object(), "T", [&](const Reply& r) { otherReply = r; });
  connection.FailSession("S");
  ASSERT_TRUE(pendingReply.has_value());
  EXPECT_FALSE(pendingReply->ok);
  EXPECT_FALSE(otherReply.has_value());  // another session's call still waits
  auto start = std::chrono::steady_clock::now();
  Reply later = connection.Call("Runtime.evaluate", Json::object(), "S", 5000);
  EXPECT_FALSE(later.ok);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  connection.ReviveSession("S");
  EXPECT_FALSE(connection.IsSessionFailed("S"));
}

// A reader over one socket pair: what is written to `in` is read as messages.
TEST(DevToolsPipeTest, OverLongMessagesAreDroppedAndTheStreamGoesOn) {
  int replies[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, replies), 0);
  DevToolsPipe pipe;
  pipe.Attach(-1, replies[0]);
  pipe.SetMessageLimit(100);
  std::string stream = "first" + std::string(1, '\0') + std::string(300, 'x') + std::string(1, '\0') +
                       std::string(100, 'y') + std::string(1, '\0') + std::string(101, 'z') +
                       std::string(1, '\0') + "last" + std::string(1, '\0');
  // Written in pieces smaller than the limit, so that the long ones span reads.
  std::thread writer([&] {
    for (size_t at = 0; at < stream.size(); at += 37) {
      ASSERT_GT(send(replies[1], stream.data() + at, std::min<size_t>(37, stream.size() - at), MSG_NOSIGNAL), 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    shutdown(replies[1], SHUT_WR);
  });
  std::vector<std::string> seen;
  pipe.RunReader([&](std::string_view m) { seen.emplace_back(m); }, [] {}, 10);
  writer.join();
  EXPECT_EQ(seen, (std::vector<std::string>{"first", std::string(100, 'y'), "last"}));
  EXPECT_EQ(pipe.DroppedMessages(), 2u);
  close(replies[0]);
  close(replies[1]);
}

TEST(DevToolsPipeTest, NothingAMessageHandlerThrowsEndsTheReader) {
  int replies[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, replies), 0);
  DevToolsPipe pipe;
  pipe.Attach(-1, replies[0]);
  std::string stream = std::string("a") + '\0' + "b" + '\0';
  ASSERT_EQ(send(replies[1], stream.data(), stream.size(), MSG_NOSIGNAL), static_cast<ssize_t>(stream.size()));
  shutdown(replies[1], SHUT_WR);
  std::vector<std::string> seen;
  pipe.RunReader(
      [&](std::string_view m) {
        seen.emplace_back(m);
        throw std::bad_alloc();
      },
      [] { throw std::runtime_error("tick"); }, 10);
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
  close(replies[0]);
  close(replies[1]);
}

}  // namespace
