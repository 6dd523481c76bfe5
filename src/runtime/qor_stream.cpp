/*
 * Typed readers and writers all funnel into the virtual Read and Write, so a stream type supplies
 * raw transfer and inherits the byte order handling. With swap_ set, values are swapped after
 * reading and before writing. The memory stream checks the range before it copies, so a refused
 * call leaves the position where it was.
 */
#include "runtime/qor_stream.h"

#include <cstring>

#include "runtime/qor_exception.h"

void QORStream::Write(uint64_t, const void*) { ThrowQORError(QOR_ERR_GEN); }

uint8_t QORStream::ReadU8() {
  uint8_t v;
  Read(1, &v);
  return v;
}

uint16_t QORStream::ReadU16() {
  uint16_t v;
  Read(2, &v);
  return swap_ ? __builtin_bswap16(v) : v;
}

uint32_t QORStream::ReadU32() {
  uint32_t v;
  Read(4, &v);
  return swap_ ? __builtin_bswap32(v) : v;
}

// Going through ReadU32 applies the swap to the integer bits, before they are taken as a float.
float QORStream::ReadF32() {
  uint32_t bits = ReadU32();
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

void QORStream::ReadU16Array(uint32_t n, uint16_t* destination) {
  if (n > 0x7FFFFFFFu) ThrowQORError(QOR_ERR_EOF);
  Read(uint64_t(n) * 2, destination);
  if (swap_)
    for (uint32_t i = 0; i < n; ++i) destination[i] = __builtin_bswap16(destination[i]);
}

void QORStream::WriteU8(uint8_t value) { Write(1, &value); }

void QORStream::WriteU16(uint16_t value) {
  if (swap_) value = __builtin_bswap16(value);
  Write(2, &value);
}

void QORStream::WriteU32(uint32_t value) {
  if (swap_) value = __builtin_bswap32(value);
  Write(4, &value);
}

void QORStream::WriteF32(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  WriteU32(bits);
}

void QORStream::WriteZeros(uint64_t n) {
  static const uint8_t kZeros[256] = {};
  // 600 zeros go out as pieces of 256, 256 and 88.
  while (n > 0) {
    uint64_t piece = n < sizeof kZeros ? n : sizeof kZeros;
    Write(piece, kZeros);
    n -= piece;
  }
}

bool QORPtrStream::Fits(uint64_t count) const noexcept {
  // A sum that wraps past 64 bits comes out below position_ and is refused.
  uint64_t end = position_ + count;
  return end >= position_ && end <= size_;
}

void QORPtrStream::Read(uint64_t count, void* destination) {
  if (!Fits(count)) ThrowQORError(QOR_ERR_EOF);
  if (count != 0) std::memcpy(destination, buffer_ + position_, count);
  position_ += count;
}

void QORPtrStream::Write(uint64_t count, const void* source) {
  if (!writable_) ThrowQORError(QOR_ERR_GEN);
  if (!Fits(count)) ThrowQORError(QOR_ERR_EOF);
  if (count != 0) std::memcpy(buffer_ + position_, source, count);
  position_ += count;
}
