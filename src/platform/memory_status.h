#pragma once
// Memory status of the system: the committed bytes that memory reservations are settled
// against.

#include <cstdint>

namespace platform {

// Bytes committed on the system (the kernel's committed address space).
uint64_t CommitCharge() noexcept;

// Tests replace the measure; null restores the system's.
void SetCommitChargeSourceForTesting(uint64_t (*source)());

}  // namespace platform
