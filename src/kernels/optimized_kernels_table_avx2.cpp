// AVX2 variants of the optimized table kernels: eight pixels at a time. For 4-byte sources the
// grid positions, cells, corner or vertex offsets and the fraction order come from lanes;
// 'PXYZ' sources take the scalar front end and cell code pixel by pixel. Three-input tables
// fetch the two nodes along the last input with one 8-byte load per pixel and corner, and
// blend in 16-bit words; four-input tables gather node words by lane. Every blend is the
// scalar one in the scalar order, so the bits are the scalar kernels'.

#include "kernels/optimized_kernels_avx2.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <cstring>
#include <type_traits>

#include "kernels/optimized_kernel_groups_avx2.h"
#include "kernels/optimized_kernel_run.h"
#include "kernels/optimized_kernels.h"

namespace {

using namespace optimized_kernels;

constexpr uint32_t kLanes = kGroupLanes;

// The node's bytes, never a byte past its slab: a slab's last node may end its page. A 3-byte
// node is one word load except there; a copy through memory would stall the load behind it.
template <uint32_t kNodeBytes>
inline uint32_t LoadNode(const uint8_t* p, bool lastInSlab) {
  if constexpr (kNodeBytes == 4) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
  } else if constexpr (kNodeBytes == 3) {
    if (!lastInSlab) {
      uint32_t v;
      std::memcpy(&v, p, sizeof v);  // the next node's first byte comes along
      return v & 0xFFFFFFu;
    }
    return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16);
  } else {
    static_assert(kNodeBytes == 1);
    return p[0];
  }
}

__attribute__((target("avx2"))) inline __m256i Load8(const uint32_t* p) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
}
__attribute__((target("avx2"))) inline __m256i Load8(const int32_t* p) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
}

__attribute__((target("avx2"))) inline __m256i Channel(__m256i words, uint32_t ch) {
  return _mm256_and_si256(_mm256_srl_epi32(words, _mm_cvtsi32_si128(static_cast<int>(8 * ch))),
                          _mm256_set1_epi32(0xFF));
}

// Blend15 in every lane.
__attribute__((target("avx2"))) inline __m256i Blend8(__m256i a, __m256i b, __m256i f) {
  const __m256i t = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(b, a), f), _mm256_set1_epi32(16384));
  return _mm256_add_epi32(a, _mm256_srai_epi32(t, 15));
}

// Node words of each corner (index bits: input 0 highest, the last input lowest) or of each
// simplex vertex, and the fractions, for eight pixels.
template <typename S>
struct Lanes {
  static constexpr uint32_t kCorners = S::kScheme == Scheme::kLinear ? (1u << S::kAxes) : S::kAxes + 1;
  alignas(32) uint32_t node[kCorners][kLanes];
  alignas(32) int32_t fraction[S::kAxes][kLanes];  // per input (linear) or in fraction order (simplex)
};

// Byte offset of the last node in a slab.
template <typename S>
constexpr int32_t kLastNode = [] {
  int32_t nodes = 1;
  for (uint32_t k = 1; k < S::kAxes; ++k) nodes *= static_cast<int32_t>(S::kNodes);
  return (nodes - 1) * static_cast<int32_t>(S::kNodeBytes);
}();

template <typename S>
inline void GatherLane(const uint8_t* in, const typename S::Block& b, uint32_t l, Lanes<S>& g) {
  GridPos p[S::kAxes];
  S::Source::Positions(in, b, p);
  const CellRef<S::kAxes> c = LocateCell<S::kAxes, S::kNodes, S::kNodeBytes>(b.slabs, p);
  if constexpr (S::kScheme == Scheme::kLinear) {
    for (uint32_t m = 0; m < Lanes<S>::kCorners; ++m) {
      int32_t offset = c.base;
      for (uint32_t k = 1; k < S::kAxes; ++k)
        if (m & (1u << (S::kAxes - 1 - k))) offset += c.step[k];
      const uint8_t* slab = c.slab[(m >> (S::kAxes - 1)) & 1];
      g.node[m][l] = LoadNode<S::kNodeBytes>(slab + offset, offset == kLastNode<S>);
    }
    for (uint32_t k = 0; k < S::kAxes; ++k) g.fraction[k][l] = c.fraction[k];
  } else {
    uint32_t order[S::kAxes];
    SortByFraction(c, order);
    const uint8_t* slab = c.slab[0];
    int32_t offset = c.base;
    g.node[0][l] = LoadNode<S::kNodeBytes>(slab + offset, offset == kLastNode<S>);
    for (uint32_t j = 0; j < S::kAxes; ++j) {
      const uint32_t axis = order[j];
      if (axis == 0) {
        slab = c.slab[1];
      } else {
        offset += c.step[axis];
      }
      g.node[j + 1][l] = LoadNode<S::kNodeBytes>(slab + offset, offset == kLastNode<S>);
      g.fraction[j][l] = c.fraction[axis];
    }
  }
}

// Slab bytes of a table: the nodes of every input but the first.
template <typename S>
constexpr int32_t kSlabBytes = kLastNode<S> + static_cast<int32_t>(S::kNodeBytes);

