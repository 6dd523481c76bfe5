/*
 * Reports committed memory from an installed source function or, without one, from /proc/meminfo.
 */
#include "platform/memory_status.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace platform {
namespace {

std::atomic<uint64_t (*)()> gSource{nullptr};

uint64_t SystemCommitCharge() noexcept {
  FILE* file = std::fopen("/proc/meminfo", "r");
  // An unreadable file and a missing line both end as 0 bytes.
  if (file == nullptr) return 0;
  char line[128];
  uint64_t kib = 0;
  while (std::fgets(line, sizeof line, file) != nullptr) {
    unsigned long long value = 0;
    if (std::sscanf(line, "Committed_AS: %llu kB", &value) == 1) {
      kib = value;
      break;
    }
  }
  std::fclose(file);
  // The kernel reports KiB: 2048 kB becomes 2097152 bytes.
  return kib * 1024;
}

}  // namespace

uint64_t CommitCharge() noexcept {
  // Loaded once, so the pointer tested is the one called even if it is replaced meanwhile.
  if (auto source = gSource.load()) return source();
  return SystemCommitCharge();
}

void SetCommitChargeSourceForTesting(uint64_t (*source)()) { gSource.store(source); }

}  // namespace platform
