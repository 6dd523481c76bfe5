/*
 * Converts runs of pixels directly from one fixed layout to another, moving byte pointers by a
 * constant size per pixel. Layouts in which every slot carries data share the two channel
 * templates, while the others have their own loops. Each reduction to 8 bits comes in a rounding
 * form and a dithering form. The dithering form works on a local copy of the caller's random state
 * and writes it back at the end. The routines that read or write floats hold an MXCSRGuard for
 * their whole run.
 */
#include "kernels/pair_conversion.h"

#include "kernels/color_counts.h"
#include "kernels/dither.h"
#include "kernels/fixed_point.h"
#include "kernels/unaligned.h"
#include "runtime/mxcsr_guard.h"

namespace {

// n 15-bit+1 samples -> n bytes, one random step per pixel shared by its samples.
template <uint32_t N>
void DitherChannels(const void* source, void* destination, uint32_t count, uint32_t* ditherState) {
  const uint8_t* s = static_cast<const uint8_t*>(source);
  uint8_t* d = static_cast<uint8_t*>(destination);
  uint32_t state = *ditherState;
  // Pixels are packed without padding: for N = 4 each pixel takes 8 source bytes and 4 destination
  // bytes. Output byte i * N + c is never ahead of its input at twice that offset, so with equal
  // start addresses each sample is read before it is overwritten.
  for (uint32_t i = 0; i < count; ++i, s += 2 * N, d += N) {
    // The state advances before it is used, so the value handed back is one already spent.
    // Splitting a row over two calls with the same state therefore gives the same bytes as one
    // call.
    state = NextDitherState(state);
    for (uint32_t c = 0; c < N; ++c) d[c] = static_cast<uint8_t>(Dither8(LoadU16(s + 2 * c), state));
  }
  *ditherState = state;
}

// Takes the same walk as DitherChannels but needs no state, so a sample's result does not depend
// on its position or on earlier calls.
template <uint32_t N>
void RoundChannels(const void* source, void* destination, uint32_t count) {
  const uint8_t* s = static_cast<const uint8_t*>(source);
  uint8_t* d = static_cast<uint8_t*>(destination);
  for (uint32_t i = 0; i < count; ++i, s += 2 * N, d += N) {
    for (uint32_t c = 0; c < N; ++c) d[c] = static_cast<uint8_t>(Round8(LoadU16(s + 2 * c)));
  }
}

}  // namespace

void ConvertGray16ToGray8Dither(const void* source, void* destination, uint32_t count, uint32_t* ditherState) {
  DitherChannels<1>(source, destination, count, ditherState);
}
void ConvertGray16ToGray8(const void* source, void* destination, uint32_t count) {
  RoundChannels<1>(source, destination, count);
}

void ConvertGray16ToRGB8Dither(const void* source, void* destination, uint32_t count, uint32_t* ditherState) {
  const uint8_t* s = static_cast<const uint8_t*>(source);
  uint8_t* d = static_cast<uint8_t*>(destination);
  uint32_t state = *ditherState;
  // The output pixel is twice the size of the input, so the buffers must not share a start
  // address: the first store would overwrite the second grey sample.
  for (uint32_t i = 0; i < count; ++i, s += 2, d += 4) {
    state = NextDitherState(state);
    // One quantized value fills all three colour slots, so the dither cannot tint the grey.
    const uint32_t q = Dither8(LoadU16(s), state);
    StorePadded8(d, q, q, q);
  }
  *ditherState = state;
}
void ConvertGray16ToRGB8(const void* source, void* destination, uint32_t count) {
  const uint8_t* s = static_cast<const uint8_t*>(source);
  uint8_t* d = static_cast<uint8_t*>(destination);
  for (uint32_t i = 0; i < count; ++i, s += 2, d += 4) {
    const uint32_t q = Round8(LoadU16(s));
    StorePadded8(d, q, q, q);
  }
}

void Convert2Color16To8Dither(const void* source, void* destination, uint32_t count, uint32_t* ditherState) {
  DitherChannels<2>(source, destination, count, ditherState);
}
void Convert2Color16To8(const void* source, void* destination, uint32_t count) {
  RoundChannels<2>(source, destination, count);
}

void ConvertRGB16ToRGB8Dither(const void* source, void* destination, uint32_t count, uint32_t* ditherState) {
  const uint8_t* s = static_cast<const uint8_t*>(source);
  uint8_t* d = static_cast<uint8_t*>(destination);
  uint32_t state = *ditherState;
  for (uint32_t i = 0; i < count; ++i, s += 8, d += 4) {
    state = NextDitherState(state);
    // Bytes 0 and 1 of the source pixel are its pad and are not read. The three colours use the
    // same state, so equal inputs stay equal and neutral greys stay neutral.
    StorePadded8(d, Dither8(LoadU16(s + 2), state), Dither8(LoadU16(s + 4), state), Dither8(LoadU16(s + 6), state));
  }
  *ditherState = state;
}
void ConvertRGB16ToRGB8(const void* source, void* destination, uint32_t count) {
  const uint8_t* s = static_cast<const uint8_t*>(source);
  uint8_t* d = static_cast<uint8_t*>(destination);
  for (uint32_t i = 0; i < count; ++i, s += 8, d += 4) {
    StorePadded8(d, Round8(LoadU16(s + 2)), Round8(LoadU16(s + 4)), Round8(LoadU16(s + 6)));
  }
}

