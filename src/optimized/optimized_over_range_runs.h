#pragma once
// The run split of the float holders: 'fRGB' pixels whose R, G and B lie in 0..1 take an
// 8-bit fast path in runs of at most kOverRangeRunPixels, the others go to the exact
// transform. A NaN component is neither below 0 nor above 1, so it counts as in range.

#include <cstdint>

class QORGlobals;

inline constexpr uint32_t kOverRangeRunPixels = 256;
inline constexpr uint32_t kFloatRGBBytes = 16;
inline constexpr uint32_t kRGB8Bytes = 4;

// Leading pixels of the 'fRGB' run (at most count) that are out of range.
uint32_t CountOutOfRange(const uint8_t* source, uint32_t count);
// Leading pixels of the 'fRGB' run that are in range, at most limit.
uint32_t CountInRange(const uint8_t* source, uint32_t count, uint32_t limit);

// A staging buffer from the engine allocator, taken on first use and returned on every way out.
class QOROverRangeStaging {
 public:
  QOROverRangeStaging(QORGlobals* engine, uint32_t bytes) noexcept : engine_(engine), bytes_(bytes) {}
  ~QOROverRangeStaging();
  QOROverRangeStaging(const QOROverRangeStaging&) = delete;
  QOROverRangeStaging& operator=(const QOROverRangeStaging&) = delete;

  // 'memF' when refused.
  uint8_t* Get();

 private:
  QORGlobals* engine_;
  uint32_t bytes_;
  uint8_t* data_ = nullptr;
};
