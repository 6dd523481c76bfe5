#pragma once
// Shared shape of the unpack kernels: zero fill, per-pixel writes and the run compaction
// of the two common three-channel layouts.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace unpack_detail {

// Kernels of 5 or more channels clear the whole chunk area; 1..4 channels only when the
// stride is not 4. With stride 4 the 1- and 3-channel kernels clear the pad floats
// themselves, the 2-channel kernels leave floats 2 and 3 alone.
template <uint32_t N, typename Sample>
inline void UnpackPixels(float* out, uint32_t count, uint32_t stride, Sample sample) {
  if (N >= 5 || stride != 4) std::memset(out, 0, static_cast<size_t>(count) * stride * sizeof(float));
  for (uint32_t p = 0; p < count; ++p) {
    float* px = out + static_cast<size_t>(p) * stride;
    for (uint32_t c = 0; c < N; ++c) px[c] = sample(p, c);
    if (stride == 4) {
      if constexpr (N == 1) px[1] = px[2] = px[3] = 0.0f;
      if constexpr (N == 3) px[3] = 0.0f;
    }
  }
}

// Collapses runs of pixels whose three values are equal as bit patterns into run pixels
// packed from the start of the area (stride 4, fourth float 0) and their repeat counters
// (at most 255 more pixels per run). Returns the number of runs; count must be at least 1.
template <typename Fetch>
inline uint32_t UnpackCompacted3(float* out, uint8_t* runCounts, uint32_t count, Fetch fetch) {
  float cur[3];
  fetch(0, cur);
  uint32_t runs = 0, counter = 0;
  auto close = [&]() {
    float* px = out + static_cast<size_t>(runs) * 4;
    px[0] = cur[0];
    px[1] = cur[1];
    px[2] = cur[2];
    px[3] = 0.0f;
    runCounts[runs++] = static_cast<uint8_t>(counter);
  };
  for (uint32_t p = 1; p < count; ++p) {
    float v[3];
    fetch(p, v);
    if (counter < 255 && std::bit_cast<uint32_t>(v[0]) == std::bit_cast<uint32_t>(cur[0]) &&
        std::bit_cast<uint32_t>(v[1]) == std::bit_cast<uint32_t>(cur[1]) &&
        std::bit_cast<uint32_t>(v[2]) == std::bit_cast<uint32_t>(cur[2])) {
      ++counter;
      continue;
    }
    close();
    cur[0] = v[0];
    cur[1] = v[1];
    cur[2] = v[2];
    counter = 0;
  }
  close();
  return runs;
}

}  // namespace unpack_detail
