#include "console_message.h"

namespace wkechromium {

namespace {

using Json = nlohmann::json;

constexpr int kSourceScript = 2;
constexpr int kSourceConsole = 4;
constexpr int kLevelError = 3;

int ConsoleLevel(const std::string& type) {
  if (type == "warning") return 2;
  if (type == "error" || type == "assert") return kLevelError;
  if (type == "debug") return 4;
  if (type == "info") return 5;
  return 1;
}

std::string RemoteObjectText(const Json& object) {
  if (object.contains("value")) {
    const Json& v = object["value"];
    if (v.is_string()) return v.get<std::string>();
    return v.dump();
  }
  if (object.contains("unserializableValue")) return object["unserializableValue"].get<std::string>();
  if (object.contains("description")) return object["description"].get<std::string>();
  return object.value("type", std::string("undefined"));
}

// The 1-based line of a 0-based "lineNumber" field; 0 when it is missing or no line
// number at all (a fraction, a negative or an out-of-range number is not read).
uint32_t OneBasedLine(const Json& object) {
  auto field = object.find("lineNumber");
  if (field == object.end() || !field->is_number_integer()) return 0;
  if (field->is_number_unsigned()) {
    uint64_t line = field->get<uint64_t>();
    return line < UINT32_MAX ? static_cast<uint32_t>(line) + 1 : 0;
  }
  int64_t line = field->get<int64_t>();
  return line >= 0 && line < int64_t{UINT32_MAX} ? static_cast<uint32_t>(line) + 1 : 0;
}

}  // namespace

ConsoleEntry ConsoleEntryOfCall(const Json& params) {
  ConsoleEntry entry;
  entry.source = kSourceConsole;
  for (const auto& arg : params.value("args", Json::array())) {
    if (!entry.text.empty()) entry.text += ' ';
    entry.text += RemoteObjectText(arg);
  }
  if (params.contains("stackTrace")) {
    const Json& frames = params["stackTrace"].value("callFrames", Json::array());
    if (!frames.empty()) {
      entry.url = frames[0].value("url", std::string());
      if (frames[0].is_object()) entry.line = OneBasedLine(frames[0]);
    }
  }
  entry.level = ConsoleLevel(params.value("type", std::string()));
  return entry;
}

ConsoleEntry ConsoleEntryOfException(const Json& params) {
  const Json& details = params.at("exceptionDetails");
  ConsoleEntry entry;
  entry.source = kSourceScript;
  entry.level = kLevelError;
  entry.text = details.value("text", std::string());
  if (details.contains("exception")) entry.text += " " + RemoteObjectText(details["exception"]);
  entry.url = details.value("url", std::string());
  entry.line = OneBasedLine(details);
  return entry;
}

}  // namespace wkechromium