// The four-byte words at eight node offsets, in two gathers of 64-bit addresses (each lane's
// slab pointer plus its offset). An offset within four bytes of its slab's end loads the word
// that ends there and shifts the node down, so no lane reads past its slab; bytes above the
// node are cleared.
template <typename S>
__attribute__((target("avx2"))) inline __m256i GatherNodes8(__m256i slabLo, __m256i slabHi, __m256i offset) {
  __m256i at = offset;
  __m256i shift = _mm256_setzero_si256();
  if constexpr (S::kNodeBytes < 4) {
    at = _mm256_min_epi32(offset, _mm256_set1_epi32(kSlabBytes<S> - 4));
    shift = _mm256_slli_epi32(_mm256_sub_epi32(offset, at), 3);
  }
  const __m256i lo = _mm256_add_epi64(slabLo, _mm256_cvtepi32_epi64(_mm256_castsi256_si128(at)));
  const __m256i hi = _mm256_add_epi64(slabHi, _mm256_cvtepi32_epi64(_mm256_extracti128_si256(at, 1)));
  const __m128i wlo = _mm256_i64gather_epi32(static_cast<const int*>(nullptr), lo, 1);
  const __m128i whi = _mm256_i64gather_epi32(static_cast<const int*>(nullptr), hi, 1);
  __m256i w = _mm256_inserti128_si256(_mm256_castsi128_si256(wlo), whi, 1);
  if constexpr (S::kNodeBytes < 4) {
    w = _mm256_srlv_epi32(w, shift);
    w = _mm256_and_si256(w, _mm256_set1_epi32(static_cast<int32_t>((1u << (8 * S::kNodeBytes)) - 1)));
  }
  return w;
}

// Slab pointers of eight lanes' slab indices, as two vectors of four 64-bit addresses.
__attribute__((target("avx2"))) inline void SlabPointers8(const uint8_t* const* slabs, __m256i index, __m256i& lo,
                                                          __m256i& hi) {
  const auto* base = reinterpret_cast<const long long*>(slabs);
  lo = _mm256_i32gather_epi64(base, _mm256_castsi256_si128(index), 8);
  hi = _mm256_i32gather_epi64(base, _mm256_extracti128_si256(index, 1), 8);
}

// ---- Positions of eight 4-byte source pixels at once, for the forms that have them ---------

__attribute__((target("avx2"))) inline __m256i Byte(__m256i px, int k) {
  return _mm256_and_si256(_mm256_srli_epi32(px, 8 * k), _mm256_set1_epi32(0xFF));
}
__attribute__((target("avx2"))) inline __m256i Widen8x8(__m256i v) {
  return _mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(v, _mm256_set1_epi32(257)), _mm256_set1_epi32(1)), 1);
}
// Scalar loads: a hardware gather of eight words is slower on some processors.
__attribute__((target("avx2"))) inline __m256i Curve8(const uint16_t* curve, __m256i v) {
  alignas(32) uint32_t at[kLanes];
  _mm256_store_si256(reinterpret_cast<__m256i*>(at), v);
  return _mm256_setr_epi32(curve[at[0]], curve[at[1]], curve[at[2]], curve[at[3]], curve[at[4]], curve[at[5]],
                           curve[at[6]], curve[at[7]]);
}
__attribute__((target("avx2"))) inline __m256i Times(__m256i v, uint32_t k) {
  return _mm256_mullo_epi32(v, _mm256_set1_epi32(static_cast<int32_t>(k)));
}

template <typename Source>
struct VectorPositions {
  static constexpr bool kHas = false;
};
template <uint32_t kNodes>
struct VectorPositions<CurvedRGB<kNodes, Scheme::kLinear>> {
  static constexpr bool kHas = true;
  template <typename Block>
  static __attribute__((target("avx2"))) void Get(__m256i px, const Block& b, __m256i* p) {
    for (int k = 0; k < 3; ++k) p[k] = Times(Curve8(b.curves[k], Byte(px, k + 1)), kNodes - 1);
  }
};
template <uint32_t kNodes>
struct VectorPositions<PlainRGB<kNodes>> {
  static constexpr bool kHas = true;
  template <typename Block>
  static __attribute__((target("avx2"))) void Get(__m256i px, const Block&, __m256i* p) {
    for (int k = 0; k < 3; ++k) p[k] = Times(Widen8x8(Byte(px, k + 1)), kNodes - 1);
  }
};
template <>
struct VectorPositions<Lab25<Scheme::kLinear>> {
  static constexpr bool kHas = true;
  template <typename Block>
  static __attribute__((target("avx2"))) void Get(__m256i px, const Block&, __m256i* p) {
    p[0] = Times(Widen8x8(Byte(px, 1)), 24);
    p[1] = Times(Byte(px, 2), 3072);
    p[2] = Times(Byte(px, 3), 3072);
  }
};
template <>
struct VectorPositions<LabGamut33> {
  static constexpr bool kHas = true;
  template <typename Block>
  static __attribute__((target("avx2"))) void Get(__m256i px, const Block&, __m256i* p) {
    p[0] = Times(Widen8x8(Byte(px, 1)), 32);
    p[1] = _mm256_slli_epi32(Byte(px, 2), 12);  // cell v >> 3, fraction (v & 7) << 12
    p[2] = _mm256_slli_epi32(Byte(px, 3), 12);
  }
};
template <uint32_t kNodes>
struct VectorPositions<PlainCMYK<kNodes, Scheme::kLinear>> {
  static constexpr bool kHas = true;
  template <typename Block>
  static __attribute__((target("avx2"))) void Get(__m256i px, const Block&, __m256i* p) {
    for (int k = 0; k < 4; ++k) p[k] = Times(Widen8x8(Byte(px, k)), kNodes - 1);
  }
};
template <>
struct VectorPositions<CurvedCMYK9<Scheme::kLinear>> {
  static constexpr bool kHas = true;
  template <typename Block>
  static __attribute__((target("avx2"))) void Get(__m256i px, const Block& b, __m256i* p) {
    for (int k = 0; k < 4; ++k) p[k] = Times(Curve8(b.curves[k], Byte(px, k)), 8);
  }
};

