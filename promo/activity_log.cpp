#include "promo/activity_log.h"

#include <cstdio>

#include "app/main_window.h"
#include "app/settings.h"
#include "browser/text_conversion.h"
#include "services/services.h"

ActivityLogType ActivityLog;

void ActivityLogType::append(const std::string& message) {
  std::string line = services::LocalDateTimeText() + message;
  if (HasMainForm()) MainForm().Get<ui::ListBox>("记录列表框").Append(line);
  if (settings::LogToStdout()) {
    // Operators read the copy on a UTF-8 terminal or in a demo script's output.
    std::string text = TextToUtf8(line);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
}
