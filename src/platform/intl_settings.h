#pragma once
// The [intl] profile settings the engine reads: only "sDecimal", the decimal
// separator, which is "." unless a test sets it.

#include <cstdint>

namespace platform {

// Copies the setting (or defaultValue when it is absent) into buffer, cut to
// size - 1 bytes and terminated; returns the bytes copied without the terminator.
uint32_t GetIntlSetting(const char* key, const char* defaultValue, char* buffer, uint32_t size) noexcept;

// Sets "sDecimal" for tests; null makes it absent again.
void SetIntlDecimalSeparatorForTesting(const char* value);

}  // namespace platform