template <uint32_t kNodes>
struct VectorPositions<CurvedRGB<kNodes, Scheme::kSimplex>> {
  static constexpr bool kHas = true;
  template <typename Block>
  static __attribute__((target("avx2"))) void Get(__m256i px, const Block& b, __m256i* p) {
    constexpr uint32_t kScale = kNodes == 25 ? 24575 : 15359;
    static_assert(kNodes == 25 || kNodes == 16);
    for (int k = 0; k < 3; ++k) p[k] = _mm256_srli_epi32(Times(Curve8(b.curves[k], Byte(px, k + 1)), kScale), 10);
  }
};
template <>
struct VectorPositions<Lab25<Scheme::kSimplex>> {
  static constexpr bool kHas = true;
  template <typename Block>
  static __attribute__((target("avx2"))) void Get(__m256i px, const Block&, __m256i* p) {
    p[0] = _mm256_srli_epi32(Times(Widen8x8(Byte(px, 1)), 24575), 10);
    p[1] = _mm256_srli_epi32(Times(Byte(px, 2), 3145600), 10);
    p[2] = _mm256_srli_epi32(Times(Byte(px, 3), 3145600), 10);
  }
};
template <>
struct VectorPositions<PlainCMYK<9, Scheme::kSimplex>> {
  static constexpr bool kHas = true;
  template <typename Block>
  static __attribute__((target("avx2"))) void Get(__m256i px, const Block&, __m256i* p) {
    for (int k = 0; k < 4; ++k) p[k] = Times(Byte(px, k), 1028);
  }
};
template <>
struct VectorPositions<CurvedCMYK9<Scheme::kSimplex>> {
  static constexpr bool kHas = true;
  template <typename Block>
  static __attribute__((target("avx2"))) void Get(__m256i px, const Block& b, __m256i* p) {
    for (int k = 0; k < 4; ++k) p[k] = _mm256_srli_epi32(Times(Curve8(b.curves[k], Byte(px, k)), 32767), 12);
  }
};

// Cells, steps and fractions of eight pixels from their vector positions, as LocateCell
// gives them: steps 0 where a fraction is 0; cell of input 0 and the base offset in lanes.
template <typename S>
struct Cells8 {
  __m256i fraction[S::kAxes], step[S::kAxes], base, cell0;
};
template <typename S>
__attribute__((target("avx2"))) inline Cells8<S> LocateCells8(const uint8_t* in, const typename S::Block& b) {
  const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
  __m256i p[S::kAxes];
  VectorPositions<typename S::Source>::Get(px, b, p);
  Cells8<S> c;
  c.base = _mm256_setzero_si256();
  int32_t stride = S::kNodeBytes;
  for (int32_t k = S::kAxes - 1; k >= 0; --k) {
    c.fraction[k] = _mm256_and_si256(p[k], _mm256_set1_epi32(0x7FFF));
    c.step[k] = _mm256_setzero_si256();
    if (k == 0) break;
    c.base = _mm256_add_epi32(c.base, Times(_mm256_srli_epi32(p[k], 15), static_cast<uint32_t>(stride)));
    c.step[k] = _mm256_and_si256(_mm256_cmpgt_epi32(c.fraction[k], _mm256_setzero_si256()), _mm256_set1_epi32(stride));
    stride *= static_cast<int32_t>(S::kNodes);
  }
  c.cell0 = _mm256_srli_epi32(p[0], 15);
  return c;
}

