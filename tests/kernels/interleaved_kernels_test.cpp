// The packed three-channel kernels: the scalar kernels against the integer rules of the
// staged path, and every SSE4.1 variant against its scalar kernel, bit for bit (every
// 16-bit word, awkward floats, every tail length, a pad float that is not zero).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "kernels/cpu_features.h"
#include "kernels/fixed_point.h"
#include "kernels/float_sample_buffer.h"
#include "kernels/interleaved_kernels.h"
#include "scalar_kernels.h"

namespace {

class InterleavedKernelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureKernelTable();
    buffer_ = std::make_unique<FloatSampleBuffer>();
    buffer_->Init(3, 256);
    context_ = UnpackContext{buffer_.get(), runs_, 0};
  }
  void TearDown() override { UseScalarKernels(false); }

  // The chunk's floats after an unpack of count pixels.
  std::vector<uint32_t> Unpacked(InterleavedUnpackKernel* kernel, const void* source, uint32_t count, uint8_t compact,
                                 uint32_t* runs) {
    std::memset(buffer_->data, 0x5A, size_t(256) * 4 * sizeof(float));
    context_.runCount = 0;
    kernel(source, &context_, count, 4, &descriptor_, compact);
    *runs = context_.runCount;
    std::vector<uint32_t> bits(size_t(count) * 4);
    std::memcpy(bits.data(), buffer_->data, bits.size() * 4);
    return bits;
  }
  std::vector<uint8_t> Packed(InterleavedPackKernel* kernel, uint32_t count, uint32_t bytesPerPixel) {
    std::vector<uint8_t> out(size_t(count) * bytesPerPixel + 16, 0xCD);
    context_.runCount = count;
    kernel(out.data(), &context_, count, 4, nullptr);
    return out;
  }

  std::unique_ptr<FloatSampleBuffer> buffer_;
  UnpackContext context_{};
  UnpackDescriptor descriptor_{};
  uint8_t runs_[256];
};

// Floats that test the clamp and the rounding: NaN, infinities, -0.0, denormals, values
// around the rounding points of 1/65536, outside [0, 1], and ordinary ones.
float Awkward(std::mt19937& rng) {
  switch (rng() % 10) {
    case 0: return std::numeric_limits<float>::quiet_NaN();
    case 1: return (rng() % 2) ? -0.0f : std::numeric_limits<float>::infinity();
    case 2: return std::bit_cast<float>(uint32_t(1 + rng() % 1000));
    case 3: return std::nextafter(float(rng() % 32769) / 32768.0f + 1.0f / 65536.0f, (rng() % 2) ? 0.0f : 2.0f);
    case 4: return float(rng() % 1400) / 1000.0f - 0.2f;
    default: return float(rng() & 0xFFFFFF) / float(0xFFFFFF);
  }
}

}  // namespace

