// Step kinds 17 and 18: choose the interpolation kernel for a table once, from its slot of
// the kernel table, and run it.

#include <span>

#include "kernels/interpolation_avx2.h"
#include "kernels/interpolation_kernels.h"
#include "kernels/kernel_table.h"
#include "kernels/step_math.h"
#include "qor/fourcc.h"

namespace {

// The slot's kernel, or the built-in one while the writable table is still empty.
inline CLUTKernelFn Pick(CLUTKernelFn slot, CLUTKernelFn fallback) { return slot ? slot : fallback; }

// Float tables bypass the slots. A three-input table goes tetrahedral only when its input space is
// RGB or XYZ and each axis has more than two grid points, so an RGB table with a 2 x 17 x 17 grid
// goes trilinear. The slots for a fixed output count fall back to a built-in kernel with the same
// number of inputs.
CLUTKernelFn SlotKernel(const CLUTParameterBlock& block) {
  const QORKernelTable& t = KernelTable();
  const uint32_t n = block.inputs, m = block.outputs;
  // This test comes first because the built-in kernels below read entries16 without checking it,
  // while InterpolateNFloat reads entries32.
  if (block.entries16 == nullptr) return InterpolateNFloat;
  if (n == 3) {
    const uint32_t* g = block.gridPoints;
    const bool tetrahedral = (block.inputSpace == FourCC("RGB ") || block.inputSpace == FourCC("XYZ ")) &&
                             g[0] > 2 && g[1] > 2 && g[2] > 2;
    if (tetrahedral)
      return m == 3 ? Pick(t.InterpolateTetrahedral3Out3, InterpolateTetrahedral3)
                    : Pick(t.InterpolateTetrahedral3, InterpolateTetrahedral3);
    if (m == 3) return Pick(t.InterpolateTrilinear3Out3, InterpolateTrilinear3);
    if (m == 4) return Pick(t.InterpolateTrilinear3to4, InterpolateTrilinear3to4);
    return Pick(t.InterpolateTrilinear3, InterpolateTrilinear3);
  }
  if (n == 4)
    return m == 3 ? Pick(t.InterpolateQuadrilinear4Out3, InterpolateQuadrilinear4)
                  : Pick(t.InterpolateQuadrilinear4, InterpolateQuadrilinear4);
  return Pick(t.InterpolateN, InterpolateN);
}

// Vector variants and the table shapes they take.
struct ShapedVariant {
  CLUTKernelFn vector;
  CLUTKernelFn scalar;
  bool (*fits)(const CLUTParameterBlock&);
};

std::span<const ShapedVariant> ShapedVariants() {
#if defined(__x86_64__)
  static constexpr ShapedVariant variants[] = {
      {InterpolateTetrahedral3Avx2, InterpolateTetrahedral3, TetrahedralAvx2Fits},
      {InterpolateTrilinear3Avx2, InterpolateTrilinear3, TrilinearAvx2Fits},
      {InterpolateTrilinear3to4Avx2, InterpolateTrilinear3to4, TrilinearAvx2Fits},
      {InterpolateQuadrilinear4Avx2, InterpolateQuadrilinear4, QuadrilinearAvx2Fits},
  };
  // The array is static, so the span stays valid after the return.
  return variants;
#else
  return {};
#endif
}

}  // namespace

CLUTKernelFn ChooseCLUTKernel(const CLUTParameterBlock& block) {
  const CLUTKernelFn kernel = SlotKernel(block);
  // The match is by pointer: a slot kernel that is not listed as a vector variant is returned
  // unchanged, whatever the table's shape.
  for (const ShapedVariant& v : ShapedVariants())
    if (kernel == v.vector && !v.fits(block)) return v.scalar;
  return kernel;
}

void InterpolateCLUT(float* samples, uint32_t pixels, uint32_t stride, const CLUTParameterBlock* block) {
  // A kernel stored in the block saves the choice; otherwise it is made again on each call and not
  // stored.
  const CLUTKernelFn kernel = block->kernel != nullptr ? block->kernel : ChooseCLUTKernel(*block);
  kernel(samples, pixels, stride, block);
}

void ClampAndInterpolateCLUT(float* samples, uint32_t pixels, uint32_t stride, const CLUTParameterBlock* block) {
  const uint32_t n = block->inputs;
  float* x = samples;
  // Only the n inputs of each pixel are clamped, in place; other samples within the stride keep
  // their values.
  for (uint32_t p = 0; p < pixels; ++p, x += stride)
    for (uint32_t i = 0; i < n; ++i) x[i] = ClampUnit(x[i]);
  Pick(KernelTable().InterpolateCLUT, InterpolateCLUT)(samples, pixels, stride, block);
}
