// Where the exact path parts from an exact evaluation: sRGB to a gamma 2.2 matrix/TRC profile
// ('para' type 0), float samples, against Little CMS in double precision. The destination's
// gamma table is made strictly increasing before it is inverted, and that repair lets the
// table rise by at least 16/2^20 per entry: the first ~114 entries of x^2.2 (which rise far
// less) become a straight ramp of slope 1/32, so the inverse is 32 * y below about
// y = 0.00174. Everything the grid shows off by more than a code is that ramp.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "lcms_support.h"
#include "transform_procs_fixture.h"

namespace {

constexpr const char* kSRGB = "/usr/share/color/icc/colord/sRGB.icc";
constexpr const char* kWideGamut = "/usr/share/color/icc/colord/WideGamutRGB.icc";
constexpr double kGamma = 563.0 / 256.0;  // the profile's 'para' type 0 exponent, 0x0233 / 256

// The inverted table as the repair leaves it: 2049 entries at y = u/2048, on the ramp (32 y)
// for u <= 3 (the ramp ends between entries 3 and 4), the exact inverse above; the kernel
// interpolates linearly between entries.
double InverseEntry(int u, bool repaired) {
  const double y = u / 2048.0;
  return repaired && u <= 3 ? 32.0 * y : std::pow(y, 1.0 / kGamma);
}
double TableInverse(double y, bool repaired) {
  const double p = std::clamp(y, 0.0, 1.0) * 2048.0;
  const int u = std::min(int(p), 2047);
  return InverseEntry(u, repaired) + (InverseEntry(u + 1, repaired) - InverseEntry(u, repaired)) * (p - u);
}

}  // namespace

TEST_F(TransformProcs, DarkOutputsFollowTheRepairedGammaToe) {
  if (!std::filesystem::exists(kSRGB) || !std::filesystem::exists(kWideGamut)) GTEST_SKIP() << "colord-data missing";
  const Bytes srcBytes = ReadFileBytes(kSRGB), dstBytes = ReadFileBytes(kWideGamut);

  constexpr int kSteps = 33;
  constexpr uint32_t kCount = kSteps * kSteps * kSteps;
  std::vector<float> in(kCount * 4), out(kCount * 4);
  std::vector<double> reference(kCount * 3);
  for (uint32_t i = 0; i < kCount; ++i) {
    const int v[3] = {int(i / (kSteps * kSteps)), int(i / kSteps % kSteps), int(i % kSteps)};
    for (int c = 0; c < 3; ++c) in[i * 4 + 1 + c] = float(v[c] / double(kSteps - 1));
  }
  // The colour: (0, 0, 0.469).
  const uint32_t kProbe = 0;
  in[kProbe * 4 + 3] = 0.469f;
  std::vector<double> lcmsIn(kCount * 3);
  for (uint32_t i = 0; i < kCount; ++i)
    for (int c = 0; c < 3; ++c) lcmsIn[i * 3 + c] = in[i * 4 + 1 + c];

  QORProfileRef src = Open(srcBytes), dst = Open(dstBytes);
  QORTransformRef t = Make(src, dst, 1);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(ApplyTransform(t, in.data(), out.data(), kCount, QORPacking_fRGB, QORPacking_fRGB, nullptr), 0u);
  Release(t);
  Release(src);
  Release(dst);

  LcmsProfile ls = OpenLcms(srcBytes), ld = OpenLcms(dstBytes);
  LcmsTransform lt(cmsCreateTransform(ls.get(), TYPE_RGB_DBL, ld.get(), TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                      cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE));
  ASSERT_NE(lt, nullptr);
  cmsDoTransform(lt.get(), lcmsIn.data(), reference.data(), kCount);

  // The probe: R is about 0.0131 where the exact value is about 0.0289, which is the ramp.
  const double exactR = reference[kProbe * 3];
  EXPECT_NEAR(exactR, 0.0289, 5e-4);
  EXPECT_NEAR(out[kProbe * 4 + 1], 0.0131, 5e-4);

  // Every sample of the grid is the exact value run through the repaired, interpolated
  // inverse table, within 0.5 % and two 16-bit codes (the rest of the chain parts from Little
  // CMS by up to 0.3 % in the linear value, which the ramp's slope of 32 magnifies); above
  // the first 16 cells of the inverse everything is within 4 codes of the exact value, and
  // the worst errors lie on the ramp, far beyond what the table's interpolation alone gives.
  constexpr double kCode = 1.0 / 65535;
  uint32_t offExact = 0, samples = 0;
  double worst = 0, worstUnrepaired = 0;
  for (uint32_t i = 0; i < kCount; ++i) {
    for (int c = 0; c < 3; ++c) {
      const double exact = std::clamp(reference[i * 3 + c], 0.0, 1.0);
      const double ours = out[i * 4 + 1 + c];
      const double linear = std::pow(exact, kGamma);
      const double model = TableInverse(linear, true);
      EXPECT_NEAR(ours, model, 0.005 * model + 2 * kCode) << "pixel " << i << " channel " << c;
      const double error = std::fabs(ours - exact);
      if (linear >= 16.0 / 2048) {
        EXPECT_LT(error, 4 * kCode) << "pixel " << i << " channel " << c;
      }
      ++samples;
      if (error > kCode) ++offExact;
      worst = std::max(worst, error);
      worstUnrepaired = std::max(worstUnrepaired, std::fabs(TableInverse(linear, false) - exact));
    }
  }
  EXPECT_GT(worst, 1000 * kCode);
  EXPECT_LT(worstUnrepaired, 0.6 * worst);
  std::printf("dark precision: worst %.0f codes (the same table without the repair: %.0f), %.2f %% of samples off by "
              "more than one code\n",
              worst / kCode, worstUnrepaired / kCode, 100.0 * offExact / samples);
}
