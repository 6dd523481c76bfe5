#pragma once
// One chunk of pixels as 32-bit floats, every pixel padded to a multiple of four floats.
// The samples live inside the record so that no allocation happens while pixels flow.

#include <cstddef>
#include <cstdint>

struct FloatSampleBuffer {
  static constexpr uint32_t kStorageBytes = 16384;      // samples for 5..16 channels
  static constexpr uint32_t kSmallStorageBytes = 4096;  // samples for 1..4 channels
  static constexpr uint32_t kAlignment = 32;
  static constexpr uint32_t kMaxChannels = 16;

  float* data = nullptr;         // first 32-byte aligned address of storage
  uint32_t pixelsPerChunk = 0;   // pixels one chunk holds
  uint32_t stride = 0;           // floats per pixel: channels rounded up to 4
  alignas(8) unsigned char storage[kStorageBytes + kAlignment];

  FloatSampleBuffer() = default;
  FloatSampleBuffer(const FloatSampleBuffer&) = delete;  // data points into this record
  FloatSampleBuffer& operator=(const FloatSampleBuffer&) = delete;

  // Sets data, stride and pixels per chunk for channels 1..16 and the wanted pixel count.
  FloatSampleBuffer& Init(uint32_t channels, uint32_t requestedPixels);

  float* Pixel(uint32_t pixel) { return data + static_cast<size_t>(pixel) * stride; }
  const float* Pixel(uint32_t pixel) const { return data + static_cast<size_t>(pixel) * stride; }
  float& At(uint32_t pixel, uint32_t channel) { return Pixel(pixel)[channel]; }
  float At(uint32_t pixel, uint32_t channel) const { return Pixel(pixel)[channel]; }

  // Readers: scale in double, add 0.5 and truncate toward zero; no clamping.
  int32_t Get8(uint32_t pixel, uint32_t channel) const;
  int32_t Get16(uint32_t pixel, uint32_t channel) const;
  int32_t Get15(uint32_t pixel, uint32_t channel) const;
  int32_t Get20Fixed(uint32_t pixel, uint32_t channel) const;
  double GetFloat(uint32_t pixel, uint32_t channel) const;

  void Set8(uint32_t pixel, uint32_t channel, uint8_t value);
  void Set16(uint32_t pixel, uint32_t channel, uint16_t value);
  void Set15(uint32_t pixel, uint32_t channel, uint16_t value);
  void SetFloat(uint32_t pixel, uint32_t channel, double value);
};

static_assert(offsetof(FloatSampleBuffer, data) == 0);
static_assert(offsetof(FloatSampleBuffer, pixelsPerChunk) == 8);
static_assert(offsetof(FloatSampleBuffer, stride) == 12);
static_assert(offsetof(FloatSampleBuffer, storage) == 16);

// Truncation toward zero as the processor does it: a value outside the i32 range (or NaN)
// gives INT32_MIN instead of undefined behaviour.
inline int32_t TruncateToInt32(double v) {
  if (v > -2147483649.0 && v < 2147483648.0) return static_cast<int32_t>(v);
  return INT32_MIN;
}
