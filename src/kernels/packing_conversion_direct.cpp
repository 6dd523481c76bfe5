// The direct pairs of the packing converter. Positions count from 0 within a pixel; padded
// packings keep their pad in position 0. A 16-bit or float destination's pad is left as it
// was unless a pair says otherwise; 8-bit padded destinations are written with a 0 pad.

#include <cstddef>
#include <cstring>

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

// Runs f(source pixel, destination pixel) over count pixels of the given sizes.
template <class F>
void EachPixel(const void* source, void* destination, uint32_t count, size_t sourceSize, size_t destinationSize,
               F f) {
  const Byte* s = static_cast<const Byte*>(source);
  Byte* d = static_cast<Byte*>(destination);
  for (uint32_t i = 0; i < count; ++i, s += sourceSize, d += destinationSize) f(s, d);
}

// 'nclr' (8-bit) and 'nCLR' (15-bit+1) codes: n = 5..15 from the hexadecimal first letter.
uint32_t HexDigit(uint32_t code) {
  const uint32_t c = code >> 24;
  if (c >= '5' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}
uint32_t Colors8(uint32_t code) { return (code & 0xFFFFFFu) == (FourCC("0clr") & 0xFFFFFFu) ? HexDigit(code) : 0; }
uint32_t Colors16(uint32_t code) { return (code & 0xFFFFFFu) == (FourCC("0CLR") & 0xFFFFFFu) ? HexDigit(code) : 0; }

// Records 'CS09'..'CS0F', 'CS10'..'CS13' hold 5..15 channels.
uint32_t RecordColors(uint32_t code) {
  if (code >= FourCC("CS09") && code <= FourCC("CS0F")) {
    const uint32_t n = HexDigit(code << 24);
    return n == 0 ? 0 : n - 4;
  }
  if (code >= FourCC("CS10") && code <= FourCC("CS13")) return (code & 0xFFu) - '0' + 12;
  return 0;
}

void CopyBytes(const void* source, void* destination, uint64_t bytes) {
  if (KernelTable().CheckedCopy(source, destination, bytes, bytes) != 0) ThrowQORError(QOR_ERR_PARM);
}

// A pair kernel of slots 104..137: the dithered member gets the context's dither state.
bool PairSlot(uint32_t slot, const void* source, void* destination, uint32_t count, bool dither,
              QORApplyContext* context) {
  const ConvertPairSlots& pair = KernelTable().ConvertPairKernels[(slot - 104) / 2];
  if (dither) {
    if (pair.dithered == nullptr) return false;
    uint32_t none = 0;
    pair.dithered(source, destination, count, context ? &context->ditherState : &none);
  } else {
    if (pair.rounded == nullptr) return false;
    pair.rounded(source, destination, count);
  }
  return true;
}

bool Plain(ConvertPairFn kernel, const void* source, void* destination, uint32_t count) {
  if (kernel == nullptr) return false;
  kernel(source, destination, count);
  return true;
}

inline uint32_t Float15(float f) {  // (int)(clamp01(f) * 32768.0 + 0.5)
  return static_cast<uint32_t>(static_cast<double>(Clamp01(f)) * 32768.0 + 0.5);
}

}  // namespace

namespace {

constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

inline uint32_t LoadWord(const Byte* p) {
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
      const uint32_t p0 = LoadWord(s), p1 = LoadWord(s + 4), p2 = LoadWord(s + 8), p3 = LoadWord(s + 12);
      StoreWord(d, (p0 >> 8) | ((p1 & 0xFF00u) << 16));
      StoreWord(d + 4, (p1 >> 16) | ((p2 & 0xFFFF00u) << 8));
      StoreWord(d + 8, (p2 >> 24) | (p3 & 0xFFFFFF00u));
    }
  }
  while (count != 0) one();
}

