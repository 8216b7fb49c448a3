// Work the engine drops instead of letting it end its reader: the reader goes on with
// the next message, and each kind of drop is said once on the diagnostic output, with
// what the exception said, however often it recurs.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "devtools_pipe.h"
#include "dropped_work.h"
#include "message_splitter.h"
#include "protocol_connection.h"
#include "said_while.h"

namespace {

using namespace wkechromium;

int Lines(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(DroppedWork, AMessageItsHandlerCannotTakeIsSaidOnceAndTheReaderGoesOn) {
  ForgetSaidDrops();
  MessageSplitter splitter(1024);
  std::vector<std::string> taken;
  const char stream[] = "bad\0good\0bad\0bad\0last";
  std::string said = SaidWhile([&] {
    splitter.Feed(stream, sizeof stream, [&](std::string_view message) {
      if (message == "bad") throw std::runtime_error("no such shape");
      taken.emplace_back(message);
    });
  });
  EXPECT_EQ(taken, (std::vector<std::string>{"good", "last"}));
  EXPECT_EQ(Lines(said, "engine: dropped"), 1) << said;
  EXPECT_EQ(Lines(said, "no such shape"), 1) << said;
}

TEST(DroppedWork, EachEventItsHandlerCannotTakeIsSaidOnce) {
  ForgetSaidDrops();
  DevToolsPipe pipe;
  ProtocolConnection connection{pipe};
  std::vector<std::string> taken;
  connection.SetEventHandler([&](const std::string& method, const Json& params, const std::string&) {
    params.at("needed");  // throws for an event without it
    taken.push_back(method);
  });
  const char* events[] = {
      R"({"method":"Page.one","params":{}})",     R"({"method":"Page.one","params":{}})",
      R"({"method":"Page.two","params":{}})",     R"({"method":"Page.one","params":{"needed":1}})",
      R"({"method":"Page.two","params":{}})",
  };
  std::string said = SaidWhile([&] {
    for (const char* event : events) EXPECT_NO_THROW(connection.OnMessage(event));
  });
  EXPECT_EQ(taken, std::vector<std::string>{"Page.one"});
  EXPECT_EQ(Lines(said, "engine: dropped"), 2) << said;
  EXPECT_EQ(Lines(said, "Page.one"), 1) << said;
  EXPECT_EQ(Lines(said, "Page.two"), 1) << said;
}

TEST(DroppedWork, AReplyItsHandlerCannotTakeIsSaidOnce) {
  ForgetSaidDrops();
  DevToolsPipe pipe;
  ProtocolConnection connection{pipe};
  int handled = 0;
  std::string said = SaidWhile([&] {
    for (int i = 0; i < 3; ++i)
      connection.Post("Page.enable", Json::object(), {}, [&](const Reply& reply) {
        ++handled;
        reply.result.at("missing");
      });
  });
  // The pipe is not attached: each call fails at once and its handler sees that.
  EXPECT_EQ(handled, 3);
  EXPECT_EQ(Lines(said, "engine: dropped a reply"), 1) << said;
}

}  // namespace
