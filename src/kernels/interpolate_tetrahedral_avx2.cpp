// Tetrahedral interpolation of three-input, three-output 16-bit tables, eight pixels at a time
// with AVX2 gathers. Every lane runs the scalar kernel's operations in the same order (no
// fused multiply-add), so results are bit-identical to InterpolateTetrahedral3.

#include "kernels/interpolation_avx2.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <cstddef>

#include "kernels/interpolation_avx2_helpers.h"
#include "kernels/interpolation_cell.h"
#include "kernels/interpolation_kernels.h"
#include "kernels/tetrahedral_order.h"
#include "runtime/mxcsr_guard.h"

namespace {

using namespace interpolation_avx2;

// Runs groups of eight pixels through the tetrahedral walk, one pixel per lane, and hands what is
// left to the scalar kernel. Branches become lookups and blends: three comparisons form a case
// number, the tables built here turn it into a ranking of the inputs, and the ranking selects
// fractions and strides. Results are collected per output and then written back over the pixels'
// samples.
struct OrderTables {
  int32_t largest[8], middle[8];
};

// Splits the shared order table into two arrays of 32-bit integers at compile time, so that each
// fills one vector register and both kernels keep the same ranking.
constexpr OrderTables MakeOrderTables() {
  OrderTables t{};
  for (int i = 0; i < 8; ++i) t.largest[i] = kTetrahedralOrder[i].largest, t.middle[i] = kTetrahedralOrder[i].middle;
  return t;
}
constexpr OrderTables kOrder = MakeOrderTables();

// Selects a, b or c per lane for index 0, 1 or 2. No test is made for 2: c is what remains when
// neither mask is set.
__attribute__((target("avx2"))) inline __m256 Pick(__m256i index, __m256 a, __m256 b, __m256 c) {
  const __m256 is0 = _mm256_castsi256_ps(_mm256_cmpeq_epi32(index, _mm256_setzero_si256()));
  const __m256 is1 = _mm256_castsi256_ps(_mm256_cmpeq_epi32(index, _mm256_set1_epi32(1)));
  return _mm256_blendv_ps(_mm256_blendv_ps(c, b, is1), a, is0);
}

// The integer form of Pick. A byte blend is enough because the comparison fills all four bytes of
// a lane alike.
__attribute__((target("avx2"))) inline __m256i PickInt(__m256i index, __m256i a, __m256i b, __m256i c) {
  const __m256i is0 = _mm256_cmpeq_epi32(index, _mm256_setzero_si256());
  const __m256i is1 = _mm256_cmpeq_epi32(index, _mm256_set1_epi32(1));
  return _mm256_blendv_epi8(_mm256_blendv_epi8(c, b, is1), a, is0);
}

// Entries e[v] and e[v + 1] of eight nodes: a 32-bit gather at e + v holds both. Only words
// inside the node are read (the kernel has three outputs).
struct Pair {
  __m256 lo, hi;
};
__attribute__((target("avx2"))) inline Pair Gather(const uint16_t* e, __m256i v) {
  // The scale of 2 makes v count 16-bit entries although each lane loads 32 bits.
  const __m256i w = _mm256_i32gather_epi32(reinterpret_cast<const int*>(e), v, 2);
  const __m256i mask = _mm256_set1_epi32(0xFFFF);
  // Both halves are zero-extended before the signed conversion, so entries above 32767 stay
  // positive.
  return {_mm256_cvtepi32_ps(_mm256_and_si256(w, mask)), _mm256_cvtepi32_ps(_mm256_srli_epi32(w, 16))};
}

}  // namespace

