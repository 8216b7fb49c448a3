// The protocol connection against messages of unexpected shapes, without Chromium: a
// reply or event that does not look as the protocol says is answered or dropped, and
// nothing throws out of the reader thread's message handling.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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

// Screencast frames go to the frame handler with their image's text as it lies in the
// message (no copy of some hundred kilobytes), the rest of their parameters parsed;
// a frame whose text needs unescaping, or whose keys come in another order, is parsed
// whole and handed over the same. Other events still go to the event handler.
TEST_F(ProtocolConnectionTest, AFramesImageIsHandedOverWhereItLies) {
  struct Seen {
    std::string image;
    const char* at;
    int ackId;
    std::string session;
  };
  std::vector<Seen> frames;
  std::vector<std::string> events;
  connection.SetEventHandler(
      [&](const std::string& method, const Json&, const std::string&) { events.push_back(method); });
  connection.SetFrameHandler([&](std::string_view image, const Json& params, const std::string& session) {
    frames.push_back({std::string(image), image.data(), params.value("sessionId", 0), session});
  });
  struct Case {
    const char* message;
    const char* image;
    bool inPlace;
  } cases[] = {
      {R"({"method":"Page.screencastFrame","params":{"data":"/9j/4AAQ","metadata":{"timestamp":1.5},"sessionId":3},"sessionId":"S"})",
       "/9j/4AAQ", true},
      {R"({"method":"Page.screencastFrame","params":{"data":"\/9j\/4AAQ","sessionId":3},"sessionId":"S"})", "/9j/4AAQ",
       false},
      {R"({"params":{"sessionId":3,"data":"iVBORw0K"},"sessionId":"S","method":"Page.screencastFrame"})", "iVBORw0K",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const std::string text = c.message;
    frames.clear();
    EXPECT_NO_THROW(connection.OnMessage(text));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].image, c.image);
    EXPECT_EQ(frames[0].ackId, 3);
    EXPECT_EQ(frames[0].session, "S");
    if (c.inPlace) EXPECT_EQ(frames[0].at, text.data() + text.find(c.image)) << "the image was copied";
  }
  // Cut short, or no frame at all: nothing half-read goes to the frame handler.
  frames.clear();
  connection.OnMessage(R"({"method":"Page.screencastFrame","params":{"data":"/9j/4AAQ)");
  connection.OnMessage(R"({"method":"Page.screencastFrame","params":{"data":5},"sessionId":"S"})");
  connection.OnMessage(R"({"method":"Page.frameNavigated","params":{"data":"x"},"sessionId":"S"})");
  EXPECT_TRUE(frames.empty());
  EXPECT_EQ(events, std::vector<std::string>{"Page.frameNavigated"});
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

// A write that Chromium does not take within its bound leaves part of a message on the
// pipe: nothing sent after it could be read as meant, so the channel closes and the
// reader ends (the browser counts as gone).
TEST(DevToolsPipeTest, AWriteThatCannotFinishClosesTheChannel) {
  int commands[2], replies[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, commands), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, replies), 0);
  DevToolsPipe pipe;
  pipe.Attach(commands[0], replies[0]);
  pipe.SetWriteBound(200);
  std::atomic<bool> readerEnded{false};
  std::thread reader([&] {
    pipe.RunReader([](std::string_view) {}, [] {}, 10);
    readerEnded = true;
  });
  // Far more than the socket holds, and nobody reads the other end.
  EXPECT_FALSE(pipe.Send(std::string(16u << 20, 'x')));
  EXPECT_TRUE(pipe.IsClosed());
  for (int i = 0; i < 500 && !readerEnded; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(readerEnded) << "the reader goes on after the failed write";
  EXPECT_FALSE(pipe.Send("{}"));
  pipe.Close();
  reader.join();
  // What did arrive is the start of the message, without its end.
  char first[16] = {};
  EXPECT_EQ(recv(commands[1], first, sizeof first, MSG_DONTWAIT), static_cast<ssize_t>(sizeof first));
  EXPECT_EQ(std::string(first, sizeof first), std::string(sizeof first, 'x'));
  for (int fd : {commands[0], commands[1], replies[0], replies[1]}) close(fd);
}

}  // namespace
