#include "kernels/mixer_kernels.h"

namespace {

// a + ((b - a) * f + 16384) >> 15 with a flooring shift. a, b <= 65535 and f <= 32768 keep
// the product inside 32 bits, and the result lies between a and b.
inline uint16_t Lerp(int32_t a, int32_t b, int32_t f) {
  return static_cast<uint16_t>(a + (((b - a) * f + 16384) >> 15));
}

// Ink product; two values above the white keep the larger, so highlights survive.
inline uint16_t Ink(uint32_t p, uint32_t c) {
  if (p > 32768 && c > 32768) return static_cast<uint16_t>(p > c ? p : c);
  return static_cast<uint16_t>((p * c + 16384) >> 15);
}

// Blends channels 1..3 (X, Y, Z) of one pixel; the pad stays.
template <class Fn>
inline void EachChannel(uint16_t* pixel, const uint16_t* colour, Fn&& fn) {
  for (int ch = 1; ch <= 3; ++ch) pixel[ch] = fn(pixel[ch], colour[ch]);
}

// The spot blend below full opacity: the inked value, then the mask weight of the pixel.
// kOpacity0 selects the loop without the opacity blend.
template <bool kOpacity0, class Weight>
void SpotLoop(uint16_t* image, uint32_t count, const uint16_t* colour, int32_t opacity, Weight&& weight) {
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t* p = image + uint64_t(i) * 4;
    const int32_t w = weight(i);
    if (w >= 32768) continue;
    EachChannel(p, colour, [&](int32_t v, int32_t c) -> uint16_t {
      const uint16_t inked = Ink(uint32_t(v), uint32_t(c));
      const int32_t t = kOpacity0 ? inked : Lerp(inked, c, opacity);
      return w == 0 ? uint16_t(t) : Lerp(t, v, w);
    });
  }
}

template <class Weight>
void SpotBlend(uint16_t* image, uint32_t count, const uint16_t* colour, uint16_t opacity, Weight&& weight) {
  if (opacity == 0)
    SpotLoop<true>(image, count, colour, 0, weight);
  else
    SpotLoop<false>(image, count, colour, opacity, weight);
}

// Weight of the 15-bit+1 mask sample s on the 256-entry ramp.
inline int32_t RampWeight(const uint16_t* ramp, uint16_t sample) {
  const uint32_t s = sample > 32768 ? 32768 : sample;
  const uint32_t q = s * 255;
  const uint32_t i = q >> 15;
  const uint32_t f = q & 0x7FFF;
  // f is 0 at s = 32768, so ramp[i + 1] is only read for i < 255.
  return f == 0 ? ramp[i] : Lerp(ramp[i], ramp[i + 1], int32_t(f));
}

}  // namespace

void AlphaMixKernel(const uint8_t* mask, uint16_t* image, uint32_t count, const uint16_t* colour,
                    const uint16_t* weights) {
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t* p = image + uint64_t(i) * 4;
    const int32_t w = weights[mask[i]];
    if (w >= 32768) continue;
    if (w == 0) {
      EachChannel(p, colour, [](uint16_t, uint16_t c) { return c; });
      continue;
    }
    EachChannel(p, colour, [w](int32_t v, int32_t c) { return Lerp(c, v, w); });
  }
}

void SpotMixKernel8(const uint8_t* mask, uint16_t* image, uint32_t count, const uint16_t* colour,
                    uint16_t opacity, const uint16_t* ramp) {
  if (opacity >= 32768) {
    AlphaMixKernel(mask, image, count, colour, ramp);
    return;
  }
  SpotBlend(image, count, colour, opacity, [&](uint32_t i) { return int32_t(ramp[mask[i]]); });
}

void SpotMixKernel15(const uint16_t* mask, uint16_t* image, uint32_t count, const uint16_t* colour,
                     uint16_t opacity, const uint16_t* ramp) {
  if (opacity < 32768) {
    SpotBlend(image, count, colour, opacity, [&](uint32_t i) { return RampWeight(ramp, mask[i]); });
    return;
  }
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t* p = image + uint64_t(i) * 4;
    const int32_t w = RampWeight(ramp, mask[i]);
    if (w >= 32768) continue;
    EachChannel(p, colour, [w](int32_t v, int32_t c) { return w == 0 ? uint16_t(c) : Lerp(c, v, w); });
  }
}

void TintMixKernel(const uint8_t* mask, uint16_t* image, uint32_t count, const uint16_t* tintTable,
                   uint16_t opacity) {
  const int32_t o = opacity;
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t* p = image + uint64_t(i) * 4;
    const uint16_t* e = tintTable + uint32_t(mask[i]) * 4;  // {weight, X, Y, Z}: the colour at 1..3
    const int32_t w = e[0];
    if (w == 0) continue;
    if (o >= 32768) {
      EachChannel(p, e, [w](int32_t v, int32_t c) { return w >= 32768 ? uint16_t(c) : Lerp(v, c, w); });
    } else if (o == 0) {
      EachChannel(p, e, [](uint16_t v, uint16_t c) { return Ink(v, c); });
    } else {
      EachChannel(p, e, [w, o](int32_t v, int32_t c) {
        const uint16_t t = Lerp(Ink(uint32_t(v), uint32_t(c)), c, o);
        return w >= 32768 ? t : Lerp(v, t, w);
      });
    }
  }
}

void CheckerMixKernel(const uint8_t* alpha, uint16_t* image, int32_t rows, int32_t columns, uint32_t firstRow,
                      uint32_t firstColumn, uint32_t checkerMask, const uint16_t* colour1,
                      const uint16_t* colour2) {
  if (rows <= 0 || columns <= 0) return;
  for (int32_t r = 0; r < rows; ++r) {
    const uint32_t y = firstRow + uint32_t(r);
    for (int32_t col = 0; col < columns; ++col, ++alpha, image += 4) {
      const uint32_t a = *alpha;
      if (a == 255) continue;
      const uint32_t x = firstColumn + uint32_t(col);
      const uint16_t* backdrop = ((x ^ y) & checkerMask) != 0 ? colour2 : colour1;
      if (a == 0) {
        for (int ch = 0; ch < 4; ++ch) image[ch] = backdrop[ch];
        continue;
      }
      const int32_t w = int32_t((a * 257 + 1) >> 1);
      EachChannel(image, backdrop, [w](int32_t v, int32_t c) { return Lerp(c, v, w); });
    }
  }
}
