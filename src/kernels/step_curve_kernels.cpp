// One-channel curve steps (kinds 9..16): tables, gamma, square root, parametric curves and
// tables with a power-law continuation. Only the block's channel is touched.

#include <cmath>

#include "kernels/step_curve_lerp.h"
#include "kernels/step_kernels.h"
#include "kernels/step_math.h"
#include "runtime/mxcsr_guard.h"

// Scales the sample to a table position and interpolates: with last = 2048, x = 0.3 gives 614.4,
// four tenths of the way from entry 614 to 615. The position is limited before the table is read.
// The AVX2 form hands its leftover pixels to this loop, so a change in the arithmetic here must be
// made there too, or results would differ within one row.
void CurveTableLerp(float* x, uint32_t pixels, uint32_t stride, const float* table, float last) {
  for (uint32_t p = 0; p < pixels; ++p, x += stride) *x = ClampUnit(TableLerp(table, LimitPosition(last * *x, last)));
}

void StepCurve(float* samples, uint32_t pixels, uint32_t stride, const StepSmallTableBlock* block) {
  // CurveTableLerp does not set the float control word itself, so the guard must live until it
  // returns.
  MXCSRGuard guard;
  CurveTableLerp(samples + block->channel, pixels, stride, block->table, kSmallTableLast);
}

// Works on the magnitude and puts the sign back afterwards, so the curve is odd. Unlike kind 9 the
// result is not clamped to 1: with g = 2, an input of -1.5 gives -2.25.
void StepGamma(float* samples, uint32_t pixels, uint32_t stride, const StepSmallTableBlock* block) {
  MXCSRGuard guard;
  const float* t = block->table;
  const float g = block->curve[0];
  // Outside 0.4..2.5 the table is not accurate enough near 0; use the power law itself.
  const bool usePower = static_cast<double>(g) < 0.4 || g > 2.5f;
  float* x = samples + block->channel;
  for (uint32_t p = 0; p < pixels; ++p, x += stride) {
    const float v = *x;
    const float b = std::fabs(v);
    // The table covers magnitudes 0 to 1 only, so larger ones need the power law whatever the
    // gamma.
    const float y = (b > 1.0f || usePower) ? SaturateFinite(std::pow(b, g))
                                           : TableLerp(t, LimitPosition(kSmallTableLast * b, kSmallTableLast));
    *x = v < 0.0f ? -y : y;
  }
}

void StepSquareRoot(float* samples, uint32_t pixels, uint32_t stride, const StepSmallTableBlock* block) {
  MXCSRGuard guard;
  float* x = samples + block->channel;
  for (uint32_t p = 0; p < pixels; ++p, x += stride) {
    const float v = *x;
    // Taking the magnitude first avoids the NaN of a negative root; -0.25 becomes -0.5.
    const float y = std::sqrt(std::fabs(v));
    *x = v < 0.0f ? -y : y;
  }
}

void StepParametric(float* samples, uint32_t pixels, uint32_t stride, const StepSmallTableBlock* block) {
  MXCSRGuard guard;
  const float* k = block->curve;
  // The mirror value m sits at index 7, the same place as in the longer parameter set of kind 13.
  const float g = k[0], a = k[1], b = k[2], c = k[3], m = k[7];
  float* x = samples + block->channel;
  for (uint32_t p = 0; p < pixels; ++p, x += stride) {
    const float v = *x;
    const float s = a * std::fabs(v) + b;
    // A negative base with a fractional exponent would give NaN, so the curve stays at its
    // constant c there. With g = 2, a = 1, b = 0, c = 0.1 and m = 0.2, an input of 0.5 gives 0.35
    // and -0.5 gives -0.15.
    const float y = s < 0.0f ? c : SaturateFinite(std::pow(s, g) + c);
    *x = v < 0.0f ? m - y : y;
  }
}

void StepParametricLinear(float* samples, uint32_t pixels, uint32_t stride,
                          const StepSmallTableBlock* block) {
  MXCSRGuard guard;
  const float* k = block->curve;
  const float g = k[0], a = k[1], b = k[2], c = k[3], d = k[4], e = k[5], f = k[6], m = k[7];
  float* x = samples + block->channel;
  for (uint32_t p = 0; p < pixels; ++p, x += stride) {
    const float v = *x;
    const float av = std::fabs(v);
    float y;
    // A magnitude equal to d already takes the power branch.
    if (av < d) {
      y = c * av + f;
    } else {
      const float s = a * av + b;
      // The base can still be negative above d, depending on a and b, so the test is needed here
      // as well.
      y = s < 0.0f ? e : SaturateFinite(std::pow(s, g) + e);
    }
    *x = v < 0.0f ? m - y : y;
  }
}

namespace {

// Kinds 14 and 16: the table up to the limit index, the power law (X*k + b)^g + c above
// it, negative inputs mirrored around the first entry.
void TablePower(float* samples, uint32_t pixels, uint32_t stride, uint32_t channel, const float* t,
                float last, uint32_t limit, float k, const float* power) {
  // power[1] is skipped because the callers have already folded it into k.
  const float g = power[0], b = power[2], c = power[3];
  const float limitPosition = static_cast<float>(limit);
  // Twice the first entry reflects outputs around t[0], so both sides meet at zero input even when
  // t[0] is not 0.
  const float mirror = t[0] + t[0];
  float* x = samples + channel;
  for (uint32_t p = 0; p < pixels; ++p, x += stride) {
    const float v = *x;
    const float pos = last * std::fabs(v);
    // The limit index itself is still served by the table. With last = 2048 and limit = 1024, an
    // input of 0.75 has position 1536 and takes the power law.
    const float y = pos <= limitPosition ? TableLerp(t, LimitPosition(pos, last))
                                         : SaturateFinite(std::pow(pos * k + b, g) + c);
    *x = v < 0.0f ? mirror - y : y;
  }
}

}  // namespace

void StepCurvePower(float* samples, uint32_t pixels, uint32_t stride, const StepSmallTableBlock* block) {
  MXCSRGuard guard;
  // Positions are in index units, so the factor is divided by 2048: pos * k then equals power[1]
  // times the input's magnitude.
  const float k = block->power[1] * (1.0f / 2048.0f);
  TablePower(samples, pixels, stride, block->channel, block->table, kSmallTableLast, block->limitIndex, k,
             block->power);
}

void StepTable(float* samples, uint32_t pixels, uint32_t stride, const StepLargeTableBlock* block) {
  MXCSRGuard guard;
  // Differs from kind 9 only in the last index: with last = 4096, an input of 0.25 lands on entry
  // 1024.
  CurveTableLerp(samples + block->channel, pixels, stride, block->table, static_cast<float>(block->last));
}

void StepTablePower(float* samples, uint32_t pixels, uint32_t stride, const StepLargeTableBlock* block) {
  MXCSRGuard guard;
  const float last = static_cast<float>(block->last);
  // Same rescaling as kind 14 but by the block's own last index, which must not be 0.
  const float k = block->power[1] / last;
  TablePower(samples, pixels, stride, block->channel, block->table, last, block->limitIndex, k, block->power);
}