// Simplex vertices of eight pixels: each input's rank in fraction order (largest first, a tie
// in input order, as SortByFraction) from lane comparisons; vertex j has moved along every
// input of rank below j; fraction j is that of the input of rank j.
template <typename S>
__attribute__((target("avx2"))) inline void GatherSimplex8(const uint8_t* in, const typename S::Block& b, Lanes<S>& g) {
  const Cells8<S> c = LocateCells8<S>(in, b);
  __m256i rank[S::kAxes];
  for (uint32_t i = 0; i < S::kAxes; ++i) {
    __m256i r = _mm256_setzero_si256();
    for (uint32_t j = 0; j < S::kAxes; ++j) {
      if (j == i) continue;
      const __m256i ahead = j < i ? _mm256_or_si256(_mm256_cmpgt_epi32(c.fraction[j], c.fraction[i]),
                                                    _mm256_cmpeq_epi32(c.fraction[j], c.fraction[i]))
                                  : _mm256_cmpgt_epi32(c.fraction[j], c.fraction[i]);
      r = _mm256_sub_epi32(r, ahead);
    }
    rank[i] = r;
  }
  alignas(32) int32_t offset[S::kAxes + 1][kLanes], far[S::kAxes + 1][kLanes];
  _mm256_store_si256(reinterpret_cast<__m256i*>(offset[0]), c.base);
  _mm256_store_si256(reinterpret_cast<__m256i*>(far[0]), _mm256_setzero_si256());
  for (uint32_t j = 1; j <= S::kAxes; ++j) {
    const __m256i jv = _mm256_set1_epi32(static_cast<int32_t>(j));
    __m256i o = c.base, f = _mm256_setzero_si256();
    for (uint32_t i = 0; i < S::kAxes; ++i) {
      const __m256i moved = _mm256_cmpgt_epi32(jv, rank[i]);
      if (i == 0) {
        f = moved;
      } else {
        o = _mm256_add_epi32(o, _mm256_and_si256(moved, c.step[i]));
      }
    }
    _mm256_store_si256(reinterpret_cast<__m256i*>(offset[j]), o);
    _mm256_store_si256(reinterpret_cast<__m256i*>(far[j]), f);
    __m256i fj = _mm256_setzero_si256();
    for (uint32_t i = 0; i < S::kAxes; ++i)
      fj = _mm256_or_si256(fj, _mm256_and_si256(_mm256_cmpeq_epi32(rank[i], _mm256_set1_epi32(static_cast<int32_t>(j - 1))),
                                                c.fraction[i]));
    _mm256_store_si256(reinterpret_cast<__m256i*>(g.fraction[j - 1]), fj);
  }
  __m256i s0lo, s0hi, s1lo, s1hi;
  SlabPointers8(b.slabs, c.cell0, s0lo, s0hi);
  const __m256i next = _mm256_sub_epi32(c.cell0, _mm256_cmpgt_epi32(c.fraction[0], _mm256_setzero_si256()));
  SlabPointers8(b.slabs, next, s1lo, s1hi);
  for (uint32_t j = 0; j <= S::kAxes; ++j) {
    const __m256i f = Load8(far[j]);
    const __m256i flo = _mm256_cvtepi32_epi64(_mm256_castsi256_si128(f));
    const __m256i fhi = _mm256_cvtepi32_epi64(_mm256_extracti128_si256(f, 1));
    const __m256i w = GatherNodes8<S>(_mm256_blendv_epi8(s0lo, s1lo, flo), _mm256_blendv_epi8(s0hi, s1hi, fhi),
                                      Load8(offset[j]));
    _mm256_store_si256(reinterpret_cast<__m256i*>(g.node[j]), w);
  }
}

// Multilinear cells of eight pixels from vector positions: corner offsets in lanes, then the
// node loads lane by lane.
template <typename S>
__attribute__((target("avx2"))) inline void GatherLinear8(const uint8_t* in, const typename S::Block& b, Lanes<S>& g) {
  const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
  __m256i p[S::kAxes];
  VectorPositions<typename S::Source>::Get(px, b, p);
  const __m256i low = _mm256_set1_epi32(0x7FFF);
  __m256i base = _mm256_setzero_si256(), step[S::kAxes];
  int32_t stride = S::kNodeBytes;
  for (int32_t k = S::kAxes - 1; k >= 0; --k) {
    const __m256i f = _mm256_and_si256(p[k], low);
    _mm256_store_si256(reinterpret_cast<__m256i*>(g.fraction[k]), f);
    if (k == 0) break;
    base = _mm256_add_epi32(base, Times(_mm256_srli_epi32(p[k], 15), static_cast<uint32_t>(stride)));
    step[k] = _mm256_and_si256(_mm256_cmpgt_epi32(f, _mm256_setzero_si256()), _mm256_set1_epi32(stride));
    stride *= static_cast<int32_t>(S::kNodes);
  }
  constexpr uint32_t kHalf = Lanes<S>::kCorners / 2;  // corners in one slab
  alignas(32) int32_t offset[kHalf][kLanes];
  for (uint32_t m = 0; m < kHalf; ++m) {
    __m256i o = base;
    for (uint32_t k = 1; k < S::kAxes; ++k)
      if (m & (1u << (S::kAxes - 1 - k))) o = _mm256_add_epi32(o, step[k]);
    _mm256_store_si256(reinterpret_cast<__m256i*>(offset[m]), o);
  }
  const __m256i cell0 = _mm256_srli_epi32(p[0], 15);
  __m256i s0lo, s0hi, s1lo, s1hi;
  SlabPointers8(b.slabs, cell0, s0lo, s0hi);
  const __m256i next = _mm256_sub_epi32(cell0, _mm256_cmpgt_epi32(Load8(g.fraction[0]), _mm256_setzero_si256()));
  SlabPointers8(b.slabs, next, s1lo, s1hi);
  for (uint32_t m = 0; m < kHalf; ++m) {
    const __m256i o = Load8(offset[m]);
    _mm256_store_si256(reinterpret_cast<__m256i*>(g.node[m]), GatherNodes8<S>(s0lo, s0hi, o));
    _mm256_store_si256(reinterpret_cast<__m256i*>(g.node[m + kHalf]), GatherNodes8<S>(s1lo, s1hi, o));
  }
}

// ---- Three-input multilinear tables from node pairs --------------------------------------

// Two nodes along the last input lie side by side: one 8-byte load per corner of the first two
// inputs fetches both (four loads a pixel instead of eight). A load that would pass its slab's
// end starts at the last 8 bytes and is shifted down. When the last input's fraction is 0 the
// second node of a pair is whatever follows, which the blend then weighs by 0.
template <typename S>
constexpr bool kPairs = S::kAxes == 3 && S::kIn == 4 && 2 * S::kNodeBytes <= 8 &&
                        VectorPositions<typename S::Source>::kHas;

// a + (((b - a) f + 16384) >> 15) in the low 16 bits of each 32-bit lane, the high bits 0:
// a and b are 0..255 and f below 32768, so the rounded product is vpmulhrsw's.
__attribute__((target("avx2"))) inline __m256i Blend16(__m256i a, __m256i b, __m256i f) {
  return _mm256_add_epi16(a, _mm256_mulhrs_epi16(_mm256_sub_epi16(b, a), f));
}

