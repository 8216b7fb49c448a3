#include "engine_setup.h"

#include <cstring>

#include "engine_binding.h"
#include "message_pump.h"
#include "text_conversion.h"

namespace {

constexpr size_t kOffsetType = 0;
constexpr size_t kOffsetHost = 4;
constexpr size_t kHostField = 100;
constexpr size_t kOffsetPort = 104;
constexpr size_t kOffsetUserName = 108;
constexpr size_t kUserNameField = 50;
constexpr size_t kOffsetPassword = 158;
constexpr size_t kPasswordField = 50;
constexpr size_t kOffsetOptionText = 208;
constexpr size_t kOptionTextField = 1024;
constexpr size_t kOffsetMask = 1232;

void Write32(uint8_t* image, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) image[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Copies the UTF-8 form of text, cut to the field's size less one byte so that the
// field always ends with a zero byte (a multi-byte character may be cut).
void WriteUtf8Field(uint8_t* image, size_t offset, size_t field, const std::string& text) {
  if (text.empty()) return;
  std::string utf8 = TextToUtf8(text);
  size_t n = utf8.size();
  if (n >= field) n = field - 1;
  std::memcpy(image + offset, utf8.data(), n);
}

}  // namespace

void PackEngineSettings(void* destination, EngineSettings& settings) {
  auto* image = static_cast<uint8_t*>(destination);
  Write32(image, kOffsetMask, settings.mask);
  if (settings.mask & kSettingsProxy) {
    Write32(image, kOffsetType, static_cast<uint32_t>(settings.proxy.type));
    WriteUtf8Field(image, kOffsetHost, kHostField, settings.proxy.host);
    Write32(image, kOffsetPort, static_cast<uint32_t>(settings.proxy.port));
    WriteUtf8Field(image, kOffsetUserName, kUserNameField, settings.proxy.userName);
    WriteUtf8Field(image, kOffsetPassword, kPasswordField, settings.proxy.password);
  }
  if ((settings.mask & kSettingsOptionText) && !settings.optionText.empty()) {
    if (settings.optionText.size() >= kOptionTextField) settings.optionText.resize(kOptionTextField - 1);
    std::memcpy(image + kOffsetOptionText, settings.optionText.data(), settings.optionText.size());
  }
}

void InitializeEngine(EngineSettings* settings) {
  if (settings == nullptr) {
    Engine().wkeInitialize();
  } else if (void* block = ProcessHeapAllocZeroed(kWkeSettingsImageSize)) {
    PackEngineSettings(block, *settings);
    Engine().wkeInitializeEx(block);
    ProcessHeapFree(block);
  }
  // Without the settings block the engine is not started with them; the hook is
  // installed all the same.
  InstallMessageHook();
}
