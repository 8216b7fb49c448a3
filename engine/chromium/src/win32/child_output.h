// The browser's standard output and error on Windows: one anonymous pipe whose write end
// the child inherits as both. A thread of ours reads it to its end, so that the browser
// never waits on a full pipe, and keeps its first words: a browser that ends at once or
// never answers is then explained by what it said.
#pragma once

#include <windows.h>

#include <mutex>
#include <string>

namespace wkechromium {

class ChildOutput {
 public:
  ChildOutput() = default;
  ~ChildOutput();
  ChildOutput(const ChildOutput&) = delete;
  ChildOutput& operator=(const ChildOutput&) = delete;

  // The pipe; its write end (inheritable) is for the child.
  bool Open();
  HANDLE ChildEnd() const { return childEnd; }
  // After the child has started (or failed to): our copy of its end goes, and reading
  // begins.
  void StartReading();
  // Waits a moment for the pipe's end (every process that held it gone), then stops
  // the reading however far it got.
  void Stop();
  // Its first words, its lines joined on one, bounded.
  std::string Said();

 private:
  static DWORD WINAPI ReaderMain(void* self);
  void Read();

  HANDLE ourEnd = nullptr;
  HANDLE childEnd = nullptr;
  HANDLE reader = nullptr;
  std::mutex lock;  // guards kept
  std::string kept;
};

}  // namespace wkechromium