// Byte selectors taking channel ch of both nodes of the two pairs in each 128-bit half into
// 32-bit lanes (first node in the low word, second in the high): into lanes 0, 1 of a half
// (selector 2 ch) or lanes 2, 3 (selector 2 ch + 1).
template <uint32_t kNodeBytes, uint32_t kChannels>
struct PairSelectors {
  alignas(32) int8_t bytes[2 * kChannels][32];
  constexpr PairSelectors() : bytes{} {
    for (uint32_t s = 0; s < 2 * kChannels; ++s)
      for (int i = 0; i < 32; ++i) {
        const int lane = (i % 16) / 4, k = i % 4;
        const bool used = (lane >= 2) == (s % 2 == 1) && (k == 0 || k == 2);
        bytes[s][i] = used ? static_cast<int8_t>(8 * (lane & 1) + static_cast<int>(s / 2) +
                                                 (k == 2 ? static_cast<int>(kNodeBytes) : 0))
                           : static_cast<int8_t>(-128);
      }
  }
};
template <uint32_t kNodeBytes, uint32_t kChannels>
constexpr PairSelectors<kNodeBytes, kChannels> kPairSelectors{};

// The fractions of eight pixels and, per corner (x, y) of the first two inputs, the node pairs
// along the last input: pixels 0, 1, 4, 5 in the first vector, 2, 3, 6, 7 in the second, so
// that the selectors' 128-bit halves give pixel order.
struct Pairs8 {
  __m256i fx, fy, fz;
  __m256i pairs[2][2][2];
};

template <typename S>
__attribute__((target("avx2"))) inline Pairs8 FetchPairs8(const uint8_t* in, const typename S::Block& b) {
  constexpr int32_t kNodeBytes = S::kNodeBytes, kRow = kNodeBytes * static_cast<int32_t>(S::kNodes);
  const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
  __m256i p[3];
  VectorPositions<typename S::Source>::Get(px, b, p);
  const __m256i low = _mm256_set1_epi32(0x7FFF), zero = _mm256_setzero_si256();
  Pairs8 r;
  const __m256i fx = r.fx = _mm256_and_si256(p[0], low), fy = r.fy = _mm256_and_si256(p[1], low);
  r.fz = _mm256_and_si256(p[2], low);
  const __m256i base = _mm256_add_epi32(Times(_mm256_srli_epi32(p[1], 15), kRow),
                                        Times(_mm256_srli_epi32(p[2], 15), kNodeBytes));
  const __m256i row[2] = {base, _mm256_add_epi32(base, _mm256_and_si256(_mm256_cmpgt_epi32(fy, zero),
                                                                         _mm256_set1_epi32(kRow)))};
  const __m256i cell0 = _mm256_srli_epi32(p[0], 15);
  alignas(32) int32_t slab[2][kLanes], at[2][kLanes];
  _mm256_store_si256(reinterpret_cast<__m256i*>(slab[0]), cell0);
  _mm256_store_si256(reinterpret_cast<__m256i*>(slab[1]), _mm256_sub_epi32(cell0, _mm256_cmpgt_epi32(fx, zero)));
  const __m256i order = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
  __m256i shift[2][2];
  __m256i shifts = zero;
  for (int y = 0; y < 2; ++y) {
    const __m256i a = _mm256_min_epi32(row[y], _mm256_set1_epi32(kSlabBytes<S> - 8));
    _mm256_store_si256(reinterpret_cast<__m256i*>(at[y]), a);
    const __m256i sh = _mm256_permutevar8x32_epi32(_mm256_slli_epi32(_mm256_sub_epi32(row[y], a), 3), order);
    shifts = _mm256_or_si256(shifts, sh);
    shift[y][0] = _mm256_cvtepu32_epi64(_mm256_castsi256_si128(sh));
    shift[y][1] = _mm256_cvtepu32_epi64(_mm256_extracti128_si256(sh, 1));
  }
  const bool shifted = !_mm256_testz_si256(shifts, shifts);  // rare: a pair at a slab's end
  const uint8_t* slabs[2][kLanes];
  for (uint32_t l = 0; l < kLanes; ++l) {
    slabs[0][l] = b.slabs[slab[0][l]];
    slabs[1][l] = b.slabs[slab[1][l]];
  }
  for (int x = 0; x < 2; ++x)
    for (int y = 0; y < 2; ++y)
      for (int h = 0; h < 2; ++h) {
        const int l0 = 2 * h;  // pixels l0, l0 + 1 and l0 + 4, l0 + 5
        auto q = [&](int l) { return slabs[x][l] + at[y][l]; };
        auto two = [&](int l) {  // unaligned 8-byte loads into the low and high halves
          const __m128d first = _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(q(l))));
          return _mm_castpd_si128(_mm_loadh_pd(first, reinterpret_cast<const double*>(q(l + 1))));
        };
        const __m128i lo = two(l0), hi = two(l0 + 4);
        r.pairs[x][y][h] = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
        if (shifted) r.pairs[x][y][h] = _mm256_srlv_epi64(r.pairs[x][y][h], shift[y][h]);
      }
  return r;
}

