// The float over-range RGB kernels (slots 158, 160): inputs -1..6 through the shaper onto a
// 32-node grid of float nodes. Plain float steps in the written order, no fused operations.

#include <cstdint>
#include <cstring>
#include <utility>

#include "kernels/optimized_kernel_blocks.h"
#include "kernels/optimized_kernels.h"
#include "kernels/unaligned.h"

namespace {

constexpr uint32_t kNodeBytes = 12;  // three floats
constexpr int32_t kRowBytes = 32 * kNodeBytes;

// The fraction is relative to the clamped cell, so it can be exactly 1, or leave 0..1 when the
// shaper does; the blends then extrapolate.
struct FloatPos {
  int32_t cell;
  float fraction;
};

// Clamp to [-1, 6] (NaN to -1), piecewise-linear shaper, 31 cells.
inline FloatPos ShapedPos(float x, const float* s) {
  // A comparison with NaN is false, so this operand order turns NaN into -1 before the integer
  // cast below.
  const float lo = x > -1.0f ? x : -1.0f;
  const float xc = lo < 6.0f ? lo : 6.0f;
  const float t = ((xc + 1.0f) / 7.0f) * 7.0f;
  const int32_t i = static_cast<int32_t>(t);
  const float u = t - static_cast<float>(i);
  // At x = 6, t is 7, so i is 7 and s[8] is read with weight 0: the shaper needs a readable entry
  // there.
  const float pos = ((1.0f - u) * s[i] + u * s[i + 1]) * 31.0f;
  int32_t c = static_cast<int32_t>(pos);
  // Stopping at cell 30 keeps the node one step further inside the grid: a shaped value of 1 gives
  // pos 31, hence cell 30 with fraction 1.
  c = c < 0 ? 0 : (c > 30 ? 30 : c);
  return {c, pos - static_cast<float>(c)};
}

inline float Node(const uint8_t* slab, int32_t offset, int32_t ch) { return LoadF32(slab + offset + 4 * ch); }

inline float Step(float a, float b, float f) { return a + (b - a) * f; }

struct FloatCell {
  const uint8_t* slab[2];
  int32_t base;
  int32_t step[3];
  float fraction[3];
};

inline FloatCell Locate(const OverRangeBlock& b, const uint8_t* in) {
  FloatPos p[3];
  for (int k = 0; k < 3; ++k) p[k] = ShapedPos(LoadF32(in + 4 + 4 * k), b.shaper);
  FloatCell c;
  // The far slab and steps are set even for a fraction of 0, unlike LocateCell; cells end at 30,
  // so the far node exists.
  c.slab[0] = b.slabs[p[0].cell];
  c.slab[1] = b.slabs[p[0].cell + 1];
  c.base = p[1].cell * kRowBytes + p[2].cell * static_cast<int32_t>(kNodeBytes);
  c.step[0] = 0;
  c.step[1] = kRowBytes;
  c.step[2] = kNodeBytes;
  for (int k = 0; k < 3; ++k) c.fraction[k] = p[k].fraction;
  return c;
}

// B first, then G; an axis whose fraction is exactly 0 is skipped.
inline float Plane(const FloatCell& c, const uint8_t* slab, int32_t ch) {
  auto along2 = [&](int32_t offset) {
    const float a = Node(slab, offset, ch);
    return c.fraction[2] == 0.0f ? a : Step(a, Node(slab, offset + c.step[2], ch), c.fraction[2]);
  };
  const float p = along2(c.base);
  return c.fraction[1] == 0.0f ? p : Step(p, along2(c.base + c.step[1]), c.fraction[1]);
}

void StoreRGB(uint8_t* out, const float* v) {
  for (int k = 0; k < 3; ++k) StoreF32(out + 4 + 4 * k, v[k]);
}

}  // namespace

// 158: trilinear; the pad float of the destination is left as it was.
QOR_OPTIMIZED_KERNEL(RGBtoRGBOverRangeKernel) {
  const auto& b = *static_cast<const OverRangeBlock*>(block);
  const auto* in = static_cast<const uint8_t*>(source);
  auto* out = static_cast<uint8_t*>(destination);
  for (uint32_t i = 0; i < count; ++i, in += 16, out += 16) {
    const FloatCell c = Locate(b, in);
    float v[3];
    for (int32_t ch = 0; ch < 3; ++ch) {
      const float s0 = Plane(c, c.slab[0], ch);
      v[ch] = c.fraction[0] == 0.0f ? s0 : Step(s0, Plane(c, c.slab[1], ch), c.fraction[0]);
    }
    StoreRGB(out, v);
  }
}

// 160: tetrahedral with float weights, no rounding.
QOR_OPTIMIZED_KERNEL(RGBtoRGBOverRangeTetraKernel) {
  const auto& b = *static_cast<const OverRangeBlock*>(block);
  const auto* in = static_cast<const uint8_t*>(source);
  auto* out = static_cast<uint8_t*>(destination);
  for (uint32_t i = 0; i < count; ++i, in += 16, out += 16) {
    const FloatCell c = Locate(b, in);
    int order[3] = {0, 1, 2};
    // The strict comparison keeps tied inputs in input order. Fractions 0.2, 0.7, 0.5 give order
    // 1, 2, 0.
    for (int k = 1; k < 3; ++k)
      for (int j = k; j > 0 && c.fraction[order[j - 1]] < c.fraction[order[j]]; --j) std::swap(order[j], order[j - 1]);
    const float* f = c.fraction;
    // Differences of neighbouring sorted fractions, summing to 1 before rounding: 0.7, 0.5, 0.2
    // give weights 0.3, 0.2, 0.3, 0.2.
    const float w[4] = {1.0f - f[order[0]], f[order[0]] - f[order[1]], f[order[1]] - f[order[2]], f[order[2]]};
    const uint8_t* slab[4];
    int32_t offset[4];
    slab[0] = c.slab[0];
    offset[0] = c.base;
    for (int j = 0; j < 3; ++j) {
      // Once the walk has stepped along input 0, the later vertices stay in the far slab; other
      // inputs move only the offset.
      slab[j + 1] = order[j] == 0 ? c.slab[1] : slab[j];
      offset[j + 1] = offset[j] + c.step[order[j]];
    }
    float v[3];
    for (int32_t ch = 0; ch < 3; ++ch) {
      // All four vertices are read, even at weight 0. The terms are added in walk order, since
      // another order could change the float result.
      float sum = w[0] * Node(slab[0], offset[0], ch);
      for (int j = 1; j < 4; ++j) sum += w[j] * Node(slab[j], offset[j], ch);
      v[ch] = sum;
    }
    StoreRGB(out, v);
  }
}
