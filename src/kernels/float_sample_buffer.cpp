/*
 * Lays out a chunk of float pixels in the record's own storage and converts single samples to and
 * from integer scales. Init must run before the accessors, since they address samples through data
 * and stride.
 */
#include "kernels/float_sample_buffer.h"

#include <algorithm>

FloatSampleBuffer& FloatSampleBuffer::Init(uint32_t channels, uint32_t requestedPixels) {
  const uint32_t c = std::max<uint32_t>(channels, 1);
  stride = (c + 3) & ~3u;
  const uint32_t bytes = c <= 4 ? kSmallStorageBytes : kStorageBytes;
  // Rounded down to a multiple of 32 pixels: 9 channels give a stride of 12, so 16384 / 48 = 341
  // becomes 320.
  const uint32_t fit = (bytes / (4 * stride)) & ~31u;
  // Unsigned: a request of 2^31 pixels or more must not turn into an oversized chunk.
  pixelsPerChunk = std::min(requestedPixels, fit);
  const uintptr_t base = reinterpret_cast<uintptr_t>(storage);
  // Moves up by 0 to 31 bytes to reach a 32-byte boundary; the spare kAlignment bytes of storage
  // cover the shift.
  data = reinterpret_cast<float*>(storage + ((kAlignment - (base & (kAlignment - 1))) & (kAlignment - 1)));
  return *this;
}

int32_t FloatSampleBuffer::Get8(uint32_t pixel, uint32_t channel) const {
  return TruncateToInt32(static_cast<double>(At(pixel, channel)) * 255.0 + 0.5);
}

int32_t FloatSampleBuffer::Get16(uint32_t pixel, uint32_t channel) const {
  return TruncateToInt32(static_cast<double>(At(pixel, channel)) * 65535.0 + 0.5);
}

int32_t FloatSampleBuffer::Get15(uint32_t pixel, uint32_t channel) const {
  return TruncateToInt32(static_cast<double>(At(pixel, channel)) * 32768.0 + 0.5);
}

int32_t FloatSampleBuffer::Get20Fixed(uint32_t pixel, uint32_t channel) const {
  // Scaling by a power of two changes only the exponent, so float loses no precision here.
  const float scaled = At(pixel, channel) * 1048576.0f;
  return TruncateToInt32(static_cast<double>(scaled) + 0.5);
}

double FloatSampleBuffer::GetFloat(uint32_t pixel, uint32_t channel) const {
  return static_cast<double>(At(pixel, channel));
}

void FloatSampleBuffer::Set8(uint32_t pixel, uint32_t channel, uint8_t value) {
  At(pixel, channel) = static_cast<float>(value / 255.0);
}

void FloatSampleBuffer::Set16(uint32_t pixel, uint32_t channel, uint16_t value) {
  At(pixel, channel) = static_cast<float>(value) / 65535.0f;
}

void FloatSampleBuffer::Set15(uint32_t pixel, uint32_t channel, uint16_t value) {
  At(pixel, channel) = static_cast<float>(value * (1.0 / 32768.0));
}

void FloatSampleBuffer::SetFloat(uint32_t pixel, uint32_t channel, double value) {
  At(pixel, channel) = static_cast<float>(value);
}
