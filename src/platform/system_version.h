#pragma once
// The Windows version whose services the platform layer provides. It offers the services of
// current systems (display profiles through the display, not adapter enumeration; device-model
// profiles named by extension), so it answers 10.0 with service pack 0. Tests choose another.

#include <cstdint>

namespace platform {

struct SystemVersion {
  uint16_t major;
  uint16_t minor;
  uint16_t servicePackMajor;
};

SystemVersion GetSystemVersion();
// Each of the three at least the given one.
bool IsSystemVersionAtLeast(uint16_t major, uint16_t minor, uint16_t servicePackMajor);
// Null restores 10.0.0.
void SetSystemVersionForTesting(const SystemVersion* version);

}  // namespace platform
