#pragma once
// The system clock, read under one process-wide lock (creation dates of new profiles).

#include <cstdint>

namespace platform {

// Coordinated universal time, broken down.
struct SystemTime {
  uint16_t year;
  uint16_t month;   // 1 to 12
  uint16_t day;     // 1 to 31
  uint16_t hour;
  uint16_t minute;
  uint16_t second;
};

SystemTime ReadSystemTime() noexcept;

// The current time as a Windows file time (100 ns units since 1601-01-01 UTC); the fixed
// time, at its whole second, while tests fix the clock.
uint64_t CurrentFileTime() noexcept;

// Tests fix the clock; null lets it run again.
void SetSystemTimeForTesting(const SystemTime* fixed);

}  // namespace platform
