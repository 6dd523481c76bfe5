// The direct pairs of the packing converter, as one table of {source code, destination code,
// conversion}. Positions count from 0 within a pixel; padded packings keep their pad in
// position 0. A 16-bit or float destination's pad is left as it was unless a pair says
// otherwise; 8-bit padded destinations are written with a 0 pad.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <utility>

#include "kernels/dither.h"
#include "kernels/fixed_point.h"
#include "kernels/kernel_table.h"
#include "kernels/packing_conversion.h"
#include "kernels/unaligned.h"
#include "qor/fourcc.h"
#include "runtime/mxcsr_guard.h"
#include "runtime/qor_apply_context.h"
#include "runtime/qor_exception.h"

namespace {

using Byte = uint8_t;

}  // namespace

namespace {

// The word loops below assume that a pixel's first byte sits in a word's low bits; on other
// machines the byte loops do all the work.
constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

inline uint32_t LoadWord(const Byte* p) {
  // memcpy makes the load valid at any address, which matters because the leading loops align just
  // one of the two sides.
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}
inline void StoreWord(Byte* p, uint32_t w) { std::memcpy(p, &w, 4); }

}  // namespace

// Single pixels until the 3-byte side is word aligned, then four pixels as three words
// against four, then the rest.
void Expand3To4Bytes(const void* source, void* destination, uint32_t count) {
  const Byte* s = static_cast<const Byte*>(source);
  Byte* d = static_cast<Byte*>(destination);
  auto one = [&] {
    const Byte px[4] = {0, s[0], s[1], s[2]};
    std::memcpy(d, px, 4);
    s += 3, d += 4, --count;
  };
  while (count != 0 && (reinterpret_cast<uintptr_t>(s) & 3) != 0) one();
  if constexpr (kLittleEndian) {
    for (; count >= 4; count -= 4, s += 12, d += 16) {
      // Bytes 1..12 come out as 0 1 2 3, 0 4 5 6, 0 7 8 9, 0 10 11 12. The shifts and the mask
      // drop the bytes of neighbouring pixels and leave zero in the low byte, the pad.
      const uint32_t w0 = LoadWord(s), w1 = LoadWord(s + 4), w2 = LoadWord(s + 8);
      StoreWord(d, w0 << 8);
      StoreWord(d + 4, ((w0 >> 24) << 8) | (w1 << 16));
      StoreWord(d + 8, ((w1 >> 16) << 8) | (w2 << 24));
      StoreWord(d + 12, w2 & 0xFFFFFF00u);
    }
  }
  while (count != 0) one();
}

void Compact4To3Bytes(const void* source, void* destination, uint32_t count) {
  const Byte* s = static_cast<const Byte*>(source);
  Byte* d = static_cast<Byte*>(destination);
  auto one = [&] {
    Byte px[4];
    std::memcpy(px, s, 4);
    d[0] = px[1], d[1] = px[2], d[2] = px[3];
    s += 4, d += 3, --count;
  };
  while (count != 0 && (reinterpret_cast<uintptr_t>(d) & 3) != 0) one();
  if constexpr (kLittleEndian) {
    for (; count >= 4; count -= 4, s += 16, d += 12) {
      // All four pixels are loaded before the first store, and d never runs ahead of s, so
      // compaction also works when both start at one address.
      const uint32_t p0 = LoadWord(s), p1 = LoadWord(s + 4), p2 = LoadWord(s + 8), p3 = LoadWord(s + 12);
      // Pixel 0 fills three bytes and pixel 1's first colour byte the fourth; the masks and right
      // shifts remove the pads.
      StoreWord(d, (p0 >> 8) | ((p1 & 0xFF00u) << 16));
      StoreWord(d + 4, (p1 >> 16) | ((p2 & 0xFFFF00u) << 8));
      StoreWord(d + 8, (p2 >> 24) | (p3 & 0xFFFFFF00u));
    }
  }
  while (count != 0) one();
}


