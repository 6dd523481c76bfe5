// Matrix steps (kinds 1..8) and the M x N matrix of multi-process elements (kind 19).
// Every output of a pixel is computed from the pixel's inputs before any is stored.

#include "kernels/step_kernels.h"
#include "kernels/step_math.h"
#include "runtime/mxcsr_guard.h"

namespace {

// The kernels here rewrite samples in place, one pixel per pass, stepping by stride floats, so
// channels a kernel does not write keep their values. StepMatrixOffset and StepMatrixOffsetClamp
// are two instances of one template; the others carry their own loops. Where outputs are limited
// to 0..1, ClampUnit does it and also turns a NaN into 0. The bracketed order of the sums is part
// of the contract: the AVX2 kernels do whole pairs of pixels and hand an odd last one to the
// scalar clamp kernels, and both must round alike.
template <bool kClamp>
void MatrixOffset(float* samples, uint32_t pixels, uint32_t stride, const StepMatrixBlock* block) {
  MXCSRGuard guard;
  const float* m = block->fcoefficients;
  // Local copies let the coefficients stay in registers: samples and the block are both float
  // memory, so a store to samples could otherwise force a reload.
  const float m0 = m[0], m1 = m[1], m2 = m[2], m3 = m[3], m4 = m[4], m5 = m[5], m6 = m[6], m7 = m[7],
              m8 = m[8];
  const float o0 = block->foffsets[0], o1 = block->foffsets[1], o2 = block->foffsets[2];
  for (uint32_t p = 0; p < pixels; ++p, samples += stride) {
    const float x0 = samples[0], x1 = samples[1], x2 = samples[2];
    float y0 = ((m0 * x0 + m1 * x1) + m2 * x2) + o0;
    float y1 = ((m3 * x0 + m4 * x1) + m5 * x2) + o1;
    float y2 = ((m6 * x0 + m7 * x1) + m8 * x2) + o2;
    if constexpr (kClamp) {
      y0 = ClampUnit(y0);
      y1 = ClampUnit(y1);
      y2 = ClampUnit(y2);
    }
    samples[0] = y0;
    samples[1] = y1;
    samples[2] = y2;
  }
}

}  // namespace

void StepMatrixOffset(float* samples, uint32_t pixels, uint32_t stride, const StepMatrixBlock* block) {
  MatrixOffset<false>(samples, pixels, stride, block);
}

void StepMatrixOffsetClamp(float* samples, uint32_t pixels, uint32_t stride, const StepMatrixBlock* block) {
  MatrixOffset<true>(samples, pixels, stride, block);
}

void StepMatrixClamp(float* samples, uint32_t pixels, uint32_t stride, const StepMatrix3x3Block* block) {
  MXCSRGuard guard;
  const float* m = block->fcoefficients;
  const float m0 = m[0], m1 = m[1], m2 = m[2], m3 = m[3], m4 = m[4], m5 = m[5], m6 = m[6], m7 = m[7],
              m8 = m[8];
  for (uint32_t p = 0; p < pixels; ++p, samples += stride) {
    const float x0 = samples[0], x1 = samples[1], x2 = samples[2];
    // Writing samples[0] destroys the first input, so all three rows work from x0, x1 and x2.
    samples[0] = ClampUnit((m0 * x0 + m1 * x1) + m2 * x2);
    samples[1] = ClampUnit((m3 * x0 + m4 * x1) + m5 * x2);
    samples[2] = ClampUnit((m6 * x0 + m7 * x1) + m8 * x2);
  }
}

void StepScaleClamp(float* samples, uint32_t pixels, uint32_t stride, const StepVector3Block* block) {
  MXCSRGuard guard;
  const float d0 = block->fvalues[0], d1 = block->fvalues[1], d2 = block->fvalues[2];
  for (uint32_t p = 0; p < pixels; ++p, samples += stride) {
    // Each output depends on its own channel alone, so this diagonal matrix needs no copies of the
    // inputs.
    samples[0] = ClampUnit(d0 * samples[0]);
    samples[1] = ClampUnit(d1 * samples[1]);
    samples[2] = ClampUnit(d2 * samples[2]);
  }
}

