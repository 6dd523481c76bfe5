/*
 * Runs the sample-unpacking kernels on hand-made and random pixels and compares each float they
 * write with a reference computed here by simpler arithmetic. The fixture fills the chunk buffer
 * with a sentinel NaN, builds a descriptor from a kind number, calls the kernel entry point, and
 * leaves samples, run count and run counters for the test to inspect. Prepare must therefore come
 * before Unpack whenever padding, run counts or untouched floats are checked. Later tests compact
 * equal neighbouring pixels into runs, look up kernels by table slot, and hold the SSE4.1 loops to
 * the scalar ones bit for bit.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "kernels/float_sample_buffer.h"
#include "kernels/kernel_table.h"
#include "kernels/pipeline_records.h"
#include "kernels/unpack_kernels.h"
#include "scalar_kernels.h"

namespace {

// Look for it through bit patterns only: as a float, a NaN compares unequal even to itself.
constexpr uint32_t kSentinel = 0x7FC0DEADu;  // a NaN no kernel produces

// Independent references for the sample encodings.
float Ref15(uint32_t v) { return static_cast<float>(std::ldexp(v >= 32768 ? 32768.0 : double(v), -15)); }
// v times 1/65535 rounded to single precision, the product rounded once.
float RefFullRange(uint32_t v) { return static_cast<float>(double(v) * double(float(1.0 / 65535.0))); }
// The constant is first rounded to single precision. A product of two 24-bit significands fits a
// double exactly, so the final cast is the one place where the product is rounded.
float RefTimes(float x, double c) { return static_cast<float>(double(x) * double(float(c))); }

// Owns the buffer, run counters and lookup tables that one call works on. GoogleTest builds a new
// fixture per test, so table contents do not carry over from one test to the next.
class UnpackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureKernelTable();
    buffer_ = std::make_unique<FloatSampleBuffer>();
  }

  // Prepares a chunk of the given channel capacity, every float set to the sentinel.
  void Prepare(uint32_t channels, uint32_t pixels) {
    // Init comes first because the tests read the resulting stride back from the buffer, both to
    // pass it to the kernel and to find the pad floats.
    buffer_->Init(channels, pixels);
    Fill(kSentinel);
    // Resets the run count to 0, so a later 0 means the call reported no runs and cannot be a
    // leftover from an earlier call.
    context_ = UnpackContext{buffer_.get(), runs_, 0};
    std::memset(runs_, 0xEE, sizeof runs_);
  }

  void Fill(uint32_t bits) {
    // Covers the whole storage, not just the prepared pixels, so a write past the last pixel of a
    // chunk also destroys a sentinel.
    uint32_t* p = reinterpret_cast<uint32_t*>(buffer_->data);
    for (size_t i = 0; i < FloatSampleBuffer::kStorageBytes / 4; ++i) p[i] = bits;
  }

  // Builds a new descriptor for each call but passes the tables by address, so a test may change
  // tables_ between calls. Compaction is off unless the caller asks for it.
  void Unpack(uint32_t kind, const void* source, uint32_t count, uint8_t compact = 0) {
    UnpackDescriptor d{};
    d.kind = kind;
    for (auto& t : d.tables) t = nullptr;
    for (uint32_t c = 0; c < 15; ++c) d.tables[c] = tables_[c];
    UnpackSamples(source, &context_, count, buffer_->stride, &d, compact);
  }

  // Use this rather than At where the sign of zero, a NaN payload or the sentinel matters; float
  // comparison cannot tell 0.0 from -0.0.
  uint32_t Bits(uint32_t p, uint32_t c) const { return std::bit_cast<uint32_t>(buffer_->At(p, c)); }
  float At(uint32_t p, uint32_t c) const { return buffer_->At(p, c); }

  std::unique_ptr<FloatSampleBuffer> buffer_;
  UnpackContext context_{};
  uint8_t runs_[512];
  // One 256-entry table per channel, indexed by the source byte. SetUp leaves it unfilled, so a
  // test of the byte kinds must fill the tables before Unpack.
  float tables_[15][256];
};

// Pad floats beyond the channels: 0 where the kernel must clear them, untouched for the
// 2-channel kernels at stride 4.
void ExpectPad(uint32_t channels, uint32_t stride, uint32_t count, std::function<uint32_t(uint32_t, uint32_t)> bits) {
  // When channels equals stride the inner loop has nothing to visit. A failed ASSERT here leaves
  // only this helper; the calling test goes on.
  for (uint32_t p = 0; p < count; ++p)
    for (uint32_t c = channels; c < stride; ++c) {
      // Two channels are exempt only at stride 4. With capacity 16 the same kernel must clear its
      // pad floats, so 0 is expected there.
      const uint32_t want = (channels == 2 && stride == 4) ? kSentinel : 0u;
      ASSERT_EQ(bits(p, c), want) << "pixel " << p << " float " << c;
    }
}

std::vector<uint16_t> RandomWords(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint16_t> w(n);
  // About a third of the words span the full 16 bits; the rest fall in 0..32768, the range that
  // maps to 0.0..1.0 without clipping. Unclipped and clipped values thus both turn up often.
  for (auto& x : w) x = static_cast<uint16_t>(rng() % 3 == 0 ? rng() : rng() % 32769);
  return w;
}

struct WordKind {
  // wordsPerPixel is the source step and first the index of the first sample in a pixel. Kind 40
  // has 4 words and first 1: word 0 is padding and words 1 to 3 are the samples.
  uint32_t kind, channels, wordsPerPixel, first;
};

// 15-bit+1 kinds: any word with bit 15 set reads as 1.0.
const WordKind kWordKinds[] = {
    {38, 1, 1, 0},   {39, 2, 2, 0},   {40, 3, 4, 1},   {41, 4, 4, 0},   {42, 5, 5, 0},   {43, 6, 6, 0},
    {44, 7, 7, 0},   {45, 8, 8, 0},   {46, 9, 9, 0},   {47, 10, 10, 0}, {48, 11, 11, 0}, {49, 12, 12, 0},
    {50, 13, 13, 0}, {51, 14, 14, 0}, {52, 15, 15, 0},
};

TEST_F(UnpackTest, Words15BitPlusOne) {
  for (const auto& k : kWordKinds) {
    // Each kind runs with a chunk that just fits and with a wide one, so the destination step must
    // come from the stride, not from the channel count.
    for (uint32_t capacity : {k.channels, 16u}) {
      SCOPED_TRACE(testing::Message() << "kind " << k.kind << " capacity " << capacity);
      const uint32_t count = 77;
      auto src = RandomWords(count * k.wordsPerPixel, k.kind);
      // Plants both ends of the clipped range in channel 0 of pixels 0 and 1. For kind 40 these
      // are words 1 and 5.
      src[k.first] = 32768;
      src[k.wordsPerPixel + k.first] = 65535;
      Prepare(capacity, count);
      Unpack(k.kind, src.data(), count);
      for (uint32_t p = 0; p < count; ++p)
        for (uint32_t c = 0; c < k.channels; ++c)
          ASSERT_EQ(At(p, c), Ref15(src[p * k.wordsPerPixel + k.first + c])) << p << "," << c;
      // States the clipped result as a literal, so the check does not lean on Ref15 having the
      // same rule.
      EXPECT_EQ(At(0, 0), 1.0f);
      EXPECT_EQ(At(1, 0), 1.0f);
      ExpectPad(k.channels, buffer_->stride, count, [&](uint32_t p, uint32_t c) { return Bits(p, c); });
      EXPECT_EQ(context_.runCount, 0u);
    }
  }
}

TEST_F(UnpackTest, BytesThroughTables) {
  // Every channel and byte pair gets its own value: channel 2, byte 5 gives 2005. As b stays below
  // 1000, a wrong table and a wrong source byte both show up, and the floats are exact.
  for (uint32_t c = 0; c < 15; ++c)
    for (uint32_t b = 0; b < 256; ++b) tables_[c][b] = float(c * 1000 + b);
  const struct { uint32_t kind, channels, bytesPerPixel, first; } kinds[] = {
      {23, 1, 1, 0}, {24, 2, 2, 0}, {25, 3, 4, 1}, {26, 4, 4, 0},  {27, 5, 5, 0},  {28, 6, 6, 0},
      {29, 7, 7, 0}, {30, 8, 8, 0}, {31, 9, 9, 0}, {32, 10, 10, 0}, {33, 11, 11, 0}, {34, 12, 12, 0},
      {35, 13, 13, 0}, {36, 14, 14, 0}, {37, 15, 15, 0},
  };
  std::mt19937 rng(1);
  for (const auto& k : kinds) {
    for (uint32_t capacity : {k.channels, 16u})
    for (uint32_t offset : {0u, 1u, 2u, 3u}) {  // no source alignment assumed
      SCOPED_TRACE(testing::Message() << "kind " << k.kind << " capacity " << capacity << " offset " << offset);
      const uint32_t count = 61;
      // The 3 extra bytes keep the last pixel inside the vector at the largest offset.
      std::vector<uint8_t> src(count * k.bytesPerPixel + 3);
      for (auto& b : src) b = static_cast<uint8_t>(rng());
      Prepare(capacity, count);
      Unpack(k.kind, src.data() + offset, count);
      for (uint32_t p = 0; p < count; ++p)
        for (uint32_t c = 0; c < k.channels; ++c)
          ASSERT_EQ(At(p, c), float(c * 1000 + src[offset + p * k.bytesPerPixel + k.first + c])) << p << "," << c;
      ExpectPad(k.channels, buffer_->stride, count, [&](uint32_t p, uint32_t c) { return Bits(p, c); });
    }
  }
}

TEST_F(UnpackTest, SevenChannelsClearPadFloat) {
  const uint8_t src[7 * 3] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
  // No table entry is 0, so a zero in float 7 can only come from clearing, not from a lookup.
  for (uint32_t c = 0; c < 15; ++c)
    for (uint32_t b = 0; b < 256; ++b) tables_[c][b] = 0.5f;
  Prepare(7, 3);
  // The check below reads float 7 of each pixel, which is padding only if the stride is 8.
  ASSERT_EQ(buffer_->stride, 8u);
  Unpack(29, src, 3);
  for (uint32_t p = 0; p < 3; ++p) EXPECT_EQ(Bits(p, 7), 0u);
}

// Each sample is 1 minus the clipped word over 32768: 0 gives 1.0, 16384 gives 0.5, and 40000
// clips to 32768 and gives 0.0.
TEST_F(UnpackTest, CmykInkFromComplement) {
  const uint16_t src[8] = {32768, 0, 16384, 0, 65535, 40000, 1, 32767};
  Prepare(4, 2);
  Unpack(53, src, 2);
  const float want[8] = {0.0f, 1.0f, 0.5f, 1.0f, 0.0f, 0.0f, 32767.0f / 32768.0f, 1.0f / 32768.0f};
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(At(i / 4, i % 4), want[i]) << i;
}

TEST_F(UnpackTest, XYZWordsAndRecords) {
  // 'PXYZ': pad word ignored, words 1..3 times 1/65535 (no 15-bit+1 saturation).
  std::vector<uint16_t> xyz;
  // Yields 21846 pixels, of which the loop below takes 85 full chunks of 256. The rising sample
  // stops at 65277 there, but the falling one starts at 65535, so the top of the range is still
  // covered.
  for (uint32_t v = 0; v < 65536; v += 3) {
    xyz.push_back(0xFFFF);
    xyz.push_back(static_cast<uint16_t>(v));
    xyz.push_back(static_cast<uint16_t>(65535 - v));
    // A word of 32768 separates the two encodings: here it gives about 0.5000076, where the
    // 15-bit+1 kinds give 1.0.
    xyz.push_back(32768);
  }
  const uint32_t count = 256;
  for (size_t start = 0; start + count <= xyz.size() / 4; start += count) {
    Prepare(3, count);
    Unpack(54, &xyz[start * 4], count);
    for (uint32_t p = 0; p < count; ++p)
      for (uint32_t c = 0; c < 3; ++c) ASSERT_EQ(At(p, c), RefFullRange(xyz[(start + p) * 4 + 1 + c]));
    ExpectPad(3, 4, count, [&](uint32_t p, uint32_t c) { return Bits(p, c); });
  }
  // Pins the reference itself to known numbers, so a slip in RefFullRange cannot go unnoticed by
  // matching the same slip in a kernel.
  EXPECT_NEAR(RefFullRange(32768), 0.500007629, 1e-9);
  EXPECT_EQ(float(1.0 / 65535.0), 1.5259022e-5f);

  // Colour records: 16 bytes, samples from byte 0.
  uint16_t rec[3][8];
  // The largest value is 2 * 20000 + 7 * 3001 + 7 = 61014, so nothing wraps at 16 bits. All 24
  // words differ, which exposes a wrong record step or sample index.
  for (int i = 0; i < 3; ++i)
    for (int w = 0; w < 8; ++w) rec[i][w] = static_cast<uint16_t>(i * 20000 + w * 3001 + 7);
  const struct { uint32_t kind, channels; } records[] = {{61, 1}, {62, 3}, {63, 4}, {64, 3}};
  for (const auto& r : records) {
    SCOPED_TRACE(r.kind);
    // Four channels of capacity for every record kind, so the one- and three-channel kinds have
    // pad floats to check.
    Prepare(4, 3);
    Unpack(r.kind, rec, 3);
    for (uint32_t p = 0; p < 3; ++p)
      for (uint32_t c = 0; c < r.channels; ++c) {
        // Kind 64 mixes two scales: sample 0 uses 1/65535 like the other record kinds, samples 1
        // and 2 use 1/65792.
        const float want = (r.kind == 64 && c > 0) ? RefTimes(float(rec[p][c]), 1.0 / 65792.0) : RefFullRange(rec[p][c]);
        ASSERT_EQ(At(p, c), want);
      }
    ExpectPad(r.channels, 4, 3, [&](uint32_t p, uint32_t c) { return Bits(p, c); });
  }
}

TEST_F(UnpackTest, FloatKindsClampOrKeep) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // Covers values inside, above and below the clamp ranges, both infinities, NaN and negative
  // zero; 1.9999695 lies at the upper limit used for kind 57.
  const float inputs[] = {0.25f, 1.5f, -0.25f, nan, inf, -inf, -0.0f, 1.0f, 2.5f, 1.9999695f};
  constexpr double kHalf = 32768.0 / 65535.0;  // 0.5000076 once rounded to single precision
  const float xyzMax = 65535.0f / 32768.0f;
  // NaN becomes 0, positive infinity becomes hi and negative infinity becomes 0.
  auto clamp = [](float v, float hi) { return std::isnan(v) ? 0.0f : std::fmin(std::fmax(v, 0.0f), hi); };
  const uint32_t n = sizeof inputs / sizeof inputs[0];
  std::vector<float> gray(inputs, inputs + n), rgb(n * 4, 99.0f);
  // Float 0 of each pixel stays 99, a value absent from the inputs, so reading the pad as a sample
  // would show. The three samples are equal, hence one expected value per pixel.
  for (uint32_t i = 0; i < n; ++i) rgb[i * 4 + 1] = rgb[i * 4 + 2] = rgb[i * 4 + 3] = inputs[i];

  Prepare(1, n);
  Unpack(55, gray.data(), n);
  for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(Bits(i, 0), std::bit_cast<uint32_t>(clamp(inputs[i], 1.0f))) << i;
  Prepare(1, n);
  Unpack(58, gray.data(), n);
  // Compares bits because this kind must hand through NaN and -0.0 unchanged.
  for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(Bits(i, 0), std::bit_cast<uint32_t>(inputs[i])) << i;
  ExpectPad(1, 4, n, [&](uint32_t p, uint32_t c) { return Bits(p, c); });

  for (uint32_t kind : {56u, 57u, 59u, 60u})
  for (uint32_t capacity : {3u, 16u}) {
    SCOPED_TRACE(testing::Message() << "kind " << kind << " capacity " << capacity);
    Prepare(capacity, n);
    Unpack(kind, rgb.data(), n);
    for (uint32_t i = 0; i < n; ++i) {
      float want = inputs[i];
      if (kind == 56) want = clamp(want, 1.0f);
      // Clamping comes before scaling: 2.5 is cut to about 1.99997 and then scaled to about 1.0.
      // Kind 60 scales without a clamp, so 2.5 becomes about 1.25002, and kind 59 keeps its input.
      if (kind == 57) want = RefTimes(clamp(want, xyzMax), kHalf);
      if (kind == 60) want = RefTimes(want, kHalf);
      for (uint32_t c = 0; c < 3; ++c) {
        // Arithmetic may alter a NaN's payload, so only its being a NaN is required here; the
        // bit-exact case for kind 59 follows at the end of the test.
        if (std::isnan(want)) {
          EXPECT_TRUE(std::isnan(At(i, c)));
          continue;
        }
        EXPECT_EQ(Bits(i, c), std::bit_cast<uint32_t>(want)) << i;
      }
    }
    ExpectPad(3, buffer_->stride, n, [&](uint32_t p, uint32_t c) { return Bits(p, c); });
  }
  // Named cases: 1.5 clamps to 1.0 with kind 56 and stays with 59; -0.25 becomes 0.
  EXPECT_EQ(clamp(1.5f, 1.0f), 1.0f);
  Prepare(3, n);
  Unpack(59, rgb.data(), n);
  EXPECT_EQ(At(1, 0), 1.5f);
  // Writes over the same pixels without a new Prepare, so the 1.5 left by kind 59 must be
  // replaced.
  Unpack(56, rgb.data(), n);
  EXPECT_EQ(At(1, 0), 1.0f);
  EXPECT_EQ(At(2, 0), 0.0f);
  // A signalling NaN passes kind 59 bit for bit.
  const uint32_t snan = 0x7F800001u;
  float px[4] = {0, std::bit_cast<float>(snan), 0, 0};
  Unpack(59, px, 1);
  EXPECT_EQ(Bits(0, 0), snan);
}

// Expands runs the plain way, for comparing a compacted chunk with an uncompacted one.
std::vector<float> Expand(const float* samples, const uint8_t* counters, uint32_t runs) {
  std::vector<float> out;
  // A counter holds the run length minus one, hence the inclusive bound: 0 gives one pixel and 255
  // gives 256. Each stored pixel is four floats, pad included, so this fits stride 4 only.
  for (uint32_t r = 0; r < runs; ++r)
    for (uint32_t i = 0; i <= counters[r]; ++i) out.insert(out.end(), samples + r * 4, samples + r * 4 + 4);
  return out;
}

TEST_F(UnpackTest, CompactionOfThreeChannelKinds) {
  for (uint32_t c = 0; c < 3; ++c)
    for (uint32_t b = 0; b < 256; ++b) tables_[c][b] = float(b / 4) + c;  // bytes 4k..4k+3 share a value
  const uint32_t count = 256;
  std::vector<uint16_t> words(count * 4);
  std::vector<uint8_t> bytes(count * 4);
  // 256 equal pixels (over-range words equal 32768 once clipped; bytes equal through the table).
  for (uint32_t p = 0; p < count; ++p) {
    // Both the pad word and the raw first sample change from pixel to pixel. One run results only
    // if pixels are compared after conversion and the pad is ignored.
    const uint16_t w[4] = {static_cast<uint16_t>(p), static_cast<uint16_t>(p % 2 ? 40000 : 32768), 100, 7};
    std::memcpy(&words[p * 4], w, 8);
    // Bytes 8 to 11 all look up 2.0 in table 0, so these pixels differ in the source but not in
    // the chunk.
    const uint8_t b[4] = {static_cast<uint8_t>(p), static_cast<uint8_t>(8 + p % 4), 1, 2};
    std::memcpy(&bytes[p * 4], b, 4);
  }
  for (uint32_t kind : {25u, 40u}) {
    SCOPED_TRACE(kind);
    const void* src = kind == 25 ? static_cast<const void*>(bytes.data()) : words.data();
    Prepare(3, count);
    Unpack(kind, src, count, 1);
    ASSERT_EQ(context_.runCount, 1u);
    EXPECT_EQ(runs_[0], 255);
    EXPECT_EQ(Bits(0, 3), 0u);
    // Without this reset, the run count of 1 from the call before would satisfy the next check by
    // itself.
    Prepare(3, count);
    Unpack(kind, src, 1, 1);
    EXPECT_EQ(context_.runCount, 1u);  // one pixel: count stored, not compacted
    Prepare(3, count);
    Unpack(kind, src, 1, 0);
    EXPECT_EQ(context_.runCount, 0u);
  }
  // A run holds at most 256 pixels: 257 equal pixels make two runs. Chunks of 3 channels
  // hold 256 pixels, so the area is built by hand.
  {
    std::vector<uint16_t> w(257 * 4, 1000);
    std::vector<float> area(300 * 4 + 8);
    FloatSampleBuffer fake;
    // The vector keeps ownership of the memory and must outlive the call.
    fake.data = area.data();
    fake.stride = 4;
    fake.pixelsPerChunk = 300;
    UnpackContext ctx{&fake, runs_, 0};
    // The table pointers stay null, which suffices because kind 40 converts words by arithmetic
    // and uses no lookup.
    UnpackDescriptor d{};
    d.kind = 40;
    UnpackSamples(w.data(), &ctx, 257, 4, &d, 1);
    // 257 splits into 256 + 1, stored as counters 255 and 0.
    ASSERT_EQ(ctx.runCount, 2u);
    EXPECT_EQ(runs_[0], 255);
    EXPECT_EQ(runs_[1], 0);
  }
  // Alternating pixels are not shortened; signed zeros differ.
  {
    std::vector<uint16_t> w(count * 4);
    for (uint32_t p = 0; p < count; ++p) w[p * 4 + 1] = static_cast<uint16_t>(p % 2 ? 5 : 6);
    Prepare(3, count);
    Unpack(40, w.data(), count, 1);
    EXPECT_EQ(context_.runCount, count);
    // Odd bytes give -0.0 and even ones 0.0. A float comparison would merge all the pixels into
    // one run; the expected count of 256 requires a comparison of bits.
    for (uint32_t b = 0; b < 256; ++b) tables_[0][b] = (b & 1) ? -0.0f : 0.0f;
    std::vector<uint8_t> z(count * 4, 0);
    for (uint32_t p = 0; p < count; ++p) z[p * 4 + 1] = static_cast<uint8_t>(p & 1);
    Prepare(3, count);
    Unpack(25, z.data(), count, 1);
    EXPECT_EQ(context_.runCount, count);
  }
  // Random runs: the compacted chunk expands to exactly the uncompacted one.
  std::mt19937 rng(3);
  for (uint32_t kind : {25u, 40u}) {
    for (int trial = 0; trial < 20; ++trial) {
      std::vector<uint16_t> w(count * 4);
      std::vector<uint8_t> b(count * 4);
      uint32_t p = 0;
      while (p < count) {
        const uint32_t len = 1 + rng() % 40;
        // Only 3 * 2 * 2 = 12 colours are possible, so neighbouring stretches sometimes match and
        // merge. The test therefore checks bounds on the run count, not an exact number.
        const uint16_t v[3] = {static_cast<uint16_t>(rng() % 3 * 20000), static_cast<uint16_t>(rng() % 2),
                               static_cast<uint16_t>(rng() % 2 * 32768)};
        // The second condition cuts the last stretch off at the end of the chunk.
        for (uint32_t i = 0; i < len && p < count; ++i, ++p) {
          for (int c = 0; c < 3; ++c) {
            w[p * 4 + 1 + c] = v[c];
            b[p * 4 + 1 + c] = static_cast<uint8_t>(v[c] * 7 + c);
          }
          // Random pads inside a stretch must neither break a run nor reach the output.
          w[p * 4] = static_cast<uint16_t>(rng());
          b[p * 4] = static_cast<uint8_t>(rng());
        }
      }
      const void* src = kind == 25 ? static_cast<const void*>(b.data()) : w.data();
      Prepare(3, count);
      Unpack(kind, src, count, 0);
      // Copies the uncompacted result out, since the next Prepare overwrites the buffer.
      std::vector<float> plain(buffer_->data, buffer_->data + count * 4);
      Prepare(3, count);
      Unpack(kind, src, count, 1);
      ASSERT_GE(context_.runCount, 1u);
      ASSERT_LE(context_.runCount, count);
      const auto expanded = Expand(buffer_->data, runs_, context_.runCount);
      // Must stop the test on a mismatch, because the memcmp below reads plain.size() floats from
      // both vectors.
      ASSERT_EQ(expanded.size(), plain.size());
      ASSERT_EQ(std::memcmp(expanded.data(), plain.data(), plain.size() * 4), 0);
    }
  }
  // A stride other than 4 does not compact, but reports count.
  Prepare(5, count);
  Unpack(40, words.data(), count, 1);
  EXPECT_EQ(context_.runCount, count);
}

TEST_F(UnpackTest, KindsOutsideRangeDoNothing) {
  const uint16_t src[64] = {1, 2, 3, 4};
  // 22 and 65 are the direct neighbours of the valid range 23..64; the others lie further out.
  // Compaction is requested, yet the run count must stay 0 as well.
  for (uint32_t kind : {0u, 22u, 65u, 88u, 0xFFFFFFFFu}) {
    Prepare(4, 8);
    Unpack(kind, src, 8, 1);
    for (uint32_t i = 0; i < 32; ++i) ASSERT_EQ(Bits(i / 4, i % 4), kSentinel);
    EXPECT_EQ(context_.runCount, 0u);
  }
}

TEST(UnpackTable, EveryKindInItsSlot) {
  void* slots[kKernelSlotCount];
  // Views the table as a flat array of pointers, so that a kernel is checked by slot number and
  // not by member name.
  std::memcpy(slots, &kDefaultKernelTable, sizeof slots);
  const struct {
    uint32_t slot;
    void* fn;
  } expected[] = {
      {33, (void*)UnpackGray8},     {34, (void*)Unpack2Color8},  {35, (void*)UnpackPRGB8},
      {36, (void*)Unpack4Color8},   {37, (void*)Unpack5Color8},  {47, (void*)Unpack15Color8},
      {48, (void*)UnpackGray16},    {50, (void*)UnpackPRGB16},   {51, (void*)Unpack4Color16},
      {52, (void*)UnpackCMYKInk16}, {53, (void*)Unpack5Color16}, {63, (void*)Unpack15Color16},
      {64, (void*)UnpackPXYZ16},    {69, (void*)UnpackRGBFloat}, {74, (void*)UnpackLabRecord},
      {75, (void*)UnpackSamples},
  };
  // Slot order is not kind order: the CMYK entry sits in slot 52, between the 4- and 5-colour word
  // entries, while its kind, 53, follows the 15-channel kind 52.
  for (const auto& e : expected) EXPECT_EQ(slots[e.slot], e.fn) << e.slot;
  for (uint32_t s = 33; s <= 75; ++s) EXPECT_NE(slots[s], nullptr) << s;
}

// The SSE4.1 loops give the scalar loops' bits on any input: over-range words, NaNs,
// infinities, denormals and signed zeros, odd counts.
TEST_F(UnpackTest, SimdLoopsMatchScalar) {
  // Comes before the feature check, so a skipped test also leaves the scalar override off.
  UseScalarKernels(false);
  if (!CpuFeatureUsable(CpuFeature::kSse41)) GTEST_SKIP() << "no SSE4.1";
  std::mt19937 rng(17);
  for (int trial = 0; trial < 40; ++trial) {
    const uint32_t count = 1 + rng() % 256;
    // Four 32-bit values per pixel is what kind 56 needs; kinds 40 and 54 take 8 bytes per pixel
    // and read only the first half.
    std::vector<uint32_t> raw(count * 4 + 1);
    for (auto& r : raw) {
      r = rng();
      if (rng() % 4 == 0) {
        // Gives -0.2 to 1.199, so the clamp of kind 56 is met below 0, inside the range and above
        // 1.
        const float f = static_cast<float>(rng() % 1400) / 1000.0f - 0.2f;
        r = std::bit_cast<uint32_t>(f);
      }
      if (rng() % 16 == 0) r = (rng() % 2) ? 0x80000000u : 0x00000001u;  // -0.0, a denormal
    }
    // Odd byte offset: the host's buffer promises no alignment.
    std::vector<uint8_t> bytes(raw.size() * 4 + 1);
    std::memcpy(bytes.data() + 1, raw.data(), raw.size() * 4);
    for (uint32_t kind : {40u, 54u, 56u}) {
      for (uint8_t compact : {uint8_t{0}, uint8_t{1}}) {
        SCOPED_TRACE(testing::Message() << "kind " << kind << " count " << count << " compact " << int(compact));
        UseScalarKernels(true);
        Prepare(3, count);
        Unpack(kind, bytes.data() + 1, count, compact);
        // Saved before the SSE4.1 pass reuses the same buffer and context.
        std::vector<float> scalar(buffer_->data, buffer_->data + count * 4);
        const uint32_t scalarRuns = context_.runCount;
        // Switched back before any assertion, so a failure cannot leave later tests on the scalar
        // loops.
        UseScalarKernels(false);
        Prepare(3, count);
        Unpack(kind, bytes.data() + 1, count, compact);
        // Compares all count pixels even after compaction, so both loops must also leave the same
        // floats behind the last run.
        ASSERT_EQ(std::memcmp(scalar.data(), buffer_->data, count * 16), 0);
        ASSERT_EQ(context_.runCount, scalarRuns);
        ASSERT_EQ(Bits(count, 0), kSentinel);  // nothing past the chunk
      }
    }
  }
}

}  // namespace