TEST_F(InterleavedKernelsTest, ScalarKernelsFollowTheStagedRules) {
  // 16-bit words: 15-bit+1 (bit 15 counts as 1.0) and full range, every word value.
  std::vector<uint16_t> words(3 * 256);
  for (uint32_t base = 0; base < 65536; base += 768) {
    for (uint32_t i = 0; i < 768; ++i) words[i] = uint16_t((base + i) & 0xFFFF);
    uint32_t runs = 0;
    const auto plain = Unpacked(UnpackInterleavedRGB16, words.data(), 256, 0, &runs);
    const auto full = Unpacked(UnpackInterleavedRGB16Full, words.data(), 256, 0, &runs);
    for (uint32_t p = 0; p < 256; ++p) {
      for (uint32_t c = 0; c < 3; ++c) {
        const uint32_t w = words[p * 3 + c];
        ASSERT_EQ(std::bit_cast<float>(plain[p * 4 + c]), float(Clip15(w)) / 32768.0f) << w;
        ASSERT_EQ(std::bit_cast<float>(full[p * 4 + c]), float(Reduce16(w)) / 32768.0f) << w;
      }
      ASSERT_EQ(plain[p * 4 + 3], 0u);
    }
  }
  // Packs: the 15-bit+1 quantisation, then 8-bit rounding, the ink's complement, widening.
  std::mt19937 rng(5);
  for (uint32_t i = 0; i < 256 * 4; ++i) buffer_->data[i] = Awkward(rng);
  const auto rgb8 = Packed(PackInterleavedRGB8, 256, 3);
  const auto cmyk8 = Packed(PackInterleavedCMYK8, 256, 4);
  const auto rgb16 = Packed(PackInterleavedRGB16Full, 256, 6);
  for (uint32_t p = 0; p < 256; ++p) {
    for (uint32_t c = 0; c < 4; ++c) {
      const float x = buffer_->data[p * 4 + c];
      const uint32_t q = uint32_t(Clamp01(x) * 32768.0f + 0.5f);
      ASSERT_EQ(cmyk8[p * 4 + c], Round8(32768 - q)) << x;
      if (c == 3) continue;
      ASSERT_EQ(rgb8[p * 3 + c], Round8(q)) << x;
      uint16_t w;
      std::memcpy(&w, &rgb16[(p * 3 + c) * 2], 2);
      ASSERT_EQ(w, Widen16(q)) << x;
    }
  }
  EXPECT_EQ(rgb8[256 * 3], 0xCD);
  EXPECT_EQ(cmyk8[256 * 4], 0xCD);
}

TEST_F(InterleavedKernelsTest, VectorVariantsMatchScalar) {
  if (!CpuFeatureUsable(CpuFeature::kSse41)) GTEST_SKIP() << "no SSE4.1";
  UseScalarKernels(true);
  const InterleavedKernels scalar = ChooseInterleavedKernels();
  UseScalarKernels(false);
  const InterleavedKernels vector = ChooseInterleavedKernels();
  ASSERT_NE(vector.packRGB8, scalar.packRGB8);

  std::mt19937 rng(29);
  std::vector<uint8_t> source(256 * 12 + 16);
  for (uint32_t count : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 255u, 256u}) {
    for (int trial = 0; trial < 8; ++trial) {
      SCOPED_TRACE(testing::Message() << "count " << count << " trial " << trial);
      // Unpack: words of every kind (also with runs of equal pixels), awkward floats.
      for (size_t i = 0; i + 4 <= source.size(); i += 4) {
        uint32_t v = rng();
        if (trial % 2) v = std::bit_cast<uint32_t>(Awkward(rng));
        std::memcpy(&source[i], &v, 4);
      }
      if (trial == 3)
        for (uint32_t p = 1; p < count; ++p) std::memcpy(&source[p * 6], &source[0], 6);
      const std::pair<InterleavedUnpackKernel*, InterleavedUnpackKernel*> unpacks[] = {
          {scalar.unpackRGB16, vector.unpackRGB16},
          {scalar.unpackRGB16Full, vector.unpackRGB16Full},
          {scalar.unpackRGBFloatClamped, vector.unpackRGBFloatClamped},
          {scalar.unpackRGBFloat, vector.unpackRGBFloat},
      };
      for (const auto& [s, v] : unpacks) {
        uint32_t sRuns = 0, vRuns = 0;
        ASSERT_EQ(Unpacked(s, source.data(), count, 0, &sRuns), Unpacked(v, source.data(), count, 0, &vRuns));
        EXPECT_EQ(vRuns, 0u);
      }
      // Pack: awkward floats, pad float included (it must not show).
      for (uint32_t i = 0; i < 256 * 4; ++i) buffer_->data[i] = Awkward(rng);
      const struct {
        InterleavedPackKernel *s, *v;
        uint32_t bytes;
      } packs[] = {
          {scalar.packRGB8, vector.packRGB8, 3},          {scalar.packCMYK8, vector.packCMYK8, 4},
          {scalar.packRGB16, vector.packRGB16, 6},        {scalar.packRGB16Full, vector.packRGB16Full, 6},
          {scalar.packRGBFloat, vector.packRGBFloat, 12},
      };
      for (const auto& k : packs) ASSERT_EQ(Packed(k.s, count, k.bytes), Packed(k.v, count, k.bytes)) << k.bytes;
    }
  }
}
