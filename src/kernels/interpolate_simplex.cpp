// Simplex interpolation of tables with any number of inputs: n + 1 nodes per output
// instead of 2^n, for 16-bit and for float entries.

#include <cstddef>

#include "kernels/interpolation_cell.h"
#include "kernels/interpolation_kernels.h"
#include "kernels/step_math.h"
#include "runtime/mxcsr_guard.h"

namespace {

constexpr uint32_t kMaxInputs = 16;

struct Simplex {
  size_t base;
  size_t low[kMaxInputs];  // Aj: the lower node of the edge that input j walks
  float fraction[kMaxInputs];
};

// Strides of the inputs, first input slowest.
void Strides(const CLUTParameterBlock* block, uint32_t n, size_t* strides) {
  size_t s = block->outputs;
  for (uint32_t i = n; i-- > 0;) {
    strides[i] = s;
    s *= block->gridPoints[i];
  }
}

// Input i ranks above input j when its fraction is larger; on a tie the earlier input wins.
void SimplexOf(const float* x, const CLUTParameterBlock* block, uint32_t n, const size_t* strides,
               Simplex& out) {
  size_t base = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const TableCell c = CellOf(x[i], block->gridPoints[i]);
    base += c.cell * strides[i];
    out.fraction[i] = c.fraction;
  }
  out.base = base;
  for (uint32_t j = 0; j < n; ++j) {
    size_t a = base;
    const float fj = out.fraction[j];
    for (uint32_t i = 0; i < j; ++i)
      if (out.fraction[i] >= fj) a += strides[i];
    for (uint32_t i = j + 1; i < n; ++i)
      if (out.fraction[i] > fj) a += strides[i];
    out.low[j] = a;
  }
}

}  // namespace

void InterpolateN(float* samples, uint32_t pixels, uint32_t stride, const CLUTParameterBlock* block) {
  const uint32_t n = block->inputs, m = block->outputs;
  if (n > kMaxInputs) return;
  MXCSRGuard guard;
  size_t strides[kMaxInputs];
  Strides(block, n, strides);
  const uint16_t* e = block->entries16;
  Simplex sx;
  for (uint32_t p = 0; p < pixels; ++p, samples += stride) {
    SimplexOf(samples, block, n, strides, sx);
    for (uint32_t k = 0; k < m; ++k) {
      float y = e[sx.base + k];
      for (uint32_t j = 0; j < n; ++j) {
        const size_t a = sx.low[j] + k;
        const int32_t d = static_cast<int32_t>(e[a + strides[j]]) - static_cast<int32_t>(e[a]);
        y += static_cast<float>(d) * sx.fraction[j];
      }
      samples[k] = y * kInverse65535;
    }
  }
}

void InterpolateNFloat(float* samples, uint32_t pixels, uint32_t stride, const CLUTParameterBlock* block) {
  const uint32_t n = block->inputs, m = block->outputs;
  if (n > kMaxInputs) return;
  MXCSRGuard guard;
  size_t strides[kMaxInputs];
  Strides(block, n, strides);
  const float* e = block->entries32;
  Simplex sx;
  float x[kMaxInputs];
  for (uint32_t p = 0; p < pixels; ++p, samples += stride) {
    for (uint32_t i = 0; i < n; ++i) x[i] = ClampUnit(samples[i]);
    SimplexOf(x, block, n, strides, sx);
    for (uint32_t k = 0; k < m; ++k) {
      float y = e[sx.base + k];
      for (uint32_t j = 0; j < n; ++j) {
        const size_t a = sx.low[j] + k;
        y += (e[a + strides[j]] - e[a]) * sx.fraction[j];
      }
      samples[k] = y;
    }
  }
}