static __attribute__((target("avx2"))) uint32_t Tetrahedral3x3Groups(float* samples, uint32_t pixels,
                                                                        uint32_t stride,
                                                                        const CLUTParameterBlock* block) {
  const uint32_t* g = block->gridPoints;
  // The entry stride is fixed at three outputs, and node offsets are computed in 32-bit lanes, so
  // tables of another shape must not get here.
  const int32_t s2 = 3, s1 = 3 * static_cast<int32_t>(g[2]), s0 = s1 * static_cast<int32_t>(g[1]);
  const __m256i vs0 = _mm256_set1_epi32(s0), vs1 = _mm256_set1_epi32(s1), vs2 = _mm256_set1_epi32(s2);
  const __m256i largestTable = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kOrder.largest));
  const __m256i middleTable = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kOrder.middle));
  const __m256 one = _mm256_set1_ps(1.0f), scale = _mm256_set1_ps(kInverse65535);
  const __m256i lane = Lanes(stride);
  const uint16_t* e = block->entries16;
  uint32_t done = 0;
  for (; done + 8 <= pixels; done += 8) {
    float* px = samples + static_cast<size_t>(done) * stride;
    const Cells c0 = CellsOf(_mm256_i32gather_ps(px, lane, 4), g[0]);
    const Cells c1 = CellsOf(_mm256_i32gather_ps(px + 1, lane, 4), g[1]);
    const Cells c2 = CellsOf(_mm256_i32gather_ps(px + 2, lane, 4), g[2]);
    const __m256 f0 = c0.fraction, f1 = c1.fraction, f2 = c2.fraction;
    // The comparisons include equality, so ties also set bits; the ranking of tied inputs must
    // agree with the scalar kernel's.
    const __m256i b21 = _mm256_castps_si256(_mm256_cmp_ps(f2, f1, _CMP_GE_OQ));
    const __m256i b10 = _mm256_castps_si256(_mm256_cmp_ps(f1, f0, _CMP_GE_OQ));
    const __m256i b20 = _mm256_castps_si256(_mm256_cmp_ps(f2, f0, _CMP_GE_OQ));
    // The bits must be laid out as TetrahedralCase does, since both index the same table.
    // Fractions 0.7, 0.2 and 0.5 set only the first mask (0.5 >= 0.2), which gives case 4.
    const __m256i which = _mm256_or_si256(
        _mm256_or_si256(_mm256_and_si256(b21, _mm256_set1_epi32(4)), _mm256_and_si256(b10, _mm256_set1_epi32(2))),
        _mm256_and_si256(b20, _mm256_set1_epi32(1)));
    // The permute serves as an eight-entry table lookup, with the case number of each lane as the
    // index.
    const __m256i largest = _mm256_permutevar8x32_epi32(largestTable, which);
    const __m256i middle = _mm256_permutevar8x32_epi32(middleTable, which);
    // The smallest is the index the other two leave: 0 + 1 + 2 = 3.
    const __m256i smallest = _mm256_sub_epi32(_mm256_set1_epi32(3), _mm256_add_epi32(largest, middle));
    const __m256 fmax = Pick(largest, f0, f1, f2), fmid = Pick(middle, f0, f1, f2), fmin = Pick(smallest, f0, f1, f2);
    const __m256 w0 = _mm256_sub_ps(one, fmax), w1 = _mm256_sub_ps(fmax, fmid), w2 = _mm256_sub_ps(fmid, fmin),
                 w3 = fmin;
    const __m256i v0 = _mm256_add_epi32(
        _mm256_add_epi32(_mm256_mullo_epi32(c0.cell, vs0), _mm256_mullo_epi32(c1.cell, vs1)),
        _mm256_mullo_epi32(c2.cell, vs2));
    const __m256i v1 = _mm256_add_epi32(v0, PickInt(largest, vs0, vs1, vs2));
    const __m256i v2 = _mm256_add_epi32(v1, PickInt(middle, vs0, vs1, vs2));
    const __m256i v3 = _mm256_add_epi32(v0, _mm256_set1_epi32(s0 + s1 + s2));
    const __m256i plus1 = _mm256_set1_epi32(1);
    // The second gather starts one entry on, not two: its high half is output 2, and its low half
    // repeats output 1 and is dropped. Starting at output 2 would read one entry past the node,
    // and past the table at the last node.
    const Pair a0 = Gather(e, v0), b0 = Gather(e, _mm256_add_epi32(v0, plus1));
    const Pair a1 = Gather(e, v1), b1 = Gather(e, _mm256_add_epi32(v1, plus1));
    const Pair a2 = Gather(e, v2), b2 = Gather(e, _mm256_add_epi32(v2, plus1));
    const Pair a3 = Gather(e, v3), b3 = Gather(e, _mm256_add_epi32(v3, plus1));
    const __m256 n0[3] = {a0.lo, a0.hi, b0.hi}, n1[3] = {a1.lo, a1.hi, b1.hi}, n2[3] = {a2.lo, a2.hi, b2.hi},
                 n3[3] = {a3.lo, a3.hi, b3.hi};
    alignas(32) float y[3][8];
    for (int k = 0; k < 3; ++k) {
      // Multiplications and additions stay separate and nested as in the scalar kernel, so each
      // one rounds the same way.
      const __m256 t = _mm256_add_ps(
          _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(n0[k], w0), _mm256_mul_ps(n1[k], w1)), _mm256_mul_ps(n2[k], w2)),
          _mm256_mul_ps(n3[k], w3));
      _mm256_store_ps(y[k], _mm256_mul_ps(t, scale));
    }
    // AVX2 has no scatter instruction, so the results go through memory and are copied out pixel
    // by pixel.
    for (int i = 0; i < 8; ++i) {
      float* out = px + static_cast<size_t>(i) * stride;
      out[0] = y[0][i], out[1] = y[1][i], out[2] = y[2][i];
    }
  }
  return done;
}

void InterpolateTetrahedral3Avx2(float* samples, uint32_t pixels, uint32_t stride, const CLUTParameterBlock* block) {
  MXCSRGuard guard;
  // With 21 pixels the groups cover 16 and the scalar call does the last 5. If the table does not
  // fit, done is 0 and the scalar kernel does them all.
  const uint32_t done = TetrahedralAvx2Fits(*block) ? Tetrahedral3x3Groups(samples, pixels, stride, block) : 0;
  InterpolateTetrahedral3(samples + static_cast<size_t>(done) * stride, pixels - done, stride, block);
}

#endif
