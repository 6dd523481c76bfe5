#pragma once
// Multilinear and simplex interpolation over slab-paged tables of 8-bit nodes. An input whose
// fraction is 0 is skipped: its far nodes are never read and no rounding step is spent on it.

#include <cstdint>

#include "kernels/optimized_kernel_math.h"

// The cell of one pixel: the slab of its base node and the slab one step along input 0 (the
// same slab when input 0's fraction is 0), the base node's byte offset in its slab, and per
// input the byte step to the next node (0 for input 0, whose step changes the slab, and for
// a zero fraction).
template <uint32_t kAxes>
struct CellRef {
  const uint8_t* slab[2];
  int32_t base;
  int32_t step[kAxes];
  int32_t fraction[kAxes];
};

template <uint32_t kAxes, uint32_t kNodes, uint32_t kNodeBytes>
inline CellRef<kAxes> LocateCell(const uint8_t* const* slabs, const GridPos* p) {
  CellRef<kAxes> c;
  c.slab[0] = slabs[p[0].cell];
  c.slab[1] = p[0].fraction ? slabs[p[0].cell + 1] : c.slab[0];
  c.base = 0;
  c.step[0] = 0;
  c.fraction[0] = p[0].fraction;
  int32_t stride = kNodeBytes;
  for (uint32_t k = kAxes - 1; k >= 1; --k) {
    c.base += p[k].cell * stride;
    c.step[k] = p[k].fraction ? stride : 0;
    c.fraction[k] = p[k].fraction;
    stride *= static_cast<int32_t>(kNodes);
  }
  return c;
}

// Blends along input k and every later one, last input first.
template <uint32_t kAxes, uint32_t k>
inline int32_t LinearFrom(const CellRef<kAxes>& c, const uint8_t* slab, int32_t offset) {
  if constexpr (k == kAxes - 1) {
    const int32_t a = slab[offset];
    return c.fraction[k] ? Blend15(a, slab[offset + c.step[k]], c.fraction[k]) : a;
  } else {
    const int32_t a = LinearFrom<kAxes, k + 1>(c, slab, offset);
    if (!c.fraction[k]) return a;
    return Blend15(a, LinearFrom<kAxes, k + 1>(c, slab, offset + c.step[k]), c.fraction[k]);
  }
}

// Trilinear (three inputs) or quadrilinear (four) interpolation of channels 0..kChannels-1.
template <uint32_t kAxes, uint32_t kChannels>
inline void Multilinear(const CellRef<kAxes>& c, int32_t* out) {
  for (uint32_t ch = 0; ch < kChannels; ++ch) {
    const int32_t s0 = LinearFrom<kAxes, 1>(c, c.slab[0], c.base + static_cast<int32_t>(ch));
    out[ch] = c.fraction[0] ? Blend15(s0, LinearFrom<kAxes, 1>(c, c.slab[1], c.base + static_cast<int32_t>(ch)),
                                      c.fraction[0])
                            : s0;
  }
}

// Inputs ordered by fraction, largest first; a tie keeps input order (the vertex between tied
// inputs has weight 0, so the order of a tie does not change the result). Each input's rank
// comes from comparisons without branches: random pixels make sort branches unpredictable.
template <uint32_t kAxes>
inline void SortByFraction(const CellRef<kAxes>& c, uint32_t order[kAxes]) {
  for (uint32_t i = 0; i < kAxes; ++i) {
    uint32_t rank = 0;
    for (uint32_t j = 0; j < kAxes; ++j)
      rank += static_cast<uint32_t>(c.fraction[j] > c.fraction[i]) +
              static_cast<uint32_t>(j < i && c.fraction[j] == c.fraction[i]);
    order[rank] = i;
  }
}

// Tetrahedral (three inputs) or 4-D simplex (four): vertices walk from the base node one
// input at a time in fraction order; one rounding for the whole weighted sum.
template <uint32_t kAxes, uint32_t kChannels>
inline void Simplex(const CellRef<kAxes>& c, int32_t* out) {
  uint32_t order[kAxes];
  SortByFraction(c, order);
  int32_t sum[kChannels];
  const int32_t w0 = 32768 - c.fraction[order[0]];
  for (uint32_t ch = 0; ch < kChannels; ++ch) sum[ch] = w0 * c.slab[0][c.base + static_cast<int32_t>(ch)];
  const uint8_t* slab = c.slab[0];
  int32_t offset = c.base;
  for (uint32_t j = 0; j < kAxes; ++j) {
    const uint32_t axis = order[j];
    if (axis == 0) {
      slab = c.slab[1];
    } else {
      offset += c.step[axis];
    }
    const int32_t w = c.fraction[axis] - (j + 1 < kAxes ? c.fraction[order[j + 1]] : 0);
    for (uint32_t ch = 0; ch < kChannels; ++ch) sum[ch] += w * slab[offset + static_cast<int32_t>(ch)];
  }
  for (uint32_t ch = 0; ch < kChannels; ++ch) out[ch] = (sum[ch] + 16384) >> 15;
}
