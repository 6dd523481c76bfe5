// Calibration parameters and tone curves derived from profiles written by Little CMS and from
// the installed and corpus profiles, checked against Little CMS's own evaluation.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "icc/signatures.h"
#include "kernels/float_sample_buffer.h"
#include "lcms_fixtures.h"
#include "profile/builtin_profiles.h"
#include "profile/memory_profile.h"
#include "qor/errors.h"
#include "runtime/qor_ref.h"
#include "synthesis/calibration_extraction.h"
#include "synthesis/calibration_procs.h"
#include "synthesis/classified_chain.h"
#include "synthesis/matrix_trc_params.h"
#include "synthesis/tone_curve_fit.h"
#include "synthesis_test_support.h"
#include "transform/sampled_comparison.h"
#include "transform/sampled_comparison_calibration.h"
#include "temp_dir.h"

namespace {

constexpr cmsCIExyYTRIPLE kSRGBPrimaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
constexpr cmsCIExyY kD65 = {0.3127, 0.3290, 1.0};
constexpr double kScale = 1.999969482421875;
// Little CMS stores a gamma of 1.8 as the u8Fixed8 value 460.
constexpr double kGamma18 = 460.0 / 256.0;

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> Save(cmsHPROFILE h) {
  cmsUInt32Number n = 0;
  cmsSaveProfileToMem(h, nullptr, &n);
  std::vector<uint8_t> bytes(n);
  cmsSaveProfileToMem(h, bytes.data(), &n);
  cmsCloseProfile(h);
  return bytes;
}

// A version 2 RGB display profile of the sRGB primaries with the given curve on every channel.
std::vector<uint8_t> RGBProfileWithCurve(cmsToneCurve* curve, double version = 2.1) {
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE h = cmsCreateRGBProfile(&kD65, &kSRGBPrimaries, curves);
  cmsSetProfileVersion(h, version);
  cmsFreeToneCurve(curve);
  return Save(h);
}

std::vector<uint8_t> GammaRGB(double gamma) { return RGBProfileWithCurve(cmsBuildGamma(nullptr, gamma)); }

std::vector<uint8_t> SRGBCurveRGB() {
  const double p[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  return RGBProfileWithCurve(cmsBuildParametricToneCurve(nullptr, 4, p));
}

std::vector<uint8_t> GrayProfile(double gamma, cmsProfileClassSignature deviceClass) {
  cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
  cmsHPROFILE h = cmsCreateGrayProfile(cmsD50_xyY(), curve);
  cmsFreeToneCurve(curve);
  cmsSetDeviceClass(h, deviceClass);
  cmsSetProfileVersion(h, 2.1);
  return Save(h);
}

class Extraction : public ::testing::Test {
 protected:
  QORRef<QORProfile> Open(const std::vector<uint8_t>& bytes) {
    return QORRef<QORProfile>(MakeRAMMemoryProfile(e.engine, bytes.data(), uint32_t(bytes.size())));
  }
  LUTEngine e;
};

std::vector<std::filesystem::path> RealProfiles() {
  std::vector<std::filesystem::path> out;
  for (const std::filesystem::path& dir : {std::filesystem::path("/usr/share/color/icc"),
                                          std::filesystem::path(QOR_CORPUS_DIR) / "real"}) {
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      const std::string ext = it->path().extension().string();
      if (it->is_regular_file() && (ext == ".icc" || ext == ".icm" || ext == ".ICM")) out.push_back(it->path());
    }
  }
  return out;
}

// The inverse of a 3x3 matrix of nine doubles, row by row (Little CMS's 'chad'), applied to
// column vectors.
struct Inverse3x3 {
  explicit Inverse3x3(const double* m) {
    double a[3][3];
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) a[r][c] = m[3 * r + c];
    const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                       a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                       a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) {
        const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
        inv[r][c] = (a[r1][c1] * a[r2][c2] - a[r1][c2] * a[r2][c1]) / det;
      }
  }
  void Apply(double v[3]) const {
    const double x = v[0], y = v[1], z = v[2];
    for (int r = 0; r < 3; ++r) v[r] = inv[r][0] * x + inv[r][1] * y + inv[r][2] * z;
  }
  double inv[3][3];
};

