// A frame policy over a connection whose commands the test reads and answers, its
// later work on deadlines the test runs by hand.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "devtools_pipe.h"
#include "frame_buffer.h"
#include "frame_policy.h"
#include "image_fixtures.h"
#include "manual_deadlines.h"
#include "protocol_connection.h"
#include "view_notifier.h"
#include "view_session.h"

namespace frame_policy_fixture {

using namespace wkechromium;

class FramePolicyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, commands), 0);
    pipe.Attach(commands[0], -1);
    session = std::make_shared<ViewSession>(connection, "T", "S");
    policy = FramePolicy::Make(session, deadlines, ViewNotifier::Make(reinterpret_cast<wkeWebView>(0x40), deadlines));
    policy->Resize(8, 8);
  }
  void TearDown() override {
    close(commands[0]);
    close(commands[1]);
  }

  // The commands sent since the last look, whole; with `waitMs`, waited for that long
  // when none has come.
  std::vector<Json> SentCommands(int waitMs = 0) {
    if (waitMs > 0 && unread.find('\0') == std::string::npos) {
      pollfd readable{commands[1], POLLIN, 0};
      poll(&readable, 1, waitMs);
    }
    char buffer[65536];
    ssize_t n;
    while ((n = recv(commands[1], buffer, sizeof buffer, MSG_DONTWAIT)) > 0) unread.append(buffer, n);
    std::vector<Json> sent;
    for (size_t end; (end = unread.find('\0')) != std::string::npos; unread.erase(0, end + 1))
      sent.push_back(Json::parse(unread.substr(0, end)));
    return sent;
  }
  // The same as "method" or "method format" (the last id kept for a reply).
  std::vector<std::string> Sent() {
    std::vector<std::string> methods;
    for (Json& command : SentCommands()) {
      std::string format = command["params"].value("format", std::string());
      methods.push_back(command.value("method", std::string()) + (format.empty() ? "" : " " + format));
      lastId = command.value("id", 0);
      lastParams = command["params"];
    }
    return methods;
  }
  void Frame(const std::string& base64) {
    policy->OnScreencastFrame(base64, {{"data", ""}, {"sessionId", 1}});
  }
  void AnswerLastWith(const std::string& base64) {
    connection.OnMessage(Json({{"id", lastId}, {"result", {{"data", base64}}}}).dump());
  }
  static std::string PngOf(uint8_t red, int width = 8, int height = 8) {
    const uint8_t rgba[4] = {red, 0, 0, 0xFF};
    return EncodeBase64(image_fixtures::Png(width, height, rgba));
  }
  uint32_t FirstPixel() {
    uint32_t pixels[64] = {};
    policy->Frame().CopyTo(pixels, 8, 8, 0, 0, false);
    return pixels[0];
  }

  int commands[2] = {-1, -1};
  DevToolsPipe pipe;
  ProtocolConnection connection{pipe};
  ManualDeadlines deadlines;
  std::shared_ptr<ViewSession> session;
  std::shared_ptr<FramePolicy> policy;
  std::string unread;
  int lastId = 0;
  Json lastParams;
};

using Methods = std::vector<std::string>;

}  // namespace frame_policy_fixture
