// Step kinds 17 and 18: choose the interpolation kernel for a table and run it through
// its slot of the kernel table.

#include "kernels/interpolation_kernels.h"
#include "kernels/kernel_table.h"
#include "kernels/step_math.h"
#include "qor/fourcc.h"

namespace {

// The slot's kernel, or the built-in one while the writable table is still empty.
inline CLUTKernelFn Pick(CLUTKernelFn slot, CLUTKernelFn fallback) { return slot ? slot : fallback; }

}  // namespace

void InterpolateCLUT(float* samples, uint32_t pixels, uint32_t stride, const CLUTParameterBlock* block) {
  const QORKernelTable& t = KernelTable();
  const uint32_t n = block->inputs, m = block->outputs;
  CLUTKernelFn kernel;
  if (block->entries16 == nullptr) {
    kernel = InterpolateNFloat;
  } else if (n == 3) {
    const uint32_t* g = block->gridPoints;
    const bool tetrahedral = (block->inputSpace == FourCC("RGB ") || block->inputSpace == FourCC("XYZ ")) &&
                             g[0] > 2 && g[1] > 2 && g[2] > 2;
    if (tetrahedral)
      kernel = m == 3 ? Pick(t.InterpolateTetrahedral3Out3, InterpolateTetrahedral3)
                      : Pick(t.InterpolateTetrahedral3, InterpolateTetrahedral3);
    else if (m == 3)
      kernel = Pick(t.InterpolateTrilinear3Out3, InterpolateTrilinear3);
    else if (m == 4)
      kernel = Pick(t.InterpolateTrilinear3to4, InterpolateTrilinear3to4);
    else
      kernel = Pick(t.InterpolateTrilinear3, InterpolateTrilinear3);
  } else if (n == 4) {
    kernel = m == 3 ? Pick(t.InterpolateQuadrilinear4Out3, InterpolateQuadrilinear4)
                    : Pick(t.InterpolateQuadrilinear4, InterpolateQuadrilinear4);
  } else {
    kernel = Pick(t.InterpolateN, InterpolateN);
  }
  kernel(samples, pixels, stride, block);
}

void ClampAndInterpolateCLUT(float* samples, uint32_t pixels, uint32_t stride, const CLUTParameterBlock* block) {
  const uint32_t n = block->inputs;
  float* x = samples;
  for (uint32_t p = 0; p < pixels; ++p, x += stride)
    for (uint32_t i = 0; i < n; ++i) x[i] = ClampUnit(x[i]);
  Pick(KernelTable().InterpolateCLUT, InterpolateCLUT)(samples, pixels, stride, block);
}
