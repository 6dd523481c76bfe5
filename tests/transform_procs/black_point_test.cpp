// Black points of the fixture profiles against Little CMS's black point detection, and the
// fit on round trips whose outcome is known.
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "lcms_fixtures.h"
#include "lcms_support.h"
#include "profile/profile_query_probes.h"
#include "profile/qor_profile.h"
#include "transform/black_point.h"
#include "transform_procs_fixture.h"
#include "temp_dir.h"

namespace {

QORProfile* Internal(QORProfileRef p) { return static_cast<QORProfile*>(reinterpret_cast<QORPooled*>(p)); }

double LStar(const cmsCIEXYZ& xyz) {
  cmsCIELab lab;
  cmsXYZ2Lab(cmsD50_XYZ(), &lab, &xyz);
  return lab.L;
}

// Gray and matrix RGB profiles whose tone curves start above zero: a black near L* 5.7.
Bytes LiftedBlackProfile(bool rgb) {
  const cmsFloat64Number parameters[5] = {2.2, 0.9, 0.1, 0.0, 0.0};
  cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, parameters);
  cmsHPROFILE p;
  if (rgb) {
    cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
    cmsToneCurve* curves[3] = {curve, curve, curve};
    p = cmsCreateRGBProfile(cmsD50_xyY(), &primaries, curves);
  } else {
    p = cmsCreateGrayProfile(cmsD50_xyY(), curve);
  }
  cmsSetProfileVersion(p, 2.1);
  Bytes out = LcmsProfileBytes(p);
  cmsCloseProfile(p);
  cmsFreeToneCurve(curve);
  return out;
}

}  // namespace

class BlackPoints : public TransformProcs {};

// The estimators follow the same construction as Little CMS's detection (darkest extreme,
// and a quadratic fit to the dark end of the round trip for destinations); they differ in
// sampling precision and in fixed-point ramps.
constexpr double kBlackBound = 0.25;  // L*

TEST_F(BlackPoints, AgreeWithLittleCMSDetection) {
  if (!LcmsFixturesAvailable()) GTEST_SKIP() << "Little CMS not available";
  const TempDir scratch("qor_transform_procs_black");
  const std::string& dir = scratch.Path();
  std::vector<std::pair<std::string, Bytes>> fixtures;
  for (FixtureKind kind : {FixtureKind::kCmykPress, FixtureKind::kMatrixRgbV2, FixtureKind::kLut16RgbLab,
                           FixtureKind::kLut8RgbLab, FixtureKind::kGrayV2})
    fixtures.emplace_back(FixtureKindName(kind), ReadFileBytes(WriteFixtureProfile(kind, dir)));
  fixtures.emplace_back("lifted gray", LiftedBlackProfile(false));
  fixtures.emplace_back("lifted matrix RGB", LiftedBlackProfile(true));
  for (const char* path : {"/usr/share/color/icc/colord/WideGamutRGB.icc"})
    if (std::filesystem::exists(path)) fixtures.emplace_back(path, ReadFileBytes(path));

  for (const auto& [name, bytes] : fixtures) {
    LcmsProfile reference = OpenLcms(bytes);
    QORProfileRef handle = Open(bytes);
    ASSERT_NE(handle, nullptr) << name;
    for (uint32_t intent : {0u, 1u}) {
      if (!cmsIsIntentSupported(reference.get(), intent, LCMS_USED_AS_INPUT)) continue;
      SCOPED_TRACE(name + " intent " + std::to_string(intent));
      cmsCIEXYZ source{}, destination{};
      ASSERT_TRUE(cmsDetectBlackPoint(&source, reference.get(), intent, 0));
      const bool hasDestination = cmsDetectDestinationBlackPoint(&destination, reference.get(), intent, 0);
      QOREngineLock hold(engine);
      const double ours = EstimateSourceBlackPoint(Internal(handle), intent, 0, 0) / 327.68;
      std::printf("%-48s intent %u source ours %.3f lcms %.3f", name.c_str(), intent, ours, LStar(source));
      EXPECT_NEAR(ours, LStar(source), kBlackBound);
      if (hasDestination && cmsIsIntentSupported(reference.get(), intent, LCMS_USED_AS_OUTPUT)) {
        const double oursD = EstimateDestinationBlackPoint(Internal(handle), intent, 0, 0) / 327.68;
        std::printf(" destination ours %.3f lcms %.3f", oursD, LStar(destination));
        EXPECT_NEAR(oursD, LStar(destination), kBlackBound);
      }
      std::printf("\n");
    }
    Release(handle);
  }
}
