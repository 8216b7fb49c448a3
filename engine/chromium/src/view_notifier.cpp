#include "view_notifier.h"

#include <atomic>

#include "engine_strings.h"
#include "notification_queue.h"
#include "services/text_codec.h"
#include "win/gdi.h"
#include "win/user.h"

namespace wkechromium {

namespace {

// The registered address as the callback type of its kind.
template <typename Callback>
Callback As(const Handler& h) {
  return reinterpret_cast<Callback>(h.function);
}

}  // namespace

std::shared_ptr<ViewNotifier> ViewNotifier::Make(wkeWebView handle, Deadlines& deadlines) {
  return std::shared_ptr<ViewNotifier>(new ViewNotifier(handle, deadlines));
}

void ViewNotifier::SetHandler(Notification which, void* function, void* param) {
  std::lock_guard<std::mutex> hold(lock);
  if (!closed) handlers[which] = {function, param};
}

Handler ViewNotifier::HandlerFor(Notification which) const {
  std::lock_guard<std::mutex> hold(lock);
  return closed ? Handler{} : handlers[which];
}

bool ViewNotifier::Wants(Notification which) const { return HandlerFor(which).function != nullptr; }

void ViewNotifier::SetOwnerWindow(HWND window) {
  if (!window) return;
  DWORD thread = GetWindowThreadProcessId(window, nullptr);
  if (thread == 0) return;
  if (thread == NotificationQueue::CurrentThread()) NotificationQueue::PrepareCurrentThread();
  SetOwnerThread(thread);
}

void ViewNotifier::SetOwnerThread(DWORD thread) {
  std::lock_guard<std::mutex> hold(lock);
  ownerThread = thread;
}

DWORD ViewNotifier::OwnerThread() const {
  std::lock_guard<std::mutex> hold(lock);
  return ownerThread;
}

void ViewNotifier::Close() {
  std::lock_guard<std::mutex> hold(lock);
  closed = true;
  handlers = {};
}

void ViewNotifier::Notify(Notification which, std::function<void(Handler)> call) {
  if (!Wants(which)) return;
  std::weak_ptr<ViewNotifier> weak = weak_from_this();
  NotificationQueue::Deliver(OwnerThread(), TaskKind::Notice, [weak, which, call] {
    auto self = weak.lock();
    if (!self) return;
    Handler h = self->HandlerFor(which);
    if (h.function) call(h);
  });
}

void ViewNotifier::Ask(Notification which, std::function<void(Handler)> decide, std::function<void()> fallback) {
  if (!Wants(which)) {
    fallback();
    return;
  }
  auto claimed = std::make_shared<std::atomic<bool>>(false);
  std::weak_ptr<ViewNotifier> weak = weak_from_this();
  bool queued = NotificationQueue::Deliver(OwnerThread(), TaskKind::Answer, [weak, which, decide, claimed, fallback] {
    if (claimed->exchange(true)) return;
    auto self = weak.lock();
    Handler current = self ? self->HandlerFor(which) : Handler{};
    if (current.function)
      decide(current);
    else
      fallback();
  });
  if (!queued) {
    claimed->store(true);
    fallback();
    return;
  }
  deadlines.After(kAnswerBoundMs, [claimed, fallback] {
    if (!claimed->exchange(true)) fallback();
  });
}

void ViewNotifier::TitleChanged(const std::u16string& title) {
  Notify(Notification::TitleChanged, [view = handle, title](Handler h) {
    ScopedEngineString t(title);
    As<wkeTitleChangedCallback>(h)(view, h.param, t.Get());
  });
}

void ViewNotifier::UrlChanged(const std::string& url) {
  Notify(Notification::UrlChanged, [view = handle, url](Handler h) {
    ScopedEngineString u(services::Utf8ToUtf16(url));
    As<wkeURLChangedCallback>(h)(view, h.param, u.Get());
  });
}

void ViewNotifier::DocumentReady(const std::string& url) {
  Notify(Notification::DocumentReady, [view = handle, url](Handler h) {
    ScopedEngineString u(services::Utf8ToUtf16(url));
    // Script values carry their own text, so the view itself serves as both states.
    jsExecState state = reinterpret_cast<jsExecState>(view);
    wkeDocumentReadyInfo info{u.Get(), state, state};
    As<wkeDocumentReadyCallback>(h)(view, h.param, &info);
  });
}

void ViewNotifier::LoadingFinished(const std::string& url, int result, const std::string& reason) {
  Notify(Notification::LoadingFinish, [view = handle, url, result, reason](Handler h) {
    ScopedEngineString u(services::Utf8ToUtf16(url));
    ScopedEngineString r(services::Utf8ToUtf16(reason));
    As<wkeLoadingFinishCallback>(h)(view, h.param, u.Get(), result, r.Get());
  });
}

void ViewNotifier::ConsoleMessage(const ConsoleEntry& entry) {
  Notify(Notification::ConsoleMessage, [view = handle, entry](Handler h) {
    ScopedEngineString m(services::Utf8ToUtf16(entry.text)), u(services::Utf8ToUtf16(entry.url));
    wkeConsoleMessage record{entry.source, 0, entry.level, m.Get(), u.Get(), entry.line};
    As<wkeConsoleMessageCallback>(h)(view, h.param, &record);
  });
}

void ViewNotifier::PaintUpdated(std::weak_ptr<PictureSource> picture) {
  if (!Wants(Notification::PaintUpdated)) return;
  std::weak_ptr<ViewNotifier> weak = weak_from_this();
  NotificationQueue::Deliver(OwnerThread(), TaskKind::Notice, [weak, view = handle, picture] {
    auto self = weak.lock();
    auto source = picture.lock();
    if (!self || !source) return;
    // The picture is taken whether or not a handler is still there, so that the next
    // image brings a notice again.
    int width = 0, height = 0;
    bool drawable = source->PictureSize(width, height) && width > 0 && height > 0;
    Handler h = self->HandlerFor(Notification::PaintUpdated);
    if (!drawable || !h.function) return;
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return;
    BITMAPINFO bmi{};
    bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap && bits) {
      HGDIOBJ previous = SelectObject(dc, bitmap);
      source->CopyPicture(bits, width, height);
      As<wkePaintUpdatedCallback>(h)(view, h.param, dc, 0, 0, width, height);
      SelectObject(dc, previous);
    }
    if (bitmap) DeleteObject(bitmap);
    DeleteDC(dc);
  });
}

