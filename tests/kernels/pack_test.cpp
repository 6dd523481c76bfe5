/*
 * Checks the kernels that turn float samples in a FloatSampleBuffer into packed pixels. The
 * fixture tests fill the buffer, describe it with an UnpackContext that carries a run count, call
 * PackSamples with a one-letter kind and check the words that come out, in several tests against
 * references computed here in double. The round-trip tests put UnpackSamples in front, so packed
 * pixels go to floats and back. Many destinations are prefilled with a marker value, which exposes
 * writes past the end or into bytes a layout leaves alone. The fixture and the round-trip tests
 * call EnsureKernelTable before they pack.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "kernels/float_sample_buffer.h"
#include "kernels/kernel_table.h"
#include "kernels/pack_kernels.h"
#include "kernels/pipeline_records.h"
#include "kernels/unpack_kernels.h"
#include "qor/fourcc.h"
#include "runtime/mxcsr_guard.h"
#include "scalar_kernels.h"
#include "runtime/qor_apply_context.h"

namespace {

// Independent references of the single-precision quantisers: every float operation is
// done exactly in double and rounded to single precision once, as IEEE single does.
float Clamp(float x) { return std::isnan(x) ? 0.0f : std::fmin(std::fmax(x, 0.0f), 1.0f); }
// Rounds to float twice, once after the product and once after adding 0.5, and then truncates.
// Collapsing this into one double expression would change results next to a rounding boundary.
// With x = 0.5 and scale 32768 the steps give 16384, 16384.5 and then 16384.
uint32_t RefQuantize(float x, double scale) {
  const float product = static_cast<float>(double(Clamp(x)) * scale);
  return static_cast<uint32_t>(static_cast<float>(double(product) + 0.5));
}
uint32_t Ref15(float x) { return RefQuantize(x, 32768.0); }
uint32_t Ref16(float x) { return RefQuantize(x, 65535.0); }
// The scale is 257 * 256, so 1.0 would give 65792, which no longer fits in 16 bits; the cap brings
// it down to 65535. An input of 0.5 gives exactly 32896.
uint32_t RefLabAB(float x) { return std::min<uint32_t>(RefQuantize(x, 65792.0), 65535); }

// Holds one buffer, its context and the run lengths. Prepare sets up the samples, and Pack then
// converts them with whatever context_ holds at that moment, so a test can change the run count
// between the two calls.
class PackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureKernelTable();
    buffer_ = std::make_unique<FloatSampleBuffer>();
  }

  // Takes interleaved values, channels floats per pixel, and spreads them over the buffer's
  // stride. Lanes beyond the real channels get 77.0, which would clamp to full scale, so a kernel
  // that took its pad word from such a lane would not produce the expected 0.
  void Prepare(uint32_t channels, const std::vector<float>& values) {
    buffer_->Init(channels, 256);
    const uint32_t n = static_cast<uint32_t>(values.size() / channels);
    for (uint32_t p = 0; p < n; ++p)
      for (uint32_t c = 0; c < buffer_->stride; ++c) buffer_->At(p, c) = c < channels ? values[p * channels + c] : 77.0f;
    // The run count equals the number of stored pixels. Packing the same number of pixels
    // therefore yields one output pixel per stored one.
    context_ = UnpackContext{buffer_.get(), runs_, n};
  }

  // Goes through the PackSamples dispatcher, so the choice of kernel by kind is tested together
  // with the kernel. The destination must have room for count pixels of that kind's layout.
  void Pack(uint32_t kind, void* destination, uint32_t count) {
    PackDescriptor d{kind};
    PackSamples(destination, &context_, count, buffer_->stride, &d);
  }

  std::unique_ptr<FloatSampleBuffer> buffer_;
  UnpackContext context_{};
  // RunExpansion is the fixture test that writes run lengths here; the others pack as many pixels
  // as there are runs.
  uint8_t runs_[256];
};

// The range goes beyond 0 and 1 on both sides, so both ends of the clamp are exercised. A fixed
// seed repeats the same values on each run.
std::vector<float> RandomFloats(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> dist(-0.2f, 1.2f);
  std::vector<float> v(n);
  for (auto& x : v) x = dist(rng);
  return v;
}

// The index counts 16-bit words, not bytes. Copying with memcpy avoids reading a byte vector
// through a uint16_t pointer.
uint16_t Word(const std::vector<uint8_t>& d, size_t i) {
  uint16_t w;
  std::memcpy(&w, &d[2 * i], 2);
  return w;
}

TEST(PackQuantiser, NamedValues) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Largest float below 2^-16: times 32768 is 0.5 - 2^-25, and the single-precision
  // sum with 0.5 rounds up to 1.0.
  const float justBelow = std::nextafter(1.0f / 65536.0f, 0.0f);
  // Expected words are written out as literals as well as taken from Ref15, so a mistake in the
  // reference cannot hide one in the kernel. For example 0.99998 * 32768 is about 32767.34, and
  // adding 0.5 and truncating gives 32767.
  const struct { float x; uint16_t q15; } cases[] = {
      {1.0f, 32768}, {0.99998f, 32767}, {-0.1f, 0},    {2.0f, 32768}, {nan, 0},
      {0.5f, 16384}, {justBelow, 1},    {1.0f / 65536.0f, 1}, {-0.0f, 0}, {std::numeric_limits<float>::infinity(), 32768},
  };
  FloatSampleBuffer buffer;
  buffer.Init(1, 16);
  const uint32_t n = sizeof cases / sizeof cases[0];
  for (uint32_t i = 0; i < n; ++i) buffer.At(i, 0) = cases[i].x;
  uint8_t runs[16];
  UnpackContext context{&buffer, runs, n};
  // One extra element serves as a guard behind the last packed word.
  std::vector<uint16_t> out(n + 1, 0xABCD);
  // Calls the kernel directly instead of through the table. The last argument is the stride in
  // floats, which is 4 even though there is a single channel.
  PackGray16(out.data(), &context, n, 4);
  for (uint32_t i = 0; i < n; ++i) {
    EXPECT_EQ(out[i], cases[i].q15) << i;
    EXPECT_EQ(out[i], Ref15(cases[i].x)) << i;
  }
  EXPECT_EQ(out[n], 0xABCD);
}

// Describes a layout of 16-bit words. A first of 1 means that word 0 is a pad and the colour words
// follow it; complement means the stored word is 32768 minus the quantised sample.
struct WordKind {
  uint32_t kind, channels, wordsPerPixel, first;
  bool complement;
};

// 'C' is the row with a pad, three colours in four words. 'P' has the same shape as 'D' but stores
// complements.
const WordKind kWordKinds[] = {
    {'A', 1, 1, 0, false},  {'B', 2, 2, 0, false},  {'C', 3, 4, 1, false},  {'D', 4, 4, 0, false},
    {'E', 5, 5, 0, false},  {'F', 6, 6, 0, false},  {'G', 7, 7, 0, false},  {'H', 8, 8, 0, false},
    {'I', 9, 9, 0, false},  {'J', 10, 10, 0, false}, {'K', 11, 11, 0, false}, {'L', 12, 12, 0, false},
    {'M', 13, 13, 0, false}, {'N', 14, 14, 0, false}, {'O', 15, 15, 0, false}, {'P', 4, 4, 0, true},
};

TEST_F(PackTest, Words15BitPlusOne) {
  for (const auto& k : kWordKinds) {
    SCOPED_TRACE(static_cast<char>(k.kind));
    const uint32_t count = 100;
    const auto values = RandomFloats(count * k.channels, k.kind);
    Prepare(k.channels, values);
    // The additional word at the end stays 0xCDCD unless a kernel writes too far.
    std::vector<uint8_t> out((count * k.wordsPerPixel + 1) * 2, 0xCD);
    Pack(k.kind, out.data(), count);
    for (uint32_t p = 0; p < count; ++p) {
      // The output was filled with 0xCD, so a 0 here proves that the kernel wrote the pad instead
      // of skipping it.
      if (k.first) {
        ASSERT_EQ(Word(out, p * k.wordsPerPixel), 0);
      }
      for (uint32_t c = 0; c < k.channels; ++c) {
        // The quantised value lies in 0..32768, both ends included, so the complement 32768 - q
        // cannot go below 0 and has the same range.
        const uint32_t q = Ref15(values[p * k.channels + c]);
        ASSERT_EQ(Word(out, p * k.wordsPerPixel + k.first + c), k.complement ? 32768 - q : q) << p << "," << c;
      }
    }
    EXPECT_EQ(Word(out, count * k.wordsPerPixel), 0xCDCD);
  }
}

TEST_F(PackTest, CmykInkToComplement) {
  // Ink 0 becomes 32768 and full ink becomes 0. The 2.0 is clamped to 1.0 before the complement is
  // taken, so it also gives 0 and does not wrap.
  Prepare(4, {0.0f, 1.0f, 0.5f, 2.0f});
  uint16_t out[4];
  Pack('P', out, 1);
  EXPECT_EQ(out[0], 32768);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[2], 16384);
  EXPECT_EQ(out[3], 0);
}

TEST_F(PackTest, XYZAndFloatKinds) {
  const uint32_t count = 64;
  auto values = RandomFloats(count * 3, 5);
  // The first pixel holds an over-range value, a NaN and a negative. 'Q' has to clamp them to
  // 65535, 0 and 0, while 'S' and 'T' have to let them through.
  values[0] = 2.5f;
  values[1] = std::numeric_limits<float>::quiet_NaN();
  values[2] = -1.0f;
  Prepare(3, values);
  // 'Q': pad 0, full range of the internal XYZ value.
  std::vector<uint8_t> pxyz(count * 8 + 2, 0xCD);
  Pack('Q', pxyz.data(), count);
  for (uint32_t p = 0; p < count; ++p) {
    ASSERT_EQ(Word(pxyz, p * 4), 0);
    for (uint32_t c = 0; c < 3; ++c) ASSERT_EQ(Word(pxyz, p * 4 + 1 + c), Ref16(values[p * 3 + c]));
  }
  EXPECT_EQ(Word(pxyz, count * 4), 0xCDCD);
  // 'S': pad 0, floats bit for bit; 'T': times 65535/32768 without a clamp.
  std::vector<float> frgb(count * 4 + 1, 5.0f), fxyz(count * 4 + 1, 5.0f);
  Pack('S', frgb.data(), count);
  Pack('T', fxyz.data(), count);
  const double toXYZ = 65535.0 / 32768.0;
  for (uint32_t p = 0; p < count; ++p) {
    // Comparing bits instead of values also rules out a pad of -0.0, which would compare equal to
    // 0.0.
    ASSERT_EQ(std::bit_cast<uint32_t>(frgb[p * 4]), 0u);
    ASSERT_EQ(std::bit_cast<uint32_t>(fxyz[p * 4]), 0u);
    for (uint32_t c = 0; c < 3; ++c) {
      const float v = values[p * 3 + c];
      ASSERT_EQ(std::bit_cast<uint32_t>(frgb[p * 4 + 1 + c]), std::bit_cast<uint32_t>(v));
      // NaN compares unequal to itself, so it needs its own check. Whether it keeps its payload
      // through the multiplication is not tested.
      if (std::isnan(v)) {
        ASSERT_TRUE(std::isnan(fxyz[p * 4 + 1 + c]));
        continue;
      }
      // The factor 65535/32768 is exact in single precision, so one rounding of the double product
      // is what a single float multiplication gives.
      ASSERT_EQ(fxyz[p * 4 + 1 + c], static_cast<float>(double(v) * toXYZ));
    }
  }
  EXPECT_EQ(frgb[count * 4], 5.0f);
  EXPECT_EQ(fxyz[1], static_cast<float>(2.5 * toXYZ));  // over range passes
  // Prepare replaces both the samples and the context, so the following call sees one pixel only.
  Prepare(3, {0.6f, 0.0f, 0.0f});
  float one[4];
  Pack('T', one, 1);
  EXPECT_FLOAT_EQ(one[1], 1.1999817f);
  // 'R': one float per pixel, unchanged.
  Prepare(1, {-3.5f, 1.25f});
  float gray[3] = {9, 9, 9};
  Pack('R', gray, 2);
  EXPECT_EQ(gray[0], -3.5f);
  EXPECT_EQ(gray[1], 1.25f);
  EXPECT_EQ(gray[2], 9.0f);
}

TEST_F(PackTest, ColourRecords) {
  // Records take 16 bytes per pixel whatever the channel count. The lab flag selects the 65792
  // scale for the second and third channels, while the first keeps 65535.
  const struct { uint32_t kind, channels; bool lab; } kinds[] = {{'U', 1, false}, {'V', 3, false}, {'W', 4, false}, {'X', 3, true}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(static_cast<char>(k.kind));
    const uint32_t count = 40;
    auto values = RandomFloats(count * k.channels, k.kind);
    Prepare(k.channels, values);
    std::vector<uint8_t> out(count * 16, 0xCD);
    Pack(k.kind, out.data(), count);
    for (uint32_t p = 0; p < count; ++p) {
      for (uint32_t c = 0; c < 4; ++c) {
        // Words between the channel count and the fourth word are expected to be written as 0,
        // unlike the second half of the record.
        uint32_t want = 0;
        if (c < k.channels) want = (k.lab && c > 0) ? RefLabAB(values[p * k.channels + c]) : Ref16(values[p * k.channels + c]);
        ASSERT_EQ(Word(out, p * 8 + c), want) << p << "," << c;
      }
      for (uint32_t b = 8; b < 16; ++b) ASSERT_EQ(out[p * 16 + b], 0xCD);  // bytes 8..15 not written
    }
  }
  Prepare(3, {0.5f, 1.0f, 0.5f});
  uint16_t rec[8];
  Pack('X', rec, 1);
  // 0.5 * 65535 is 32767.5, and the added 0.5 lifts it to exactly 32768.
  EXPECT_EQ(rec[0], 32768);
  EXPECT_EQ(rec[1], 65535);  // 65792.5 capped
  EXPECT_EQ(rec[2], 32896);  // half of 65792
  EXPECT_EQ(rec[3], 0);
}

TEST_F(PackTest, RunExpansion) {
  for (uint32_t kind : {uint32_t{'C'}, uint32_t{'Q'}}) {
    SCOPED_TRACE(static_cast<char>(kind));
    Prepare(3, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f});
    context_.runCount = 3;
    // A run byte holds the length minus one, so 2, 0 and 250 stand for 3, 1 and 251 pixels, 255 in
    // total. A byte can thus describe up to 256 pixels, and a run of length zero cannot be
    // expressed.
    runs_[0] = 2;
    runs_[1] = 0;
    runs_[2] = 250;
    std::vector<uint16_t> out(256 * 4, 0xCDCD);
    Pack(kind, out.data(), 255);
    // Both kinds use four words with a leading pad and differ in scale, so the same loop checks
    // them with different references.
    auto q = [&](float x) { return kind == 'C' ? Ref15(x) : Ref16(x); };
    const uint32_t lengths[3] = {3, 1, 251};
    uint32_t p = 0;
    // Walks the output run by run: all pixels of run r must repeat stored pixel r, whose channels
    // are 0.1 times 3r + 1, 3r + 2 and 3r + 3.
    for (uint32_t r = 0; r < 3; ++r)
      for (uint32_t i = 0; i < lengths[r]; ++i, ++p) {
        ASSERT_EQ(out[p * 4], 0);
        for (uint32_t c = 0; c < 3; ++c) ASSERT_EQ(out[p * 4 + 1 + c], q(0.1f * float(r * 3 + c + 1))) << p;
      }
    EXPECT_EQ(p, 255u);
    EXPECT_EQ(out[255 * 4], 0xCDCD);
    // Run count 0 with pixels: nothing written.
    std::vector<uint16_t> none(8, 0xCDCD);
    context_.runCount = 0;
    Pack(kind, none.data(), 2);
    for (uint16_t w : none) EXPECT_EQ(w, 0xCDCD);
    // Counters that promise more pixels than the chunk holds stop at the pixel count.
    context_.runCount = 2;
    // Each counter of 200 means 201 pixels, 402 together, but 250 are asked for. Pixels 0 to 200
    // come from the first stored pixel and 201 to 249 from the second, which is why pixel 249 must
    // show 0.4.
    runs_[0] = 200;
    runs_[1] = 200;
    std::vector<uint16_t> bounded(300 * 4, 0xCDCD);
    Pack(kind, bounded.data(), 250);
    EXPECT_EQ(bounded[249 * 4 + 1], q(0.4f));
    EXPECT_EQ(bounded[250 * 4], 0xCDCD);
  }
}

TEST_F(PackTest, KindsOutsideRangeDoNothing) {
  Prepare(3, {0.5f, 0.5f, 0.5f});
  // 64 lies just below 'A' and 89 just above 'X'. The values 0 and 0xFFFFFFFF are far outside,
  // where an index formed by subtracting 'A' would be far too large.
  for (uint32_t kind : {0u, 64u, 89u, uint32_t{'Y'}, 0xFFFFFFFFu}) {
    uint8_t out[32];
    std::memset(out, 0xCD, sizeof out);
    Pack(kind, out, 1);
    for (uint8_t b : out) ASSERT_EQ(b, 0xCD);
  }
}

// Every packed layout with a pack kind comes back as it went in: words of 0..32768 exactly
// (over-range words as 32768), full-range words exactly, floats bit for bit.
TEST(PackRoundTrip, EveryPackingCode) {
  EnsureKernelTable();
  auto buffer = std::make_unique<FloatSampleBuffer>();
  uint8_t runs[512];
  // Each row pairs the number of the unpack kind with the letter of its inverse pack kind. The
  // sample field selects the test data: '5' for words that saturate at 32768, 'w' for full-range
  // words, 'f' for floats and 'r' for 16-byte records.
  const struct { const char* code; uint32_t unpack, pack, channels, pixelBytes; char sample; } codes[] = {
      {"G15K", 38, 'A', 1, 2, '5'},  {"2CLR", 39, 'B', 2, 4, '5'},   {"PRGB", 40, 'C', 3, 8, '5'},
      {"ABCD", 41, 'D', 4, 8, '5'},  {"5CLR", 42, 'E', 5, 10, '5'},  {"6CLR", 43, 'F', 6, 12, '5'},
      {"7CLR", 44, 'G', 7, 14, '5'}, {"8CLR", 45, 'H', 8, 16, '5'},  {"9CLR", 46, 'I', 9, 18, '5'},
      {"ACLR", 47, 'J', 10, 20, '5'}, {"BCLR", 48, 'K', 11, 22, '5'}, {"CCLR", 49, 'L', 12, 24, '5'},
      {"DCLR", 50, 'M', 13, 26, '5'}, {"ECLR", 51, 'N', 14, 28, '5'}, {"FCLR", 52, 'O', 15, 30, '5'},
      {"CMYK", 53, 'P', 4, 8, '5'},  {"PXYZ", 54, 'Q', 3, 8, 'w'},   {"gfk0", 58, 'R', 1, 4, 'f'},
      {"fRGB", 59, 'S', 3, 16, 'f'}, {"rec1", 61, 'U', 1, 16, 'r'},  {"rec3", 62, 'V', 3, 16, 'r'},
      {"rec4", 63, 'W', 4, 16, 'r'}, {"recL", 64, 'X', 3, 16, 'r'},
  };
  std::mt19937 rng(11);
  for (const auto& c : codes) {
    SCOPED_TRACE(c.code);
    const uint32_t capacity = c.channels > 4 ? 16 : 4;
    buffer->Init(capacity, 1000);
    // The pixel count is read back from the buffer instead of assuming the 1000 that was
    // requested.
    const uint32_t count = buffer->pixelsPerChunk;
    std::vector<uint8_t> src(count * c.pixelBytes), dst(count * c.pixelBytes, 0xCD);
    const uint32_t words = c.pixelBytes / 2;
    const bool padded = (c.sample == '5' || c.sample == 'w') && words == 4 && c.channels == 3;
    for (uint32_t p = 0; p < count; ++p) {
      for (uint32_t i = 0; i < words; ++i) {
        // The modulus 32769 keeps the value 32768 itself in the data, which a modulus of 32768
        // would lose.
        uint16_t w = static_cast<uint16_t>(c.sample == 'w' || c.sample == 'r' ? rng() : rng() % 32769);
        // About one word in eight is replaced by one from the upper half, 32768 to 65535, to test
        // saturation on the way in.
        if (c.sample == '5' && rng() % 8 == 0) w = static_cast<uint16_t>(32768 + rng() % 32768);
        if (padded && i == 0) w = 0;           // the pad is written 0
        if (c.sample == 'r' && i >= c.channels) w = (i < 4) ? 0 : 0xCDCD;  // zero words, untouched tail
        std::memcpy(&src[p * c.pixelBytes + 2 * i], &w, 2);
      }
      if (c.sample == 'f') {
        for (uint32_t i = 0; i < c.pixelBytes / 4; ++i) {
          // Random bit patterns include NaNs, infinities and denormals. The final comparison works
          // on 16-bit halves, so even a changed NaN payload would fail.
          float f = std::bit_cast<float>(static_cast<uint32_t>(rng()));
          // In the three-channel float layout the first float is the pad, which packing writes as
          // 0. The single-channel layout has no pad.
          if (c.channels == 3 && i == 0) f = 0.0f;
          std::memcpy(&src[p * c.pixelBytes + 4 * i], &f, 4);
        }
      }
    }
    UnpackContext context{buffer.get(), runs, 0};
    UnpackDescriptor ud{};
    ud.kind = c.unpack;
    UnpackSamples(src.data(), &context, count, buffer->stride, &ud, 0);
    // Sets one run per pixel, so packing produces exactly one output pixel for each pixel that was
    // unpacked.
    context.runCount = count;
    PackDescriptor pd{c.pack};
    PackSamples(dst.data(), &context, count, buffer->stride, &pd);
    for (uint32_t p = 0; p < count; ++p)
      for (uint32_t i = 0; i < words; ++i) {
        uint16_t in, out;
        std::memcpy(&in, &src[p * c.pixelBytes + 2 * i], 2);
        std::memcpy(&out, &dst[p * c.pixelBytes + 2 * i], 2);
        if (c.sample == '5' && in > 32768) in = 32768;
        ASSERT_EQ(out, in) << "pixel " << p << " word " << i;
      }
  }
}

// A 'PXYZ' word of 32768 (PCS 1.0) becomes 1.0 in 'fXYZ'.
TEST(PackRoundTrip, XYZOneToFloatOne) {
  EnsureKernelTable();
  auto buffer = std::make_unique<FloatSampleBuffer>();
  buffer->Init(3, 1);
  uint8_t runs[4];
  UnpackContext context{buffer.get(), runs, 0};
  const uint16_t px[4] = {0, 32768, 32768, 0};
  UnpackDescriptor ud{};
  ud.kind = 54;
  UnpackSamples(px, &context, 1, 4, &ud, 0);
  // The buffer holds XYZ as word / 65535, and the float nearest to 32768 / 65535 is 0.5 + 2^-17.
  // Multiplied by 65535/32768 this is 1 - 2^-32, which rounds to exactly 1.0f, so the test below
  // can ask for equality.
  EXPECT_NEAR(buffer->At(0, 0), 0.500007629, 1e-9);
  float out[4];
  PackDescriptor pd{'T'};
  PackSamples(out, &context, 1, 4, &pd);
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(out[1], 1.0f);
  EXPECT_EQ(out[3], 0.0f);
}

TEST(PackTable, EveryKindInItsSlot) {
  void* slots[kKernelSlotCount];
  // Views the table as a plain array of pointers, so the test pins down slot positions and not
  // member names. Moving a member changes these numbers.
  std::memcpy(slots, &kDefaultKernelTable, sizeof slots);
  // Slots do not follow the order of the kind letters: the CMYK ink packer sits at 80, between
  // four and five colours, so the 15-colour packer ends up at 91.
  const struct { uint32_t slot; void* fn; } expected[] = {
      {76, (void*)PackGray16}, {79, (void*)Pack4Color16}, {80, (void*)PackCMYKInk16}, {81, (void*)Pack5Color16},
      {91, (void*)Pack15Color16}, {92, (void*)PackPXYZ16}, {95, (void*)PackXYZFloat}, {99, (void*)PackLabRecord},
      {100, (void*)PackSamples},
  };
  for (const auto& e : expected) EXPECT_EQ(slots[e.slot], e.fn) << e.slot;
  for (uint32_t s = 76; s <= 100; ++s) EXPECT_NE(slots[s], nullptr) << s;
}

// 8-bit codes converted to their 16-bit or float forms ('2clr' has none); every byte value
// survives conversion, unpack, pack and conversion back, inverted codes and 3-byte codes too.
TEST(PackRoundTrip, EightBitCodesThroughConversion) {
  EnsureKernelTable();
  auto buffer = std::make_unique<FloatSampleBuffer>();
  uint8_t runs[512];
  // Each row gives the narrow code with its bytes per pixel, the wide code it is converted to, and
  // the unpack and pack kinds that belong to the wide form.
  const struct { char code[5]; uint32_t bytes; char wide[5]; uint32_t wideBytes, unpack, pack, channels; } codes[] = {
      {"g8k0", 1, "G15K", 2, 38, 'A', 1},  {"g8w0", 1, "G15K", 2, 38, 'A', 1},
      {"prgb", 4, "PRGB", 8, 40, 'C', 3},  {"rgb ", 3, "PRGB", 8, 40, 'C', 3},  {"plab", 4, "PLAB", 8, 40, 'C', 3},
      {"lab ", 3, "PLAB", 8, 40, 'C', 3},  {"pabc", 4, "pABC", 8, 40, 'C', 3},  {"cmyk", 4, "CMYK", 8, 53, 'P', 4},
      {"cmyw", 4, "CMYK", 8, 53, 'P', 4},  {"abcd", 4, "ABCD", 8, 41, 'D', 4},  {"5clr", 5, "5CLR", 10, 42, 'E', 5},
      {"Fclr", 15, "FCLR", 30, 52, 'O', 15}, {"prgb", 4, "fRGB", 16, 59, 'S', 3},
  };
  for (const auto& c : codes) {
    SCOPED_TRACE(testing::Message() << c.code << " via " << c.wide);
    buffer->Init(c.channels, 256);
    const uint32_t count = 256;
    std::vector<uint8_t> src(count * c.bytes), wide(count * c.wideBytes), wideOut(count * c.wideBytes),
        back(count * c.bytes, 0xCD);
    for (uint32_t p = 0; p < count; ++p)
      for (uint32_t i = 0; i < c.bytes; ++i) src[p * c.bytes + i] = static_cast<uint8_t>(p + 37 * i);
    const bool padded = c.bytes == 4 && c.channels == 3;
    for (uint32_t p = 0; padded && p < count; ++p) src[p * 4] = 0;  // the pad comes back 0
    QORApplyContext context{};
    // The path is narrow to wide, wide to floats, floats to wide and wide to narrow. The source
    // must come back byte for byte, so no step may lose more than the 8-bit rounding can absorb.
    ASSERT_TRUE(KernelTable().ConvertPacking(src.data(), wide.data(), count, FourCC(c.code), FourCC(c.wide), 0, &context));
    UnpackContext uc{buffer.get(), runs, 0};
    UnpackDescriptor ud{};
    ud.kind = c.unpack;
    UnpackSamples(wide.data(), &uc, count, buffer->stride, &ud, 0);
    uc.runCount = count;
    PackDescriptor pd{c.pack};
    PackSamples(wideOut.data(), &uc, count, buffer->stride, &pd);
    ASSERT_TRUE(KernelTable().ConvertPacking(wideOut.data(), back.data(), count, FourCC(c.wide), FourCC(c.code), 0, &context));
    EXPECT_EQ(back, src);
  }
  // 'cmyw' holds the ink itself: byte b unpacks as ink W8(b) / 32768.
  const uint8_t ink[4] = {0, 255, 128, 1};
  uint16_t words[4];
  QORApplyContext context{};
  ASSERT_TRUE(KernelTable().ConvertPacking(ink, words, 1, FourCC("cmyw"), FourCC("CMYK"), 0, &context));
  buffer->Init(4, 1);
  UnpackContext uc{buffer.get(), runs, 0};
  UnpackDescriptor ud{};
  ud.kind = 53;
  UnpackSamples(words, &uc, 1, 4, &ud, 0);
  // (b * 257 + 1) >> 1 maps 255 to 32768, 128 to 16448 and 1 to 129. Ink 0 therefore reads as 0.0
  // and ink 255 as exactly 1.0.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(buffer->At(0, i), float((ink[i] * 257 + 1) >> 1) / 32768.0f) << i;
}

TEST_F(PackTest, SimdLoopsMatchScalar) {
  UseScalarKernels(false);
  // Without SSE4.1 the comparison below would say nothing about the vector loops, so the test is
  // skipped.
  if (!CpuFeatureUsable(CpuFeature::kSse41)) GTEST_SKIP() << "no SSE4.1";
  std::mt19937 rng(23);
  for (int trial = 0; trial < 40; ++trial) {
    // Counts from 1 to 256 cover full vectors as well as leftover pixels at the end.
    const uint32_t count = 1 + rng() % 256;
    buffer_->Init(3, 256);
    // Fills all four lanes, the unused fourth one included, so a vector loop that let this lane
    // leak into the pad would differ from the scalar result.
    for (uint32_t i = 0; i < count * 4; ++i) {
      uint32_t r = rng();
      // Half of the samples are replaced by values from -0.2 to about 1.2. Purely random bits
      // would seldom fall within the range where quantisation matters.
      if (rng() % 2) r = std::bit_cast<uint32_t>(static_cast<float>(rng() % 1400) / 1000.0f - 0.2f);
      if (rng() % 16 == 0) r = (rng() % 2) ? 0x80000000u : 0x00000001u;  // -0.0, a denormal
      if (rng() % 64 == 0) r = std::bit_cast<uint32_t>(std::nextafter(1.0f / 65536.0f, 0.0f));
      buffer_->data[i] = std::bit_cast<float>(r);
    }
    context_ = UnpackContext{buffer_.get(), runs_, count};
    // 'P' has to come last, because the loop switches the buffer to four channels for it and does
    // not switch back within a trial.
    for (uint32_t kind : {uint32_t{'C'}, uint32_t{'Q'}, uint32_t{'P'}}) {
      SCOPED_TRACE(testing::Message() << static_cast<char>(kind) << " count " << count);
      if (kind == 'P') buffer_->Init(4, 256);  // the same stride and samples, four channels
      // One byte in front and eight behind the pixels are guards. Packing starts at offset 1, so
      // the destination is never aligned for 16-bit words, and comparing whole vectors covers the
      // guards too.
      std::vector<uint8_t> scalar(count * 8 + 9, 0xCD), simd(count * 8 + 9, 0xCD);
      UseScalarKernels(true);
      Pack(kind, scalar.data() + 1, count);
      UseScalarKernels(false);
      Pack(kind, simd.data() + 1, count);
      ASSERT_EQ(scalar, simd);
    }
  }
}

// The kernels round to nearest even when the caller's mode truncates, and give the mode back.
TEST_F(PackTest, RoundToNearestWhateverTheCallerMode) {
  const float justBelow = std::nextafter(1.0f / 65536.0f, 0.0f);  // rounds up only to nearest
  std::vector<float> values = RandomFloats(3 * 64, 29);
  values[0] = justBelow;
  for (bool scalar : {true, false}) {
    UseScalarKernels(scalar);
    Prepare(3, values);
    const uint32_t saved = ReadFloatControlWord();
    // Clears the rounding field before setting it, because the caller's mode could have other bits
    // there.
    WriteFloatControlWord((saved & ~MXCSRGuard::kRoundingMask) | 0x6000);  // toward zero
    std::vector<uint16_t> c(64 * 4), q(64 * 4);
    Pack('C', c.data(), 64);
    Pack('Q', q.data(), 64);
    const uint32_t after = ReadFloatControlWord();
    // The old mode has to return before the checks, since Ref15 and Ref16 do their own arithmetic
    // in the current mode. The word was read into after first, so the check still sees what the
    // kernels left behind.
    WriteFloatControlWord(saved);
    EXPECT_EQ(after & MXCSRGuard::kRoundingMask, 0x6000u);
    // Under truncation, 0.5 - 2^-25 plus 0.5 would stay below 1 and give 0. A result of 1 shows
    // that the kernel really rounded to nearest.
    EXPECT_EQ(c[1], 1);
    for (uint32_t p = 0; p < 64; ++p)
      for (uint32_t k = 0; k < 3; ++k) {
        ASSERT_EQ(c[p * 4 + 1 + k], Ref15(values[p * 3 + k]));
        ASSERT_EQ(q[p * 4 + 1 + k], Ref16(values[p * 3 + k]));
      }
  }
  // The kernel choice outlives this test, so it is put back for the tests that follow.
  UseScalarKernels(false);
}

}  // namespace
