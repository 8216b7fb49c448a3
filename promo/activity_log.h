// The progress log: the list box 记录列表框, and the day's record file in the user's
// log folder (services/records.h). Every line is the local date and time immediately
// followed by the message.
#pragma once

#include <string>

class ActivityLogType {
 public:
  // Appends "<date-time><message>" as the last item. User-interface thread only.
  void append(const std::string& message);
};

extern ActivityLogType ActivityLog;