cmsUInt32Number DoubleFormat(uint32_t space) { return space == kSpaceGray ? TYPE_GRAY_DBL : TYPE_RGB_DBL; }

// The plan of the relative colorimetric chain against Little CMS's device to PCS XYZ, on a
// grid; false when the profile is not one the comparison covers.
bool CompareWithLcms(QORProfile* profile, const std::vector<uint8_t>& bytes, double& worst, double& chainWorst) {
  const uint32_t space = profile->Header().colorSpace, pcs = profile->Header().pcs;
  const uint32_t cls = profile->Header().deviceClass;
  if ((space != kSpaceRGB && space != kSpaceGray) || (pcs != kSpaceXYZ && pcs != kSpaceLab) ||
      cls == FourCC("link") || cls == FourCC("abst"))
    return false;
  // Little CMS prefers the float tags, which the engine reads only when asked to.
  for (uint32_t tag : {FourCC("D2B0"), FourCC("D2B1")})
    if (profile->TagOffset(tag) != 0) return false;
  LcmsProfile h(bytes);
  if (h.handle == nullptr) return false;
  std::unique_ptr<ClassifiedChain> chain;
  if (CodeOf([&] { chain = std::make_unique<ClassifiedChain>(profile, 1, false); }) != 0) return false;
  const uint32_t n = space == kSpaceGray ? 1 : 3;
  std::vector<double> grid;
  for (int i = 0; i < 729; ++i) {
    const double v[3] = {(i % 9) / 8.0, (i / 9 % 9) / 8.0, (i / 81) / 8.0};
    if (n == 1 && i >= 9) break;
    grid.insert(grid.end(), v, v + n);
  }
  const std::vector<double> lcms = LcmsConvert(h.handle, DoubleFormat(space), grid, n, false);
  if (lcms.empty()) return false;
  worst = chainWorst = 0;
  for (size_t p = 0; p < grid.size() / n; ++p) {
    const double* x = &grid[p * n];
    double ours[3];
    chain->plan->Evaluate(ours, x[0], n == 3 ? x[1] : 0, n == 3 ? x[2] : 0);
    // The engine's matrices clamp: a colour outside the PCS is no negative XYZ.
    for (int c = 0; c < 3; ++c) worst = std::max(worst, std::fabs(ours[c] - std::max(lcms[3 * p + c], 0.0)));
    // The same chain through its steps: the plan adds nothing of its own.
    FloatSampleBuffer buffer;
    buffer.Init(16, 1);
    for (uint32_t c = 0; c < buffer.stride; ++c) buffer.At(0, c) = c < n ? float(x[c]) : 0.0f;
    ApplyStepChain(chain->chain.get(), buffer.data, 1, buffer.stride);
    if (pcs == kSpaceXYZ)
      for (int c = 0; c < 3; ++c) chainWorst = std::max(chainWorst, std::fabs(ours[c] - buffer.At(0, c) * kScale));
  }
  return true;
}

}  // namespace

TEST(ToneCurveFit, Runs) {
  uint8_t exact = 1;
  double two[2] = {0, 1};
  EXPECT_EQ(FitToneCurve(two, 2, exact), 2.2);
  EXPECT_EQ(exact, 0);
  exact = 1;
  EXPECT_EQ(FitToneCurve(two, 0, exact), 2.2);  // no wrap for an empty run
  EXPECT_EQ(exact, 0);

  std::vector<double> linear(256), power(256), srgb(256), low(256);
  for (int i = 0; i < 256; ++i) {
    const double x = i / 255.0;
    linear[i] = x;
    power[i] = std::pow(x, 1.8);
    srgb[i] = x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    low[i] = 0.1 * x;
  }
  exact = 1;
  EXPECT_DOUBLE_EQ(FitToneCurve(linear.data(), 256, exact), 1.0);
  EXPECT_EQ(exact, 1);
  EXPECT_NEAR(FitToneCurve(power.data(), 256, exact), 1.8, 1e-9);
  EXPECT_EQ(exact, 1);
  power[100] += 0.002;
  FitToneCurve(power.data(), 256, exact);
  EXPECT_EQ(exact, 0);
  exact = 1;
  EXPECT_EQ(FitToneCurve(srgb.data(), 256, exact), 2.2);
  EXPECT_EQ(exact, 0);
  exact = 1;
  EXPECT_EQ(FitToneCurve(low.data(), 256, exact), 1.0);
  EXPECT_EQ(exact, 0);

  const double same[3][3] = {{0.1, 0.2, 0.3}, {0.5, 0.5, 0.5}, {0.1, 0.2, 0.3}};
  const double beyond[3][3] = {{0, 0, 0}, {2, 2, 2}, {1, 1, 1}};
  double t[3];
  ProjectOntoChord(same, 3, t);
  EXPECT_EQ(t[0] + t[1] + t[2], 0.0);
  ProjectOntoChord(beyond, 3, t);
  EXPECT_EQ(t[1], 1.0);
  EXPECT_EQ(t[2], 1.0);
}