bool ConvertPackingDirect(const void* source, void* destination, uint32_t count, uint32_t sp, uint32_t dp,
                          bool dither, QORApplyContext* context) {
  const QORKernelTable& table = KernelTable();
  auto is = [](uint32_t code, const char(&name)[5]) { return code == FourCC(name); };
  const bool toPRGB = is(dp, "PRGB"), topABC = is(dp, "pABC");

  // Widenings of 8-bit samples.
  if (is(dp, "G15K") && is(sp, "g8k0")) {
    EachPixel(source, destination, count, 1, 2, [](const Byte* s, Byte* d) { StoreU16(d, Widen8(s[0])); });
    return true;
  }
  if (toPRGB && is(sp, "g8k0")) {
    EachPixel(source, destination, count, 1, 8, [](const Byte* s, Byte* d) {
      const uint32_t v = Widen8(s[0]);
      StoreU16(d + 2, v), StoreU16(d + 4, v), StoreU16(d + 6, v);
    });
    return true;
  }
  if (is(dp, "PLAB") && is(sp, "plab")) {
    EachPixel(source, destination, count, 4, 8, [](const Byte* s, Byte* d) {
      StoreU16(d + 2, Widen8(s[1])), StoreU16(d + 4, s[2] << 7u), StoreU16(d + 6, s[3] << 7u);
    });
    return true;
  }
  if ((is(dp, "CMYK") && is(sp, "cmyk")) || (is(dp, "ABCD") && is(sp, "abcd"))) {
    EachPixel(source, destination, count, 4, 8, [](const Byte* s, Byte* d) {
      for (int c = 0; c < 4; ++c) StoreU16(d + 2 * c, Widen8(s[c]));
    });
    return true;
  }
  if (const uint32_t n = Colors16(dp); n != 0 && Colors8(sp) == n) {
    EachPixel(source, destination, count, n, 2 * n, [n](const Byte* s, Byte* d) {
      for (uint32_t c = 0; c < n; ++c) StoreU16(d + 2 * c, Widen8(s[c]));
    });
    return true;
  }

  // Pair kernels.
  if ((toPRGB && is(sp, "prgb")) || (topABC && is(sp, "pabc")))
    return Plain(table.ConvertRGB8ToRGB16, source, destination, count);
  if (is(dp, "g8k0") && is(sp, "G15K")) return PairSlot(104, source, destination, count, dither, context);
  if (is(dp, "prgb") && is(sp, "G15K")) return PairSlot(106, source, destination, count, dither, context);
  if (is(dp, "2clr") && is(sp, "2CLR")) return PairSlot(108, source, destination, count, dither, context);
  if ((is(dp, "prgb") && is(sp, "PRGB")) || (is(dp, "pabc") && is(sp, "pABC")))
    return PairSlot(110, source, destination, count, dither, context);
  if ((is(dp, "cmyk") && is(sp, "CMYK")) || ((is(dp, "abcd") || is(dp, "4clr")) && is(sp, "ABCD")))
    return PairSlot(112, source, destination, count, dither, context);
  if (const uint32_t n = Colors8(dp); n != 0 && Colors16(sp) == n)
    return PairSlot(114 + 2 * (n - 5), source, destination, count, dither, context);
  if (is(dp, "plab") && is(sp, "PLAB")) return PairSlot(136, source, destination, count, dither, context);
  if ((is(dp, "prgb") || is(dp, "pabc")) && is(sp, "fRGB")) {
    if (!dither) return Plain(table.ConvertFloatRGBToRGB8, source, destination, count);
    if (table.ConvertFloatRGBToRGB8Dither == nullptr) return false;
    uint32_t none = 0;
    table.ConvertFloatRGBToRGB8Dither(source, destination, count, context ? &context->ditherState : &none);
    return true;
  }
  if ((toPRGB || topABC) && is(sp, "fRGB")) return Plain(table.ConvertFloatRGBToRGB16, source, destination, count);
  if (is(dp, "fRGB") && is(sp, "prgb")) return Plain(table.ConvertRGB8ToFloatRGB, source, destination, count);
  if (is(dp, "fRGB") && is(sp, "PRGB")) return Plain(table.ConvertRGB16ToFloatRGB, source, destination, count);

  // Float gray and XYZ.
  if (is(dp, "g8k0") && is(sp, "gfk0")) {
    if (dither) {
      uint32_t none = 0;
      uint32_t* slot = context ? &context->ditherState : &none;
      uint32_t state = *slot;
      EachPixel(source, destination, count, 4, 1, [&state](const Byte* s, Byte* d) {
        state = NextDitherState(state);
        d[0] = static_cast<Byte>(Dither8(Float15(LoadF32(s)), state));
      });
      *slot = state;
    } else {
      EachPixel(source, destination, count, 4, 1, [](const Byte* s, Byte* d) {
        d[0] = static_cast<Byte>(static_cast<double>(Clamp01(LoadF32(s))) * 255.0 + 0.5);
      });
    }
    return true;
  }
  if (is(dp, "G15K") && is(sp, "gfk0")) {
    EachPixel(source, destination, count, 4, 2, [](const Byte* s, Byte* d) { StoreU16(d, Float15(LoadF32(s))); });
    return true;
  }
  if (is(dp, "gfk0") && is(sp, "G15K")) {
    EachPixel(source, destination, count, 2, 4, [](const Byte* s, Byte* d) {
      StoreF32(d, static_cast<float>(Clip15(LoadU16(s))) * (1.0f / 32768.0f));
    });
    return true;
  }
  if (is(dp, "gfk0") && is(sp, "g8k0")) {
    MXCSRGuard guard;
    EachPixel(source, destination, count, 1, 4,
              [](const Byte* s, Byte* d) { StoreF32(d, static_cast<float>(s[0]) / 255.0f); });
    return true;
  }
  if (is(dp, "fXYZ") && is(sp, "PXYZ")) {
    EachPixel(source, destination, count, 8, 16, [](const Byte* s, Byte* d) {
      for (int c = 1; c <= 3; ++c) StoreF32(d + 4 * c, static_cast<float>(LoadU16(s + 2 * c)) * (1.0f / 32768.0f));
    });
    return true;
  }
  if (is(dp, "PXYZ") && is(sp, "fXYZ")) {
    EachPixel(source, destination, count, 16, 8, [](const Byte* s, Byte* d) {
      for (int c = 1; c <= 3; ++c) {
        const float f = LoadF32(s + 4 * c);
        const float lo = f > 0.0f ? f : 0.0f;  // NaN becomes 0
        const float v = lo < 1.999969482421875f ? lo : 1.999969482421875f;
        StoreU16(d + 2 * c, static_cast<uint32_t>(static_cast<double>(v) * 32768.0 + 0.5));
      }
    });
    return true;
  }

  // Byte layouts.
  if ((is(dp, "g8k0") && is(sp, "g8w0")) || (is(dp, "g8w0") && is(sp, "g8k0"))) {
    table.CopyInverted(source, destination, count);
    return true;
  }
  if ((is(dp, "cmyk") && is(sp, "cmyw")) || (is(dp, "cmyw") && is(sp, "cmyk"))) {
    table.CopyInverted(source, destination, uint64_t{4} * count);
    return true;
  }
  if (is(dp, "prgb") && is(sp, "g8k0")) {
    EachPixel(source, destination, count, 1, 4, [](const Byte* s, Byte* d) { StorePadded8(d, s[0], s[0], s[0]); });
    return true;
  }
  if ((is(dp, "prgb") && is(sp, "rgb ")) || (is(dp, "pabc") && (is(sp, "abc ") || is(sp, "3clr"))) ||
      (is(dp, "plab") && is(sp, "lab "))) {
    Expand3To4Bytes(source, destination, count);
    return true;
  }
  if ((is(dp, "rgb ") && is(sp, "prgb")) || ((is(dp, "abc ") || is(dp, "3clr")) && is(sp, "pabc")) ||
      (is(dp, "lab ") && is(sp, "plab"))) {
    Compact4To3Bytes(source, destination, count);
    return true;
  }

  // 16-bit layouts.
  if (is(dp, "3CLR") && is(sp, "pABC")) {
    EachPixel(source, destination, count, 8, 6, [](const Byte* s, Byte* d) { std::memcpy(d, s + 2, 6); });
    return true;
  }
  if ((toPRGB || topABC) && is(sp, "3CLR")) {
    EachPixel(source, destination, count, 6, 8, [](const Byte* s, Byte* d) {
      StoreU16(d, 0);
      std::memcpy(d + 2, s, 6);
    });
    return true;
  }
  if (toPRGB && is(sp, "G15K")) {
    EachPixel(source, destination, count, 2, 8, [](const Byte* s, Byte* d) {
      const uint32_t v = LoadU16(s);
      StoreU16(d + 2, v), StoreU16(d + 4, v), StoreU16(d + 6, v);
    });
    return true;
  }
  if ((is(dp, "4CLR") && is(sp, "ABCD")) || ((is(dp, "ABCD") || is(dp, "CMYK")) && is(sp, "4CLR"))) {
    if (count != 0) CopyBytes(source, destination, uint64_t{8} * count);
    return true;
  }
  if (is(dp, "XRGB") && is(sp, "PRGB")) {
    // Words above 32768 saturate at 65535 instead of wrapping.
    EachPixel(source, destination, count, 8, 8, [](const Byte* s, Byte* d) {
      uint32_t v[3];
      for (int c = 0; c < 3; ++c) {
        const uint32_t w = LoadU16(s + 2 + 2 * c);
        v[c] = ((w < 32768u ? w : 32768u) * 65535u) >> 15;
      }
      for (int c = 0; c < 3; ++c) StoreU16(d + 2 + 2 * c, v[c]);
    });
    return true;
  }
  if ((toPRGB || topABC) && is(sp, "XRGB")) {
    EachPixel(source, destination, count, 8, 8, [](const Byte* s, Byte* d) {
      uint32_t v[3];
      for (int c = 0; c < 3; ++c) v[c] = (LoadU16(s + 2 + 2 * c) * 32768u) / 65535u;
      for (int c = 0; c < 3; ++c) StoreU16(d + 2 + 2 * c, v[c]);
    });
    return true;
  }

  // 16-byte colour records.
  if (is(dp, "G15K") && is(sp, "CS01")) {
    EachPixel(source, destination, count, 16, 2, [](const Byte* s, Byte* d) { StoreU16(d, Reduce16(LoadU16(s))); });
    return true;
  }
  if (is(dp, "CS01") && is(sp, "G15K")) {
    EachPixel(source, destination, count, 2, 16, [](const Byte* s, Byte* d) { StoreU16(d, Widen16(LoadU16(s))); });
    return true;
  }
  if ((toPRGB && is(sp, "CS02")) || (topABC && is(sp, "CS07"))) {
    EachPixel(source, destination, count, 16, 8, [](const Byte* s, Byte* d) {
      for (int c = 0; c < 3; ++c) StoreU16(d + 2 + 2 * c, Reduce16(LoadU16(s + 2 * c)));
    });
    return true;
  }
  if ((is(dp, "CS02") && is(sp, "PRGB")) || (is(dp, "CS07") && is(sp, "pABC"))) {
    EachPixel(source, destination, count, 8, 16, [](const Byte* s, Byte* d) {
      for (int c = 0; c < 3; ++c) StoreU16(d + 2 * c, Widen16(LoadU16(s + 2 + 2 * c)));
    });
    return true;
  }
  if (is(dp, "CMYK") && is(sp, "CS03")) {
    EachPixel(source, destination, count, 16, 8, [](const Byte* s, Byte* d) {
      for (int c = 0; c < 4; ++c) StoreU16(d + 2 * c, 32768u - Reduce16(LoadU16(s + 2 * c)));
    });
    return true;
  }
  if (is(dp, "CS03") && is(sp, "CMYK")) {
    EachPixel(source, destination, count, 8, 16, [](const Byte* s, Byte* d) {
      for (int c = 0; c < 4; ++c) StoreU16(d + 2 * c, ((32768u - Clip15(LoadU16(s + 2 * c))) * 65535u + 16384u) >> 15);
    });
    return true;
  }
  if (is(dp, "PLAB") && is(sp, "CS04")) {
    EachPixel(source, destination, count, 16, 8, [](const Byte* s, Byte* d) {
      StoreU16(d + 2, Reduce16(LoadU16(s)));
      for (int c = 1; c <= 2; ++c) StoreU16(d + 2 + 2 * c, (LoadU16(s + 2 * c) * 32640u + 32767u) / 65535u);
    });
    return true;
  }
  if (is(dp, "CS04") && is(sp, "PLAB")) {
    EachPixel(source, destination, count, 8, 16, [](const Byte* s, Byte* d) {
      StoreU16(d, Widen16(LoadU16(s + 2)));
      for (int c = 1; c <= 2; ++c) {
        const uint32_t v = (LoadU16(s + 2 + 2 * c) * 257u + 64u) >> 7;
        StoreU16(d + 2 * c, v < 65535u ? v : 65535u);
      }
    });
    return true;
  }
  if (is(dp, "PLAB") && is(sp, "CS05")) {
    EachPixel(source, destination, count, 16, 8, [](const Byte* s, Byte* d) {
      StoreU16(d + 2, Clip15((LoadU16(s) * 128u + 127u) / 255u));
      for (int c = 1; c <= 2; ++c) StoreU16(d + 2 + 2 * c, LoadU16(s + 2 * c) >> 1);
    });
    return true;
  }
  if (is(dp, "CS05") && is(sp, "PLAB")) {
    EachPixel(source, destination, count, 8, 16, [](const Byte* s, Byte* d) {
      StoreU16(d, (Clip15(LoadU16(s + 2)) * 255u + 64u) >> 7);
      for (int c = 1; c <= 2; ++c) {
        const uint32_t v = 2u * LoadU16(s + 2 + 2 * c);
        StoreU16(d + 2 * c, v < 65535u ? v : 65535u);
      }
    });
    return true;
  }
  if (is(dp, "PXYZ") && is(sp, "CS06")) {
    EachPixel(source, destination, count, 16, 8, [](const Byte* s, Byte* d) { std::memcpy(d + 2, s, 6); });
    return true;
  }
  if (is(dp, "CS06") && is(sp, "PXYZ")) {
    EachPixel(source, destination, count, 8, 16, [](const Byte* s, Byte* d) { std::memcpy(d, s + 2, 6); });
    return true;
  }
  if (is(dp, "ABCD") && is(sp, "CS08")) {
    EachPixel(source, destination, count, 16, 8, [](const Byte* s, Byte* d) {
      for (int c = 0; c < 4; ++c) StoreU16(d + 2 * c, Reduce16(LoadU16(s + 2 * c)));
    });
    return true;
  }
  if (is(dp, "CS08") && is(sp, "ABCD")) {
    EachPixel(source, destination, count, 8, 16, [](const Byte* s, Byte* d) {
      for (int c = 0; c < 4; ++c) StoreU16(d + 2 * c, Widen16(LoadU16(s + 2 * c)));
    });
    return true;
  }
  if (const uint32_t n = Colors8(dp); n != 0 && RecordColors(sp) == n) {
    EachPixel(source, destination, count, 16, n, [n](const Byte* s, Byte* d) { std::memcpy(d, s, n); });
    return true;
  }
  if (const uint32_t n = RecordColors(dp); n != 0 && Colors8(sp) == n) {
    EachPixel(source, destination, count, n, 16, [n](const Byte* s, Byte* d) { std::memcpy(d, s, n); });
    return true;
  }
  return false;
}
