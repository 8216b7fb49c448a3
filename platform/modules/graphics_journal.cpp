/*
 * Keeps a process-wide list of formatted graphics calls, added to only while recording is on, and
 * a count of living graphics objects; each thread can suspend its own recording.
 */
#include "platform/graphics_journal.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace platform {
namespace {

struct Journal {
  std::mutex lock;
  std::atomic<bool> on{false};
  std::vector<std::string> entries;
};

// Allocated once and never deleted, so the journal stays usable during static destruction.
Journal& TheJournal() {
  static Journal* journal = new Journal;
  return *journal;
}

std::atomic<int> objectsAlive{0};
thread_local int pauses = 0;

}  // namespace

void StartGraphicsJournal() {
  Journal& journal = TheJournal();
  std::lock_guard<std::mutex> guard(journal.lock);
  journal.entries.clear();
  journal.on = true;
}

void StopGraphicsJournal() { TheJournal().on = false; }

bool GraphicsJournalOn() { return TheJournal().on; }

void RecordGraphicsCall(const char* format, ...) {
  Journal& journal = TheJournal();
  // Both checks run without the lock, so a call costs little when nothing records.
  if (!journal.on || pauses > 0) return;
  char text[256];
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  std::lock_guard<std::mutex> guard(journal.lock);
  journal.entries.emplace_back(text);
}

// Pauses nest: this thread records again only after every pause object is destroyed.
GraphicsJournalPause::GraphicsJournalPause() { ++pauses; }
GraphicsJournalPause::~GraphicsJournalPause() { --pauses; }

std::vector<std::string> GraphicsJournal() {
  Journal& journal = TheJournal();
  std::lock_guard<std::mutex> guard(journal.lock);
  return journal.entries;
}

int GraphicsObjectsAlive() { return objectsAlive; }

void CountGraphicsObject(int change) { objectsAlive += change; }

}  // namespace platform
