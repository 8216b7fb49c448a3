#include "promo/activity_log.h"

#include <cstdio>

#include "browser/text_conversion.h"
#include "main_form_names.h"
#include "platform/clock.h"
#include "promo/settings.h"
#include "services/records.h"
#include "ui/form.h"
#include "ui/list_box.h"

ActivityLogType ActivityLog;

void ActivityLogType::append(const std::string& message) {
  std::string line = platform::LocalDateTimeText() + message;
  if (ui::HasMainForm()) ui::MainForm().Get<ui::ListBox>(main_form::kLogList).Append(line);
  // The day's record file keeps it after the window has gone.
  services::RecordProgressLine(line);
  if (settings::LogToStdout()) {
    // Operators read the copy on a UTF-8 terminal or in a demo script's output.
    std::string text = TextToUtf8(line);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
}
