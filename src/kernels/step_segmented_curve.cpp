// Segmented curves of multi-process elements (kind 20): formula segments and sampled
// segments between ascending breakpoints; results are not clamped.

#include <cmath>

#include "icc/signatures.h"
#include "kernels/step_kernels.h"
#include "kernels/step_math.h"
#include "qor/fourcc.h"
#include "runtime/mxcsr_guard.h"

namespace {


float Formula(uint32_t type, const float* q, float x) {
  switch (type) {
    case 0:
      return SaturateFinite(std::pow(q[1] * x + q[2], q[0]) + q[3]);
    case 1:
      return SaturateFinite(q[1] * std::log10(q[2] * std::pow(x, q[0]) + q[3]) + q[4]);
    default:
      return SaturateFinite(q[0] * std::pow(q[1], q[2] * x + q[3]) + q[4]);
  }
}

// A sampled segment j spans (B[j-1], B[j]]; its first sample is the value of the segment
// before at B[j-1].
float Sampled(const float* s, uint32_t count, float lo, float hi, float x) {
  if (count == 0) return x;  // nothing to read; such a segment is refused when it is built
  const float xl = x > lo ? x : lo;  // NaN is taken as lo
  const float xc = xl < hi ? xl : hi;
  const float last = static_cast<float>(count - 1);
  float u = ((xc - lo) / (hi - lo)) * last;
  // Limit the cell before it becomes an index, whatever the breakpoints hold.
  u = u > 0.0f ? u : 0.0f;
  if (!(u < last)) return s[count - 1];
  const int32_t i = static_cast<int32_t>(u);
  return (s[i + 1] - s[i]) * (u - static_cast<float>(i)) + s[i];
}

}  // namespace

void StepSegmentedCurve(float* samples, uint32_t pixels, uint32_t stride,
                        const StepSegmentedCurveBlock* block) {
  MXCSRGuard guard;
  const uint32_t segments = block->segments;
  if (segments == 0) return;
  const float* b = block->breakpoints;
  float* x = samples + block->channel;
  for (uint32_t p = 0; p < pixels; ++p, x += stride) {
    const float v = *x;
    uint32_t j = 0;
    while (j + 1 < segments && !(v <= b[j])) ++j;
    float y;
    if (block->kinds[j] == kSegmentSampled) {
      // Sampled segments lie between two breakpoints; the builder never puts one at an end.
      y = (j > 0 && j + 1 < segments) ? Sampled(block->samples[j], block->sampleCounts[j], b[j - 1], b[j], v) : v;
    } else {
      y = Formula(block->functionTypes[j], block->parameters[j], v);
    }
    *x = y;
  }
}