// The plan of every profile evaluates as Little CMS does.
TEST_F(Extraction, PlanEvaluatesAsLittleCMS) {
  struct Source {
    std::string name;
    std::vector<uint8_t> bytes;
  };
  std::vector<Source> sources;
  for (const auto& path : RealProfiles()) sources.push_back({path.string(), ReadFileBytes(path.string())});
  for (uint32_t code : {FourCC("sRGB"), FourCC("GG22"), FourCC("TS98")}) {
    QORRef<QORProfile> p(BuiltInProfile(e.engine, code));
    if (p.Get() != nullptr) sources.push_back({"built-in " + std::to_string(code), ProfileBytes(p.Get())});
  }
  TempDir dir;
  for (FixtureKind k : {FixtureKind::kMatrixRgbV2, FixtureKind::kMatrixRgbV4, FixtureKind::kGrayV2,
                        FixtureKind::kGrayV4, FixtureKind::kLut8RgbLab, FixtureKind::kLut16RgbLab,
                        FixtureKind::kLut16RgbXYZ, FixtureKind::kLutAtoBRgbLab, FixtureKind::kLutAtoBRgbXYZ})
    sources.push_back({FixtureKindName(k), ReadFileBytes(WriteFixtureProfile(k, dir.Path()))});
  uint32_t compared = 0;
  for (const Source& s : sources) {
    SCOPED_TRACE(s.name);
    QORRef<QORProfile> p(Open(s.bytes));
    double worst = 0, chainWorst = 0;
    if (!CompareWithLcms(p.Get(), s.bytes, worst, chainWorst)) continue;
    ++compared;
    EXPECT_LT(chainWorst, 1e-5);
    // 8-bit tables carry less; the engine reads the threshold of that parametric curve apart
    // from Little CMS (the chain, not the plan: see chainWorst).
    const bool lut8 = s.name == "lut8_rgb_lab", threshold = s.name.find("parametric-thresh") != std::string::npos;
    EXPECT_LT(worst, lut8 ? 2e-3 : (threshold ? 5e-3 : 1e-3));
  }
  EXPECT_GE(compared, 25u);
}

TEST_F(Extraction, CalRGBOfGammaAndSRGBCurves) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    double gamma;
    uint8_t exact;
  } cases[] = {
      {"gamma 1.8", GammaRGB(1.8), kGamma18, 1},
      {"gamma 2.2", GammaRGB(2.2), 2.2, 1},
      {"sRGB curves", SRGBCurveRGB(), 2.2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QORRef<QORProfile> p(Open(c.bytes));
    CalRGBParams r{};
    EXPECT_EQ(DeriveCalRGBParams(p.Get(), r), c.exact);
    for (double g : r.gamma) EXPECT_NEAR(g, c.gamma, 1e-3);
    EXPECT_DOUBLE_EQ(r.white[1], 1.0);
    // The media white is D65; the primaries sum to it.
    EXPECT_NEAR(r.white[0], 0.9505, 1e-3);
    EXPECT_NEAR(r.white[2], 1.089, 1e-3);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(r.red[k] + r.green[k] + r.blue[k], r.white[k], 1e-4);
    for (double b : r.black) EXPECT_EQ(b, 0.0);
    // The chromaticities are sRGB's.
    SimpleRGBParams s{};
    uint8_t same = 0;
    ASSERT_TRUE(RGBColorimetryFromMatrix(r, s, same));
    EXPECT_NEAR(s.redX, 0.64, 1e-4);
    EXPECT_NEAR(s.greenY, 0.60, 1e-4);
    EXPECT_NEAR(s.blueY, 0.06, 1e-4);
  }
}