void StepOneToThree(float* samples, uint32_t pixels, uint32_t stride, const StepVector3Block* block) {
  MXCSRGuard guard;
  const float k0 = block->fvalues[0], k1 = block->fvalues[1], k2 = block->fvalues[2];
  for (uint32_t p = 0; p < pixels; ++p, samples += stride) {
    // The single input is saved first because samples[0] is also an output; the old values of
    // channels 1 and 2 are ignored.
    const float x0 = samples[0];
    samples[0] = ClampUnit(k0 * x0);
    samples[1] = ClampUnit(k1 * x0);
    samples[2] = ClampUnit(k2 * x0);
  }
}

void StepWeightedSum(float* samples, uint32_t pixels, uint32_t stride, const StepVector3Block* block) {
  MXCSRGuard guard;
  const float w0 = block->fvalues[0], w1 = block->fvalues[1], w2 = block->fvalues[2];
  for (uint32_t p = 0; p < pixels; ++p, samples += stride) {
    samples[0] = ClampUnit((w0 * samples[0] + w1 * samples[1]) + w2 * samples[2]);
    // The two spent inputs are cleared only after the sum has read them.
    samples[1] = 0.0f;
    samples[2] = 0.0f;
  }
}

void StepXYZToLinearLab(float* samples, uint32_t pixels, uint32_t stride, const StepRecord*) {
  MXCSRGuard guard;
  for (uint32_t p = 0; p < pixels; ++p, samples += stride) {
    const float x0 = samples[0], x1 = samples[1], x2 = samples[2];
    const float l = 1.6f * x1;
    samples[0] = l < 1.0f ? l : 1.0f;  // limited above only; a NaN becomes 1
    // Equal inputs give the neutral 0.5. For (0.6, 0.5, 0.4) the pixel becomes about (0.8, 0.7694,
    // 0.6078).
    samples[1] = ClampUnit((x0 - x1) * 2.6939654f + 0.5f);
    samples[2] = ClampUnit((x1 - x2) * 1.0775862f + 0.5f);
  }
}

void StepLinearLabToXYZ(float* samples, uint32_t pixels, uint32_t stride, const StepRecord*) {
  MXCSRGuard guard;
  for (uint32_t p = 0; p < pixels; ++p, samples += stride) {
    const float x0 = samples[0], x1 = samples[1], x2 = samples[2];
    // Inverts StepXYZToLinearLab: 0.625 is 1/1.6, and 0.59392005 and 1.4848 are 1.6 divided by
    // that kernel's two factors. (0.8, 0.7694, 0.6078) returns to about (0.6, 0.5, 0.4).
    samples[0] = ClampUnit(((x1 - 0.5f) * 0.59392005f + x0) * 0.625f);
    // The middle output has no clamp, so an out-of-range or NaN x0 carries through here.
    samples[1] = 0.625f * x0;
    samples[2] = ClampUnit((x0 - (x2 - 0.5f) * 1.4848f) * 0.625f);
  }
}

void StepMatrixMxN(float* samples, uint32_t pixels, uint32_t stride, const StepMatrixMxNBlock* block) {
  const uint32_t outputs = block->outputs, inputs = block->inputs;
  // A pixel holds at most 16 channels; a larger matrix cannot have been built for it.
  if (outputs > 16 || inputs > 16) return;
  const float* d = block->data;
  // The rows come first and the offsets follow them: with 3 outputs and 4 inputs, row 2 starts at
  // d[8] and the offsets at d[12].
  const float* offsets = d + outputs * inputs;
  float y[16];
  for (uint32_t p = 0; p < pixels; ++p, samples += stride) {
    for (uint32_t o = 0; o < outputs; ++o) {
      const float* row = d + o * inputs;
      float s = 0.0f;
      for (uint32_t i = 0; i < inputs; ++i) s += row[i] * samples[i];
      y[o] = s + offsets[o];
    }
    // Results wait in y because outputs overwrite channels that later rows still read. The stride
    // must cover the larger of inputs and outputs.
    for (uint32_t o = 0; o < outputs; ++o) samples[o] = y[o];
  }
}
