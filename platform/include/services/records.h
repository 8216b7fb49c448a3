// Records that outlive the window: every progress-log line in a file of its day, and
// the diagnostic output beside it, in the user's log folder. The files are UTF-8 text
// (on Windows with a byte-order mark and CR LF, as Notepad expects), one dated line
// each, written through line by line so that a crash loses nothing. Record files
// older than 30 days are removed. A folder that cannot be written stops nothing: it
// is said once on the diagnostic output and nothing is kept.
#pragma once

#include <string>

namespace services {

// The user's log folder of a product (UTF-8 path; product in program text): on
// Windows %LOCALAPPDATA%\<product>\logs, on Linux $XDG_STATE_HOME/<product>/logs
// ($XDG_STATE_HOME defaults to ~/.local/state). Empty when neither place is known.
std::string UserLogFolder(const std::string& product);

// Keeps the records in that folder (UTF-8 path), made when it is missing, from now
// on; an empty folder keeps none. Removes the record files of days more than 30 days
// before today, and again at each change of day.
void KeepRecordsIn(const std::string& folder);

// Appends a progress-log line (program text, already dated) to the day's file
// "YYYY-MM-DD.log". The diagnostic output goes to "YYYY-MM-DD.diagnostic.log" by
// itself (DiagnosticOutput), each line after the date and time.
void RecordProgressLine(const std::string& line);

// The file names of a day (the local date of the clock's wall time).
std::string ProgressRecordName(const std::string& date);
std::string DiagnosticRecordName(const std::string& date);

}  // namespace services