// colord's matrix profiles: the parameters reproduce Little CMS's evaluation of the profile
// adapted to its media white (primaries and white), and the curve where the fit is exact.
TEST_F(Extraction, CalRGBOfColordProfilesReproducesThem) {
  uint32_t checked = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/usr/share/color/icc/colord", ec)) {
    if (entry.path().extension() != ".icc") continue;
    SCOPED_TRACE(entry.path().string());
    const std::vector<uint8_t> bytes = ReadFileBytes(entry.path().string());
    QORRef<QORProfile> p(Open(bytes));
    if (p->Header().colorSpace != kSpaceRGB || !p->IsMatrixRGB()) continue;
    CalRGBParams r{};
    uint8_t exact = 0;
    ASSERT_EQ(CodeOf([&] { exact = DeriveCalRGBParams(p.Get(), r); }), 0u);
    LcmsProfile h(bytes);
    // Little CMS's relative colorimetric values, taken to the media white: through the
    // inverse of 'chad' when there is one, else by Bradford from D50 to 'wtpt'.
    const std::vector<double> grid = {1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::vector<double> xyz = LcmsConvert(h.handle, TYPE_RGB_DBL, grid, 3, false);
    ASSERT_EQ(xyz.size(), 12u);
    const auto* chad = static_cast<const double*>(cmsReadTag(h.handle, cmsSigChromaticAdaptationTag));
    const auto* wtpt = static_cast<const cmsCIEXYZ*>(cmsReadTag(h.handle, cmsSigMediaWhitePointTag));
    for (int k = 0; k < 4; ++k) {
      double* v = &xyz[3 * k];
      for (int c = 0; c < 3; ++c) v[c] = std::max(v[c], 0.0);  // the engine's matrices clamp
      if (chad != nullptr) {
        Inverse3x3 inverse(chad);
        inverse.Apply(v);
      } else if (wtpt != nullptr && cmsGetProfileVersion(h.handle) < 4.0) {
        const cmsCIEXYZ in{v[0], v[1], v[2]};
        cmsCIEXYZ out;
        cmsAdaptToIlluminant(&out, cmsD50_XYZ(), wtpt, &in);
        v[0] = out.X, v[1] = out.Y, v[2] = out.Z;
      }
    }
    const double y = xyz[1];
    const double* expected[4] = {r.white, r.red, r.green, r.blue};
    for (int k = 0; k < 4; ++k)
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(expected[k][c], xyz[3 * k + c] / y, 1e-4) << k << " " << c;
    if (exact != 0) {
      const cmsToneCurve* green = static_cast<const cmsToneCurve*>(cmsReadTag(h.handle, cmsSigGreenTRCTag));
      for (double x : {0.1, 0.3, 0.5, 0.8})
        EXPECT_NEAR(std::pow(x, r.gamma[1]), cmsEvalToneCurveFloat(green, float(x)), 1e-4) << x;
    }
    ++checked;
  }
  EXPECT_GE(checked, 10u);
}

// A raised black (curves starting at 5 %): the black is the chain's black on the white's
// scale and each primary less the black is scaled by (1 + k_j), k = P⁻¹·black. Progress is
// measured from the black along each chord, so the lifted power curve still fits exactly.
TEST_F(Extraction, RaisedBlackIsFoldedPerPrimary) {
  cmsFloat32Number table[256];
  for (int i = 0; i < 256; ++i) table[i] = float(0.05 + 0.95 * std::pow(i / 255.0, 2.2));
  QORRef<QORProfile> raised(Open(RGBProfileWithCurve(cmsBuildTabulatedToneCurveFloat(nullptr, 256, table))));
  CalRGBParams r{};
  EXPECT_EQ(DeriveCalRGBParams(raised.Get(), r), 1);
  for (double g : r.gamma) EXPECT_NEAR(g, 2.2, 1e-3);
  QORRef<QORProfile> clean(Open(GammaRGB(2.2)));
  CalRGBParams c{};
  DeriveCalRGBParams(clean.Get(), c);
  // The black: 5 % of each primary, summed.
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(r.black[k], 0.05 * c.white[k], 2e-4);
  // P = 0.95·primaries, black = P·k with k_j = 0.05 / 0.95 for every primary.
  const double kj = 0.05 / 0.95;
  const double* ours[3] = {r.red, r.green, r.blue};
  const double* unlifted[3] = {c.red, c.green, c.blue};
  for (int j = 0; j < 3; ++j)
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(ours[j][k], 0.95 * unlifted[j][k] * (1 + kj), 2e-4) << j << k;
}