// Channel ch of both nodes of corner (x, y)'s pairs: the first node in the low word of each
// pixel's lane, the second in the high word.
template <typename S>
__attribute__((target("avx2"))) inline __m256i PairChannel(const Pairs8& q, int x, int y, uint32_t ch) {
  const auto& selectors = kPairSelectors<S::kNodeBytes, S::kChannels>.bytes;
  const __m256i first = _mm256_load_si256(reinterpret_cast<const __m256i*>(selectors[2 * ch]));
  const __m256i second = _mm256_load_si256(reinterpret_cast<const __m256i*>(selectors[2 * ch + 1]));
  return _mm256_or_si256(_mm256_shuffle_epi8(q.pairs[x][y][0], first), _mm256_shuffle_epi8(q.pairs[x][y][1], second));
}

// Eight pixels' interpolated channels, each in its 32-bit lane in pixel order: the last input
// first, then each earlier one, as the scalar recursion blends.
template <typename S>
__attribute__((target("avx2"))) inline void LinearPairs8(const uint8_t* in, const typename S::Block& b,
                                                         __m256i* v) {
  const Pairs8 q = FetchPairs8<S>(in, b);
  const __m256i word = _mm256_set1_epi32(0xFFFF);
  for (uint32_t ch = 0; ch < S::kChannels; ++ch) {
    __m256i alongY[2];
    for (int x = 0; x < 2; ++x) {
      __m256i alongZ[2];
      for (int y = 0; y < 2; ++y) {
        const __m256i both = PairChannel<S>(q, x, y, ch);
        alongZ[y] = Blend16(_mm256_and_si256(both, word), _mm256_srli_epi32(both, 16), q.fz);
      }
      alongY[x] = Blend16(alongZ[0], alongZ[1], q.fy);
    }
    v[ch] = Blend16(alongY[0], alongY[1], q.fx);
  }
}

// Tetrahedral interpolation of eight pixels from the cube's eight corners: vertex 1 has moved
// along the input of the largest fraction, vertex 2 along all but the smallest's (ties in input
// order, as SortByFraction). A vertex reached along an input of fraction 0 is weighed by 0, as
// is every later one. sum w_k V_k = 32768 V0 + sum f_k (V_k - V_(k-1)): one rounding.
template <typename S>
__attribute__((target("avx2"))) inline void SimplexPairs8(const uint8_t* in, const typename S::Block& b,
                                                          __m256i* v) {
  const Pairs8 q = FetchPairs8<S>(in, b);
  const __m256i fx = q.fx, fy = q.fy, fz = q.fz;
  // Ranks 0 (largest) and 2 (smallest) of x and y; z holds what neither does.
  const __m256i xy = _mm256_cmpgt_epi32(fy, fx), xz = _mm256_cmpgt_epi32(fz, fx);  // x behind y / z
  const __m256i yx = _mm256_or_si256(_mm256_cmpgt_epi32(fx, fy), _mm256_cmpeq_epi32(fx, fy));  // y behind x
  const __m256i yz = _mm256_cmpgt_epi32(fz, fy);
  const __m256i firstX = _mm256_andnot_si256(_mm256_or_si256(xy, xz), _mm256_set1_epi32(-1));
  const __m256i firstY = _mm256_andnot_si256(_mm256_or_si256(yx, yz), _mm256_set1_epi32(-1));
  const __m256i lastX = _mm256_and_si256(xy, xz), lastY = _mm256_and_si256(yx, yz);
  const __m256i f0 = _mm256_max_epi32(fx, _mm256_max_epi32(fy, fz));
  const __m256i f2 = _mm256_min_epi32(fx, _mm256_min_epi32(fy, fz));
  const __m256i f1 = _mm256_sub_epi32(_mm256_add_epi32(fx, _mm256_add_epi32(fy, fz)), _mm256_add_epi32(f0, f2));
  const __m256i word = _mm256_set1_epi32(0xFFFF);
  for (uint32_t ch = 0; ch < S::kChannels; ++ch) {
    __m256i c[2][2][2];
    for (int x = 0; x < 2; ++x)
      for (int y = 0; y < 2; ++y) {
        const __m256i both = PairChannel<S>(q, x, y, ch);
        c[x][y][0] = _mm256_and_si256(both, word);
        c[x][y][1] = _mm256_srli_epi32(both, 16);
      }
    const __m256i v0 = c[0][0][0], v3 = c[1][1][1];
    const __m256i v1 = _mm256_blendv_epi8(_mm256_blendv_epi8(c[0][0][1], c[0][1][0], firstY), c[1][0][0], firstX);
    const __m256i v2 = _mm256_blendv_epi8(_mm256_blendv_epi8(c[1][1][0], c[1][0][1], lastY), c[0][1][1], lastX);
    __m256i sum = _mm256_add_epi32(_mm256_set1_epi32(16384), _mm256_mullo_epi32(f0, _mm256_sub_epi32(v1, v0)));
    sum = _mm256_add_epi32(sum, _mm256_mullo_epi32(f1, _mm256_sub_epi32(v2, v1)));
    sum = _mm256_add_epi32(sum, _mm256_mullo_epi32(f2, _mm256_sub_epi32(v3, v2)));
    v[ch] = _mm256_add_epi32(v0, _mm256_srai_epi32(sum, 15));
  }
}

