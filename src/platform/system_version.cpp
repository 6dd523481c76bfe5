/*
 * Keeps an optional version override packed in one atomic word, so a reader never sees parts of
 * two versions.
 */
#include "platform/system_version.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<uint64_t> gVersion{0};  // 0: not set; else 1 << 48 | major << 32 | minor << 16 | pack
}

SystemVersion GetSystemVersion() {
  const uint64_t v = gVersion.load();
  if (v == 0) return SystemVersion{10, 0, 0};
  // Each cast keeps the low 16 bits, which drops the marker at bit 48: 1 << 48 | 6 << 32 | 1 << 16
  // reads back as 6, 1, 0.
  return SystemVersion{uint16_t(v >> 32), uint16_t(v >> 16), uint16_t(v)};
}

bool IsSystemVersionAtLeast(uint16_t major, uint16_t minor, uint16_t servicePackMajor) {
  const SystemVersion v = GetSystemVersion();
  return v.major >= major && v.minor >= minor && v.servicePackMajor >= servicePackMajor;
}

void SetSystemVersionForTesting(const SystemVersion* version) {
  gVersion.store(version == nullptr ? 0
                                    : (uint64_t(1) << 48 | uint64_t(version->major) << 32 |
                                       uint64_t(version->minor) << 16 | version->servicePackMajor));
}

}  // namespace platform
