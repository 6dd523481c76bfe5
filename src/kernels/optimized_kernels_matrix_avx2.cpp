// AVX2 variants of the matrix kernels (slots 147..149), eight pixels at a time. Each row is
// summed in doubles: every product of a u16 and an i16 and every sum of three stays below
// 2^53, so the sum, the power-of-two scaling and the floor are exact and give the scalar
// kernels' 64-bit results.

#include "kernels/optimized_kernels_avx2.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include "kernels/optimized_kernel_groups_avx2.h"
#include "kernels/optimized_kernels_matrix.h"
#include "kernels/unaligned.h"

namespace {

using namespace optimized_kernels;

// clamp(floor((x m0 + y m1 + z m2 + 2^(shift-1)) / 2^shift), 0, limit) of eight lanes.
template <int kShift, int kLimit>
__attribute__((target("avx2"))) inline void Rows8(const int32_t (&in)[3][kGroupLanes], const int16_t (*m)[3],
                                                  int32_t (&out)[3][kGroupLanes]) {
  for (int r = 0; r < 3; ++r) {
    for (uint32_t h = 0; h < kGroupLanes; h += 4) {
      __m256d sum = _mm256_set1_pd(static_cast<double>(1 << (kShift - 1)));
      for (int k = 0; k < 3; ++k) {
        const __m256d x = _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&in[k][h])));
        sum = _mm256_add_pd(sum, _mm256_mul_pd(x, _mm256_set1_pd(m[r][k])));
      }
      __m256d v = _mm256_floor_pd(_mm256_mul_pd(sum, _mm256_set1_pd(1.0 / (1 << kShift))));
      v = _mm256_min_pd(_mm256_max_pd(v, _mm256_setzero_pd()), _mm256_set1_pd(kLimit));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(&out[r][h]), _mm256_cvttpd_epi32(v));
    }
  }
}

// The input curves at source bytes 1..3 of eight 'prgb' pixels.
inline void CurveInputs8(const uint8_t* in, const uint16_t (*curves)[256], int32_t (&c)[3][kGroupLanes]) {
  for (uint32_t l = 0; l < kGroupLanes; ++l)
    for (int k = 0; k < 3; ++k) c[k][l] = curves[k][in[4 * l + 1 + k]];
}

// A matrix kernel's group for RunGroupsAvx2: D gives the inputs of eight pixels, the row
// shift and limit, how one result is stored, and the scalar pixel.
template <typename D>
struct MatrixGroups {
  template <typename Block>
  static __attribute__((target("avx2"))) void Group(const uint8_t* in, uint8_t* out, const bool* repeat,
                                                    const Block& b, int32_t) {
    int32_t x[3][kGroupLanes], v[3][kGroupLanes];
    D::Inputs(in, b, x);
    Rows8<D::kShift, D::kLimit>(x, b.matrix, v);
    for (uint32_t l = 0; l < kGroupLanes; ++l)
      if (!repeat[l]) D::Store(b, v[0][l], v[1][l], v[2][l], out + D::kOut * l);
  }
};

// Eight-bit output tables at the three row results.
template <typename Block>
inline void StoreTables(const Block& b, int32_t r, int32_t g, int32_t bl, uint8_t* out) {
  StorePadded8(out, b.outputTables[0][r], b.outputTables[1][g], b.outputTables[2][bl]);
}

struct XYZtoMatrixRGBGroups : MatrixGroups<XYZtoMatrixRGBGroups> {  // 147
  using Block = MatrixCurvesKernelBlock;
  static constexpr uint32_t kIn = 8, kOut = 4;
  static constexpr CacheKey kKey = CacheKey::kXYZ;
  static constexpr int kShift = 16, kLimit = 4096;
  static void Inputs(const uint8_t* in, const Block&, int32_t (&x)[3][kGroupLanes]) {
    for (uint32_t l = 0; l < kGroupLanes; ++l)
      for (int k = 0; k < 3; ++k) x[k][l] = LoadU16(in + 8 * l + 2 + 2 * k);
  }
  static void Store(const Block& b, int32_t r, int32_t g, int32_t bl, uint8_t* out) { StoreTables(b, r, g, bl, out); }
  static void Pixel(const uint8_t* in, uint8_t* out, const Block& b, int32_t) { XYZtoMatrixRGBKernel(in, out, 1, &b); }
};

struct MatrixRGBtoXYZGroups : MatrixGroups<MatrixRGBtoXYZGroups> {  // 148
  using Block = CurvesMatrixKernelBlock;
  static constexpr uint32_t kIn = 4, kOut = 8;
  static constexpr CacheKey kKey = CacheKey::kBytes123;
  static constexpr int kShift = 13, kLimit = 65535;
  static void Inputs(const uint8_t* in, const Block& b, int32_t (&x)[3][kGroupLanes]) { CurveInputs8(in, b.inputCurves, x); }
  static void Store(const Block&, int32_t x, int32_t y, int32_t z, uint8_t* out) {  // the pad word stays
    StoreU16(out + 2, static_cast<uint32_t>(x));
    StoreU16(out + 4, static_cast<uint32_t>(y));
    StoreU16(out + 6, static_cast<uint32_t>(z));
  }
  static void Pixel(const uint8_t* in, uint8_t* out, const Block& b, int32_t) { MatrixRGBtoXYZKernel(in, out, 1, &b); }
};

struct MatrixRGBtoRGBGroups : MatrixGroups<MatrixRGBtoRGBGroups> {  // 149
  using Block = CurvesMatrixCurvesKernelBlock;
  static constexpr uint32_t kIn = 4, kOut = 4;
  static constexpr CacheKey kKey = CacheKey::kBytes123;
  static constexpr int kShift = 16, kLimit = 4096;
  static void Inputs(const uint8_t* in, const Block& b, int32_t (&x)[3][kGroupLanes]) { CurveInputs8(in, b.inputCurves, x); }
  static void Store(const Block& b, int32_t r, int32_t g, int32_t bl, uint8_t* out) { StoreTables(b, r, g, bl, out); }
  static void Pixel(const uint8_t* in, uint8_t* out, const Block& b, int32_t) { MatrixRGBtoRGBKernel(in, out, 1, &b); }
};

}  // namespace

QOR_OPTIMIZED_KERNEL(XYZtoMatrixRGBKernelAvx2) {
  RunGroupsAvx2<XYZtoMatrixRGBGroups>(source, destination, count, *static_cast<const MatrixCurvesKernelBlock*>(block), 0);
}
QOR_OPTIMIZED_KERNEL(MatrixRGBtoXYZKernelAvx2) {
  RunGroupsAvx2<MatrixRGBtoXYZGroups>(source, destination, count, *static_cast<const CurvesMatrixKernelBlock*>(block), 0);
}
QOR_OPTIMIZED_KERNEL(MatrixRGBtoRGBKernelAvx2) {
  RunGroupsAvx2<MatrixRGBtoRGBGroups>(source, destination, count,
                                      *static_cast<const CurvesMatrixCurvesKernelBlock*>(block), 0);
}

#endif