// One pixel of a three-input multilinear table from its four node pairs, for the groups that
// go pixel by pixel: the scalar kernel's blends in its order, without its branches.
template <typename S>
inline void LinearPairsPixel(const uint8_t* in, uint8_t* out, const typename S::Block& b, int32_t threshold) {
  constexpr int32_t kNodeBytes = S::kNodeBytes, kRow = kNodeBytes * static_cast<int32_t>(S::kNodes);
  GridPos p[3];
  S::Source::Positions(in, b, p);
  const int32_t fx = p[0].fraction, fy = p[1].fraction, fz = p[2].fraction;
  const uint8_t* s0 = b.slabs[p[0].cell];
  const uint8_t* s1 = b.slabs[p[0].cell + (fx != 0)];
  const int32_t row0 = p[1].cell * kRow + p[2].cell * kNodeBytes, row1 = row0 + (fy != 0 ? kRow : 0);
  auto pair = [](const uint8_t* slab, int32_t offset) {
    const int32_t at = offset < kSlabBytes<S> - 8 ? offset : kSlabBytes<S> - 8;
    uint64_t v;
    std::memcpy(&v, slab + at, sizeof v);
    return v >> (8 * (offset - at));
  };
  const uint64_t q[2][2] = {{pair(s0, row0), pair(s0, row1)}, {pair(s1, row0), pair(s1, row1)}};
  int32_t v[S::kChannels];
  for (uint32_t ch = 0; ch < S::kChannels; ++ch) {
    auto alongZ = [&](uint64_t pr) {
      return Blend15(static_cast<int32_t>((pr >> (8 * ch)) & 0xFF),
                     static_cast<int32_t>((pr >> (8 * (kNodeBytes + ch))) & 0xFF), fz);
    };
    v[ch] = Blend15(Blend15(alongZ(q[0][0]), alongZ(q[0][1]), fy), Blend15(alongZ(q[1][0]), alongZ(q[1][1]), fy), fx);
  }
  S::Destination::Write(v, b, threshold, out);
}

// Destinations whose eight pixels go out in one store: every byte written, and each a function
// of the cache key, so a repeated pixel's lane already holds the pixel before it.
template <typename D>
constexpr bool kStores8 = false;
template <>
constexpr bool kStores8<ToPadded8> = true;
template <>
constexpr bool kStores8<ToFour8> = true;

template <typename D>
__attribute__((target("avx2"))) inline void Store8(const __m256i* v, uint8_t* out) {
  __m256i w;
  if constexpr (std::is_same_v<D, ToPadded8>) {
    w = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(v[0], 8), _mm256_slli_epi32(v[1], 16)),
                        _mm256_slli_epi32(v[2], 24));
  } else {
    w = _mm256_or_si256(_mm256_or_si256(v[0], _mm256_slli_epi32(v[1], 8)),
                        _mm256_or_si256(_mm256_slli_epi32(v[2], 16), _mm256_slli_epi32(v[3], 24)));
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), w);
}

// Interpolated channels of eight pixels into v[channel][lane].
template <typename S>
__attribute__((target("avx2"))) inline void Interpolate8(const Lanes<S>& g, int32_t (*v)[kLanes]) {
  for (uint32_t ch = 0; ch < S::kChannels; ++ch) {
    __m256i r;
    if constexpr (S::kScheme == Scheme::kLinear) {
      __m256i x[Lanes<S>::kCorners];
      for (uint32_t m = 0; m < Lanes<S>::kCorners; ++m) x[m] = Channel(Load8(g.node[m]), ch);
      // The last input first, then each earlier one, as the scalar recursion blends.
      uint32_t n = Lanes<S>::kCorners;
      for (int32_t k = static_cast<int32_t>(S::kAxes) - 1; k >= 0; --k) {
        const __m256i f = Load8(g.fraction[k]);
        for (uint32_t j = 0; j < n / 2; ++j) x[j] = Blend8(x[2 * j], x[2 * j + 1], f);
        n /= 2;
      }
      r = x[0];
    } else {
      // sum w_k V_k = 32768 V0 + sum f_k (V_k - V_(k-1)), so one rounding of the second part.
      __m256i previous = Channel(Load8(g.node[0]), ch);
      const __m256i v0 = previous;
      __m256i sum = _mm256_set1_epi32(16384);
      for (uint32_t j = 0; j < S::kAxes; ++j) {
        const __m256i vj = Channel(Load8(g.node[j + 1]), ch);
        sum = _mm256_add_epi32(sum, _mm256_mullo_epi32(Load8(g.fraction[j]), _mm256_sub_epi32(vj, previous)));
        previous = vj;
      }
      r = _mm256_add_epi32(v0, _mm256_srai_epi32(sum, 15));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(v[ch]), r);
  }
}

// The group and pixel steps of a table kernel for RunGroupsAvx2.
template <typename S>
struct TableGroups {
  using Block = typename S::Block;
  static constexpr uint32_t kIn = S::kIn, kOut = S::kOut;
  static constexpr CacheKey kKey = S::kKey;
  static constexpr bool kWritesEveryLane = kPairs<S> && kStores8<typename S::Destination>;

