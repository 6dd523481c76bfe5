// sRGB to RGB and CMYK profiles and back, every intent, with and without black point
// compensation, against Little CMS: both device results are measured in Lab through the
// same profile and must agree within Delta E 2000 bounds.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "lcms_fixtures.h"
#include "lcms_support.h"
#include "transform_procs_fixture.h"
#include "temp_dir.h"

namespace {

struct Fixture {
  std::string name;
  Bytes bytes;
  bool back = true;  // also from the profile to sRGB
};

std::vector<Fixture> DestinationFixtures() {
  std::vector<Fixture> out;
  const TempDir scratch("qor_transform_procs_fixtures");
  const std::string& dir = scratch.Path();
  for (FixtureKind kind : {FixtureKind::kCmykPress, FixtureKind::kMatrixRgbV2, FixtureKind::kMatrixRgbV4,
                           FixtureKind::kLut16RgbLab, FixtureKind::kLutAtoBRgbLab}) {
    out.push_back({FixtureKindName(kind), ReadFileBytes(WriteFixtureProfile(kind, dir))});
  }
  for (const char* path : {QOR_CORPUS_DIR "/real/qcms/ps_cmyk_min.icc", "/usr/share/color/icc/colord/WideGamutRGB.icc",
                           "/usr/share/color/icc/colord/ProPhotoRGB.icc"}) {
    if (!std::filesystem::exists(path)) continue;
    // The minimal CMYK profile's A2B0 has two grid nodes per input: the engines' different
    // four-dimensional interpolations (tetrahedral per K slab against multilinear) part far
    // inside the cube, so only the way into it is compared.
    const bool minimal = std::string(path).find("ps_cmyk_min") != std::string::npos;
    out.push_back({std::filesystem::path(path).stem().string(), ReadFileBytes(path), !minimal});
  }
  return out;
}

// Samples of one colour space: our 16-bit packing and the same colours as Little CMS doubles.
struct Samples {
  uint32_t packing = 0;
  uint32_t words = 0;  // per pixel
  std::vector<uint16_t> ours;
  std::vector<double> reference;  // channels per pixel as Little CMS takes them
  uint32_t channels = 0;
  size_t count = 0;
};

Samples Grid(cmsColorSpaceSignature space, int steps) {
  Samples s;
  if (space == cmsSigRgbData) {
    s.packing = QORPacking_PRGB, s.words = 4, s.channels = 3;
    for (int r = 0; r < steps; ++r)
      for (int g = 0; g < steps; ++g)
        for (int b = 0; b < steps; ++b) {
          const int v[3] = {r, g, b};
          s.ours.push_back(0);
          for (int c = 0; c < 3; ++c) {
            const uint16_t q = static_cast<uint16_t>(v[c] * 32768 / (steps - 1));
            s.ours.push_back(q);
            s.reference.push_back(q / 32768.0);
          }
        }
  } else {
    s.packing = QORPacking_CMYK, s.words = 4, s.channels = 4;
    for (int c = 0; c < steps; ++c)
      for (int m = 0; m < steps; ++m)
        for (int y = 0; y < steps; ++y)
          for (int k = 0; k < steps; ++k) {
            const int v[4] = {c, m, y, k};
            for (int i = 0; i < 4; ++i) {
              const uint16_t ink = static_cast<uint16_t>(v[i] * 32768 / (steps - 1));
              s.ours.push_back(static_cast<uint16_t>(32768 - ink));  // the complement of ink
              s.reference.push_back(ink / 32768.0 * 100.0);
            }
          }
  }
  s.count = s.ours.size() / s.words;
  return s;
}

// Our 16-bit pixels as Little CMS doubles.
std::vector<double> ToReference(cmsColorSpaceSignature space, const std::vector<uint16_t>& ours) {
  std::vector<double> out;
  for (size_t i = 0; i < ours.size(); i += 4) {
    if (space == cmsSigRgbData) {
      for (int c = 1; c < 4; ++c) out.push_back(ours[i + c] / 32768.0);
    } else {
      for (int c = 0; c < 4; ++c) out.push_back((32768 - ours[i + c]) / 32768.0 * 100.0);
    }
  }
  return out;
}

struct Stats {
  double mean = 0, max = 0;
};

Stats Compare(cmsHPROFILE measure, cmsColorSpaceSignature space, const std::vector<double>& a,
              const std::vector<double>& b) {
  LcmsProfile lab(cmsCreateLab4Profile(nullptr));
  LcmsTransform toLab(cmsCreateTransform(measure, DoubleFormat(space), lab.get(), TYPE_Lab_DBL,
                                         INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE));
  const size_t channels = space == cmsSigRgbData ? 3 : 4;
  const size_t n = a.size() / channels;
  std::vector<cmsCIELab> la(n), lb(n);
  cmsDoTransform(toLab.get(), a.data(), la.data(), static_cast<cmsUInt32Number>(n));
  cmsDoTransform(toLab.get(), b.data(), lb.data(), static_cast<cmsUInt32Number>(n));
  Stats s;
  for (size_t i = 0; i < n; ++i) {
    const double d = cmsCIE2000DeltaE(&la[i], &lb[i], 1, 1, 1);
    s.mean += d / n;
    if (d > s.max) s.max = d;
  }
  return s;
}

}  // namespace

