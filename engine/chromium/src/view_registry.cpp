#include "view_registry.h"

namespace wkechromium {

std::shared_ptr<PageView> ViewRegistry::Add(const std::function<std::shared_ptr<PageView>(wkeWebView handle)>& make) {
  std::lock_guard<std::mutex> hold(lock);
  auto handle = reinterpret_cast<wkeWebView>(next);
  next += 0x10;
  std::shared_ptr<PageView> view = make(handle);
  byHandle[reinterpret_cast<uintptr_t>(handle)] = view;
  bySession[view->Session()] = view;
  byTarget[view->TargetId()] = view;
  return view;
}

void ViewRegistry::Retarget(const std::shared_ptr<PageView>& view, const std::string& targetId,
                            const std::string& session) {
  std::lock_guard<std::mutex> hold(lock);
  bySession.erase(view->Session());
  byTarget.erase(view->TargetId());
  view->SetTarget(targetId, session);
  bySession[session] = view;
  byTarget[targetId] = view;
}

std::shared_ptr<PageView> ViewRegistry::Remove(wkeWebView handle, DWORD thread, bool* threadKeepsViews) {
  std::lock_guard<std::mutex> hold(lock);
  auto found = byHandle.find(reinterpret_cast<uintptr_t>(handle));
  if (found == byHandle.end()) return nullptr;
  std::shared_ptr<PageView> view = found->second;
  byHandle.erase(found);
  bySession.erase(view->Session());
  byTarget.erase(view->TargetId());
  bool keeps = false;
  for (auto& [key, other] : byHandle) keeps = keeps || other->Notifier().OwnerThread() == thread;
  *threadKeepsViews = keeps;
  return view;
}

std::shared_ptr<PageView> ViewRegistry::ByHandle(wkeWebView handle) {
  std::lock_guard<std::mutex> hold(lock);
  auto found = byHandle.find(reinterpret_cast<uintptr_t>(handle));
  return found == byHandle.end() ? nullptr : found->second;
}

std::shared_ptr<PageView> ViewRegistry::Find(const std::map<std::string, std::shared_ptr<PageView>>& index,
                                             const std::string& key, std::string* session) {
  std::lock_guard<std::mutex> hold(lock);
  auto found = index.find(key);
  if (found == index.end()) return nullptr;
  if (session) *session = found->second->Session();
  return found->second;
}

std::shared_ptr<PageView> ViewRegistry::BySession(const std::string& key, std::string* session) {
  return Find(bySession, key, session);
}

std::shared_ptr<PageView> ViewRegistry::ByTarget(const std::string& key, std::string* session) {
  return Find(byTarget, key, session);
}

std::vector<std::shared_ptr<PageView>> ViewRegistry::All() {
  std::lock_guard<std::mutex> hold(lock);
  std::vector<std::shared_ptr<PageView>> all;
  for (auto& [key, view] : byHandle) all.push_back(view);
  return all;
}

void ViewRegistry::Clear() {
  std::lock_guard<std::mutex> hold(lock);
  byHandle.clear();
  bySession.clear();
  byTarget.clear();
}

}  // namespace wkechromium