// All four slots carry data here, so slot 0 is converted too, unlike the pad of the RGB layout.
void Convert4Color16To8Dither(const void* source, void* destination, uint32_t count, uint32_t* ditherState) {
  DitherChannels<4>(source, destination, count, ditherState);
}
void Convert4Color16To8(const void* source, void* destination, uint32_t count) {
  RoundChannels<4>(source, destination, count);
}

// The count is both pasted into the function name and passed as the template argument, so 5 yields
// Convert5Color16To8Dither running DitherChannels<5>.
#define QOR_PAIR_NCLR(n)                                                                            \
  void Convert##n##Color16To8Dither(const void* source, void* destination, uint32_t count,         \
                                   uint32_t* ditherState) {                                       \
    DitherChannels<n>(source, destination, count, ditherState);                                   \
  }                                                                                               \
  void Convert##n##Color16To8(const void* source, void* destination, uint32_t count) {        \
    RoundChannels<n>(source, destination, count);                                                 \
  }

// The list must cover the counts declared in the header; a count left out would leave its two
// functions without a definition.
QOR_FOR_EACH_COLOR_COUNT(QOR_PAIR_NCLR)
#undef QOR_PAIR_NCLR

// Lab: L dithered like any channel; a and b are offset binary and take seven random
// bits each from their own steps, without ramps.
void ConvertLab16ToLab8Dither(const void* source, void* destination, uint32_t count, uint32_t* ditherState) {
  const uint8_t* s = static_cast<const uint8_t*>(source);
  uint8_t* d = static_cast<uint8_t*>(destination);
  uint32_t state = *ditherState;
  for (uint32_t i = 0; i < count; ++i, s += 8, d += 4) {
    // Each pixel spends three steps, in the order L, a, b. Adding, dropping or reordering one
    // changes the random values for the rest of the row and for later calls that continue the
    // state.
    state = NextDitherState(state);
    const uint32_t l = Dither8(LoadU16(s + 2), state);
    state = NextDitherState(state);
    // Seven random bits match the seven bits shifted out, so exact multiples of 128 are never
    // disturbed: neutral 16384 plus 0 to 127 still gives 128. An input of 16448 gives 128 or 129,
    // depending on the random bits.
    uint32_t a = (LoadU16(s + 4) + (state & 127u)) >> 7;
    state = NextDitherState(state);
    uint32_t b = (LoadU16(s + 6) + (state & 127u)) >> 7;
    // Inputs near the top can pass the byte range: 32768 >> 7 is already 256. The limit has to
    // come before the value is stored as a byte.
    if (a > 255u) a = 255u;
    if (b > 255u) b = 255u;
    StorePadded8(d, l, a, b);
  }
  *ditherState = state;
}
void ConvertLab16ToLab8(const void* source, void* destination, uint32_t count) {
  const uint8_t* s = static_cast<const uint8_t*>(source);
  uint8_t* d = static_cast<uint8_t*>(destination);
  for (uint32_t i = 0; i < count; ++i, s += 8, d += 4) {
    // Adding half of 128 rounds to nearest: 16447 gives 128 and 16448 gives 129.
    uint32_t a = (LoadU16(s + 4) + 64u) >> 7;
    uint32_t b = (LoadU16(s + 6) + 64u) >> 7;
    // From 32704 upwards the rounded result is 256 or more and is held at 255.
    if (a > 255u) a = 255u;
    if (b > 255u) b = 255u;
    StorePadded8(d, Round8(LoadU16(s + 2)), a, b);
  }
}

// The 16-bit pad of the destination keeps its contents.
void ConvertRGB8ToRGB16(const void* source, void* destination, uint32_t count) {
  const uint8_t* s = static_cast<const uint8_t*>(source);
  uint8_t* d = static_cast<uint8_t*>(destination);
  // Source and destination must not share a start address, because the first store would already
  // overwrite bytes 2 and 3 of the pixel being read.
  for (uint32_t i = 0; i < count; ++i, s += 4, d += 8) {
    StoreU16(d + 2, Widen8(s[1]));
    StoreU16(d + 4, Widen8(s[2]));
    StoreU16(d + 6, Widen8(s[3]));
  }
}

