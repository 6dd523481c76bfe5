/*
 * Answers setting lookups with the caller's default unless a decimal separator was installed for
 * "sDecimal"; a mutex guards that shared override.
 */
#include "platform/intl_settings.h"

#include <cstring>
#include <mutex>
#include <string>

namespace platform {

namespace {

std::mutex gMutex;
bool gHasDecimal = false;
std::string gDecimal;

}  // namespace

uint32_t GetIntlSetting(const char* key, const char* defaultValue, char* buffer, uint32_t size) noexcept {
  if (buffer == nullptr || size == 0) return 0;
  // Held until the copy is done, because value may point into gDecimal, which the setter can
  // reallocate.
  std::lock_guard<std::mutex> lock(gMutex);
  const char* value = defaultValue != nullptr ? defaultValue : "";
  if (key != nullptr && std::strcmp(key, "sDecimal") == 0 && gHasDecimal) value = gDecimal.c_str();
  size_t n = std::strlen(value);
  // With size 4, "abcdef" is cut to "abc" and its terminator.
  if (n > size - 1) n = size - 1;
  std::memcpy(buffer, value, n);
  buffer[n] = 0;
  return uint32_t(n);
}

void SetIntlDecimalSeparatorForTesting(const char* value) {
  std::lock_guard<std::mutex> lock(gMutex);
  gHasDecimal = value != nullptr;
  gDecimal = value != nullptr ? value : "";
}

}  // namespace platform
