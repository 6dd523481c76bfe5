/*
 * Shapes a probed 256-entry curve into one that can be inverted, then tabulates and reads that
 * inverse. Smoothing gives every step a positive minimum, which leaves the inversion no flat
 * stretches to resolve. The arithmetic is integer throughout, with halves rounded by an added
 * bias.
 */
#include "optimized/optimized_curves.h"

#include <algorithm>

void SmoothCurve256(uint16_t curve[256], uint32_t k) {
  const int32_t m = static_cast<int32_t>(129 / k);
  const int32_t M = static_cast<int32_t>(129 * k);
  // Each pass starts from one fixed end and leaves room to reach the other within the step limits.
  // Averaging them keeps the limits; k = 2 gives steps of 64 to 258.
  int32_t forward[256], backward[256];
  forward[0] = 0;
  for (int32_t i = 1; i < 256; ++i) {
    const int32_t capped = std::min({int32_t{curve[i]}, forward[i - 1] + M, 32768 - m * (255 - i)});
    forward[i] = std::max({forward[i - 1] + m, 32768 - M * (255 - i), capped});
  }
  backward[255] = 32768;
  for (int32_t i = 254; i >= 0; --i) {
    const int32_t capped = std::min({int32_t{curve[i]}, backward[i + 1] - m, M * i});
    backward[i] = std::max({backward[i + 1] - M, m * i, capped});
  }
  for (int32_t i = 0; i < 256; ++i) curve[i] = static_cast<uint16_t>((forward[i] + backward[i]) >> 1);
}

void InvertCurve1025(const uint16_t curve[256], uint16_t inverse[1025]) {
  int32_t t[1025];
  for (uint32_t j = 0; j <= 1024; ++j) {
    const uint32_t s = 32 * j * 255;
    const uint32_t i = s >> 15, f = s & 32767;
    t[j] = curve[i];
    // At j = 1024 the index is 255 and f is 0, so curve[256] is never read.
    if (f != 0) t[j] += ((int32_t{curve[i + 1]} - int32_t{curve[i]}) * static_cast<int32_t>(f) + 16384) >> 15;
  }
  // The running maximum lets the search below only move forward.
  for (uint32_t j = 1; j <= 1024; ++j) t[j] = std::max(t[j], t[j - 1]);
  uint32_t s = 0;
  for (uint32_t j = 0; j <= 1024; ++j) {
    const int32_t target = static_cast<int32_t>(32 * j);
    while (s + 1 < 1024 && target >= t[s + 1]) ++s;
    uint32_t r;
    if (target >= t[s + 1]) {
      r = 32 * (s + 1);
    } else if (target < t[s]) {
      r = 32 * s;
    } else {
      // Here t[s] <= target < t[s + 1], so d is positive. With t 100 and 164 and target 128, the
      // offset is (32 * 28 + 32) / 64 = 14.
      const int32_t d = t[s + 1] - t[s];
      r = 32 * s + static_cast<uint32_t>((32 * (target - t[s]) + d / 2) / d);
    }
    inverse[j] = static_cast<uint16_t>(r);
  }
}

uint16_t InterpolateCurve1025(const uint16_t table[1025], uint32_t position) {
  const uint32_t i = position >> 5, f = position & 31;
  // Also keeps position 32768 from reading past entry 1024.
  if (f == 0) return table[i];
  return static_cast<uint16_t>(table[i] + (((int32_t{table[i + 1]} - int32_t{table[i]}) * static_cast<int32_t>(f) + 16) >> 5));
}

bool IsCurveMonotonic256(const uint16_t curve[256]) {
  for (uint32_t i = 1; i < 256; ++i)
    if (curve[i] < curve[i - 1]) return false;
  return true;
}

void IdentityRamp256(uint16_t curve[256]) {
  for (uint32_t i = 0; i < 256; ++i) curve[i] = static_cast<uint16_t>((257 * i + 1) >> 1);
}
