// The engine's views, found by their handle, their session and their target, kept
// under one lock. Handles are small numbers handed out here, never addresses, so a
// stale or foreign handle is refused instead of followed.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "page_view.h"
#include "wke.h"

namespace wkechromium {

class ViewRegistry {
 public:
  // Registers the view that `make` makes for a new handle, and answers it.
  std::shared_ptr<PageView> Add(const std::function<std::shared_ptr<PageView>(wkeWebView handle)>& make);
  // The view's page was made anew: it is found by its new target and session.
  void Retarget(const std::shared_ptr<PageView>& view, const std::string& targetId, const std::string& session);
  // Takes the view out; null when the handle names none. threadKeepsViews: whether a
  // view owned by that thread is left.
  std::shared_ptr<PageView> Remove(wkeWebView handle, DWORD thread, bool* threadKeepsViews);

  std::shared_ptr<PageView> ByHandle(wkeWebView handle);
  // By session or target; `session`, when given, gets the view's session as it stood.
  std::shared_ptr<PageView> BySession(const std::string& key, std::string* session = nullptr);
  std::shared_ptr<PageView> ByTarget(const std::string& key, std::string* session = nullptr);
  std::vector<std::shared_ptr<PageView>> All();
  void Clear();

 private:
  std::shared_ptr<PageView> Find(const std::map<std::string, std::shared_ptr<PageView>>& index,
                                 const std::string& key, std::string* session);

  std::mutex lock;  // guards the three indexes and next
  std::map<uintptr_t, std::shared_ptr<PageView>> byHandle;
  std::map<std::string, std::shared_ptr<PageView>> bySession;
  std::map<std::string, std::shared_ptr<PageView>> byTarget;
  uintptr_t next = 0x10;
};

}  // namespace wkechromium
