// One transform applied to packed and planar buffers of 8-bit, 16-bit and float samples: all
// forms give the same colours within the rounding of their sample sizes.
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <vector>

#include "lcms_fixtures.h"
#include "lcms_support.h"
#include "transform_procs_fixture.h"
#include "temp_dir.h"

class ApplyForms : public TransformProcs {};

// Over range, a destination curve of gamma 0.00937 inverts to an exponent of about 107: every
// linear value above about 2.3 overflows a float. A transform that builds gives finite output.
TEST_F(ApplyForms, OverRangeFloatOutputStaysFinite) {
  const Bytes original = ReadFileBytes(QOR_CORPUS_DIR "/real/qcms/parametric-thresh.icc");
  if (original.size() != 476) GTEST_SKIP() << "corpus not available";
  // Its three TRCs share one 'para' of type 2 at 448: make it type 0 with g = 0x266 / 65536,
  // and clear the profile ID that the change invalidates.
  Bytes steep = original;
  steep[448 + 9] = 0;
  const uint8_t gamma[4] = {0x00, 0x00, 0x02, 0x66};
  std::copy(gamma, gamma + 4, steep.begin() + 448 + 12);
  std::fill(steep.begin() + 84, steep.begin() + 100, 0);
  QORProfileRef source = Open(original), destination = Open(steep);
  ASSERT_NE(source, nullptr);
  ASSERT_NE(destination, nullptr);
  const Options options{{QOR_OPT_OVRN, 1}};
  QORTransformRef t = Make(source, destination, 1, options.get());
  ASSERT_NE(t, nullptr);
  std::vector<float> in, out;
  for (int i = 0; i <= 40; ++i) {
    const float v = i / 10.0f;  // 0 to 4, linear values up to about 28
    in.insert(in.end(), {0, v, v, v, 0, v, 0, 0, 0, -v, 0, v});
  }
  const uint32_t count = uint32_t(in.size() / 4);
  out.resize(in.size());
  ASSERT_EQ(ApplyTransform(t, in.data(), out.data(), count, QORPacking_fRGB, QORPacking_fRGB, nullptr), 0u);
  for (uint32_t p = 0; p < count; ++p)
    for (int c = 1; c < 4; ++c) EXPECT_TRUE(std::isfinite(out[4 * p + c])) << "pixel " << p << ": " << out[4 * p + c];
  EXPECT_GT(out[4 * (count - 3) + 1], 1e30f) << "saturated, not clipped to the range";
  Release(t);
  Release(destination);
  Release(source);
}

TEST_F(ApplyForms, PackedAndPlanarBuffersOfEverySampleSize) {
  if (!LcmsFixturesAvailable()) GTEST_SKIP() << "Little CMS not available";
  const TempDir scratch("qor_transform_procs_apply");
  const std::string& dir = scratch.Path();
  QORProfileRef srgb = Open(LcmsSRGBBytes());
  QORProfileRef press = Open(ReadFileBytes(WriteFixtureProfile(FixtureKind::kCmykPress, dir)));
  const Options options{{QOR_OPT_KPTC, 1}};
  QORTransformRef t = Make(srgb, press, 0, options.get());
  ASSERT_NE(t, nullptr);

  constexpr uint32_t kCount = 6 * 6 * 6;
  std::vector<uint8_t> in8;
  std::vector<uint16_t> in16;
  std::vector<float> inF;
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) {
        const int v[3] = {r * 51, g * 51, b * 51};
        in8.push_back(0);
        in16.push_back(0);
        inF.push_back(0);
        for (int c = 0; c < 3; ++c) {
          in8.push_back(static_cast<uint8_t>(v[c]));
          in16.push_back(static_cast<uint16_t>((v[c] * 257 + 1) >> 1));
          inF.push_back(v[c] / 255.0f);
        }
      }

  // Packed.
  std::vector<uint8_t> out8(kCount * 4);
  std::vector<uint16_t> out16(kCount * 4), outF(kCount * 4);
  ASSERT_EQ(ApplyTransform(t, in8.data(), out8.data(), kCount, QORPacking_prgb, QORPacking_cmyk, nullptr), 0u);
  ASSERT_EQ(ApplyTransform(t, in16.data(), out16.data(), kCount, QORPacking_PRGB, QORPacking_CMYK, nullptr), 0u);
  ASSERT_EQ(ApplyTransform(t, inF.data(), outF.data(), kCount, QORPacking_fRGB, QORPacking_CMYK, nullptr), 0u);
  for (uint32_t i = 0; i < kCount * 4; ++i) {
    EXPECT_NEAR(outF[i], out16[i], 96) << i;  // float input against 15-bit+1 input
    EXPECT_NEAR(out8[i] * 32768.0 / 255.0, out16[i], 2 * 128.5 + 96) << i;
  }

  // Planar 8-bit source (three planes, rows of 36 pixels) into packed 16-bit CMYK.
  std::vector<uint8_t> planes(3 * kCount);
  for (uint32_t i = 0; i < kCount; ++i)
    for (int c = 0; c < 3; ++c) planes[c * kCount + i] = in8[i * 4 + 1 + c];
  BufferDescriptor source{};
  source.space = FourCC("RGB ");
  source.channels = 3;
  source.bytesPerSample = 1;
  for (int c = 0; c < 3; ++c) source.planes[c] = {planes.data() + c * kCount, 36, 1, 0, 0};
  std::vector<uint16_t> fromPlanes(kCount * 4);
  BufferDescriptor packed{};
  packed.packing = QORPacking_CMYK;
  packed.data = fromPlanes.data();
  ASSERT_EQ(ApplyGeneral(t, &source, &packed, 6, 36, nullptr), 0u);

  // Packed 16-bit source into a planar 16-bit destination (four planes, interleaved by row).
  std::vector<uint16_t> toPlanes(4 * kCount);
  BufferDescriptor sourcePacked{};
  sourcePacked.packing = QORPacking_PRGB;
  sourcePacked.data = in16.data();
  BufferDescriptor destination{};
  destination.space = FourCC("CMYK");
  destination.channels = 4;
  destination.bytesPerSample = 2;
  for (int c = 0; c < 4; ++c) destination.planes[c] = {toPlanes.data() + c * kCount, 36 * 2, 2, 0, 0};
  ASSERT_EQ(ApplyGeneral(t, &sourcePacked, &destination, 6, 36, nullptr), 0u);

  for (uint32_t i = 0; i < kCount; ++i) {
    for (int c = 0; c < 4; ++c) {
      // The gathered 8-bit source is the packed 8-bit source widened.
      EXPECT_NEAR(fromPlanes[i * 4 + c], out16[i * 4 + c], 2 * 128.5 + 96) << i;
      // Planes hold the ink itself or its complement as the descriptor's space has it; the
      // packed 'CMYK' code holds the complement, so one of the two matches.
      const int plane = toPlanes[c * kCount + i];
      const int packedValue = out16[i * 4 + c];
      EXPECT_TRUE(std::abs(plane - packedValue) <= 1 || std::abs((32768 - plane) - packedValue) <= 1 ||
                  std::abs((65535 - plane) * 32768 / 65535 - packedValue) <= 2 ||
                  std::abs(plane * 32768 / 65535 - packedValue) <= 2)
          << i << " channel " << c << ": " << plane << " against " << packedValue;
    }
  }
  Release(t);
  Release(press);
  Release(srgb);
}