namespace {
// clamp01 then 15-bit+1, in single precision.
inline uint32_t FloatTo15Single(float f) { return static_cast<uint32_t>(Clamp01(f) * 32768.0f + 0.5f); }
// 0.5 gives 127.5 + 0.5 = 128, and 1.0 gives 255.5, which the cast cuts to 255, so a clamped input
// cannot leave the byte range.
inline uint32_t FloatTo8Double(float f) {
  return static_cast<uint32_t>(static_cast<double>(Clamp01(f)) * 255.0 + 0.5);
}
// This can differ from the single precision form. With rounding to nearest, a product of
// 0.49999997 plus 0.5 becomes 1.0 in single precision and yields 1, while double stays below 1 and
// yields 0.
inline uint32_t FloatTo15Double(float f) {
  return static_cast<uint32_t>(static_cast<double>(Clamp01(f)) * 32768.0 + 0.5);
}
}  // namespace

void ConvertFloatRGBToRGB8Dither(const void* source, void* destination, uint32_t count, uint32_t* ditherState) {
  // The guard must be a named local: a temporary would be destroyed at the end of its own
  // statement, before the loop's float operations.
  MXCSRGuard guard;
  const uint8_t* s = static_cast<const uint8_t*>(source);
  uint8_t* d = static_cast<uint8_t*>(destination);
  uint32_t state = *ditherState;
  for (uint32_t i = 0; i < count; ++i, s += 16, d += 4) {
    state = NextDitherState(state);
    // Dithering takes 15-bit+1 samples, so each float is quantized to that scale first and then
    // reduced to 8 bits.
    StorePadded8(d, Dither8(FloatTo15Single(LoadF32(s + 4)), state), Dither8(FloatTo15Single(LoadF32(s + 8)), state),
                 Dither8(FloatTo15Single(LoadF32(s + 12)), state));
  }
  *ditherState = state;
}

void ConvertFloatRGBToRGB8(const void* source, void* destination, uint32_t count) {
  MXCSRGuard guard;
  const uint8_t* s = static_cast<const uint8_t*>(source);
  uint8_t* d = static_cast<uint8_t*>(destination);
  for (uint32_t i = 0; i < count; ++i, s += 16, d += 4) {
    // Goes straight from float to 8 bits, so the value is rounded once, not first to 15 bits and
    // then again.
    StorePadded8(d, FloatTo8Double(LoadF32(s + 4)), FloatTo8Double(LoadF32(s + 8)), FloatTo8Double(LoadF32(s + 12)));
  }
}

void ConvertFloatRGBToRGB16(const void* source, void* destination, uint32_t count) {
  MXCSRGuard guard;
  const uint8_t* s = static_cast<const uint8_t*>(source);
  uint8_t* d = static_cast<uint8_t*>(destination);
  for (uint32_t i = 0; i < count; ++i, s += 16, d += 8) {
    // Stores begin at byte 2, so the 16-bit pad of the destination is left as it was.
    StoreU16(d + 2, FloatTo15Double(LoadF32(s + 4)));
    StoreU16(d + 4, FloatTo15Double(LoadF32(s + 8)));
    StoreU16(d + 6, FloatTo15Double(LoadF32(s + 12)));
  }
}

void ConvertRGB8ToFloatRGB(const void* source, void* destination, uint32_t count) {
  MXCSRGuard guard;
  const uint8_t* s = static_cast<const uint8_t*>(source);
  uint8_t* d = static_cast<uint8_t*>(destination);
  // The output grows from 4 to 16 bytes per pixel, so the buffers must not share a start address.
  // The first float of each destination pixel is not written.
  for (uint32_t i = 0; i < count; ++i, s += 4, d += 16) {
    StoreF32(d + 4, static_cast<float>(s[1]) / 255.0f);
    StoreF32(d + 8, static_cast<float>(s[2]) / 255.0f);
    StoreF32(d + 12, static_cast<float>(s[3]) / 255.0f);
  }
}

void ConvertRGB16ToFloatRGB(const void* source, void* destination, uint32_t count) {
  MXCSRGuard guard;
  // A power of two is exact in float, so scaling adds no rounding error: 16384 becomes exactly 0.5
  // and 32768 exactly 1.0.
  constexpr float kScale = 1.0f / 32768.0f;
  const uint8_t* s = static_cast<const uint8_t*>(source);
  uint8_t* d = static_cast<uint8_t*>(destination);
  for (uint32_t i = 0; i < count; ++i, s += 8, d += 16) {
    StoreF32(d + 4, static_cast<float>(Clip15(LoadU16(s + 2))) * kScale);
    StoreF32(d + 8, static_cast<float>(Clip15(LoadU16(s + 4))) * kScale);
    StoreF32(d + 12, static_cast<float>(Clip15(LoadU16(s + 6))) * kScale);
  }
}
