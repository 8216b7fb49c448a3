// The notifications a view raises, as the engines keep them: one slot per kind, each
// holding the registered callback and its parameter, and the registration function
// of each kind with its callback type. Both engines are built from this one list.
#pragma once

#include "wke.h"

namespace wke {

enum class Notification {
  TitleChanged,
  UrlChanged,
  PaintUpdated,
  AlertBox,
  ConfirmBox,
  PromptBox,
  ConsoleMessage,
  Navigation,
  CreateView,
  DocumentReady,
  LoadingFinish,
  Count
};

struct NotificationSlot {
  void* function = nullptr;
  void* param = nullptr;
};

struct NotificationSlots {
  NotificationSlot slots[static_cast<int>(Notification::Count)];
  NotificationSlot& operator[](Notification which) { return slots[static_cast<int>(which)]; }
  const NotificationSlot& operator[](Notification which) const { return slots[static_cast<int>(which)]; }
};

}  // namespace wke

// X(registration function, callback type, kind) for every kind.
#define WKE_NOTIFICATION_REGISTRATIONS(X)                      \
  X(wkeOnPaintUpdated, wkePaintUpdatedCallback, PaintUpdated)       \
  X(wkeOnTitleChanged, wkeTitleChangedCallback, TitleChanged)       \
  X(wkeOnURLChanged, wkeURLChangedCallback, UrlChanged)             \
  X(wkeOnAlertBox, wkeAlertBoxCallback, AlertBox)                   \
  X(wkeOnConfirmBox, wkeConfirmBoxCallback, ConfirmBox)             \
  X(wkeOnPromptBox, wkePromptBoxCallback, PromptBox)                \
  X(wkeOnConsoleMessage, wkeConsoleMessageCallback, ConsoleMessage) \
  X(wkeOnNavigation, wkeNavigationCallback, Navigation)             \
  X(wkeOnCreateView, wkeCreateViewCallback, CreateView)             \
  X(wkeOnDocumentReady, wkeDocumentReadyCallback, DocumentReady)    \
  X(wkeOnLoadingFinish, wkeLoadingFinishCallback, LoadingFinish)
