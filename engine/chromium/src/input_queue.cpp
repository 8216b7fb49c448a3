/*
 * Every entry point appends an item under the lock and pumps. Pump sends from the front, in order,
 * until a barrier must wait for earlier answers. Each reply's callback counts its answer and pumps
 * again, so the queue drains on whichever thread a reply comes.
 */
#include "input_queue.h"

namespace wkechromium {

std::shared_ptr<InputQueue> InputQueue::Make(Sender send) {
  return std::shared_ptr<InputQueue>(new InputQueue(std::move(send)));
}

void InputQueue::Send(const std::string& method, Json params) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  waiting.push_back(Item{method, std::move(params), false, {}, {}, false});
  Pump();
}

void InputQueue::SendAfterEarlier(const std::string& method, Json params, ReplyHandler then) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  waiting.push_back(Item{method, std::move(params), true, std::move(then), {}, false});
  Pump();
}

void InputQueue::RunAfterEarlier(Step step, bool waitForIt) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  waiting.push_back(Item{{}, Json(), true, {}, std::move(step), waitForIt});
  Pump();
}

void InputQueue::Pump() {
  // Sending stops while a barrier is unanswered, or when the front item is a barrier and anything
  // sent before it is still unanswered.
  while (!waiting.empty() && !barrierUnanswered && !(waiting.front().barrier && unanswered > 0)) {
    Item item = std::move(waiting.front());
    waiting.pop_front();
    if (item.step) {
      std::string method;
      Json params;
      if (!item.step(&method, &params)) continue;
      // The step's command is a barrier only with waitForIt; a step that named no command was
      // skipped just above.
      item = Item{std::move(method), std::move(params), item.stepWaited, {}, {}};
    }
    ++unanswered;
    bool barrier = item.barrier;
    if (barrier) barrierUnanswered = true;
    send(item.method, std::move(item.params), [self = shared_from_this(), barrier, then = std::move(item.then)](const Reply& reply) {
      if (then) then(reply);
      std::lock_guard<std::recursive_mutex> hold(self->lock);
      --self->unanswered;
      if (barrier) self->barrierUnanswered = false;
      self->Pump();
    });
  }
}

}  // namespace wkechromium
