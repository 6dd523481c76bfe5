// Trilinear interpolation of three-input 16-bit tables: along input 2, then 1, then 0.

#include <cstddef>

#include "kernels/interpolation_cell.h"
#include "kernels/interpolation_kernels.h"
#include "runtime/mxcsr_guard.h"

namespace {

// Blends the eight nodes around each pixel with seven linear steps per output. CubeOf turns a
// pixel's inputs into a base entry, three strides and three fractions; Trilinear then uses that
// one record for each output, starting one entry further on each time. Because the record holds
// copies, the kernels can write outputs over the inputs it came from.
struct Cube {
  size_t base, s0, s1, s2;
  float f0, f1, f2;
};

inline Cube CubeOf(const float* x, const CLUTParameterBlock* block, size_t m) {
  const uint32_t* g = block->gridPoints;
  // The last input varies fastest: three outputs on a 17-point grid give strides 3, 51 and 867
  // entries.
  const size_t s2 = m, s1 = s2 * g[2], s0 = s1 * g[1];
  const TableCell c0 = CellOf(x[0], g[0]), c1 = CellOf(x[1], g[1]), c2 = CellOf(x[2], g[2]);
  return {c0.cell * s0 + c1.cell * s1 + c2.cell * s2, s0, s1, s2, c0.fraction, c1.fraction, c2.fraction};
}

inline float Trilinear(const uint16_t* e, const Cube& q) {
  // The digits in a node's name are its steps along inputs 0, 1 and 2. All eight nodes are read
  // even when a fraction is zero, so the cell must have an upper neighbour on each axis.
  const float n000 = e[0], n001 = e[q.s2], n010 = e[q.s1], n011 = e[q.s1 + q.s2];
  const float n100 = e[q.s0], n101 = e[q.s0 + q.s2], n110 = e[q.s0 + q.s1], n111 = e[q.s0 + q.s1 + q.s2];
  const float p00 = (n001 - n000) * q.f2 + n000;
  const float p01 = (n011 - n010) * q.f2 + n010;
  const float p10 = (n101 - n100) * q.f2 + n100;
  const float p11 = (n111 - n110) * q.f2 + n110;
  const float q0 = (p01 - p00) * q.f1 + p00;
  const float q1 = (p11 - p10) * q.f1 + p10;
  return ((q1 - q0) * q.f0 + q0) * kInverse65535;
}

}  // namespace

void InterpolateTrilinear3(float* samples, uint32_t pixels, uint32_t stride, const CLUTParameterBlock* block) {
  MXCSRGuard guard;
  const uint32_t m = block->outputs;
  const uint16_t* entries = block->entries16;
  for (uint32_t p = 0; p < pixels; ++p, samples += stride) {
    const Cube q = CubeOf(samples, block, m);
    const uint16_t* e = entries + q.base;
    for (uint32_t k = 0; k < m; ++k) samples[k] = Trilinear(e + k, q);
  }
}

// The output count is taken as 4 without looking at the block, so a table with another count would
// be read with wrong strides.
void InterpolateTrilinear3to4(float* samples, uint32_t pixels, uint32_t stride,
                              const CLUTParameterBlock* block) {
  MXCSRGuard guard;
  const uint16_t* entries = block->entries16;
  for (uint32_t p = 0; p < pixels; ++p, samples += stride) {
    const Cube q = CubeOf(samples, block, 4);
    const uint16_t* e = entries + q.base;
    const float y0 = Trilinear(e, q), y1 = Trilinear(e + 1, q), y2 = Trilinear(e + 2, q),
                y3 = Trilinear(e + 3, q);
    samples[0] = y0;
    samples[1] = y1;
    samples[2] = y2;
    samples[3] = y3;
  }
}
