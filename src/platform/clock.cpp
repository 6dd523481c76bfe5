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
  return SystemTime{static_cast<uint16_t>(utc.tm_year + 1900), static_cast<uint16_t>(utc.tm_mon + 1),
                    static_cast<uint16_t>(utc.tm_mday), static_cast<uint16_t>(utc.tm_hour),
                    static_cast<uint16_t>(utc.tm_min), static_cast<uint16_t>(utc.tm_sec)};
}

void SetSystemTimeForTesting(const SystemTime* fixed) {
  std::lock_guard<std::mutex> hold(ClockMutex());
  gFixed = fixed != nullptr;
  if (fixed != nullptr) gFixedTime = *fixed;
}

}  // namespace platform
