#pragma once
// One description per table kernel of the optimized transforms: source and destination pixel
// sizes, what the one-pixel cache compares, the grid, the interpolation, how a source pixel
// becomes grid positions and how the interpolated channels become a destination pixel. The
// scalar kernels and their vector variants are both made from these, so they cannot drift.

#include <cstdint>

#include "kernels/optimized_kernel_blocks.h"
#include "kernels/optimized_kernel_math.h"
#include "kernels/unaligned.h"

namespace optimized_kernels {

enum class Scheme : uint8_t { kLinear, kSimplex };

// ---- Positions along one axis -------------------------------------------------------------

// Input curve value (0..32768) on a g-node axis; the simplex form keeps the cell at most g - 2.
template <uint32_t kNodes>
constexpr GridPos CurvePos(uint32_t c) { return PosAt(c * (kNodes - 1)); }
template <uint32_t kNodes>
constexpr GridPos CurveSimplexPos(uint32_t c) {
  static_assert(kNodes == 25 || kNodes == 16 || kNodes == 9);
  if constexpr (kNodes == 25) return PosAt((c * 24575u) >> 10);
  else if constexpr (kNodes == 16) return PosAt((c * 15359u) >> 10);
  else return PosAt((c * 32767u) >> 12);
}
template <uint32_t kNodes>
constexpr GridPos BytePos(uint32_t v) { return PosAt(Widen8(v) * (kNodes - 1)); }

// ---- Source forms --------------------------------------------------------------------------

// 'prgb' through the block's three input curves.
template <uint32_t kNodes, Scheme kScheme>
struct CurvedRGB {
  template <typename Block>
  static void Positions(const uint8_t* in, const Block& b, GridPos* p) {
    for (int k = 0; k < 3; ++k) {
      const uint32_t c = b.curves[k][in[k + 1]];
      p[k] = kScheme == Scheme::kLinear ? CurvePos<kNodes>(c) : CurveSimplexPos<kNodes>(c);
    }
  }
};

// 'prgb' bytes straight onto the grid.
template <uint32_t kNodes>
struct PlainRGB {
  template <typename Block>
  static void Positions(const uint8_t* in, const Block&, GridPos* p) {
    for (int k = 0; k < 3; ++k) p[k] = BytePos<kNodes>(in[k + 1]);
  }
};

// 'plab' on the 25-node Lab grid (node 12 of a and b is 128).
template <Scheme kScheme>
struct Lab25 {
  template <typename Block>
  static void Positions(const uint8_t* in, const Block&, GridPos* p) {
    if constexpr (kScheme == Scheme::kLinear) {
      p[0] = BytePos<25>(in[1]);
      p[1] = PosAt(in[2] * 3072u);
      p[2] = PosAt(in[3] * 3072u);
    } else {
      p[0] = PosAt((Widen8(in[1]) * 24575u) >> 10);
      p[1] = PosAt((in[2] * 3145600u) >> 10);
      p[2] = PosAt((in[3] * 3145600u) >> 10);
    }
  }
};

// 'plab' on the 33-node gamut grid (node k of a and b is 8k).
struct LabGamut33 {
  template <typename Block>
  static void Positions(const uint8_t* in, const Block&, GridPos* p) {
    p[0] = BytePos<33>(in[1]);
    for (int k = 1; k < 3; ++k) p[k] = {in[k + 1] >> 3, (in[k + 1] & 7) << 12};
  }
};

// 'PXYZ' through the XYZ to Lab front end onto the 25-node Lab grid.
template <Scheme kScheme>
struct XYZ25 {
  template <typename Block>
  static void Positions(const uint8_t* in, const Block&, GridPos* p) {
    int32_t lab[3];
    XYZToLabFrontEnd(LoadU16(in + 2), LoadU16(in + 4), LoadU16(in + 6), lab);
    for (int k = 0; k < 3; ++k) {
      const uint32_t v = static_cast<uint32_t>(lab[k]);
      p[k] = kScheme == Scheme::kLinear ? PosAt(v * 24u) : PosAt((v * 24575u) >> 10);
    }
  }
};

// 'cmyk' through the block's four input curves onto the 9-node grid.
template <Scheme kScheme>
struct CurvedCMYK9 {
  template <typename Block>
  static void Positions(const uint8_t* in, const Block& b, GridPos* p) {
    for (int k = 0; k < 4; ++k) {
      const uint32_t c = b.curves[k][in[k]];
      p[k] = kScheme == Scheme::kLinear ? CurvePos<9>(c) : CurveSimplexPos<9>(c);
    }
  }
};

// 'cmyk' bytes straight onto the grid; the simplex form keeps the cell at most 7 on 9 nodes.
template <uint32_t kNodes, Scheme kScheme>
struct PlainCMYK {
  template <typename Block>
  static void Positions(const uint8_t* in, const Block&, GridPos* p) {
    static_assert(kScheme == Scheme::kLinear || kNodes == 9);
    for (int k = 0; k < 4; ++k) p[k] = kScheme == Scheme::kLinear ? BytePos<kNodes>(in[k]) : PosAt(in[k] * 1028u);
  }
};

// ---- Destination forms ---------------------------------------------------------------------

struct ToPadded8 {  // 'prgb' or 'plab': (0, c0, c1, c2)
  template <typename Block>
  static void Write(const int32_t* v, const Block&, int32_t, uint8_t* out) {
    StorePadded8(out, static_cast<uint32_t>(v[0]), static_cast<uint32_t>(v[1]), static_cast<uint32_t>(v[2]));
  }
};

struct ToOutputCurves {  // 'prgb' through the block's output curves
  template <typename Block>
  static void Write(const int32_t* v, const Block& b, int32_t, uint8_t* out) {
    StorePadded8(out, b.outputCurves[0][v[0]], b.outputCurves[1][v[1]], b.outputCurves[2][v[2]]);
  }
};

struct ToXYZ {  // 8-bit Lab through the back end into 'PXYZ'; the pad word is left as it was
  template <typename Block>
  static void Write(const int32_t* v, const Block&, int32_t, uint8_t* out) {
    uint32_t xyz[3];
    LabToXYZBackEnd(static_cast<uint32_t>(v[0]), static_cast<uint32_t>(v[1]), static_cast<uint32_t>(v[2]), xyz);
    for (int k = 0; k < 3; ++k) StoreU16(out + 2 + 2 * k, xyz[k]);
  }
};

struct ToFour8 {  // 'cmyk': the four channels in node order
  template <typename Block>
  static void Write(const int32_t* v, const Block&, int32_t, uint8_t* out) {
    for (int k = 0; k < 4; ++k) out[k] = static_cast<uint8_t>(v[k]);
  }
};

struct ToGray8 {  // 'g8k0'
  template <typename Block>
  static void Write(const int32_t* v, const Block&, int32_t, uint8_t* out) { out[0] = static_cast<uint8_t>(v[0]); }
};

struct ToGamut8 {  // 'g8k0', thresholded to 0 or 255 when the flag is set
  template <typename Block>
  static void Write(const int32_t* v, const Block&, int32_t threshold, uint8_t* out) {
    out[0] = threshold ? (v[0] < 128 ? 0 : 255) : static_cast<uint8_t>(v[0]);
  }
};

// ---- Kernel descriptions -------------------------------------------------------------------

template <typename BlockT, uint32_t kInBytes, uint32_t kOutBytes, CacheKey kCache, uint32_t kAxesN,
          uint32_t kNodesN, uint32_t kNodeBytesN, uint32_t kChannelsN, Scheme kSchemeN, typename SourceT,
          typename DestinationT>
struct TableKernel {
  using Block = BlockT;
  using Source = SourceT;
  using Destination = DestinationT;
  static constexpr uint32_t kIn = kInBytes, kOut = kOutBytes;
  static constexpr CacheKey kKey = kCache;
  static constexpr uint32_t kAxes = kAxesN, kNodes = kNodesN, kNodeBytes = kNodeBytesN, kChannels = kChannelsN;
  static constexpr Scheme kScheme = kSchemeN;
};

using K = CacheKey;
constexpr Scheme kLin = Scheme::kLinear, kSim = Scheme::kSimplex;

// clang-format off
//                               block                  in out cache         axes g  node ch scheme source                     destination
using LabToRGBForm      = TableKernel<SlabsOutputCurvesBlock, 4, 4, K::kBytes123, 3, 25, 3, 3, kLin, Lab25<kLin>,             ToOutputCurves>;  // 150
using LabToRGBTetraForm = TableKernel<SlabsOutputCurvesBlock, 4, 4, K::kWhole32,  3, 25, 3, 3, kSim, Lab25<kSim>,             ToOutputCurves>;  // 151
using XYZtoRGBForm      = TableKernel<SlabsOutputCurvesBlock, 8, 4, K::kXYZ,      3, 25, 3, 3, kLin, XYZ25<kLin>,             ToOutputCurves>;  // 152
using XYZtoRGBTetraForm = TableKernel<SlabsOutputCurvesBlock, 8, 4, K::kXYZ,      3, 25, 3, 3, kSim, XYZ25<kSim>,             ToOutputCurves>;  // 153
using RGBtoLabForm      = TableKernel<RGBtoLabBlock,          4, 4, K::kBytes123, 3, 25, 3, 3, kLin, CurvedRGB<25, kLin>,     ToPadded8>;       // 154
using RGBtoXYZForm      = TableKernel<RGBtoLabBlock,          4, 8, K::kBytes123, 3, 25, 3, 3, kLin, CurvedRGB<25, kLin>,     ToXYZ>;           // 155
using RGBtoXYZTetraForm = TableKernel<RGBtoLabBlock,          4, 8, K::kWhole32,  3, 25, 3, 3, kSim, CurvedRGB<25, kSim>,     ToXYZ>;           // 156
using RGBtoRGBForm      = TableKernel<RGBtoRGBBlock,          4, 4, K::kBytes123, 3, 16, 3, 3, kLin, CurvedRGB<16, kLin>,     ToPadded8>;       // 157
using RGBtoRGBTetraForm = TableKernel<RGBtoRGBBlock,          4, 4, K::kWhole32,  3, 16, 3, 3, kSim, CurvedRGB<16, kSim>,     ToPadded8>;       // 159
using RGBtoGrayForm     = TableKernel<RGBtoGrayBlock,         4, 1, K::kNone,     3, 16, 1, 1, kLin, CurvedRGB<16, kLin>,     ToGray8>;         // 161
using LabToLabForm      = TableKernel<LabGridBlock,           4, 4, K::kBytes123, 3, 25, 3, 3, kLin, Lab25<kLin>,             ToPadded8>;       // 162
using LabToXYZForm      = TableKernel<LabGridBlock,           4, 8, K::kBytes123, 3, 25, 3, 3, kLin, Lab25<kLin>,             ToXYZ>;           // 163
using CMYKtoLabForm     = TableKernel<CMYKtoLabBlock,         4, 4, K::kWhole32,  4, 9,  3, 3, kLin, CurvedCMYK9<kLin>,       ToPadded8>;       // 165
using CMYKtoXYZForm     = TableKernel<CMYKtoLabBlock,         4, 8, K::kWhole32,  4, 9,  3, 3, kLin, CurvedCMYK9<kLin>,       ToXYZ>;           // 166
using CMYKtoXYZSimplexForm = TableKernel<CMYKtoLabBlock,      4, 8, K::kWhole32,  4, 9,  3, 3, kSim, CurvedCMYK9<kSim>,       ToXYZ>;           // 167
using CMYKtoRGBForm     = TableKernel<CMYKtoRGBBlock,         4, 4, K::kWhole32,  4, 9,  4, 3, kLin, PlainCMYK<9, kLin>,      ToPadded8>;       // 168
using CMYKtoRGBSimplexForm = TableKernel<CMYKtoRGBBlock,      4, 4, K::kWhole32,  4, 9,  4, 3, kSim, PlainCMYK<9, kSim>,      ToPadded8>;       // 169
using RGBtoCMYKForm     = TableKernel<LabGridBlock,           4, 4, K::kBytes123, 3, 25, 4, 4, kLin, PlainRGB<25>,            ToFour8>;         // 170
using CMYKtoCMYKForm    = TableKernel<CMYKGridBlock,          4, 4, K::kWhole32,  4, 16, 4, 4, kLin, PlainCMYK<16, kLin>,     ToFour8>;         // 171
using XYZtoCMYKForm     = TableKernel<LabGridBlock,           8, 4, K::kXYZ,      3, 25, 4, 4, kLin, XYZ25<kLin>,             ToFour8>;         // 172
using LabGamutForm      = TableKernel<LabGamutBlock,          4, 1, K::kBytes123, 3, 33, 1, 1, kLin, LabGamut33,              ToGamut8>;        // 173
using RGBGamutForm      = TableKernel<RGBGamutBlock,          4, 1, K::kBytes123, 3, 32, 1, 1, kLin, PlainRGB<32>,            ToGamut8>;        // 174
using CMYKGamutForm     = TableKernel<CMYKGridBlock,          4, 1, K::kWhole32,  4, 16, 1, 1, kLin, PlainCMYK<16, kLin>,     ToGamut8>;        // 175
// clang-format on

}  // namespace optimized_kernels
