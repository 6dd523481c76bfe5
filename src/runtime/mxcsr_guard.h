#pragma once
// Scope guard that runs float work with flush-to-zero and round-to-nearest,
// restoring the caller's mode only when it had to change it.

#include <cstdint>

class MXCSRGuard {
 public:
  MXCSRGuard() noexcept;
  ~MXCSRGuard();
  MXCSRGuard(const MXCSRGuard&) = delete;
  MXCSRGuard& operator=(const MXCSRGuard&) = delete;

  bool Changed() const noexcept { return changed_ != 0; }

  static constexpr uint32_t kRoundingMask = 0x6000;
  static constexpr uint32_t kFlushToZero = 0x8000;

 private:
  uint32_t saved_;
  uint8_t changed_;
};

// Thin access to the control word, for the guard and its tests.
uint32_t ReadFloatControlWord() noexcept;
void WriteFloatControlWord(uint32_t word) noexcept;
