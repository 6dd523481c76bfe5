/*
 * Checks the converters between 16-bit, 8-bit and float pixels against slow reference formulas,
 * first by calling them directly and at the end through the packing converter in the kernel table.
 * The dithered converters advance a random state that the caller owns. The tests step a reference
 * copy of it alongside and compare the final values too, so a missing or extra step shows even
 * where the pixels agree. Output buffers start out filled with marker values, which separates pad
 * bytes that must be cleared from bytes that must be left alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "kernels/kernel_table.h"
#include "kernels/pair_conversion.h"
#include "qor/fourcc.h"
#include "runtime/qor_apply_context.h"

namespace {

using Rounded = void (*)(const void*, void*, uint32_t);
using Dithered = void (*)(const void*, void*, uint32_t, uint32_t*);

// Independent references: 64-bit modular arithmetic and real-valued rounding.
uint32_t RefStep(uint32_t s) { return static_cast<uint32_t>(uint64_t{16807} * s % 2147483647u); }

// Samples use 0..32768, with 32768 as full scale, so a word with bit 15 set counts as full scale
// rather than wrapping or going negative.
uint32_t RefClip(uint32_t v) { return v >= 32768 ? 32768 : v; }

// Rounds half up: 16384 gives 127.5 + 0.5, so 128. A result never exceeds 255 because the input is
// clipped first.
uint32_t RefQ8(uint32_t v) { return static_cast<uint32_t>(std::floor(RefClip(v) * 255.0 / 32768.0 + 0.5)); }

// D8: the ramps map 65..127 onto 2..126 and 32641..32703 onto 32642..32766.
uint32_t RefD8(uint32_t v, uint32_t s) {
  // Both ends return before any noise is added, so black and white stay flat. The low exit also
  // guards the ramp: v = 0 would give t = -128, and converting a negative double to unsigned is
  // undefined.
  if (v <= 64) return 0;
  if (v >= 32704) return 255;
  double t = v;
  // The ramps stretch the values next to each flat end so that they meet the straight middle part:
  // 127 gives 126 and 128 stays 128, while 32640 stays 32640 and 32641 gives 32642.
  if (v < 128) t = 2.0 * v - 128.0;
  if (v > 32640) t = 2.0 * v - 32640.0;
  // Noise of 0..32767 out of 32768 is added before the floor, so the fraction decides how often
  // the higher byte comes out. For v = 16384 the exact value is 127.5: noise 0 gives 127 and noise
  // 0x4000 gives 128.
  return static_cast<uint32_t>(std::floor((t * 255.0 + (s & 0x7FFF)) / 32768.0));
}

// Weights the samples towards the places where the quantisers change behaviour, since evenly
// spread words would seldom hit the two narrow ramps. The generator is seeded by the caller, so a
// failure repeats with the same data.
std::vector<uint16_t> RandomWords(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint16_t> w(n);
  for (auto& x : w) {
    switch (rng() % 4) {
      case 0: x = static_cast<uint16_t>(rng() % 200); break;            // near black, ramps
      case 1: x = static_cast<uint16_t>(32568 + rng() % 400); break;    // near white, over-range
      case 2: x = static_cast<uint16_t>(rng()); break;                  // anything, bit 15 too
      default: x = static_cast<uint16_t>(rng() % 32769); break;
    }
  }
  return w;
}

TEST(DitherStep, ParkMillerMinimalStandard) {
  // The states outside 1..2147483646 pin down the reduction. 0x80000000 is the modulus plus 1 and
  // 0xFFFFFFFF is twice the modulus plus 1, so both act like state 1. The modulus itself reduces
  // to 0, and 0 stays 0.
  const struct { uint32_t in, out; } cases[] = {
      {1, 16807}, {0x80000000u, 16807}, {2147483647u, 0}, {0, 0}, {16807, 282475249}, {0xFFFFFFFFu, 16807}};
  for (const auto& c : cases) {
    uint32_t state = c.in;
    uint16_t v = 16384;
    uint8_t out;
    ConvertGray16ToGray8Dither(&v, &out, 1, &state);
    EXPECT_EQ(state, c.out) << c.in;
  }
  std::mt19937 rng(7);
  for (int i = 0; i < 20000; ++i) {
    // States are drawn from the full 32-bit range, so about half of them lie at or above the
    // modulus. The sample is black, which shows that the step is taken even when the noise cannot
    // affect the output.
    uint32_t s = rng(), expect = RefStep(s);
    uint16_t v = 0;
    uint8_t out;
    ConvertGray16ToGray8Dither(&v, &out, 1, &s);
    ASSERT_EQ(s, expect);
  }
}

TEST(DitherQuantiser, BandEdges) {
  // Pick a state whose next step carries the wanted noise r in its low 15 bits.
  auto stateWithNoise = [](uint32_t r) {
    // The scan has no upper bound but does end: the step permutes 1..2147483646, so each 15-bit
    // pattern turns up among its results. The converter steps before it uses the noise, hence the
    // test on RefStep(s) and not on s.
    for (uint32_t s = 1;; ++s)
      if ((RefStep(s) & 0x7FFF) == r) return s;
  };
  // The pairs sit on either side of a change. For v = 128, 128 * 255 = 32640, so noise 127 stops
  // at 32767 and gives 0, while 128 reaches 32768 and gives 1. For v = 32703 the ramp gives 32766,
  // and noise 510 is the first to reach 255 * 32768.
  const struct { uint32_t v, r, out; } cases[] = {
      {64, 0x7FFF, 0},   {0, 0x7FFF, 0},      {65, 0, 0},          {127, 0x7FFF, 1},    {128, 127, 0},
      {128, 128, 1},     {32640, 0, 254},     {32703, 509, 254},   {32703, 510, 255},   {32704, 0, 255},
      {32768, 0, 255},   {65535, 0, 255},     {16384, 0, 127},     {16384, 0x4000, 128}, {100, 0x7FFF, 1},
  };
  for (const auto& c : cases) {
    uint32_t state = stateWithNoise(c.r);
    const uint16_t v = static_cast<uint16_t>(c.v);
    uint8_t out = 0xAA;
    ConvertGray16ToGray8Dither(&v, &out, 1, &state);
    // The hand-written value is checked as well as RefD8, so this table also tests the reference
    // that later tests rely on.
    EXPECT_EQ(out, c.out) << "v=" << c.v << " r=" << c.r;
    EXPECT_EQ(out, RefD8(c.v, c.r));
  }
}

// Zero is a fixed point of the generator, so a zero state turns dithering into plain truncation.
// The chosen words run from 128 to 32640, between the ramps, so the expected value needs no ramp
// mapping: 16384 gives 127.
TEST(DitherQuantiser, ZeroStateAddsNoNoise) {
  for (uint32_t v : {128u, 1000u, 16384u, 32640u}) {
    uint32_t state = 0;
    const uint16_t w = static_cast<uint16_t>(v);
    uint8_t out;
    ConvertGray16ToGray8Dither(&w, &out, 1, &state);
    EXPECT_EQ(out, (v * 255) >> 15);
    EXPECT_EQ(state, 0u);
  }
}

// Describes converters whose samples are packed with no pad, so a pixel is exactly `channels`
// words in and `channels` bytes out. The slot labels failures and seeds the test data; it is not
// used to look up the function.
struct ChannelPair {
  int slot;
  uint32_t channels;
  Dithered dithered;
  Rounded rounded;
};

const ChannelPair kChannelPairs[] = {
    {104, 1, ConvertGray16ToGray8Dither, ConvertGray16ToGray8},
    {108, 2, Convert2Color16To8Dither, Convert2Color16To8},
    {112, 4, Convert4Color16To8Dither, Convert4Color16To8},
    {114, 5, Convert5Color16To8Dither, Convert5Color16To8},
    {116, 6, Convert6Color16To8Dither, Convert6Color16To8},
    {118, 7, Convert7Color16To8Dither, Convert7Color16To8},
    {120, 8, Convert8Color16To8Dither, Convert8Color16To8},
    {122, 9, Convert9Color16To8Dither, Convert9Color16To8},
    {124, 10, Convert10Color16To8Dither, Convert10Color16To8},
    {126, 11, Convert11Color16To8Dither, Convert11Color16To8},
    {128, 12, Convert12Color16To8Dither, Convert12Color16To8},
    {130, 13, Convert13Color16To8Dither, Convert13Color16To8},
    {132, 14, Convert14Color16To8Dither, Convert14Color16To8},
    {134, 15, Convert15Color16To8Dither, Convert15Color16To8},
};

// Runs both converters of a pair on the same words. Each buffer has one byte more than the output
// needs, which catches a write past the end.
TEST(PairConversion, ChannelReductionsMatchReference) {
  const uint32_t pixels = 301;
  for (const auto& p : kChannelPairs) {
    SCOPED_TRACE(p.slot);
    const auto src = RandomWords(pixels * p.channels, p.slot);
    std::vector<uint8_t> rounded(pixels * p.channels + 1, 0xEE), dithered(pixels * p.channels + 1, 0xEE);
    p.rounded(src.data(), rounded.data(), pixels);
    uint32_t state = 12345;
    p.dithered(src.data(), dithered.data(), pixels, &state);
    uint32_t s = 12345;
    for (uint32_t i = 0; i < pixels; ++i) {
      s = RefStep(s);  // one step per pixel, shared by its samples
      for (uint32_t c = 0; c < p.channels; ++c) {
        const uint32_t k = i * p.channels + c;
        ASSERT_EQ(rounded[k], RefQ8(src[k])) << "pixel " << i << " channel " << c << " v " << src[k];
        ASSERT_EQ(dithered[k], RefD8(src[k], s)) << "pixel " << i << " channel " << c << " v " << src[k];
      }
    }
    EXPECT_EQ(state, s);
    EXPECT_EQ(rounded.back(), 0xEE);  // nothing past the run
    EXPECT_EQ(dithered.back(), 0xEE);
  }
}

// With a count of zero the state must stay put too, so an empty run does not shift the noise of
// the pixels that follow it.
TEST(PairConversion, CountZeroWritesNothingAndKeepsState) {
  const Dithered dithered[] = {ConvertGray16ToGray8Dither, ConvertGray16ToRGB8Dither, Convert2Color16To8Dither,
                               ConvertRGB16ToRGB8Dither,   Convert4Color16To8Dither,  Convert5Color16To8Dither,
                               Convert15Color16To8Dither,  ConvertLab16ToLab8Dither,  ConvertFloatRGBToRGB8Dither};
  const uint8_t src[64] = {};
  for (auto fn : dithered) {
    uint8_t dst[64];
    std::memset(dst, 0x5A, sizeof dst);
    uint32_t state = 987654321;
    fn(src, dst, 0, &state);
    EXPECT_EQ(state, 987654321u);
    for (uint8_t b : dst) ASSERT_EQ(b, 0x5A);
  }
}

// The number of steps depends on the pixel count and not on the content. If flat pixels skipped
// the step, the noise of later pixels would depend on what came before them.
TEST(PairConversion, ExtremesIgnoreNoiseButStateAdvances) {
  const uint16_t src[4] = {64, 0, 32704, 40000};
  for (uint32_t seed : {1u, 99u, 2147483646u, 0x7FFFu}) {
    uint8_t dst[4];
    uint32_t state = seed;
    Convert4Color16To8Dither(src, dst, 1, &state);
    EXPECT_EQ(dst[0], 0);
    EXPECT_EQ(dst[1], 0);
    EXPECT_EQ(dst[2], 255);
    EXPECT_EQ(dst[3], 255);
    EXPECT_EQ(state, RefStep(seed));
  }
}

// One grey word becomes a pad byte of 0 and three equal bytes, all from a single step. The 0xCC
// fill proves that the pad is written and not merely left at zero.
TEST(PairConversion, GrayToPaddedRgb) {
  const auto src = RandomWords(97, 3);
  std::vector<uint8_t> dith(97 * 4, 0xCC), rnd(97 * 4, 0xCC);
  uint32_t state = 42;
  ConvertGray16ToRGB8Dither(src.data(), dith.data(), 97, &state);
  ConvertGray16ToRGB8(src.data(), rnd.data(), 97);
  uint32_t s = 42;
  for (size_t i = 0; i < 97; ++i) {
    s = RefStep(s);
    const uint8_t d = static_cast<uint8_t>(RefD8(src[i], s)), r = static_cast<uint8_t>(RefQ8(src[i]));
    const uint8_t wantD[4] = {0, d, d, d}, wantR[4] = {0, r, r, r};
    ASSERT_EQ(std::memcmp(&dith[i * 4], wantD, 4), 0) << i;
    ASSERT_EQ(std::memcmp(&rnd[i * 4], wantR, 4), 0) << i;
  }
  EXPECT_EQ(state, s);
}

TEST(PairConversion, PaddedRgbReduction) {
  const uint32_t n = 200;
  auto src = RandomWords(n * 4, 11);
  // Every fifth pixel gets equal channels. Since the three share one noise value, they must come
  // out equal, so dithering adds no colour to greys.
  for (uint32_t i = 0; i < n; i += 5) src[i * 4 + 2] = src[i * 4 + 3] = src[i * 4 + 1];  // neutral pixels
  // Pass an odd-addressed source: host buffers carry no alignment promise.
  std::vector<uint8_t> raw(n * 8 + 1);
  // The vector's storage is aligned, so adding 1 makes the address odd. The source is passed as
  // bytes and must be read without assuming 16-bit alignment.
  std::memcpy(raw.data() + 1, src.data(), n * 8);
  std::vector<uint8_t> dith(n * 4, 0xCC), rnd(n * 4, 0xCC);
  uint32_t state = 77;
  ConvertRGB16ToRGB8Dither(raw.data() + 1, dith.data(), n, &state);
  ConvertRGB16ToRGB8(raw.data() + 1, rnd.data(), n);
  uint32_t s = 77;
  for (uint32_t i = 0; i < n; ++i) {
    s = RefStep(s);
    ASSERT_EQ(dith[i * 4], 0);
    ASSERT_EQ(rnd[i * 4], 0);
    for (int c = 1; c < 4; ++c) {
      ASSERT_EQ(dith[i * 4 + c], RefD8(src[i * 4 + c], s));
      ASSERT_EQ(rnd[i * 4 + c], RefQ8(src[i * 4 + c]));
    }
    if (i % 5 == 0) {
      EXPECT_EQ(dith[i * 4 + 1], dith[i * 4 + 2]);
      EXPECT_EQ(dith[i * 4 + 1], dith[i * 4 + 3]);
    }
  }
  EXPECT_EQ(state, s);
}

TEST(PairConversion, LabReduction) {
  // Rounded: L by Q8, a and b offset binary (v + 64) >> 7 capped at 255.
  const struct { uint16_t l, a, b; uint8_t L, A, B; } cases[] = {
      {32768, 32767, 16384, 255, 255, 128},
      {0, 0, 63, 0, 0, 0},
      {16384, 64, 65535, 128, 1, 255},
      {40000, 32704, 32703, 255, 255, 255},
      {128, 16320, 16319, 1, 128, 127},
  };
  for (const auto& c : cases) {
    const uint16_t px[4] = {0x1234, c.l, c.a, c.b};
    uint8_t out[4] = {9, 9, 9, 9};
    ConvertLab16ToLab8(px, out, 1);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], c.L);
    EXPECT_EQ(out[2], c.A);
    EXPECT_EQ(out[3], c.B);
  }
  // Dithered: three steps per pixel; a and b take seven noise bits each.
  const uint32_t n = 150;
  auto src = RandomWords(n * 4, 5);
  std::vector<uint8_t> out(n * 4, 0xCC);
  uint32_t state = 31337;
  ConvertLab16ToLab8Dither(src.data(), out.data(), n, &state);
  uint32_t s = 31337;
  bool abDiffer = false;
  for (uint32_t i = 0; i < n; ++i) {
    // The order of the steps is part of the contract: L takes the first, a the second and b the
    // third. Swapping a and b would keep the final state but change the pixels.
    const uint32_t s1 = RefStep(s), s2 = RefStep(s1), s3 = RefStep(s2);
    s = s3;
    ASSERT_EQ(out[i * 4], 0);
    ASSERT_EQ(out[i * 4 + 1], RefD8(src[i * 4 + 1], s1));
    ASSERT_EQ(out[i * 4 + 2], std::min<uint32_t>((src[i * 4 + 2] + (s2 & 127)) >> 7, 255));
    ASSERT_EQ(out[i * 4 + 3], std::min<uint32_t>((src[i * 4 + 3] + (s3 & 127)) >> 7, 255));
  }
  EXPECT_EQ(state, s);
  // Equal a and b do not stay equal: each takes its own noise.
  std::vector<uint16_t> flat(n * 4);
  for (uint32_t i = 0; i < n; ++i) {
    flat[i * 4 + 1] = 16384;
    // 16448 lies exactly halfway between 128 and 129 after the shift by 7, so noise below 64 gives
    // 128 and the rest gives 129. That makes a and b differ often if their noise is separate, and
    // never if it is shared.
    flat[i * 4 + 2] = flat[i * 4 + 3] = static_cast<uint16_t>(16384 + 64);
  }
  state = 5;
  ConvertLab16ToLab8Dither(flat.data(), out.data(), n, &state);
  for (uint32_t i = 0; i < n; ++i) abDiffer |= out[i * 4 + 2] != out[i * 4 + 3];
  EXPECT_TRUE(abDiffer);
}

// Builds a float from its bit pattern; copying the bytes avoids the undefined behaviour of a
// pointer cast. It is used for negative zero, which must convert to 0.
float Bits(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

TEST(PairConversion, FloatToEightBit) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // 140: (int)(clamp01(f) * 255.0 + 0.5) in double.
  const struct { float f; uint8_t q; } rounded[] = {
      {0.0f, 0}, {1.0f, 255}, {1.5f, 255}, {-0.25f, 0}, {nan, 0}, {inf, 255}, {-inf, 0}, {0.5f, 128},
      {0.003f, 1}, {0.0019f, 0}, {0.999f, 255}, {0.998f, 254}, {Bits(0x80000000u), 0},
  };
  for (const auto& c : rounded) {
    const float px[4] = {7.0f, c.f, c.f, c.f};
    uint8_t out[4] = {9, 9, 9, 9};
    ConvertFloatRGBToRGB8(px, out, 1);
    const uint8_t want[4] = {0, c.q, c.q, c.q};
    EXPECT_EQ(std::memcmp(out, want, 4), 0) << c.f;
  }
  // 139: the float becomes 15-bit+1 in single precision, then D8 with one step per pixel.
  std::mt19937 rng(9);
  // The range runs past 0 and 1 at both ends so that clamping is exercised. The NaN and the huge
  // value go into pixel 1, channels 1 and 2, and are checked by index at the end.
  std::uniform_real_distribution<float> dist(-0.1f, 1.1f);
  const uint32_t n = 400;
  std::vector<float> src(n * 4);
  for (auto& f : src) f = dist(rng);
  src[5] = nan;
  src[6] = 1e30f;
  std::vector<uint8_t> out(n * 4, 0xCC);
  uint32_t state = 2024;
  ConvertFloatRGBToRGB8Dither(src.data(), out.data(), n, &state);
  uint32_t s = 2024;
  for (uint32_t i = 0; i < n; ++i) {
    s = RefStep(s);
    ASSERT_EQ(out[i * 4], 0);
    for (int c = 1; c < 4; ++c) {
      float f = src[i * 4 + c];
      f = std::isnan(f) ? 0.0f : std::fmin(std::fmax(f, 0.0f), 1.0f);
      // Single-precision f * 32768 + 0.5: exact in double, then rounded to float once.
      const uint32_t v = static_cast<uint32_t>(static_cast<float>(static_cast<double>(f) * 32768.0 + 0.5));
      ASSERT_EQ(out[i * 4 + c], RefD8(v, s)) << i << "," << c;
    }
  }
  EXPECT_EQ(state, s);
  EXPECT_EQ(out[5], 0);
  EXPECT_EQ(out[6], 255);
}

TEST(PairConversion, WideningsKeepDestinationPad) {
  // 138: W8 of bytes 1-3; pad word untouched.
  for (uint32_t v = 0; v < 256; ++v) {
    const uint8_t px[4] = {0xFF, static_cast<uint8_t>(v), static_cast<uint8_t>(255 - v), static_cast<uint8_t>(v)};
    uint16_t out[4] = {0xBEEF, 1, 1, 1};
    ConvertRGB8ToRGB16(px, out, 1);
    EXPECT_EQ(out[0], 0xBEEF);
    // This maps 0..255 onto 0..32768 with both ends exact: 255 * 257 + 1 = 65536, halved to 32768.
    // A byte of 1 becomes 129, which Q8 brings back to 1.
    EXPECT_EQ(out[1], (v * 257 + 1) >> 1);
    EXPECT_EQ(out[2], ((255 - v) * 257 + 1) >> 1);
    // Round trip through Q8 gives the byte back.
    uint8_t back[4];
    ConvertRGB16ToRGB8(out, back, 1);
    EXPECT_EQ(back[1], v);
    EXPECT_EQ(back[2], 255 - v);
  }
  // 142: byte / 255 in single precision; 140 brings every byte back.
  for (uint32_t v = 0; v < 256; ++v) {
    const uint8_t px[4] = {0x11, static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(255 - v)};
    float out[4] = {-3.0f, 0, 0, 0};
    ConvertRGB8ToFloatRGB(px, out, 1);
    EXPECT_EQ(out[0], -3.0f);
    EXPECT_EQ(out[1], static_cast<float>(static_cast<double>(v) / 255.0));  // division is correctly rounded
    uint8_t back[4];
    ConvertFloatRGBToRGB8(out, back, 1);
    EXPECT_EQ(back[1], v);
    EXPECT_EQ(back[3], 255 - v);
  }
  // 143: c(v) * 2^-15; 141 brings every 15-bit+1 word back, over-range words as 32768.
  for (uint32_t v = 0; v < 65536; v += 37) {
    // The last two channels stay fixed at full scale and at the largest over-range word, so both
    // are checked to give exactly 1.0 on each pass. A float holds any 16-bit word divided by 32768
    // exactly, which is why the return trip can be compared for equality.
    const uint16_t px[4] = {0xAAAA, static_cast<uint16_t>(v), 32768, 65535};
    float out[4] = {-3.0f, 0, 0, 0};
    ConvertRGB16ToFloatRGB(px, out, 1);
    EXPECT_EQ(out[0], -3.0f);
    ASSERT_EQ(out[1], static_cast<float>(std::ldexp(static_cast<double>(v >= 32768 ? 32768 : v), -15)));
    EXPECT_EQ(out[2], 1.0f);
    EXPECT_EQ(out[3], 1.0f);
    uint16_t back[4] = {0x5555, 0, 0, 0};
    ConvertFloatRGBToRGB16(out, back, 1);
    EXPECT_EQ(back[0], 0x5555);
    ASSERT_EQ(back[1], v >= 32768 ? 32768 : v);
  }
  // 141: clamp, NaN to 0, double-precision rounding.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // 0.99998 * 32768 + 0.5 is about 32767.84, which truncates to 32767, so a value just under 1
  // does not round up to full scale.
  const float px[4] = {0, nan, 2.0f, 0.99998f};
  uint16_t out[4] = {0x7777, 1, 1, 1};
  ConvertFloatRGBToRGB16(px, out, 1);
  EXPECT_EQ(out[0], 0x7777);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[2], 32768);
  EXPECT_EQ(out[3], 32767);
}

TEST(PairConversion, EverySlotFilled) {
  void* slots[kKernelSlotCount];
  // Views the table as a plain array of pointers, which relies on its entries lying in slot order
  // with no gaps. The bare numbers in the comments of the float and widening tests are these
  // slots. Five slots are tied to a given function; the rest of 104..143 are only checked for
  // being filled.
  std::memcpy(slots, &kDefaultKernelTable, sizeof slots);
  EXPECT_EQ(slots[104], reinterpret_cast<void*>(ConvertGray16ToGray8Dither));
  EXPECT_EQ(slots[137], reinterpret_cast<void*>(ConvertLab16ToLab8));
  EXPECT_EQ(slots[140], reinterpret_cast<void*>(ConvertFloatRGBToRGB8));
  EXPECT_EQ(slots[142], reinterpret_cast<void*>(ConvertRGB8ToFloatRGB));
  EXPECT_EQ(slots[143], reinterpret_cast<void*>(ConvertRGB16ToFloatRGB));
  for (uint32_t s = 104; s <= 143; ++s) EXPECT_NE(slots[s], nullptr) << s;
}

// The packing converter reaches each pair through the table, dithering only when asked.
TEST(PairConversion, ReachedThroughPackingConversion) {
  EnsureKernelTable();
  // Sizes are bytes per pixel. A null d marks a conversion with no dithered form: asking for
  // dithering must then give the plain result and leave the state alone. Different codes can share
  // a converter, as PRGB and pABC do.
  const struct { const char src[5]; const char dst[5]; uint32_t srcBytes, dstBytes; Dithered d; Rounded r; } pairs[] = {
      {"G15K", "g8k0", 2, 1, ConvertGray16ToGray8Dither, ConvertGray16ToGray8},
      {"G15K", "prgb", 2, 4, ConvertGray16ToRGB8Dither, ConvertGray16ToRGB8},
      {"2CLR", "2clr", 4, 2, Convert2Color16To8Dither, Convert2Color16To8},
      {"PRGB", "prgb", 8, 4, ConvertRGB16ToRGB8Dither, ConvertRGB16ToRGB8},
      {"pABC", "pabc", 8, 4, ConvertRGB16ToRGB8Dither, ConvertRGB16ToRGB8},
      {"CMYK", "cmyk", 8, 4, Convert4Color16To8Dither, Convert4Color16To8},
      {"ABCD", "4clr", 8, 4, Convert4Color16To8Dither, Convert4Color16To8},
      {"5CLR", "5clr", 10, 5, Convert5Color16To8Dither, Convert5Color16To8},
      {"FCLR", "Fclr", 30, 15, Convert15Color16To8Dither, Convert15Color16To8},
      {"PLAB", "plab", 8, 4, ConvertLab16ToLab8Dither, ConvertLab16ToLab8},
      {"fRGB", "prgb", 16, 4, ConvertFloatRGBToRGB8Dither, ConvertFloatRGBToRGB8},
      {"prgb", "PRGB", 4, 8, nullptr, ConvertRGB8ToRGB16},
      {"fRGB", "PRGB", 16, 8, nullptr, ConvertFloatRGBToRGB16},
      {"prgb", "fRGB", 4, 16, nullptr, ConvertRGB8ToFloatRGB},
      {"PRGB", "fRGB", 8, 16, nullptr, ConvertRGB16ToFloatRGB},
  };
  const uint32_t n = 50;
  for (const auto& p : pairs) {
    SCOPED_TRACE(testing::Message() << p.src << " -> " << p.dst);
    std::vector<uint8_t> src(n * p.srcBytes);
    std::mt19937 rng(p.srcBytes * 31 + p.dstBytes);
    for (auto& b : src) b = static_cast<uint8_t>(rng());
    if (p.src[0] == 'f') {  // sensible floats
      for (uint32_t i = 0; i < n * 4; ++i) {
        // Replaces the random bytes with values from -0.1 to 1.099, so clamping still happens at
        // both ends.
        const float f = static_cast<float>(rng() % 1200) / 1000.0f - 0.1f;
        std::memcpy(&src[i * 4], &f, 4);
      }
    }
    for (uint32_t dither : {0u, 1u}) {
      // Both buffers start with the same fill, so pad bytes that a widening conversion leaves
      // untouched still compare equal.
      std::vector<uint8_t> got(n * p.dstBytes, 0x33), want(n * p.dstBytes, 0x33);
      QORApplyContext context{};
      context.ditherState = 4242;
      ASSERT_TRUE(KernelTable().ConvertPacking(src.data(), got.data(), n, FourCC(p.src), FourCC(p.dst), dither, &context));
      uint32_t state = 4242;
      if (dither && p.d) {
        p.d(src.data(), want.data(), n, &state);
      } else {
        p.r(src.data(), want.data(), n);
      }
      EXPECT_EQ(got, want) << "dither " << dither;
      // Without dithering the context must still hold 4242; with it, the state must have moved
      // exactly as far as in the direct call.
      EXPECT_EQ(context.ditherState, state) << "dither " << dither;
    }
  }
}

// 'XRGB' from 'PRGB' saturates over-range words at 65535 instead of wrapping.
TEST(PairConversion, FullRangeFromOverRangeWordsSaturates) {
  EnsureKernelTable();
  // 40000 scaled to the full range would be about 79998, which cut to 16 bits would turn a bright
  // sample into 14462. 16384 scales to 32767.5 and is truncated to 32767. The pads 0x1111 and
  // 0x2222 must not replace the 7s in the destination.
  const uint16_t prgb[8] = {0x1111, 40000, 32768, 16384, 0x2222, 65535, 32769, 0};
  uint16_t xrgb[8] = {7, 7, 7, 7, 7, 7, 7, 7};
  QORApplyContext context{};
  ASSERT_TRUE(KernelTable().ConvertPacking(prgb, xrgb, 2, FourCC("PRGB"), FourCC("XRGB"), 0, &context));
  const uint16_t want[8] = {7, 65535, 65535, 32767, 7, 65535, 65535, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(xrgb[i], want[i]) << i;
  uint16_t back[8] = {};
  ASSERT_TRUE(KernelTable().ConvertPacking(xrgb, back, 2, FourCC("XRGB"), FourCC("PRGB"), 0, &context));
  EXPECT_EQ(back[1], 32768);
  // 32767 scales back to 16383.75 and loses its fraction, so a round trip through the full range
  // can drop a sample by one. Full scale survives: 65535 returns as 32768.
  EXPECT_EQ(back[3], 16383);  // both directions truncate
}

}  // namespace
