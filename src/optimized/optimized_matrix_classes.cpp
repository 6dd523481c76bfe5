// Construction of the three decomposition classes from the record the selection filled.

#include "optimized/optimized_matrix_classes.h"

#include <cstddef>

#include "kernels/optimized_kernel_blocks.h"
#include "optimized/optimized_classes.h"
#include "qor/fourcc.h"

// The transform's records are the kernels' blocks: same members at the same offsets.
static_assert(offsetof(QORMatrixCurvesBlock, outputCurves) == offsetof(MatrixCurvesKernelBlock, outputTables));
// One kernel signature serves all three record types, so the compiler cannot notice a member that
// has moved; these checks stop the build before a kernel reads the wrong coefficients.
static_assert(offsetof(QORCurvesMatrixBlock, matrix) == offsetof(CurvesMatrixKernelBlock, matrix));
static_assert(offsetof(QORCurvesMatrixCurvesBlock, matrix) == offsetof(CurvesMatrixCurvesKernelBlock, matrix));
static_assert(offsetof(QORCurvesMatrixCurvesBlock, outputCurves) ==
              offsetof(CurvesMatrixCurvesKernelBlock, outputTables));

// The exact transform supplies only its engine here. The block is copied into the new object, so
// the caller's record may go away afterwards. Neither side is XYZ, hence both flags are 0.
QORTransform* NewOptimizedMatrixRGBtoRGB(QORTransform* exact, const QORCurvesMatrixCurvesBlock& block) {
  QORGlobals* engine = exact->Owner();
  return new (engine) QOROptimizedMatrixRGBtoRGB(engine, FourCC("RGB "), FourCC("RGB "), 0, 0, block,
                                                 KernelTable().MatrixRGBtoRGBKernel);
}

// The destination flag comes from the exact transform, so the replacement describes its XYZ side
// as the original does.
QORTransform* NewOptimizedMatrixRGBtoXYZ(QORTransform* exact, const QORCurvesMatrixBlock& block) {
  QORGlobals* engine = exact->Owner();
  return new (engine) QOROptimizedMatrixRGBtoXYZ(engine, FourCC("RGB "), FourCC("XYZ "), 0,
                                                 exact->DestinationIsXYZ(), block, KernelTable().MatrixRGBtoXYZKernel);
}

// The mirror case: XYZ is now the source, so the source flag is the one carried over.
QORTransform* NewOptimizedXYZtoMatrixRGB(QORTransform* exact, const QORMatrixCurvesBlock& block) {
  QORGlobals* engine = exact->Owner();
  return new (engine) QOROptimizedXYZtoMatrixRGB(engine, FourCC("XYZ "), FourCC("RGB "), exact->SourceIsXYZ(), 0,
                                                 block, KernelTable().XYZtoMatrixRGBKernel);
}
