// Reference counting for the objects of the software graphics modules. Every object
// counts itself among the live graphics objects and journals its releases, so tests
// can see what was released and when.
#pragma once

#include <atomic>

#include "platform/graphics_journal.h"
#include "win/types.h"

namespace platform {

class RefCount {
 public:
  explicit RefCount(const char* interfaceName) : name_(interfaceName) { CountGraphicsObject(1); }
  ~RefCount() { CountGraphicsObject(-1); }
  RefCount(const RefCount&) = delete;
  RefCount& operator=(const RefCount&) = delete;

  ULONG Add() { return ++count_; }
  // The count left; the owner deletes itself at 0.
  // Releases made by the program are journaled; the modules' own are not.
  ULONG Drop(bool journal = true) {
    ULONG left = --count_;
    if (journal) RecordGraphicsCall("%s.Release() -> %u", name_, left);
    return left;
  }
  ULONG Count() const { return count_; }

 private:
  const char* name_;
  std::atomic<ULONG> count_{1};
};

}  // namespace platform

// AddRef and Release of a class with a RefCount field named refs.
#define GRAPHICS_OBJECT_REFERENCES                            \
  ULONG WINAPI AddRef() override { return refs.Add(); }       \
  ULONG WINAPI Release() override {                           \
    ULONG left = refs.Drop();                                 \
    if (left == 0) delete this;                               \
    return left;                                              \
  }                                                           \
  ULONG ReleaseQuietly() {                                    \
    ULONG left = refs.Drop(false);                            \
    if (left == 0) delete this;                               \
    return left;                                              \
  }

// Marks the C entry points a module exports; everything else stays inside it.
#define MODULE_EXPORT extern "C" __attribute__((visibility("default")))