class CrossCheck : public TransformProcs {};

// Bounds: the engines differ in table interpolation and in how finely they sample the
// device tables; through the same tags they agree closely.
constexpr double kMeanBound = 0.75;
constexpr double kMaxBound = 5.0;  // colours clipped at the edge of the sRGB gamut

TEST_F(CrossCheck, SRGBToFixturesAndBackAgreeWithLittleCMS) {
  if (!LcmsFixturesAvailable()) GTEST_SKIP() << "Little CMS not available";
  const Bytes srgbBytes = LcmsSRGBBytes();
  LcmsProfile srgbL = OpenLcms(srgbBytes);
  QORProfileRef srgb = Open(srgbBytes);
  for (const Fixture& f : DestinationFixtures()) {
    LcmsProfile other = OpenLcms(f.bytes);
    ASSERT_TRUE(other) << f.name;
    QORProfileRef profile = Open(f.bytes);
    ASSERT_NE(profile, nullptr) << f.name;
    const cmsColorSpaceSignature space = cmsGetColorSpace(other.get());
    for (int direction = 0; direction < (f.back ? 2 : 1); ++direction) {
      const bool forward = direction == 0;
      const cmsColorSpaceSignature inSpace = forward ? cmsSigRgbData : space;
      const cmsColorSpaceSignature outSpace = forward ? space : cmsSigRgbData;
      cmsHPROFILE inL = forward ? srgbL.get() : other.get();
      cmsHPROFILE outL = forward ? other.get() : srgbL.get();
      const Samples in = Grid(inSpace, inSpace == cmsSigRgbData ? 9 : 5);
      for (uint32_t intent = 0; intent < 4; ++intent) {
        for (uint32_t bpc = 0; bpc < 2; ++bpc) {
          SCOPED_TRACE(f.name + (forward ? " from sRGB" : " to sRGB") + " intent " + std::to_string(intent) +
                       " bpc " + std::to_string(bpc));
          if (!cmsIsIntentSupported(inL, intent, LCMS_USED_AS_INPUT) ||
              !cmsIsIntentSupported(outL, intent, LCMS_USED_AS_OUTPUT))
            continue;
          const Options options{{QOR_OPT_KPTC, bpc}};
          QORTransformRef t = Make(forward ? srgb : profile, forward ? profile : srgb, intent, options.get());
          ASSERT_NE(t, nullptr);
          std::vector<uint16_t> ours(in.count * 4);
          ASSERT_EQ(ApplyTransform(t, in.ours.data(), ours.data(), uint32_t(in.count), in.packing,
                                   outSpace == cmsSigRgbData ? QORPacking_PRGB : QORPacking_CMYK, nullptr),
                    0u);
          Release(t);
          LcmsTransform ref(cmsCreateTransform(inL, DoubleFormat(inSpace), outL, DoubleFormat(outSpace), intent,
                                               cmsFLAGS_NOCACHE | cmsFLAGS_HIGHRESPRECALC |
                                                   (bpc ? cmsFLAGS_BLACKPOINTCOMPENSATION : 0)));
          ASSERT_TRUE(ref);
          std::vector<double> theirs(in.count * (outSpace == cmsSigRgbData ? 3 : 4));
          cmsDoTransform(ref.get(), in.reference.data(), theirs.data(), static_cast<cmsUInt32Number>(in.count));
          // Little CMS leaves double results unbounded; our 16-bit packings clip.
          const double top = outSpace == cmsSigRgbData ? 1.0 : 100.0;
          for (double& v : theirs) v = v < 0 ? 0 : (v > top ? top : v);
          const Stats s = Compare(outL, outSpace, ToReference(outSpace, ours), theirs);
          std::printf("%-22s %s intent %u bpc %u: mean %.3f max %.3f\n", f.name.c_str(), forward ? "->" : "<-",
                      intent, bpc, s.mean, s.max);
          EXPECT_LT(s.mean, kMeanBound);
          EXPECT_LT(s.max, kMaxBound);
        }
      }
    }
    Release(profile);
  }
  Release(srgb);
}
