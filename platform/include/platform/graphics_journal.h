// A journal of the calls made on the software graphics modules (Direct2D, imaging
// components, Direct3D 9), for tests that compare call sequences with a table. Off
// unless a test starts it; every module writes to this one journal, so calls on
// objects of different modules appear in the order they were made.
#pragma once

#include <string>
#include <vector>

namespace platform {

void StartGraphicsJournal();  // clears and records from now on
void StopGraphicsJournal();
bool GraphicsJournalOn();
// Appends one entry, printf-style, when the journal is on.
void RecordGraphicsCall(const char* format, ...) __attribute__((format(printf, 1, 2)));
// While one lives on a thread, that thread records nothing: for the modules' own
// calls on each other's objects, which are no calls of the program.
class GraphicsJournalPause {
 public:
  GraphicsJournalPause();
  ~GraphicsJournalPause();
  GraphicsJournalPause(const GraphicsJournalPause&) = delete;
  GraphicsJournalPause& operator=(const GraphicsJournalPause&) = delete;
};

// The entries recorded so far; the journal keeps recording.
std::vector<std::string> GraphicsJournal();

// Objects of the software graphics modules alive now (factories, targets, bitmaps,
// devices, textures, locks...). Tests use it to see that everything was released.
int GraphicsObjectsAlive();
void CountGraphicsObject(int change);

}  // namespace platform
