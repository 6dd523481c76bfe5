/*
 * Gives the current UTC time broken down or as a 100 ns count, from the running clock or from one
 * fixed time that tests install. Both readers take the same mutex as the setter before they look
 * at the flag and value, so neither sees a half-replaced time.
 */
#include "platform/clock.h"

#include <ctime>
#include <mutex>

namespace platform {
namespace {

std::mutex& ClockMutex() {
  static std::mutex mutex;
  return mutex;
}
bool gFixed = false;
SystemTime gFixedTime{};

}  // namespace

SystemTime ReadSystemTime() noexcept {
  std::lock_guard<std::mutex> hold(ClockMutex());
  if (gFixed) return gFixedTime;
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  // tm counts years from 1900 and months from 0, so tm_year 124 and tm_mon 0 become 2024 and 1.
  return SystemTime{static_cast<uint16_t>(utc.tm_year + 1900), static_cast<uint16_t>(utc.tm_mon + 1),
                    static_cast<uint16_t>(utc.tm_mday), static_cast<uint16_t>(utc.tm_hour),
                    static_cast<uint16_t>(utc.tm_min), static_cast<uint16_t>(utc.tm_sec)};
}

uint64_t CurrentFileTime() noexcept {
  constexpr uint64_t kSecondsFrom1601To1970 = 11644473600ull;
  {
    std::lock_guard<std::mutex> hold(ClockMutex());
    if (gFixed) {
      std::tm utc{};
      utc.tm_year = gFixedTime.year - 1900;
      utc.tm_mon = gFixedTime.month - 1;
      utc.tm_mday = gFixedTime.day;
      utc.tm_hour = gFixedTime.hour;
      utc.tm_min = gFixedTime.minute;
      utc.tm_sec = gFixedTime.second;
      const std::time_t t = timegm(&utc);
      // Times before 1970 give 0; 1970-01-01 00:00:00 itself gives 11644473600 * 10000000 =
      // 116444736000000000.
      return t < 0 ? 0 : (uint64_t(t) + kSecondsFrom1601To1970) * 10000000ull;
    }
  }
  struct timespec now{};
  if (clock_gettime(CLOCK_REALTIME, &now) != 0 || now.tv_sec < 0) return 0;
  return (uint64_t(now.tv_sec) + kSecondsFrom1601To1970) * 10000000ull + uint64_t(now.tv_nsec) / 100;
}

void SetSystemTimeForTesting(const SystemTime* fixed) {
  std::lock_guard<std::mutex> hold(ClockMutex());
  gFixed = fixed != nullptr;
  if (fixed != nullptr) gFixedTime = *fixed;
}

}  // namespace platform
