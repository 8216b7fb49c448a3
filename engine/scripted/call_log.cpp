#include "call_log.h"

#include <cstdio>
#include <mutex>

#include "scripted_view.h"
#include "services/text_codec.h"

namespace scripted {

namespace {
// One lock for the log: the repaint thread and the view's thread may both record.
std::mutex logLock;
}  // namespace

CallLog& CallLog::Instance() {
  static CallLog log;
  return log;
}

void CallLog::Append(std::string entry) {
  std::lock_guard<std::mutex> hold(logLock);
  entries.push_back(std::move(entry));
}

std::vector<std::string> CallLog::Entries() const {
  std::lock_guard<std::mutex> hold(logLock);
  return entries;
}

void CallLog::Clear() {
  std::lock_guard<std::mutex> hold(logLock);
  entries.clear();
}

std::string FormatArgument(wkeWebView view) {
  if (view == nullptr) return "v0";
  int id = ViewRegistry::Instance().IdOf(view);
  return id > 0 ? "v" + std::to_string(id) : "v?";
}

std::string FormatArgument(const char16_t* text) {
  if (text == nullptr) return "null";
  return "\"" + services::Utf16ToUtf8(text) + "\"";
}

std::string FormatArgument(const char* text) {
  if (text == nullptr) return "null";
  return "\"" + std::string(text) + "\"";
}

std::string FormatArgument(bool value) { return value ? "1" : "0"; }
std::string FormatArgument(int value) { return std::to_string(value); }
std::string FormatArgument(unsigned value) { return std::to_string(value); }

std::string FormatArgument(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

std::string FormatArgument(const void* pointer) {
  if (pointer == nullptr) return "null";
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(pointer)));
  return text;
}

std::string FormatBody(const char* body, int length) {
  if (body == nullptr) return "null";
  std::string text = "\"";
  for (int i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(body[i]);
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      text += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      text += escaped;
    }
  }
  return text + "\"";
}

}  // namespace scripted