void ViewNotifier::Alert(const std::u16string& message, std::function<void()> answer) {
  Ask(Notification::AlertBox,
      [view = handle, message, answer](Handler h) {
        ScopedEngineString m(message);
        As<wkeAlertBoxCallback>(h)(view, h.param, m.Get());
        answer();
      },
      answer);
}

void ViewNotifier::Confirm(const std::u16string& message, std::function<void(bool)> answer) {
  Ask(Notification::ConfirmBox,
      [view = handle, message, answer](Handler h) {
        ScopedEngineString m(message);
        answer(As<wkeConfirmBoxCallback>(h)(view, h.param, m.Get()));
      },
      [answer] { answer(false); });
}

void ViewNotifier::Prompt(const std::u16string& message, const std::u16string& defaultText,
                          std::function<void(bool, const std::u16string&)> answer) {
  // The handler fills the reply string; its truth value says whether the prompt was
  // answered (true) or cancelled (false).
  Ask(Notification::PromptBox,
      [view = handle, message, defaultText, answer](Handler h) {
        ScopedEngineString m(message), d(defaultText), r(defaultText);
        bool ok = As<wkePromptBoxCallback>(h)(view, h.param, m.Get(), d.Get(), r.Get());
        answer(ok, EngineStrings::Read(r.Get()));
      },
      [answer] { answer(false, {}); });
}

void ViewNotifier::Navigation(int navigationType, const std::u16string& url, std::function<void(bool)> answer) {
  Ask(Notification::Navigation,
      [view = handle, navigationType, url, answer](Handler h) {
        ScopedEngineString u(url);
        answer(As<wkeNavigationCallback>(h)(view, h.param, navigationType, u.Get()));
      },
      [answer] { answer(true); });
}

void ViewNotifier::CreateView(const WindowOpenRequest& request, std::function<void(wkeWebView)> answer) {
  Ask(Notification::CreateView,
      [view = handle, request, answer](Handler h) {
        ScopedEngineString u(services::Utf8ToUtf16(request.url)), t(services::Utf8ToUtf16(request.name));
        wkeNewViewInfo info{};
        info.navigationType = WKE_NAVIGATION_TYPE_OTHER;
        info.url = u.Get();
        info.target = t.Get();
        info.x = request.x;
        info.y = request.y;
        info.width = request.width;
        info.height = request.height;
        info.menuBarVisible = info.statusBarVisible = info.toolBarVisible = info.locationBarVisible = 1;
        info.scrollbarsVisible = info.resizable = 1;
        answer(As<wkeCreateViewCallback>(h)(view, h.param, &info));
      },
      [answer] { answer(nullptr); });
}

}  // namespace wkechromium
