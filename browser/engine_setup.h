// Starting the engine once per process, plainly or with a settings record, and the
// fixed 1236-byte settings image that wkeInitializeEx reads.
#pragma once

#include <cstdint>
#include <string>

struct ProxySettings {
  int32_t type = 0;  // the engine's proxy type number
  std::string host;
  int32_t port = 0;
  std::string userName;
  std::string password;
};

constexpr uint32_t kSettingsProxy = 1;
constexpr uint32_t kSettingsOptionText = 2;

struct EngineSettings {
  ProxySettings proxy;     // valid when mask has kSettingsProxy
  std::string optionText;  // GBK; valid when mask has kSettingsOptionText
  uint32_t mask = 0;
};

// Starts the engine (wkeInitialize without settings, else wkeInitializeEx with the
// packed image) and then installs the calling thread's message hook.
void InitializeEngine(EngineSettings* settings = nullptr);

// Writes the image into destination, a zero-filled block of at least 1236 bytes. An
// option text of 1024 bytes or more is cut to 1023 in the caller's record too.
void PackEngineSettings(void* destination, EngineSettings& settings);
