#include "figures_file.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace bench {

std::string FiguresJson(const NamedFigures& figures) {
  std::string json = "{";
  for (size_t i = 0; i < figures.size(); ++i) {
    char number[64];
    // JSON has no infinity and no NaN: a figure that is not a number is null.
    if (std::isfinite(figures[i].second))
      snprintf(number, sizeof number, "%.6g", figures[i].second);
    else
      snprintf(number, sizeof number, "null");
    json += (i ? ",\n  \"" : "\n  \"") + figures[i].first + "\": " + number;
  }
  return json + (figures.empty() ? "}\n" : "\n}\n");
}

bool WriteFiguresFile(const std::string& path, const NamedFigures& figures) {
  std::error_code ignored;
  const std::filesystem::path file(path);
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ignored);
  std::ofstream out(path, std::ios::trunc);
  out << FiguresJson(figures);
  return static_cast<bool>(out.flush());
}

}  // namespace bench
