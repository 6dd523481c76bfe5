/*
 * Keeps a running checksum with one table lookup per byte, so data fed in pieces gives the same
 * value as in one call.
 */
#include "runtime/qor_crc.h"

QORCRC::QORCRC() noexcept : value_(kStartValue) {
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1u) ? (c >> 1) ^ kPolynomial : c >> 1;
    table_[i] = c;
  }
}

void QORCRC::Update(const void* bytes, uint64_t count) noexcept {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  uint32_t v = value_;
  for (uint64_t i = 0; i < count; ++i) v = (v >> 8) ^ table_[(v ^ p[i]) & 0xFFu];
  value_ = v;
}
