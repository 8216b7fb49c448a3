// The main window's lines in the progress log.
#pragma once

#include <string>

// ActivityLog.append when the progress log is part of the program; nothing otherwise.
void AppendToActivityLog(const std::string& message);
// Whether the progress log is part of the program.
bool ActivityLogLinked();
