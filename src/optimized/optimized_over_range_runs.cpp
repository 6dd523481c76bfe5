/*
 * Splits a run of 16-byte float pixels by testing the three floats after each pixel's leading one,
 * and hands out a staging buffer allocated once and freed with its holder.
 */
#include "optimized/optimized_over_range_runs.h"

#include "kernels/unaligned.h"
#include "runtime/qor_globals.h"

namespace {

bool InRange(const uint8_t* pixel) {
  for (uint32_t k = 1; k <= 3; ++k) {
    const float v = LoadF32(pixel + 4 * k);
    if (v < 0.0f || v > 1.0f) return false;
  }
  return true;
}

}  // namespace

uint32_t CountOutOfRange(const uint8_t* source, uint32_t count) {
  uint32_t n = 0;
  while (n < count && !InRange(source + uint64_t(n) * kFloatRGBBytes)) ++n;
  return n;
}

uint32_t CountInRange(const uint8_t* source, uint32_t count, uint32_t limit) {
  // With count 1000 and limit 256 the scan ends at 256, even when pixel 256 is in range too.
  const uint32_t end = count < limit ? count : limit;
  uint32_t n = 0;
  while (n < end && InRange(source + uint64_t(n) * kFloatRGBBytes)) ++n;
  return n;
}

QOROverRangeStaging::~QOROverRangeStaging() {
  if (data_ != nullptr) engine_->Free(data_);
}

uint8_t* QOROverRangeStaging::Get() {
  if (data_ == nullptr) data_ = static_cast<uint8_t*>(engine_->Allocate(bytes_));
  return data_;
}