TEST_F(Extraction, CacheAndAdmission) {
  QORRef<QORProfile> p(Open(GammaRGB(1.8)));
  CalRGBParams first{}, second{};
  const uint8_t flag = DeriveCalRGBParams(p.Get(), first);
  EXPECT_EQ(p->cache.calibrationKind, 1u);
  // A failed extraction of another kind leaves the cache alone.
  CalGrayParams gray{};
  EXPECT_EQ(CodeOf([&] { DeriveCalGrayParams(p.Get(), gray); }), QOR_ERR_BPRO);
  EXPECT_EQ(p->cache.calibrationKind, 1u);
  // The second answer is the cached one, even after the cache is tampered with.
  p->cache.calibrationParameters[0] = 7.0;
  EXPECT_EQ(DeriveCalRGBParams(p.Get(), second), flag);
  EXPECT_EQ(second.gamma[0], 7.0);

  TempDir dir;
  QORRef<QORProfile> cmyk(Open(ReadFileBytes(WriteFixtureProfile(FixtureKind::kCmykPress, dir.Path()))));
  EXPECT_EQ(CodeOf([&] { DeriveCalRGBParams(cmyk.Get(), first); }), QOR_ERR_BPRO);
  EXPECT_EQ(CodeOf([&] { DeriveGamma(cmyk.Get()); }), QOR_ERR_BPRO);
  // A table in the chain is never exact.
  QORRef<QORProfile> lut(Open(ReadFileBytes(WriteFixtureProfile(FixtureKind::kLut16RgbXYZ, dir.Path()))));
  EXPECT_EQ(DeriveCalRGBParams(lut.Get(), first), 0);
}