namespace {

using DirectFn = bool (*)(const void* source, void* destination, uint32_t count, bool dither,
                          QORApplyContext* context);

// One row of the table. convert may still return false, when the kernel slot it relies on is
// empty, and ConvertPacking then tries a route.
struct DirectPair {
  uint32_t from;
  uint32_t to;
  DirectFn convert;
};

using PixelFn = void (*)(const Byte* source, Byte* destination);

// Pixel by pixel, SourceSize bytes to DestinationSize bytes.
template <size_t SourceSize, size_t DestinationSize, PixelFn Pixel>
bool Pixels(const void* source, void* destination, uint32_t count, bool, QORApplyContext*) {
  const Byte* s = static_cast<const Byte*>(source);
  Byte* d = static_cast<Byte*>(destination);
  // The steps come from the template sizes, not from what Pixel writes, so bytes it skips, such as
  // a pad or the tail of a record, keep their content.
  for (uint32_t i = 0; i < count; ++i, s += SourceSize, d += DestinationSize) Pixel(s, d);
  return true;
}

// A pair kernel of slots 104..137: the dithered member gets the context's dither state.
template <uint32_t Slot>
bool PairSlot(const void* source, void* destination, uint32_t count, bool dither, QORApplyContext* context) {
  // Each couple of slots shares one entry: 110 is entry 3, 136 is entry 16.
  const ConvertPairSlots& pair = KernelTable().ConvertPairKernels[(Slot - 104) / 2];
  if (dither) {
    if (pair.dithered == nullptr) return false;
    // Without a context the dither starts from 0 and its final state is lost; with one, the kernel
    // works on the state kept there.
    uint32_t none = 0;
    pair.dithered(source, destination, count, context ? &context->ditherState : &none);
  } else {
    if (pair.rounded == nullptr) return false;
    pair.rounded(source, destination, count);
  }
  return true;
}

// A single-form pair kernel of slots 138..143.
template <ConvertPairFn QORKernelTable::*Slot>
bool PlainSlot(const void* source, void* destination, uint32_t count, bool, QORApplyContext*) {
  // The member is named at compile time but read from the table at each call, so the row follows
  // whichever kernel the table holds.
  const ConvertPairFn kernel = KernelTable().*Slot;
  if (kernel == nullptr) return false;
  kernel(source, destination, count);
  return true;
}

// Bytes through the table's CopyInverted, Size per pixel.
template <uint64_t Size>
bool Inverted(const void* source, void* destination, uint32_t count, bool, QORApplyContext*) {
  // Size is 64 bits wide, so four bytes times a large count does not wrap.
  KernelTable().CopyInverted(source, destination, Size * count);
  return true;
}

template <void (*Kernel)(const void*, void*, uint32_t)>
bool Bytes(const void* source, void* destination, uint32_t count, bool, QORApplyContext*) {
  Kernel(source, destination, count);
  return true;
}

inline uint32_t Float15(float f) {  // (int)(clamp01(f) * 32768.0 + 0.5)
  // Double keeps the sum exact near a half: a product of 0.49999997 gives 0, where single
  // precision would round the sum up to 1. An input of 1.0 gives 32768, so the result needs 16
  // bits.
  return static_cast<uint32_t>(static_cast<double>(Clamp01(f)) * 32768.0 + 0.5);
}

bool FloatRGBTo8(const void* source, void* destination, uint32_t count, bool dither, QORApplyContext* context) {
  const QORKernelTable& table = KernelTable();
  if (!dither) return PlainSlot<&QORKernelTable::ConvertFloatRGBToRGB8>(source, destination, count, false, context);
  if (table.ConvertFloatRGBToRGB8Dither == nullptr) return false;
  uint32_t none = 0;
  table.ConvertFloatRGBToRGB8Dither(source, destination, count, context ? &context->ditherState : &none);
  return true;
}

bool FloatGrayTo8(const void* source, void* destination, uint32_t count, bool dither, QORApplyContext* context) {
  const Byte* s = static_cast<const Byte*>(source);
  Byte* d = static_cast<Byte*>(destination);
  if (dither) {
    uint32_t none = 0;
    uint32_t* slot = context ? &context->ditherState : &none;
    // The state runs in a local, advances once per pixel before use and is written back after the
    // loop, so successive calls with one context continue one sequence.
    uint32_t state = *slot;
    for (uint32_t i = 0; i < count; ++i, s += 4, ++d) {
      state = NextDitherState(state);
      // Dithering goes through the 15-bit value, while the rounded branch scales straight to 255,
      // where 0.5 gives 128.
      d[0] = static_cast<Byte>(Dither8(Float15(LoadF32(s)), state));
    }
    *slot = state;
  } else {
    for (uint32_t i = 0; i < count; ++i, s += 4, ++d)
      d[0] = static_cast<Byte>(static_cast<double>(Clamp01(LoadF32(s))) * 255.0 + 0.5);
  }
  return true;
}

bool CopyWords4(const void* source, void* destination, uint32_t count, bool, QORApplyContext*) {
  // The 64-bit product keeps 8 * count from wrapping. An empty run succeeds without calling the
  // copy.
  const uint64_t bytes = uint64_t{8} * count;
  if (count != 0 && KernelTable().CheckedCopy(source, destination, bytes, bytes) != 0) ThrowQORError(QOR_ERR_PARM);
  return true;
}

// The n-colour families, n = 5..15: 'nclr' (8-bit), 'nCLR' (15-bit+1) with n as a hexadecimal
// first letter, and the colour records 'CS09'..'CS0F', 'CS10'..'CS13'.
constexpr uint32_t HexLetter(uint32_t n) { return n < 10 ? '0' + n : 'A' + (n - 10); }
// The mask clears the '0' of the pattern so that the letter can take its place: n = 10 gives
// 'Aclr'.
constexpr uint32_t Colors8(uint32_t n) { return (HexLetter(n) << 24) | (FourCC("0clr") & 0xFFFFFFu); }
constexpr uint32_t Colors16(uint32_t n) { return (HexLetter(n) << 24) | (FourCC("0CLR") & 0xFFFFFFu); }
// The record number is n + 4, matching NormalizePackingCode: 5 gives 'CS09', 11 gives 'CS0F', and
// from 12 the second digit takes over with 'CS10'.
constexpr uint32_t RecordColors(uint32_t n) {
  return n <= 11 ? (FourCC("CS00") & ~0xFFu) | HexLetter(n + 4) : (FourCC("CS10") & ~0xFFu) | ('0' + n - 12);
}

template <uint32_t N>
void Widen8Pixel(const Byte* s, Byte* d) {
  for (uint32_t c = 0; c < N; ++c) StoreU16(d + 2 * c, Widen8(s[c]));
}
// Serves both directions of the n-colour records, whose first N bytes are the channels; going to a
// record, the remaining 16 - N bytes are not written.
template <uint32_t N>
void CopyPixel(const Byte* s, Byte* d) {
  std::memcpy(d, s, N);
}

template <uint32_t... I>
constexpr auto ColorFamilies(std::integer_sequence<uint32_t, I...>) {
  return std::array<DirectPair, 4 * sizeof...(I)>{{
      {Colors8(I + 5), Colors16(I + 5), Pixels<I + 5, 2 * (I + 5), Widen8Pixel<I + 5>>}...,
      {Colors16(I + 5), Colors8(I + 5), PairSlot<114 + 2 * I>}...,
      {RecordColors(I + 5), Colors8(I + 5), Pixels<16, I + 5, CopyPixel<I + 5>>}...,
      {Colors8(I + 5), RecordColors(I + 5), Pixels<I + 5, 16, CopyPixel<I + 5>>}...,
  }};
}

// The conversions of one pixel.
void Gray8ToGray15(const Byte* s, Byte* d) { StoreU16(d, Widen8(s[0])); }

void Lab8ToLab15(const Byte* s, Byte* d) {
  // a and b shift by 7 rather than use Widen8, so the neutral 128 lands exactly on 16384 and 255
  // on 32640. The pad word is left alone.
  StoreU16(d + 2, Widen8(s[1])), StoreU16(d + 4, s[2] << 7u), StoreU16(d + 6, s[3] << 7u);
}

void FloatGrayToGray15(const Byte* s, Byte* d) { StoreU16(d, Float15(LoadF32(s))); }

void Gray15ToFloatGray(const Byte* s, Byte* d) {
  StoreF32(d, static_cast<float>(Clip15(LoadU16(s))) * (1.0f / 32768.0f));
}

void XYZ15ToFloatXYZ(const Byte* s, Byte* d) {
  // Unlike gray, XYZ words are not clipped, since they may exceed 1.0: 65535 gives 1.99997.
  for (int c = 1; c <= 3; ++c) StoreF32(d + 4 * c, static_cast<float>(LoadU16(s + 2 * c)) * (1.0f / 32768.0f));
}

void FloatXYZToXYZ15(const Byte* s, Byte* d) {
  for (int c = 1; c <= 3; ++c) {
    const float f = LoadF32(s + 4 * c);
    const float lo = f > 0.0f ? f : 0.0f;  // NaN becomes 0
    // The limit is exactly 65535 / 32768, so the largest result is 65535 and the word cannot wrap.
    const float v = lo < 1.999969482421875f ? lo : 1.999969482421875f;
    StoreU16(d + 2 * c, static_cast<uint32_t>(static_cast<double>(v) * 32768.0 + 0.5));
  }
}

void Gray8ToRGB8(const Byte* s, Byte* d) { StorePadded8(d, s[0], s[0], s[0]); }

void PaddedToThreeWords(const Byte* s, Byte* d) { std::memcpy(d, s + 2, 6); }

void Gray15ToRGB15(const Byte* s, Byte* d) {
  const uint32_t v = LoadU16(s);
  StoreU16(d + 2, v), StoreU16(d + 4, v), StoreU16(d + 6, v);
}

void RGB15ToXRGB(const Byte* s, Byte* d) {
  uint32_t v[3];
  for (int c = 0; c < 3; ++c) {
    const uint32_t w = LoadU16(s + 2 + 2 * c);
    // 32768 maps to 65535 and 16384 to 32767, as the shift truncates. Without the limit, a word
    // above 32768 would give more than 16 bits.
    v[c] = ((w < 32768u ? w : 32768u) * 65535u) >> 15;
  }
  for (int c = 0; c < 3; ++c) StoreU16(d + 2 + 2 * c, v[c]);
}

void GrayRecordToGray15(const Byte* s, Byte* d) { StoreU16(d, Reduce16(LoadU16(s))); }

void Gray15ToGrayRecord(const Byte* s, Byte* d) { StoreU16(d, Widen16(LoadU16(s))); }

void CMYKRecordToCMYK15(const Byte* s, Byte* d) {
  // Records hold the ink itself, 'CMYK' its complement: a record word of 0 becomes 32768.
  for (int c = 0; c < 4; ++c) StoreU16(d + 2 * c, 32768u - Reduce16(LoadU16(s + 2 * c)));
}

void CMYK15ToCMYKRecord(const Byte* s, Byte* d) {
  // Clip15 must come before the subtraction, which could otherwise go below zero and wrap. Adding
  // 16384 rounds: a word of 16384 gives 32768, a word of 0 gives 65535.
  for (int c = 0; c < 4; ++c) StoreU16(d + 2 * c, ((32768u - Clip15(LoadU16(s + 2 * c))) * 65535u + 16384u) >> 15);
}

void LabRecordToLab15(const Byte* s, Byte* d) {
  StoreU16(d + 2, Reduce16(LoadU16(s)));
  // a and b scale by 32640 / 65535 with rounding, so the neutral 32896 becomes 16384. The largest
  // product, 65535 * 32640, still fits in 32 bits.
  for (int c = 1; c <= 2; ++c) StoreU16(d + 2 + 2 * c, (LoadU16(s + 2 * c) * 32640u + 32767u) / 65535u);
}

void Lab15ToLabRecord(const Byte* s, Byte* d) {
  StoreU16(d, Widen16(LoadU16(s + 2)));
  for (int c = 1; c <= 2; ++c) {
    // Multiplies by 257 / 128, the reverse scale: 16384 returns to 32896. A word above 32640
    // passes 65535 and is limited.
    const uint32_t v = (LoadU16(s + 2 + 2 * c) * 257u + 64u) >> 7;
    StoreU16(d + 2 * c, v < 65535u ? v : 65535u);
  }
}

void LabV2RecordToLab15(const Byte* s, Byte* d) {
  // Full scale of the first word is 65280 here, which gives 32768; 65535 would give 32896 and is
  // clipped.
  StoreU16(d + 2, Clip15((LoadU16(s) * 128u + 127u) / 255u));
  for (int c = 1; c <= 2; ++c) StoreU16(d + 2 + 2 * c, LoadU16(s + 2 * c) >> 1);
}

void Lab15ToLabV2Record(const Byte* s, Byte* d) {
  // 32768 * 255 / 128 gives back 65280; the 64 is half the divisor, for rounding.
  StoreU16(d, (Clip15(LoadU16(s + 2)) * 255u + 64u) >> 7);
  for (int c = 1; c <= 2; ++c) {
    // Doubling reverses the shift by 1: 16384 becomes 32768, while 32768 would become 65536, so
    // the limit applies.
    const uint32_t v = 2u * LoadU16(s + 2 + 2 * c);
    StoreU16(d + 2 * c, v < 65535u ? v : 65535u);
  }
}

// XYZ needs no scaling in either direction: the record and 'PXYZ' hold the same words, one
// position apart because the record has no pad.
void XYZRecordToXYZ15(const Byte* s, Byte* d) { std::memcpy(d + 2, s, 6); }

void XYZ15ToXYZRecord(const Byte* s, Byte* d) { std::memcpy(d, s + 2, 6); }

void ColorRecordToABCD15(const Byte* s, Byte* d) {
  for (int c = 0; c < 4; ++c) StoreU16(d + 2 * c, Reduce16(LoadU16(s + 2 * c)));
}

void ABCD15ToColorRecord(const Byte* s, Byte* d) {
  for (int c = 0; c < 4; ++c) StoreU16(d + 2 * c, Widen16(LoadU16(s + 2 * c)));
}

void Gray8ToPadded3Words(const Byte* s, Byte* d) {
  const uint32_t v = Widen8(s[0]);
  StoreU16(d + 2, v), StoreU16(d + 4, v), StoreU16(d + 6, v);
}

void Widen4(const Byte* s, Byte* d) {
  for (int c = 0; c < 4; ++c) StoreU16(d + 2 * c, Widen8(s[c]));
}

void RecordToPadded3(const Byte* s, Byte* d) {
  // Record channels start at word 0 and padded ones at word 1, hence the extra 2 bytes on the
  // destination.
  for (int c = 0; c < 3; ++c) StoreU16(d + 2 + 2 * c, Reduce16(LoadU16(s + 2 * c)));
}

void Padded3ToRecord(const Byte* s, Byte* d) {
  for (int c = 0; c < 3; ++c) StoreU16(d + 2 * c, Widen16(LoadU16(s + 2 + 2 * c)));
}

void ThreeWordsToPadded(const Byte* s, Byte* d) {
  // This conversion writes the pad as 0, so all eight bytes of the pixel are set.
  StoreU16(d, 0);
  std::memcpy(d + 2, s, 6);
}

void XRGBToPadded(const Byte* s, Byte* d) {
  uint32_t v[3];
  // 65535 gives 32768. Both this and RGB15ToXRGB truncate, so 16384 goes out as 32767 and comes
  // back as 16383.
  for (int c = 0; c < 3; ++c) v[c] = (LoadU16(s + 2 + 2 * c) * 32768u) / 65535u;
  for (int c = 0; c < 3; ++c) StoreU16(d + 2 + 2 * c, v[c]);
}

void Gray8ToFloatGray(const Byte* s, Byte* d) { StoreF32(d, static_cast<float>(s[0]) / 255.0f); }

bool Gray8ToFloat(const void* source, void* destination, uint32_t count, bool dither, QORApplyContext* context) {
  // The guard has to cover the whole loop, so the table row names this wrapper instead of Pixels
  // itself.
  MXCSRGuard guard;
  return Pixels<1, 4, Gray8ToFloatGray>(source, destination, count, dither, context);
}

constexpr uint32_t F(const char (&code)[5]) { return FourCC(code); }


// clang-format off
constexpr DirectPair kNamedPairs[] = {
    // Widenings of 8-bit samples.
    {F("g8k0"), F("G15K"), Pixels<1, 2, Gray8ToGray15>},
    {F("g8k0"), F("PRGB"), Pixels<1, 8, Gray8ToPadded3Words>},
    {F("plab"), F("PLAB"), Pixels<4, 8, Lab8ToLab15>},
    {F("cmyk"), F("CMYK"), Pixels<4, 8, Widen4>},
    {F("abcd"), F("ABCD"), Pixels<4, 8, Widen4>},

    // Pair kernels.
    {F("prgb"), F("PRGB"), PlainSlot<&QORKernelTable::ConvertRGB8ToRGB16>},
    {F("pabc"), F("pABC"), PlainSlot<&QORKernelTable::ConvertRGB8ToRGB16>},
    {F("G15K"), F("g8k0"), PairSlot<104>},
    {F("G15K"), F("prgb"), PairSlot<106>},
    {F("2CLR"), F("2clr"), PairSlot<108>},
    {F("PRGB"), F("prgb"), PairSlot<110>},
    {F("pABC"), F("pabc"), PairSlot<110>},
    {F("CMYK"), F("cmyk"), PairSlot<112>},
    {F("ABCD"), F("abcd"), PairSlot<112>},
    {F("ABCD"), F("4clr"), PairSlot<112>},
    {F("PLAB"), F("plab"), PairSlot<136>},
    {F("fRGB"), F("prgb"), FloatRGBTo8},
    {F("fRGB"), F("pabc"), FloatRGBTo8},
    {F("fRGB"), F("PRGB"), PlainSlot<&QORKernelTable::ConvertFloatRGBToRGB16>},
    {F("fRGB"), F("pABC"), PlainSlot<&QORKernelTable::ConvertFloatRGBToRGB16>},
    {F("prgb"), F("fRGB"), PlainSlot<&QORKernelTable::ConvertRGB8ToFloatRGB>},
    {F("PRGB"), F("fRGB"), PlainSlot<&QORKernelTable::ConvertRGB16ToFloatRGB>},

    // Float gray and XYZ.
    {F("gfk0"), F("g8k0"), FloatGrayTo8},
    {F("gfk0"), F("G15K"), Pixels<4, 2, FloatGrayToGray15>},
    {F("G15K"), F("gfk0"), Pixels<2, 4, Gray15ToFloatGray>},
    {F("g8k0"), F("gfk0"), Gray8ToFloat},
    {F("PXYZ"), F("fXYZ"), Pixels<8, 16, XYZ15ToFloatXYZ>},
    {F("fXYZ"), F("PXYZ"), Pixels<16, 8, FloatXYZToXYZ15>},

    // Byte layouts.
    {F("g8w0"), F("g8k0"), Inverted<1>},
    {F("g8k0"), F("g8w0"), Inverted<1>},
    {F("cmyw"), F("cmyk"), Inverted<4>},
    {F("cmyk"), F("cmyw"), Inverted<4>},
    {F("g8k0"), F("prgb"), Pixels<1, 4, Gray8ToRGB8>},
    {F("rgb "), F("prgb"), Bytes<Expand3To4Bytes>},
    {F("abc "), F("pabc"), Bytes<Expand3To4Bytes>},
    {F("3clr"), F("pabc"), Bytes<Expand3To4Bytes>},
    {F("lab "), F("plab"), Bytes<Expand3To4Bytes>},
    {F("prgb"), F("rgb "), Bytes<Compact4To3Bytes>},
    {F("pabc"), F("abc "), Bytes<Compact4To3Bytes>},
    {F("pabc"), F("3clr"), Bytes<Compact4To3Bytes>},
    {F("plab"), F("lab "), Bytes<Compact4To3Bytes>},

    // 16-bit layouts.
    {F("pABC"), F("3CLR"), Pixels<8, 6, PaddedToThreeWords>},
    {F("3CLR"), F("PRGB"), Pixels<6, 8, ThreeWordsToPadded>},
    {F("3CLR"), F("pABC"), Pixels<6, 8, ThreeWordsToPadded>},
    {F("G15K"), F("PRGB"), Pixels<2, 8, Gray15ToRGB15>},
    {F("ABCD"), F("4CLR"), CopyWords4},
    {F("4CLR"), F("ABCD"), CopyWords4},
    {F("4CLR"), F("CMYK"), CopyWords4},
    // Words above 32768 saturate at 65535 instead of wrapping.
    {F("PRGB"), F("XRGB"), Pixels<8, 8, RGB15ToXRGB>},
    {F("XRGB"), F("PRGB"), Pixels<8, 8, XRGBToPadded>},
    {F("XRGB"), F("pABC"), Pixels<8, 8, XRGBToPadded>},

    // 16-byte colour records.
    {F("CS01"), F("G15K"), Pixels<16, 2, GrayRecordToGray15>},
    {F("G15K"), F("CS01"), Pixels<2, 16, Gray15ToGrayRecord>},
    {F("CS02"), F("PRGB"), Pixels<16, 8, RecordToPadded3>},
    {F("CS07"), F("pABC"), Pixels<16, 8, RecordToPadded3>},
    {F("PRGB"), F("CS02"), Pixels<8, 16, Padded3ToRecord>},
    {F("pABC"), F("CS07"), Pixels<8, 16, Padded3ToRecord>},
    {F("CS03"), F("CMYK"), Pixels<16, 8, CMYKRecordToCMYK15>},
    {F("CMYK"), F("CS03"), Pixels<8, 16, CMYK15ToCMYKRecord>},
    {F("CS04"), F("PLAB"), Pixels<16, 8, LabRecordToLab15>},
    {F("PLAB"), F("CS04"), Pixels<8, 16, Lab15ToLabRecord>},
    {F("CS05"), F("PLAB"), Pixels<16, 8, LabV2RecordToLab15>},
    {F("PLAB"), F("CS05"), Pixels<8, 16, Lab15ToLabV2Record>},
    {F("CS06"), F("PXYZ"), Pixels<16, 8, XYZRecordToXYZ15>},
    {F("PXYZ"), F("CS06"), Pixels<8, 16, XYZ15ToXYZRecord>},
    {F("CS08"), F("ABCD"), Pixels<16, 8, ColorRecordToABCD15>},
    {F("ABCD"), F("CS08"), Pixels<8, 16, ABCD15ToColorRecord>},
};
// clang-format on

constexpr bool Before(const DirectPair& a, const DirectPair& b) {
  // Sorting and lookup must share this order, which compares the codes as numbers.
  return a.from != b.from ? a.from < b.from : a.to < b.to;
}

// Every pair, sorted by (source, destination) for a binary search.
constexpr auto MakePairs() {
  constexpr auto families = ColorFamilies(std::make_integer_sequence<uint32_t, 11>());
  std::array<DirectPair, std::size(kNamedPairs) + families.size()> all{};
  std::copy(std::begin(kNamedPairs), std::end(kNamedPairs), all.begin());
  std::copy(families.begin(), families.end(), all.begin() + std::size(kNamedPairs));
  std::sort(all.begin(), all.end(), Before);
  return all;
}
constexpr auto kPairs = MakePairs();

constexpr bool EachPairOnce() {
  // Strictly ascending neighbours prove both the sort and the absence of duplicates; of two equal
  // rows the search would find just one.
  for (size_t i = 1; i < kPairs.size(); ++i)
    if (!Before(kPairs[i - 1], kPairs[i])) return false;
  return true;
}
static_assert(EachPairOnce(), "one conversion per pair of codes");

}  // namespace

bool ConvertPackingDirect(const void* source, void* destination, uint32_t count, uint32_t sp, uint32_t dp,
                          bool dither, QORApplyContext* context) {
  // Before ignores convert, so null will do in the search key.
  const DirectPair key{sp, dp, nullptr};
  const auto* at = std::lower_bound(kPairs.begin(), kPairs.end(), key, Before);
  // lower_bound returns the first row not below the key, which may be the end or another pair:
  // 'g8k0' to 'CMYK' stops at 'g8k0' to 'G15K' and is refused.
  if (at == kPairs.end() || at->from != sp || at->to != dp) return false;
  return at->convert(source, destination, count, dither, context);
}