// With 'RstD' and 'dth8' in the call's options every dithered apply starts from the same
// state; the engine's counter is reset to 1 and advanced by that one apply.
TEST_F(ApplyForms, RepeatableDither) {
  QORProfileRef srgb = Open(LcmsSRGBBytes());
  QORProfileRef wide = Open(ReadFileBytes("/usr/share/color/icc/colord/WideGamutRGB.icc"));
  if (wide == nullptr) GTEST_SKIP() << "colord profiles not installed";
  QORTransformRef t = Make(srgb, wide, 1);
  std::vector<uint16_t> in(4 * 512);
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint16_t>((i * 7919) % 32769);
  std::vector<uint8_t> a(4 * 512), b(4 * 512);
  const Options repeatable{{QOR_OPT_RSTD, 1}, {QOR_OPT_DTH8, 1}};
  ASSERT_EQ(ApplyTransform(t, in.data(), a.data(), 512, QORPacking_PRGB, QORPacking_prgb, repeatable.get()), 0u);
  EXPECT_EQ(engine->ApplyContext().ditherState, 2u);
  ASSERT_EQ(ApplyTransform(t, in.data(), b.data(), 512, QORPacking_PRGB, QORPacking_prgb, repeatable.get()), 0u);
  EXPECT_EQ(a, b);
  EXPECT_EQ(engine->ApplyContext().ditherState, 2u);
  // Without 'RstD' the next apply continues the sequence and dithers differently.
  const Options dither{{QOR_OPT_DTH8, 1}};
  ASSERT_EQ(ApplyTransform(t, in.data(), b.data(), 512, QORPacking_PRGB, QORPacking_prgb, dither.get()), 0u);
  EXPECT_NE(a, b);
  EXPECT_EQ(engine->ApplyContext().ditherState, 3u);
  // 'RstD' without 'dth8' resets nothing.
  const Options resetOnly{{QOR_OPT_RSTD, 1}};
  ASSERT_EQ(ApplyTransform(t, in.data(), b.data(), 512, QORPacking_PRGB, QORPacking_prgb, resetOnly.get()), 0u);
  EXPECT_EQ(engine->ApplyContext().ditherState, 4u);
  Release(t);
  Release(wide);
  Release(srgb);
}

// Pixels are worked on outside the engine lock: threads apply one transform while another
// builds and releases transforms.
TEST_F(ApplyForms, ApplyWhileBuilding) {
  QORProfileRef srgb = Open(LcmsSRGBBytes());
  QORProfileRef wide = Open(ReadFileBytes("/usr/share/color/icc/colord/WideGamutRGB.icc"));
  if (wide == nullptr) GTEST_SKIP() << "colord profiles not installed";
  QORTransformRef t = Make(srgb, wide, 1);
  std::vector<uint16_t> in(4 * 1024, 12345), expected(4 * 1024);
  ASSERT_EQ(ApplyTransform(t, in.data(), expected.data(), 1024, QORPacking_PRGB, QORPacking_PRGB, nullptr), 0u);
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int k = 0; k < 3; ++k)
    threads.emplace_back([&] {
      std::vector<uint16_t> out(4 * 1024);
      for (int i = 0; i < 40; ++i) {
        if (ApplyTransform(t, in.data(), out.data(), 1024, QORPacking_PRGB, QORPacking_PRGB, nullptr) != 0 ||
            out != expected)
          ++mismatches;
      }
    });
  for (int i = 0; i < 20; ++i) {
    QORTransformRef x = nullptr;
    const Options perceptual{{QOR_OPT_KPTC, uint32_t(i & 1)}};
    if (MakeColorTransform(&x, wide, srgb, uint32_t(i % 4), perceptual.get()) == 0) Release(x);
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(mismatches.load(), 0);
  Release(t);
  Release(wide);
  Release(srgb);
}
