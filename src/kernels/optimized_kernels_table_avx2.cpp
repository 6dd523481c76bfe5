// AVX2 variants of the optimized table kernels: eight pixels at a time. For 4-byte sources the
// grid positions, cells, corner or vertex offsets and the fraction order come from lanes;
// 'PXYZ' sources take the scalar front end and cell code pixel by pixel. Nodes are loaded
// pixel by pixel, and the blends run in 32-bit lanes with the scalar arithmetic, so the bits
// are the scalar ones.

#include "kernels/optimized_kernels_avx2.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <cstring>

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

// ---- Positions of eight 4-byte source pixels at once, for the forms that have them ---------

__attribute__((target("avx2"))) inline __m256i Byte(__m256i px, int k) {
  return _mm256_and_si256(_mm256_srli_epi32(px, 8 * k), _mm256_set1_epi32(0xFF));
}
__attribute__((target("avx2"))) inline __m256i Widen8x8(__m256i v) {
  return _mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(v, _mm256_set1_epi32(257)), _mm256_set1_epi32(1)), 1);
}
__attribute__((target("avx2"))) inline __m256i Curve8(const uint16_t* curve, __m256i v) {
  // The word at the last entry takes the next entry along; both lie inside the block.
  return _mm256_and_si256(_mm256_i32gather_epi32(reinterpret_cast<const int*>(curve), v, 2), _mm256_set1_epi32(0xFFFF));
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
  alignas(32) int32_t cell0[kLanes], fraction0[kLanes];
  _mm256_store_si256(reinterpret_cast<__m256i*>(cell0), c.cell0);
  _mm256_store_si256(reinterpret_cast<__m256i*>(fraction0), c.fraction[0]);
  for (uint32_t l = 0; l < kLanes; ++l) {
    const uint8_t* slab[2] = {b.slabs[cell0[l]], fraction0[l] ? b.slabs[cell0[l] + 1] : b.slabs[cell0[l]]};
    for (uint32_t j = 0; j <= S::kAxes; ++j) {
      const int32_t o = offset[j][l];
      g.node[j][l] = LoadNode<S::kNodeBytes>(slab[far[j][l] & 1] + o, o == kLastNode<S>);
    }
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
  alignas(32) int32_t cell0[kLanes];
  _mm256_store_si256(reinterpret_cast<__m256i*>(cell0), _mm256_srli_epi32(p[0], 15));
  for (uint32_t l = 0; l < kLanes; ++l) {
    const uint8_t* s0 = b.slabs[cell0[l]];
    const uint8_t* s1 = g.fraction[0][l] ? b.slabs[cell0[l] + 1] : s0;
    for (uint32_t m = 0; m < kHalf; ++m) {
      const int32_t o = offset[m][l];
      g.node[m][l] = LoadNode<S::kNodeBytes>(s0 + o, o == kLastNode<S>);
      g.node[m + kHalf][l] = LoadNode<S::kNodeBytes>(s1 + o, o == kLastNode<S>);
    }
  }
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

  static __attribute__((target("avx2"))) void Group(const uint8_t* in, uint8_t* out, const bool* repeat,
                                                    const Block& b, int32_t threshold) {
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
    for (uint32_t l = 0; l < kLanes; ++l) {
      if (repeat[l]) continue;
      int32_t px[S::kChannels];
      for (uint32_t ch = 0; ch < S::kChannels; ++ch) px[ch] = v[ch][l];
      S::Destination::Write(px, b, threshold, out + l * kOut);
    }
  }
  static void Pixel(const uint8_t* in, uint8_t* out, const Block& b, int32_t threshold) {
    TablePixel<S>(in, out, b, threshold);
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
