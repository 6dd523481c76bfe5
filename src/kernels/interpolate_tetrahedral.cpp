// Tetrahedral interpolation of three-input 16-bit tables: four nodes per output.

#include <cstddef>

#include "kernels/interpolation_cell.h"
#include "kernels/interpolation_kernels.h"
#include "kernels/tetrahedral_order.h"
#include "runtime/mxcsr_guard.h"

namespace {

// Finds the grid cell of each pixel, ranks its three fractions and walks from the base node to the
// opposite corner, one axis at a time in that ranking. The four nodes passed are weighted by the
// gaps between the ranked fractions. Inputs are replaced in place by the outputs, which is why
// cells and fractions are taken before the output loop.
template <uint32_t kOutputs>
void Tetrahedral(float* samples, uint32_t pixels, uint32_t stride, const CLUTParameterBlock* block,
                 uint32_t outputs) {
  const uint32_t m = kOutputs ? kOutputs : outputs;
  const uint32_t* g = block->gridPoints;
  const size_t s[3] = {m * static_cast<size_t>(g[1]) * g[2], m * static_cast<size_t>(g[2]), m};
  const uint16_t* entries = block->entries16;
  for (uint32_t p = 0; p < pixels; ++p, samples += stride) {
    const TableCell c0 = CellOf(samples[0], g[0]), c1 = CellOf(samples[1], g[1]), c2 = CellOf(samples[2], g[2]);
    const float f[3] = {c0.fraction, c1.fraction, c2.fraction};
    const TetrahedralOrder& o = kTetrahedralOrder[TetrahedralCase(f[0], f[1], f[2])];
    const float fmax = f[o.largest], fmid = f[o.middle], fmin = f[o.smallest];
    // The weights sum to one. Fractions 0.7, 0.2 and 0.5 rank as inputs 0, 2, 1 and give weights
    // 0.3, 0.2, 0.3 and 0.2.
    const float w0 = 1.0f - fmax, w1 = fmax - fmid, w2 = fmid - fmin, w3 = fmin;
    const uint16_t* v0 = entries + (c0.cell * s[0] + c1.cell * s[1] + c2.cell * s[2]);
    const uint16_t* v1 = v0 + s[o.largest];
    const uint16_t* v2 = v1 + s[o.middle];
    // The last node has all three steps added, so it does not depend on the ranking.
    const uint16_t* v3 = v0 + (s[0] + s[1] + s[2]);
    for (uint32_t k = 0; k < m; ++k) {
      const float e0 = v0[k], e1 = v1[k], e2 = v2[k], e3 = v3[k];
      // The AVX2 variant repeats this exact order of additions; regrouping them here would break
      // its bit-for-bit match.
      samples[k] = (((e0 * w0 + e1 * w1) + e2 * w2) + e3 * w3) * kInverse65535;
    }
  }
}

}  // namespace

void InterpolateTetrahedral3(float* samples, uint32_t pixels, uint32_t stride, const CLUTParameterBlock* block) {
  MXCSRGuard guard;
  if (block->outputs == 3) {
    Tetrahedral<3>(samples, pixels, stride, block, 3);
  } else {
    Tetrahedral<0>(samples, pixels, stride, block, block->outputs);
  }
}
