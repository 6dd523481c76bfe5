// The matrix kernels of the optimized transforms and the analytic 8-bit Lab to XYZ kernel.

#include "kernels/optimized_kernels_matrix.h"

#include "kernels/optimized_kernel_math.h"
#include "kernels/optimized_kernels.h"
#include "kernels/unaligned.h"

using namespace optimized_kernels;

// 147: 'PXYZ' -> 'prgb' through 4097-entry output tables.
QOR_OPTIMIZED_KERNEL(XYZtoMatrixRGBKernel) {
  const auto& b = *static_cast<const MatrixCurvesKernelBlock*>(block);
  RunPixels<CacheKey::kXYZ, 8, 4>(source, destination, count, [&](const uint8_t* in, uint8_t* out) {
    const uint32_t x = LoadU16(in + 2), y = LoadU16(in + 4), z = LoadU16(in + 6);
    uint32_t c[3];
    for (int r = 0; r < 3; ++r) c[r] = b.outputTables[r][MatrixRow<16, 4096>(x, y, z, b.matrix[r])];
    StorePadded8(out, c[0], c[1], c[2]);
  });
}

// 148: 'prgb' -> 'PXYZ' through the input curves; the pad word is left as it was.
QOR_OPTIMIZED_KERNEL(MatrixRGBtoXYZKernel) {
  const auto& b = *static_cast<const CurvesMatrixKernelBlock*>(block);
  RunPixels<CacheKey::kBytes123, 4, 8>(source, destination, count, [&](const uint8_t* in, uint8_t* out) {
    const uint32_t r = b.inputCurves[0][in[1]], g = b.inputCurves[1][in[2]], bl = b.inputCurves[2][in[3]];
    for (int k = 0; k < 3; ++k) StoreU16(out + 2 + 2 * k, MatrixRow<13, 65535>(r, g, bl, b.matrix[k]));
  });
}

// 149: 'prgb' -> 'prgb', curves, matrix, then 4097-entry output tables.
QOR_OPTIMIZED_KERNEL(MatrixRGBtoRGBKernel) {
  const auto& b = *static_cast<const CurvesMatrixCurvesKernelBlock*>(block);
  RunPixels<CacheKey::kBytes123, 4, 4>(source, destination, count, [&](const uint8_t* in, uint8_t* out) {
    const uint32_t r = b.inputCurves[0][in[1]], g = b.inputCurves[1][in[2]], bl = b.inputCurves[2][in[3]];
    uint32_t c[3];
    for (int k = 0; k < 3; ++k) c[k] = b.outputTables[k][MatrixRow<16, 4096>(r, g, bl, b.matrix[k])];
    StorePadded8(out, c[0], c[1], c[2]);
  });
}

// 164: 'plab' -> 'PXYZ' by the back end alone; no table.
QOR_OPTIMIZED_KERNEL(StandardLabToXYZKernel) {
  (void)block;
  RunPixels<CacheKey::kBytes123, 4, 8>(source, destination, count, [](const uint8_t* in, uint8_t* out) {
    uint32_t xyz[3];
    LabToXYZBackEnd(in[1], in[2], in[3], xyz);
    for (int k = 0; k < 3; ++k) StoreU16(out + 2 + 2 * k, xyz[k]);
  });
}