TEST_F(Extraction, CalGrayAndBlackRamp) {
  struct Case {
    const char* what;
    cmsProfileClassSignature cls;
    uint8_t grayExact, blackFlag;
  } cases[] = {
      {"monitor", cmsSigDisplayClass, 1, 0},
      {"printer", cmsSigOutputClass, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QORRef<QORProfile> p(Open(GrayProfile(1.8, c.cls)));
    CalGrayParams g{};
    EXPECT_EQ(DeriveCalGrayParams(p.Get(), g), c.grayExact);
    EXPECT_NEAR(g.gamma, kGamma18, 1e-5);
    EXPECT_NEAR(g.white[1], 1.0, 1e-3);
    uint16_t ramp[3] = {1, 1, 1};
    CalBlackParams b{{2, 3, ramp}, {}, {}};
    EXPECT_EQ(DeriveCalBlackParams(p.Get(), b), c.blackFlag);
    EXPECT_EQ(ramp[0], 0);
    EXPECT_NEAR(ramp[1], std::pow(0.5, kGamma18) * 65535, 40);
    EXPECT_EQ(ramp[2], 65535);
  }
}

TEST_F(Extraction, CalLabOfAnIdentity) {
  // A colour space profile whose A2B0 is the identity (Little CMS writes an abstract class).
  cmsHPROFILE h = cmsCreateLab4Profile(nullptr);
  cmsSetDeviceClass(h, cmsSigColorSpaceClass);
  QORRef<QORProfile> lab(Open(Save(h)));
  CalLabParams r{};
  EXPECT_EQ(DeriveCalLabParams(lab.Get(), r), 1);
  EXPECT_EQ(r.aMin, -128);
  EXPECT_EQ(r.aMax, 127);
  EXPECT_EQ(r.bMin, -128);
  EXPECT_EQ(r.bMax, 127);
  EXPECT_NEAR(r.white[1], 1.0, 1e-3);
}

TEST_F(Extraction, GammaOfTheGreenCurve) {
  // Flat runs at both ends are trimmed; a constant curve has nothing to fit.
  cmsFloat32Number flat[256], constant[256];
  for (int i = 0; i < 256; ++i) {
    const double x = std::clamp((i - 20) / 215.0, 0.0, 1.0);
    flat[i] = float(std::pow(x, 2.0));
    constant[i] = 0.5f;
  }
  QORRef<QORProfile> trimmed(Open(RGBProfileWithCurve(cmsBuildTabulatedToneCurveFloat(nullptr, 256, flat))));
  EXPECT_NEAR(DeriveGamma(trimmed.Get()), 2.0, 0.05);
  QORRef<QORProfile> still(Open(RGBProfileWithCurve(cmsBuildTabulatedToneCurveFloat(nullptr, 256, constant))));
  EXPECT_EQ(DeriveGamma(still.Get()), 1.0);
  QORRef<QORProfile> pure(Open(GammaRGB(1.8)));
  EXPECT_NEAR(DeriveGamma(pure.Get()), kGamma18, 1e-5);
}

TEST_F(Extraction, ToneCurvesForTheDeviceLinkAndMatrixTRC) {
  QORRef<QORProfile> p(Open(GammaRGB(2.2)));
  MatrixTRCParams m(e.engine);
  ASSERT_TRUE(DeriveRGBMatrixTRC(p.Get(), 1, m));
  for (const CurveRecord* c : {&m.red, &m.green, &m.blue}) {
    ASSERT_EQ(c->count, 1u);
    EXPECT_EQ(static_cast<const uint16_t*>(c->entries)[0], 563);
  }
  MatrixTRCParams inverse(e.engine);
  ASSERT_TRUE(DeriveRGBCurves(p.Get(), 1, inverse));
  ASSERT_EQ(inverse.green.count, 256u);
  const auto* g = static_cast<const uint16_t*>(inverse.green.entries);
  EXPECT_EQ(g[0], 0);
  EXPECT_NEAR(g[128] / 65535.0, std::pow(128 / 255.0, 1 / 2.2), 2e-3);
  EXPECT_EQ(g[255], 65535);
  // Responses linear along their chords give identity curves.
  QORRef<QORProfile> lin(Open(GammaRGB(1.0)));
  MatrixTRCParams identity(e.engine);
  ASSERT_TRUE(DeriveRGBCurves(lin.Get(), 1, identity));
  for (const CurveRecord* c : {&identity.red, &identity.green, &identity.blue}) {
    ASSERT_EQ(c->count, 256u);
    for (int i = 0; i < 256; ++i)
      EXPECT_NEAR(static_cast<const uint16_t*>(c->entries)[i], std::round(i / 255.0 * 65535), 2) << i;
  }
  // Another colour space gives false and leaves the record alone.
  TempDir dir;
  QORRef<QORProfile> cmyk(Open(ReadFileBytes(WriteFixtureProfile(FixtureKind::kCmykPress, dir.Path()))));
  MatrixTRCParams untouched(e.engine);
  EXPECT_FALSE(DeriveRGBCurves(cmyk.Get(), 1, untouched));
  EXPECT_FALSE(DeriveRGBMatrixTRC(cmyk.Get(), 1, untouched));
  EXPECT_EQ(untouched.red.count, 0u);
  EXPECT_EQ(untouched.red.entries, nullptr);
  GrayTRCParams gray(e.engine);
  QORRef<QORProfile> gp(Open(GrayProfile(1.8, cmsSigDisplayClass)));
  ASSERT_TRUE(DeriveGrayTRC(gp.Get(), 1, gray));
  EXPECT_EQ(gray.gray.count, 1u);
  EXPECT_EQ(static_cast<const uint16_t*>(gray.gray.entries)[0], 460);
  EXPECT_FALSE(DeriveGrayTRC(p.Get(), 1, gray));
}

// The likeness tests use derived parameters, exact or not: sRGB-curved profiles are like
// sRGB; one whose mid-grey is 10 % darker (gamma 2.35) is not.
TEST_F(Extraction, SRGBCurvedProfilesAreLikeSRGB) {
  QORRef<QORProfile> builtIn(BuiltInSRGBProfile(e.engine));
  QORRef<QORProfile> debian(Open(ReadFileBytes("/usr/share/color/icc/sRGB.icc")));
  QORRef<QORProfile> lcms(Open(SRGBCurveRGB()));
  for (QORProfile* p : {builtIn.Get(), debian.Get(), lcms.Get()}) {
    CalRGBParams r{};
    uint8_t exact = 1;
    ASSERT_EQ(ExtractCalRGB(e.engine, static_cast<QORPooled*>(p), &r, &exact), 0u);
    EXPECT_EQ(exact, 0);
    EXPECT_TRUE(LooksLikeSRGB(p));
  }
  QORRef<QORProfile> darker(Open(GammaRGB(std::log(0.9 * std::pow(0.5, 2.2)) / std::log(0.5))));
  EXPECT_FALSE(LooksLikeSRGB(darker.Get()));
}

TEST_F(Extraction, LinearRGBFromAProfile) {
  cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE h = cmsCreateRGBProfile(&kD65, &kSRGBPrimaries, curves);
  cmsFreeToneCurve(curve);
  cmsSetProfileVersion(h, 2.1);
  const std::string longText(250, 'd');
  cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(mlu, "en", "US", longText.c_str());
  cmsWriteTag(h, cmsSigProfileDescriptionTag, mlu);
  cmsMLUfree(mlu);
  const std::vector<uint8_t> sourceBytes = Save(h);
  QORRef<QORProfile> source(Open(sourceBytes));
  QORProfileRef out = nullptr;
  ASSERT_EQ(MakeLinearRGB(e.engine, reinterpret_cast<QORProfileRef>(static_cast<QORPooled*>(source.Get())), &out,
                          nullptr),
            0u);
  QORRef<QORProfile> linear = Adopt(out);
  QORRef<QORString> d(linear->Description());
  EXPECT_EQ(std::string(d->ASCII()), std::string(240, 'd') + " (linear)");
  EXPECT_EQ(linear->TagOffset(FourCC("ciis")), 0u);
  // Little CMS reads gamma 1 curves over the source's colorants.
  LcmsProfile a(sourceBytes), b(ProfileBytes(linear.Get()));
  const std::vector<double> one = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const std::vector<double> x = LcmsConvert(a.handle, TYPE_RGB_DBL, one, 3, false);
  const std::vector<double> y = LcmsConvert(b.handle, TYPE_RGB_DBL, one, 3, false);
  ASSERT_EQ(x.size(), y.size());
  for (size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(x[i], y[i], 2e-4) << i;
  const std::vector<double> half = LcmsConvert(b.handle, TYPE_RGB_DBL, {0.5, 0.5, 0.5}, 3, false);
  EXPECT_NEAR(half[1], 0.5, 1e-3);

  // An over-range source carries 'ciis'; a gray one is refused.
  QORRef<QORProfile> video(BuiltInProfile(e.engine, FourCC("r7hf")));
  ASSERT_EQ(MakeLinearRGB(e.engine, reinterpret_cast<QORProfileRef>(static_cast<QORPooled*>(video.Get())), &out,
                          nullptr),
            0u);
  QORRef<QORProfile> linearVideo = Adopt(out);
  EXPECT_NE(linearVideo->TagOffset(FourCC("ciis")), 0u);
  QORRef<QORProfile> gray(Open(GrayProfile(2.2, cmsSigDisplayClass)));
  out = reinterpret_cast<QORProfileRef>(&out);
  EXPECT_EQ(MakeLinearRGB(e.engine, reinterpret_cast<QORProfileRef>(static_cast<QORPooled*>(gray.Get())), &out, nullptr),
            QOR_ERR_UPRO);
  EXPECT_EQ(out, nullptr);
}

// Malformed profiles: every derivation answers or refuses with a code, never reads astray.
TEST_F(Extraction, MalformedProfilesAreRefusedOrAnswered) {
  uint32_t opened = 0;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(std::filesystem::path(QOR_CORPUS_DIR) / "malformed", ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    const std::vector<uint8_t> bytes = ReadFileBytes(it->path().string());
    QORProfile* raw = nullptr;
    if (CodeOf([&] { raw = MakeRAMMemoryProfile(e.engine, bytes.data(), uint32_t(bytes.size())); }) != 0) continue;
    QORRef<QORProfile> p(raw);
    ++opened;
    SCOPED_TRACE(it->path().string());
    CalRGBParams rgb{};
    CalGrayParams gray{};
    CalLabParams lab{};
    uint16_t ramp[16];
    CalBlackParams black{{2, 16, ramp}, {}, {}};
    for (uint32_t code : {CodeOf([&] { DeriveCalRGBParams(p.Get(), rgb); }),
                          CodeOf([&] { DeriveCalGrayParams(p.Get(), gray); }),
                          CodeOf([&] { DeriveCalLabParams(p.Get(), lab); }),
                          CodeOf([&] { DeriveCalBlackParams(p.Get(), black); }), CodeOf([&] { DeriveGamma(p.Get()); })})
      EXPECT_NE(code, QOR_ERR_MEMF);
    MatrixTRCParams curves(e.engine);
    GrayTRCParams trc(e.engine);
    EXPECT_EQ(CodeOf([&] { DeriveRGBCurves(p.Get(), 0, curves); }), 0u);
    EXPECT_EQ(CodeOf([&] { DeriveRGBMatrixTRC(p.Get(), 1, curves); }), 0u);
    EXPECT_EQ(CodeOf([&] { DeriveGrayTRC(p.Get(), 1, trc); }), 0u);
  }
  EXPECT_GT(opened, 0u);
}

// An inverted gray profile (gray 0 is white) is read with gray 0 as black: its parameters are
// those of the profile with the same curve the right way round.
TEST_F(Extraction, InvertedGrayIsReadFromBlack) {
  auto gray = [](bool inverted) {
    cmsFloat32Number table[256];
    for (int i = 0; i < 256; ++i) table[i] = float(std::pow((inverted ? 255 - i : i) / 255.0, 1.8));
    cmsToneCurve* curve = cmsBuildTabulatedToneCurveFloat(nullptr, 256, table);
    cmsHPROFILE h = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    cmsFreeToneCurve(curve);
    cmsSetDeviceClass(h, cmsSigOutputClass);  // display profiles are never taken as inverted
    cmsSetProfileVersion(h, 2.1);
    return Save(h);
  };
  QORRef<QORProfile> upright(Open(gray(false))), inverted(Open(gray(true)));
  ASSERT_TRUE(inverted->IsInvertedGray(0, 0));
  CalGrayParams a{}, b{};
  DeriveCalGrayParams(upright.Get(), a);
  DeriveCalGrayParams(inverted.Get(), b);
  EXPECT_NEAR(a.gamma, 1.8, 2e-3);
  EXPECT_NEAR(b.gamma, a.gamma, 2e-3);
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(b.white[c], a.white[c], 1e-3);
    EXPECT_NEAR(b.black[c], a.black[c], 1e-3);
  }
}

// Degenerate colorants: a white of Y 0 has no scale ('bPro'); a primary on the black has no
// response to invert (its curve is left the identity).
TEST_F(Extraction, DegenerateColorants) {
  // A D50 media white: the adaptation leaves Y alone.
  auto withColorants = [](const cmsCIEXYZ& red, const cmsCIEXYZ& green, const cmsCIEXYZ& blue) {
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE h = cmsCreateRGBProfile(cmsD50_xyY(), &kSRGBPrimaries, curves);
    cmsFreeToneCurve(curve);
    cmsSetProfileVersion(h, 2.1);
    cmsWriteTag(h, cmsSigRedColorantTag, &red);
    cmsWriteTag(h, cmsSigGreenColorantTag, &green);
    cmsWriteTag(h, cmsSigBlueColorantTag, &blue);
    return Save(h);
  };
  QORRef<QORProfile> dark(Open(withColorants({0.4, 0, 0.1}, {0.3, 0, 0.1}, {0.2, 0, 0.6})));
  CalRGBParams r{};
  EXPECT_EQ(CodeOf([&] { DeriveCalRGBParams(dark.Get(), r); }), QOR_ERR_BPRO);
  EXPECT_EQ(dark->cache.calibrationKind, 0u);  // a failure stores nothing

  QORRef<QORProfile> noRed(Open(withColorants({0, 0, 0}, {0.38, 0.72, 0.1}, {0.14, 0.06, 0.71})));
  MatrixTRCParams curves(e.engine);
  ASSERT_TRUE(DeriveRGBCurves(noRed.Get(), 1, curves));
  const auto* red = static_cast<const uint16_t*>(curves.red.entries);
  ASSERT_EQ(curves.red.count, 256u);
  EXPECT_EQ(red[128], std::round(128 / 255.0 * 65535));
  EXPECT_FALSE(DeriveRGBMatrixTRC(noRed.Get(), 1, curves));  // singular primaries
}
