// One reference to a COM interface, owned: Reset and the owner's end release it with
// its Release method, and the pointer is null from then on.
#pragma once

template <typename Interface>
class ComRef {
 public:
  ComRef() = default;
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ~ComRef() { Reset(); }

  Interface* Get() const { return pointer_; }
  Interface* operator->() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }

  void Reset() {
    if (pointer_ != nullptr) {
      pointer_->Release();
      pointer_ = nullptr;
    }
  }
  // The place a creating call writes its new reference to; the one held is released
  // first. A call that fails may leave anything there: Forget it.
  Interface** Put() {
    Reset();
    return &pointer_;
  }
  void** PutVoid() { return reinterpret_cast<void**>(Put()); }
  // Drops the pointer without a release: what a failed call left is no reference.
  void Forget() { pointer_ = nullptr; }

 private:
  Interface* pointer_ = nullptr;
};
