// The view's input on its way to Chromium, in order and without waiting. Input
// commands are sent at once; a command that must see the effect of every earlier one
// (reading the selection for a copy) waits until they are answered, and the commands
// after it wait for its own answer. No caller ever blocks on the renderer: a page
// that stops answering only stops its own input.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "protocol_connection.h"

namespace wkechromium {

class InputQueue : public std::enable_shared_from_this<InputQueue> {
 public:
  using Sender = std::function<void(const std::string& method, Json params, ReplyHandler then)>;
  // Held by a shared pointer: an answer that comes after its view is gone still finds it.
  static std::shared_ptr<InputQueue> Make(Sender send);

  // Sent at once unless a command that waits for the earlier ones is still unanswered.
  void Send(const std::string& method, Json params);
  // Sent once every earlier command is answered; `then` gets its reply (reader thread
  // or, when it is sent at once and fails at once, the caller's).
  void SendAfterEarlier(const std::string& method, Json params, ReplyHandler then);
  // Once every earlier command is answered, `step` runs (on the thread that finds it
  // due) and may name one input command, which is sent then, before any later one;
  // with `waitForIt`, the later ones also wait for its answer.
  using Step = std::function<bool(std::string* method, Json* params)>;
  void RunAfterEarlier(Step step, bool waitForIt = false);

 private:
  struct Item {
    std::string method;
    Json params;
    bool barrier = false;
    ReplyHandler then;
    Step step;  // a step of our own instead of a command
    bool stepWaited = false;  // the step's command is waited for too
  };
  explicit InputQueue(Sender send) : send(std::move(send)) {}
  void Pump();

  Sender send;
  std::recursive_mutex lock;  // guards what follows; held while sending, to keep the order
  std::deque<Item> waiting;
  int unanswered = 0;
  bool barrierUnanswered = false;
};

}  // namespace wkechromium
