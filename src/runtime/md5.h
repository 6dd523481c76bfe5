#pragma once
// MD5 message digest (RFC 1321), used for ICC profile identifiers.

#include <cstdint>

class QORMD5 {
 public:
  QORMD5() noexcept;

  // Raises 'parm' only if the bounded copy into the block buffer is refused.
  void Update(const void* bytes, uint32_t count);
  // Pads and finishes on the first call; later calls return the same 16 bytes.
  const uint8_t* Final();

 private:
  void Transform(const uint8_t block[64]) noexcept;

  uint32_t state_[4];
  uint32_t bits_[2];  // message length in bits: low word, high word
  uint8_t buffer_[64];
  uint8_t finished_;
  uint8_t digest_[16];
};
