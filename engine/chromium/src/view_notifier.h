// The program's side of one view: the callbacks it registered, the thread that owns
// the view, and every call into those callbacks, each with its contract type (the only
// place that turns a registered address into a callback). A call runs on the owner
// thread, inside its message dispatching. Once the view is closed, or gone, no call is
// made any more and a question gets the page's default answer.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "console_message.h"
#include "page_host.h"
#include "window_open.h"
#include "wke.h"
#include "wke_notifications.h"

namespace wkechromium {

using Notification = wke::Notification;
using Handler = wke::NotificationSlot;

// The view's picture for a paint notice, read on the owner thread: its size (false:
// nothing to paint), then a copy into a 32-bit top-down area of that size.
class PictureSource {
 public:
  virtual bool PictureSize(int& width, int& height) = 0;
  virtual void CopyPicture(void* bits, int width, int height) = 0;

 protected:
  ~PictureSource() = default;
};

class ViewNotifier : public std::enable_shared_from_this<ViewNotifier> {
 public:
  // How long the owner thread has to answer a dialog, navigation or new-view request
  // before the page gets the default answer.
  static constexpr int kAnswerBoundMs = 15000;

  // Held by a shared pointer: work queued for the owner thread reaches it through a
  // weak one, so that nothing is called for a view that has gone meanwhile.
  static std::shared_ptr<ViewNotifier> Make(wkeWebView handle, Deadlines& deadlines);

  void SetHandler(Notification which, void* function, void* param);
  bool Wants(Notification which) const;
  void SetOwnerThread(DWORD thread);
  // The thread of the view's host window owns it from now on (nothing for no window).
  void SetOwnerWindow(HWND window);
  DWORD OwnerThread() const;
  // The program destroyed the view: from now on none of its callbacks runs, queued
  // notices are dropped and questions get their default answers.
  void Close();

  // Notices: queued for the owner thread; nothing when no handler is registered.
  void TitleChanged(const std::u16string& title);
  void UrlChanged(const std::string& url);
  void DocumentReady(const std::string& url);
  void LoadingFinished(const std::string& url, int result, const std::string& reason);
  void ConsoleMessage(const ConsoleEntry& entry);
  void PaintUpdated(std::weak_ptr<PictureSource> picture);

  // Questions: `answer` runs exactly once, with the program's answer (owner thread) or,
  // without a handler, a way to ask, or an answer within the bound, with the default
  // (on the calling or the reader thread).
  void Alert(const std::u16string& message, std::function<void()> answer);                 // default: dismissed
  void Confirm(const std::u16string& message, std::function<void(bool ok)> answer);        // default: false
  void Prompt(const std::u16string& message, const std::u16string& defaultText,
              std::function<void(bool ok, const std::u16string& text)> answer);           // default: false
  void Navigation(int navigationType, const std::u16string& url, std::function<void(bool go)> answer);  // default: go
  void CreateView(const WindowOpenRequest& request, std::function<void(wkeWebView chosen)> answer);     // default: none

 private:
  ViewNotifier(wkeWebView handle, Deadlines& deadlines) : handle(handle), deadlines(deadlines) {}
  Handler HandlerFor(Notification which) const;
  // Runs `call` on the owner thread with the handler registered then.
  void Notify(Notification which, std::function<void(Handler)> call);
  // Asks the owner thread: `decide` runs there with the handler; without a handler, a
  // way to ask, or after the bound, `fallback` runs instead. Exactly one of them does.
  void Ask(Notification which, std::function<void(Handler)> decide, std::function<void()> fallback);

  const wkeWebView handle;
  Deadlines& deadlines;
  mutable std::mutex lock;  // guards handlers, ownerThread and closed
  wke::NotificationSlots handlers;
  DWORD ownerThread = 0;
  bool closed = false;
};

}  // namespace wkechromium
