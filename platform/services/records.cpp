// The daily record files: which file a line goes to, the 30-day sweep and the one
// notice of a folder that cannot be written. The file operations are the system's
// (posix/record_files.cpp, win32/record_files.cpp).
#include <mutex>

#include "platform/clock.h"
#include "record_files.h"
#include "services/diagnostics.h"
#include "services/records.h"
#include "services/text_codec.h"

namespace services {
namespace {

constexpr int64_t kDayMs = 24LL * 60 * 60 * 1000;
constexpr int kKeptDays = 30;

struct RecordState {
  std::mutex lock;
  std::string folder;
  std::string sweptDate;     // the day of the last sweep
  bool failureSaid = false;  // the folder's failure is said once per folder
};

RecordState& State() {
  static auto* state = new RecordState;  // outlives every static destructor
  return *state;
}

// "YYYY-MM-DD" at the start of a record file's name, or empty.
std::string DateOfRecordName(const std::string& name) {
  if (name.size() < 14) return {};
  for (size_t i = 0; i < 10; ++i) {
    bool dash = i == 4 || i == 7;
    if (dash ? name[i] != '-' : (name[i] < '0' || name[i] > '9')) return {};
  }
  std::string date = name.substr(0, 10);
  if (name != ProgressRecordName(date) && name != DiagnosticRecordName(date)) return {};
  return date;
}

// Removes the record files of days before the cut-off; other files stay.
void SweepLocked(RecordState& state, int64_t wallMs) {
  std::string cutOff = platform::LocalDateText(wallMs - kKeptDays * kDayMs);
  for (const std::string& name : records::FileNames(state.folder)) {
    std::string date = DateOfRecordName(name);
    if (!date.empty() && date < cutOff) records::RemoveFile(records::JoinPath(state.folder, name));
  }
}

// Appends one line to the day's file of the given naming. Answers the notice to give
// when the folder failed for the first time (given outside the lock, since the
// notice itself is diagnostic output).
std::string AppendLine(std::string (*nameOf)(const std::string&), const std::string& line) {
  RecordState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  if (state.folder.empty()) return {};
  int64_t now = platform::ClockWallMs();
  std::string date = platform::LocalDateText(now);
  bool written = records::MakeFolders(state.folder);
  if (written && date != state.sweptDate) {
    state.sweptDate = date;
    SweepLocked(state, now);
  }
  written = written && records::AppendToFile(records::JoinPath(state.folder, nameOf(date)), records::kFileHead,
                                             line + records::kLineEnd);
  if (written || state.failureSaid) return {};
  state.failureSaid = true;
  return "the log folder " + state.folder + " cannot be written: the records are not kept there";
}

void Notice(const std::string& text) {
  if (!text.empty()) DiagnosticOutput(text);
}

}  // namespace

std::string ProgressRecordName(const std::string& date) { return date + ".log"; }
std::string DiagnosticRecordName(const std::string& date) { return date + ".diagnostic.log"; }

std::string UserLogFolder(const std::string& product) {
  std::string base = records::UserStateFolder();
  auto name = StrictGbkToUtf8(product);
  if (base.empty() || !name || name->empty()) return {};
  return records::JoinPath(records::JoinPath(base, *name), "logs");
}

void KeepRecordsIn(const std::string& folder) {
  std::string notice;
  {
    RecordState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    state.folder = folder;
    state.sweptDate.clear();
    state.failureSaid = false;
    if (folder.empty()) return;
    int64_t now = platform::ClockWallMs();
    if (records::MakeFolders(folder)) {
      state.sweptDate = platform::LocalDateText(now);
      SweepLocked(state, now);
    } else {
      state.failureSaid = true;
      notice = "the log folder " + folder + " cannot be made: the records are not kept there";
    }
  }
  Notice(notice);
}

void RecordProgressLine(const std::string& line) {
  auto text = StrictGbkToUtf8(line);
  Notice(AppendLine(ProgressRecordName, text ? *text : line));
}

// Called by DiagnosticOutput with the line as it went out (UTF-8).
void RecordDiagnosticLine(const std::string& line) {
  Notice(AppendLine(DiagnosticRecordName, platform::LocalDateTimeText() + " " + line));
}

}  // namespace services