  static __attribute__((target("avx2"))) void Group(const uint8_t* in, uint8_t* out, const bool* repeat,
                                                    const Block& b, int32_t threshold) {
    if constexpr (kPairs<S>) {
      __m256i v[S::kChannels];
      if constexpr (S::kScheme == Scheme::kLinear) {
        LinearPairs8<S>(in, b, v);
      } else {
        SimplexPairs8<S>(in, b, v);
      }
      if constexpr (kStores8<typename S::Destination>) {
        Store8<typename S::Destination>(v, out);
      } else {
        alignas(32) int32_t lanes[S::kChannels][kLanes];
        for (uint32_t ch = 0; ch < S::kChannels; ++ch)
          _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[ch]), v[ch]);
        WriteLanes(lanes, repeat, b, threshold, out);
      }
      return;
    }
    Lanes<S> g;
    if constexpr (S::kScheme == Scheme::kLinear && S::kIn == 4 && VectorPositions<typename S::Source>::kHas) {
      GatherLinear8<S>(in, b, g);  // repeated pixels are located too: harmless, and no branches
    } else if constexpr (S::kIn == 4 && VectorPositions<typename S::Source>::kHas) {
      GatherSimplex8<S>(in, b, g);
    } else {
      GatherLanes(in, repeat, b, g);
    }
    alignas(32) int32_t v[S::kChannels][kLanes];
    Interpolate8<S>(g, v);
    WriteLanes(v, repeat, b, threshold, out);
  }
  static void WriteLanes(const int32_t (*v)[kLanes], const bool* repeat, const Block& b, int32_t threshold,
                         uint8_t* out) {
    for (uint32_t l = 0; l < kLanes; ++l) {
      if (repeat[l]) continue;
      int32_t px[S::kChannels];
      for (uint32_t ch = 0; ch < S::kChannels; ++ch) px[ch] = v[ch][l];
      S::Destination::Write(px, b, threshold, out + l * kOut);
    }
  }
  static void Pixel(const uint8_t* in, uint8_t* out, const Block& b, int32_t threshold) {
    if constexpr (kPairs<S> && S::kScheme == Scheme::kLinear) {
      LinearPairsPixel<S>(in, out, b, threshold);
    } else {
      TablePixel<S>(in, out, b, threshold);
    }
  }
  static void GatherLanes(const uint8_t* in, const bool* repeat, const Block& b, Lanes<S>& g) {
    for (uint32_t l = 0; l < kLanes; ++l) {
      if (!repeat[l]) {
        GatherLane<S>(in + l * kIn, b, l, g);
        continue;
      }
      for (auto& n : g.node) n[l] = 0;  // blended but not used
      for (auto& f : g.fraction) f[l] = 0;
    }
  }
};

template <typename S>
void RunTableAvx2(const void* source, void* destination, uint32_t count, const void* block, int32_t threshold) {
  RunGroupsAvx2<TableGroups<S>>(source, destination, count, *static_cast<const typename S::Block*>(block), threshold);
}

}  // namespace

#define QOR_TABLE_KERNEL_AVX2(name, form) \
  void name##Avx2(const void* source, void* destination, uint32_t count, const void* block) { \
    RunTableAvx2<form>(source, destination, count, block, 0);                                  \
  }
#define QOR_TABLE_GAMUT_KERNEL_AVX2(name, form)                                                            \
  void name##Avx2(const void* source, void* destination, uint32_t count, const void* block, int32_t threshold) { \
    RunTableAvx2<form>(source, destination, count, block, threshold);                                     \
  }

QOR_TABLE_KERNEL_AVX2(LabToRGBKernel, LabToRGBForm)                  // 150
QOR_TABLE_KERNEL_AVX2(LabToRGBTetraKernel, LabToRGBTetraForm)        // 151
QOR_TABLE_KERNEL_AVX2(XYZtoRGBKernel, XYZtoRGBForm)                  // 152
QOR_TABLE_KERNEL_AVX2(XYZtoRGBTetraKernel, XYZtoRGBTetraForm)        // 153
QOR_TABLE_KERNEL_AVX2(RGBtoLabKernel, RGBtoLabForm)                  // 154
QOR_TABLE_KERNEL_AVX2(RGBtoXYZKernel, RGBtoXYZForm)                  // 155
QOR_TABLE_KERNEL_AVX2(RGBtoXYZTetraKernel, RGBtoXYZTetraForm)        // 156
QOR_TABLE_KERNEL_AVX2(RGBtoRGBKernel, RGBtoRGBForm)                  // 157
QOR_TABLE_KERNEL_AVX2(RGBtoRGBTetraKernel, RGBtoRGBTetraForm)        // 159
QOR_TABLE_KERNEL_AVX2(RGBtoGrayKernel, RGBtoGrayForm)                // 161
QOR_TABLE_KERNEL_AVX2(LabToLabKernel, LabToLabForm)                  // 162
QOR_TABLE_KERNEL_AVX2(LabToXYZKernel, LabToXYZForm)                  // 163
QOR_TABLE_KERNEL_AVX2(CMYKtoLabKernel, CMYKtoLabForm)                // 165
QOR_TABLE_KERNEL_AVX2(CMYKtoXYZKernel, CMYKtoXYZForm)                // 166
QOR_TABLE_KERNEL_AVX2(CMYKtoXYZSimplexKernel, CMYKtoXYZSimplexForm)  // 167
QOR_TABLE_KERNEL_AVX2(CMYKtoRGBKernel, CMYKtoRGBForm)                // 168
QOR_TABLE_KERNEL_AVX2(CMYKtoRGBSimplexKernel, CMYKtoRGBSimplexForm)  // 169
QOR_TABLE_KERNEL_AVX2(RGBtoCMYKKernel, RGBtoCMYKForm)                // 170
QOR_TABLE_KERNEL_AVX2(CMYKtoCMYKKernel, CMYKtoCMYKForm)              // 171
QOR_TABLE_KERNEL_AVX2(XYZtoCMYKKernel, XYZtoCMYKForm)                // 172
QOR_TABLE_GAMUT_KERNEL_AVX2(LabGamutKernel, LabGamutForm)            // 173
QOR_TABLE_GAMUT_KERNEL_AVX2(RGBGamutKernel, RGBGamutForm)            // 174
QOR_TABLE_GAMUT_KERNEL_AVX2(CMYKGamutKernel, CMYKGamutForm)          // 175

#endif
