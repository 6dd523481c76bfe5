// MakeHDRTransform as a host calls it: float linear light in, the destination's pixels out.
#include <cmath>
#include <vector>

#include "lcms_support.h"
#include "transform_procs_fixture.h"

namespace {
using HDRProcedure = TransformProcs;
}

TEST_F(HDRProcedure, ExposureAndGammaEndToEnd) {
  QORProfileRef srgb = Open(LcmsSRGBBytes());
  ASSERT_NE(srgb, nullptr);
  // Exposure 1 stop, gamma 1: luminance 0.25 becomes 0.5 (linear), i.e. sRGB 188.
  const QORHDRParameters p{FourCC("exga"), 1.0f, 1.0f, {}};
  QORTransformRef t = nullptr;
  ASSERT_EQ(MakeHDRTransform(&t, srgb, srgb, 4, &p, nullptr), 0u);
  const std::vector<float> in = {0, 0.25f, 0.25f, 0.25f, 0, 4, 4, 4, 0, -1, -1, -1};
  std::vector<uint8_t> out(12, 7);
  ASSERT_EQ(ApplyTransform(t, in.data(), out.data(), 3, QORPacking_fRGB, QORPacking_prgb, nullptr), 0u);
  for (int c = 1; c < 4; ++c) {
    EXPECT_NEAR(out[c], 188, 2) << c;
    EXPECT_EQ(out[4 + c], 255) << c;  // above 1 / 2^exposure: the white
    EXPECT_EQ(out[8 + c], 0) << c;    // no light
  }
  Release(t);
  // A gray profile is no HDR source.
  QORProfileRef gray = Open(LcmsGrayBytes(2.2));
  t = reinterpret_cast<QORTransformRef>(&t);  // not null before the call
  EXPECT_EQ(MakeHDRTransform(&t, gray, srgb, 1, &p, nullptr), QOR_ERR_USPC);
  EXPECT_EQ(t, nullptr);
  Release(gray);
  Release(srgb);
}
