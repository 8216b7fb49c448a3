// The progress log belongs to the promotion engine. The main window lands in the
// tree before it, and the engine's own tests build the main window, so the window
// refers to the log weakly: with the engine linked in, each line goes to
// ActivityLog.append; without it, the line is dropped.
// FIXME: call ActivityLog.append directly once promo/activity_log.cpp is in the tree.
#include "app/main_window_log.h"

#include "promo/activity_log.h"

extern ActivityLogType ActivityLog __attribute__((weak));
// ActivityLogType::append under its linkage name; on i386 a member function takes its
// object as the first stack argument, as this declaration does.
extern "C" void ActivityLogAppend(ActivityLogType* log, const std::string& message) __asm__(
    "_ZN15ActivityLogType6appendERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE") __attribute__((weak));

bool ActivityLogLinked() { return &ActivityLog != nullptr && ActivityLogAppend != nullptr; }

void AppendToActivityLog(const std::string& message) {
  if (ActivityLogLinked()) ActivityLogAppend(&ActivityLog, message);
}
