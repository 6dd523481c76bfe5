#pragma once
// 32-bit CRC for de-duplication and change detection: the reflected polynomial
// 0xEDB88320, preset 0x1BADBABE, no final inversion. 0 is never reported, so
// callers can keep 0 for "not computed" or "absent".

#include <cstdint>

class QORCRC {
 public:
  static constexpr uint32_t kStartValue = 0x1BADBABEu;
  static constexpr uint32_t kPolynomial = 0xEDB88320u;

  QORCRC() noexcept;

  void Reset() noexcept { value_ = kStartValue; }
  // A count of 0 changes nothing (bytes may then be null).
  void Update(const void* bytes, uint64_t count) noexcept;
  // The running value, with 0 reported as 1; updating goes on from the true value.
  uint32_t Value() const noexcept { return value_ != 0 ? value_ : 1u; }

 private:
  uint32_t value_;
  // Each object builds its own table: nothing shared, nothing to lock.
  uint32_t table_[256];
};
