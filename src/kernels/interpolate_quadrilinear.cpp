// Quadrilinear interpolation of four-input 16-bit tables: along input 3, then 2, 1 and 0.

#include <cstddef>

#include "kernels/interpolation_cell.h"
#include "kernels/interpolation_kernels.h"
#include "runtime/mxcsr_guard.h"

namespace {

// Blends the 16 table nodes around each pixel with 15 linear steps per output and overwrites the
// pixel's samples with the result. The public kernel sets up the floating-point guard, then picks
// a template instance by output count. The instance computes the corner offsets once per call, and
// each pixel adds only its own base node. The stride, counted in floats, must cover both inputs
// and outputs, or one pixel's results would overwrite the next one's inputs.
inline float Lerp(float lo, float hi, float f) { return (hi - lo) * f + lo; }

template <uint32_t kOutputs>
void Quadrilinear(float* samples, uint32_t pixels, uint32_t stride, const CLUTParameterBlock* block,
                  uint32_t outputs) {
  // A template argument of 0 means the count is known only at run time; 3 and 4 become constants
  // in the loops.
  const uint32_t m = kOutputs ? kOutputs : outputs;
  const uint32_t* g = block->gridPoints;
  // Strides count entries, not bytes: three outputs on a 9-point grid give s3 = 3, s2 = 27, s1 =
  // 243 and s0 = 2187.
  const size_t s3 = m, s2 = s3 * g[3], s1 = s2 * g[2], s0 = s1 * g[1];
  // Offsets of the 16 corners from the base node, the last input fastest.
  size_t corner[16];
  for (uint32_t i = 0; i < 16; ++i)
    corner[i] = ((i & 8) ? s0 : 0) + ((i & 4) ? s1 : 0) + ((i & 2) ? s2 : 0) + ((i & 1) ? s3 : 0);
  const uint16_t* entries = block->entries16;
  for (uint32_t p = 0; p < pixels; ++p, samples += stride) {
    const TableCell c0 = CellOf(samples[0], g[0]), c1 = CellOf(samples[1], g[1]), c2 = CellOf(samples[2], g[2]),
                    c3 = CellOf(samples[3], g[3]);
    const float f0 = c0.fraction, f1 = c1.fraction, f2 = c2.fraction, f3 = c3.fraction;
    const uint16_t* base = entries + (c0.cell * s0 + c1.cell * s1 + c2.cell * s2 + c3.cell * s3);
    for (uint32_t k = 0; k < m; ++k) {
      const uint16_t* e = base + k;
      float q[4];
      // The bits of ab select the upper node of inputs 0 and 1, so q[2] is input 0 up, input 1
      // down.
      for (uint32_t ab = 0; ab < 4; ++ab) {
        const size_t* n = corner + 4 * ab;
        const float p0 = Lerp(e[n[0]], e[n[1]], f3);
        const float p1 = Lerp(e[n[2]], e[n[3]], f3);
        q[ab] = Lerp(p0, p1, f2);
      }
      const float r0 = Lerp(q[0], q[1], f1), r1 = Lerp(q[2], q[3], f1);
      samples[k] = Lerp(r0, r1, f0) * kInverse65535;
    }
  }
}

}  // namespace

void InterpolateQuadrilinear4(float* samples, uint32_t pixels, uint32_t stride,
                              const CLUTParameterBlock* block) {
  MXCSRGuard guard;
  switch (block->outputs) {
    case 3:
      Quadrilinear<3>(samples, pixels, stride, block, 3);
      break;
    case 4:
      Quadrilinear<4>(samples, pixels, stride, block, 4);
      break;
    default:
      Quadrilinear<0>(samples, pixels, stride, block, block->outputs);
  }
}
