// Construction from profiles: which options survive for a pair, the black points handed to
// the built-in engine, identities for equal profiles, and inverting stages around inverted
// gray profiles.
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "lcms_fixtures.h"
#include "lcms_support.h"
#include "profile/qor_profile.h"
#include "transform/black_point.h"
#include "transform/composite_transforms.h"
#include "transform/construction.h"
#include "transform/engine/engine_transform.h"
#include "transform/special_transforms.h"
#include "transform_procs_fixture.h"
#include "temp_dir.h"

namespace {

QORProfile* Internal(QORProfileRef p) { return static_cast<QORProfile*>(reinterpret_cast<QORPooled*>(p)); }
QORTransform* Internal(QORTransformRef t) { return static_cast<QORTransform*>(reinterpret_cast<QORPooled*>(t)); }

// A version 2 gray profile of the class given whose device 0 is white.
Bytes InvertedGray(cmsProfileClassSignature deviceClass) {
  cmsUInt16Number table[2] = {65535, 0};
  cmsToneCurve* curve = cmsBuildTabulatedToneCurve16(nullptr, 2, table);
  LcmsProfile p(cmsCreateGrayProfile(cmsD50_xyY(), curve));
  cmsFreeToneCurve(curve);
  cmsSetDeviceClass(p.get(), deviceClass);
  cmsSetProfileVersion(p.get(), 2.1);
  return LcmsProfileBytes(p.get());
}

// A Lab to Lab transform that replaces L by out[i] for the ramp's lightness i (the 8-bit
// value on the 15-bit+1 scale, (i * 257 + 1) >> 1), a and b kept.
class LightnessTable : public QORTransform {
 public:
  LightnessTable(QORGlobals* engine, const std::vector<uint16_t>& out)
      : QORTransform(engine, nullptr, 0, FourCC("Lab "), FourCC("Lab "), 0, 0, 0), out_(out) {}
  void ApplyPixels(const void* source, void* destination, uint32_t count, uint32_t, uint32_t) override {
    const uint16_t* s = static_cast<const uint16_t*>(source);
    uint16_t* d = static_cast<uint16_t*>(destination);
    for (uint32_t p = 0; p < 4 * count; p += 4) {
      std::copy(s + p, s + p + 4, d + p);
      d[p + 1] = out_[std::min<uint32_t>(255, 2u * s[p + 1] / 257)];
    }
  }

 private:
  std::vector<uint16_t> out_;
};

uint32_t RampL(uint32_t i) { return (i * 257 + 1) >> 1; }

// The black the fit should find, worked out on its own: the least squares quadratic through
// the normalised outputs inside the band, its zero clamped to [0, 0.5].
int ExpectedFit(const std::vector<uint16_t>& out, double ylo, double yhi) {
  std::vector<int> o(out.begin(), out.end());
  for (int i = 254; i >= 0; --i) o[i] = std::min(o[i], o[i + 1]);
  const double lo = o[0], range = o[255] - lo;
  long double S[5] = {}, T[3] = {};
  for (int i = 1; i <= 254; ++i) {
    const long double x = i / 255.0L, y = (o[i] - lo) / range;
    if (!(y >= ylo && y < yhi)) continue;
    long double p = 1;
    for (int k = 0; k < 5; ++k, p *= x) S[k] += p;
    T[0] += y, T[1] += x * y, T[2] += x * x * y;
  }
  // Cramer's rule on [[S4 S3 S2] [S3 S2 S1] [S2 S1 S0]] (q2 q1 q0) = (T2 T1 T0).
  auto det = [](long double a, long double b, long double c, long double d, long double e, long double f,
                long double g, long double h, long double k) {
    return a * (e * k - f * h) - b * (d * k - f * g) + c * (d * h - e * g);
  };
  const long double D = det(S[4], S[3], S[2], S[3], S[2], S[1], S[2], S[1], S[0]);
  const long double q2 = det(T[2], S[3], S[2], T[1], S[2], S[1], T[0], S[1], S[0]) / D;
  const long double q1 = det(S[4], T[2], S[2], S[3], T[1], S[1], S[2], T[0], S[0]) / D;
  const long double q0 = det(S[4], S[3], T[2], S[3], S[2], T[1], S[2], S[1], T[0]) / D;
  long double x0;
  if (std::fabs(q2) <= 1e-6) {
    if (q1 <= 1e-6) return 0;
    x0 = -q0 / q1;
  } else {
    const long double disc = q1 * q1 - 4 * q2 * q0;
    if (!(disc > 0)) return 0;
    x0 = (std::sqrt(disc) - q1) / (2 * q2);
  }
  x0 = std::clamp(x0, 0.0L, 0.5L);
  return int(std::floor(x0 * 32768 + 0.5));
}

}  // namespace

class Construction : public TransformProcs {
 protected:
  void SetUp() override {
    TransformProcs::SetUp();
    if (!LcmsFixturesAvailable()) GTEST_SKIP() << "Little CMS not available";
    const TempDir scratch("qor_transform_procs_construction");
  const std::string& dir = scratch.Path();
    srgb = Open(LcmsSRGBBytes());
    press = Open(ReadFileBytes(WriteFixtureProfile(FixtureKind::kCmykPress, dir)));
    matrixV2 = Open(ReadFileBytes(WriteFixtureProfile(FixtureKind::kMatrixRgbV2, dir)));
    tableV4 = Open(ReadFileBytes(WriteFixtureProfile(FixtureKind::kLutAtoBRgbLab, dir)));
    grayV4 = Open(ReadFileBytes(WriteFixtureProfile(FixtureKind::kGrayV4, dir)));
  }
  void TearDown() override {
    Release(grayV4);
    Release(tableV4);
    Release(matrixV2);
    Release(press);
    Release(srgb);
    TransformProcs::TearDown();
  }

  // MakeTransformFromProfiles under the engine lock; one reference for the caller.
  QORTransform* Build(QORProfileRef s, QORProfileRef d, uint32_t word, uint8_t compensation,
                      QORTransformFlags flags = kQORProbeFlags, uint32_t engineKind = 0, uint32_t kind = 0) {
    QOREngineLock hold(engine);
    return MakeTransformFromProfiles(Internal(s), d ? Internal(d) : nullptr, word, compensation, flags, engineKind,
                                     0, kind);
  }
  void Drop(QORTransform* t) {
    QOREngineLock hold(engine);
    t->UnReference();
  }

  QORProfileRef srgb = nullptr, press = nullptr, matrixV2 = nullptr;
  QORProfileRef tableV4 = nullptr, grayV4 = nullptr;  // mAB/mBA tables; a kTRC
};

// The black points the built-in engine receives (its transform keeps them in its key). The
// version 4 perceptual reference black belongs to perceptual and saturation tables only: a
// version 4 matrix/TRC or gray TRC profile keeps its own black.
TEST_F(Construction, BlackPointsHandedToTheEngine) {
  uint16_t pressBlack;
  {
    QOREngineLock hold(engine);
    pressBlack = Internal(press)->DestinationBlackPoint(1, 0, 0);
  }
  EXPECT_GT(pressBlack, 600);  // about L* 2.6
  constexpr uint16_t kRef = kQORPerceptualBlackL;
  struct Case {
    const char* what;
    QORProfileRef source;
    QORProfileRef destination;
    uint32_t word;
    uint8_t compensation;
    uint16_t sourceBlack;
    int destinationBlack;  // -1: the press's estimated black
  };
  const Case cases[] = {
      {"version 4 table source, perceptual", tableV4, press, 0, 0, kRef, 0},
      {"version 4 table source, saturation falls back to A2B0", tableV4, press, 2, 0,
       kRef, 0},
      {"version 4 table source, relative colorimetric", tableV4, press, 1, 0, 0, 0},
      {"version 4 table destination, perceptual", matrixV2, tableV4, 0, 0, 0, kRef},
      {"version 4 table destination, source intent 1", matrixV2, tableV4, 0x8001,
       0, 0, kRef},
      {"version 4 matrix source, perceptual", srgb, press, 0, 0, 0, 0},
      {"version 4 matrix source, saturation", srgb, press, 2, 0, 0, 0},
      {"version 4 matrix destination, perceptual", matrixV2, srgb, 0, 0, 0, 0},
      {"version 4 gray TRC source, perceptual", grayV4, press, 0, 0, 0, 0},
      {"compensated", srgb, press, 1, 1, 0, -1},
      {"absolute ignores compensation", srgb, press, 3, 1, 0, 0},
      {"absolute source intent, compensation asked", srgb, press, 0x8103, 1, 0, 0},
      {"version 2 source, perceptual", matrixV2, press, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    QORTransform* t = Build(c.source, c.destination, c.word, c.compensation);
    auto* e = dynamic_cast<QOREngineTransform*>(t);
    ASSERT_NE(e, nullptr) << c.what;
    EXPECT_EQ(e->key.sourceBlackL, c.sourceBlack) << c.what;
    EXPECT_EQ(e->key.destinationBlackL, c.destinationBlack < 0 ? pressBlack : c.destinationBlack) << c.what;
    Drop(t);
  }
}

// A version 4 matrix/TRC profile against a version 2 one in perceptual and saturation
// rendering: the chain is the colorimetric one (no black scaling), black stays black, the
// shadows are neither crushed nor lifted, and the result is Little CMS's.
TEST_F(Construction, Version4MatrixPairKeepsBlackAtBlack) {
  const LcmsProfile v4 = OpenLcms(LcmsSRGBBytes());
  const TempDir scratch("qor_transform_procs_v4_black");
  const LcmsProfile v2 = OpenLcms(ReadFileBytes(WriteFixtureProfile(FixtureKind::kMatrixRgbV2, scratch.Path())));
  ASSERT_TRUE(v4 && v2);
  // Black and the next ten 8-bit neutrals, then a coarse grid.
  std::vector<uint16_t> in;
  for (uint16_t v = 0; v <= 10; ++v) {
    const uint16_t q = uint16_t((v * 257 + 1) >> 1);
    in.insert(in.end(), {0, q, q, q});
  }
  for (int r = 0; r < 5; ++r)
    for (int g = 0; g < 5; ++g)
      for (int b = 0; b < 5; ++b) in.insert(in.end(), {0, uint16_t(r * 8192), uint16_t(g * 8192), uint16_t(b * 8192)});
  const uint32_t count = uint32_t(in.size() / 4);
  std::vector<double> reference;
  for (size_t i = 0; i < in.size(); ++i)
    if (i % 4 != 0) reference.push_back(in[i] / 32768.0);
  struct Direction {
    const char* what;
    QORProfileRef from, to;
    cmsHPROFILE fromL, toL;
    // Both engines evaluate the same curves and matrices. Into the version 2 side, this engine
    // inverts its gamma 2.2 curve into a 2049-entry table: the first cell, 0 to 0.031, is
    // linear where the inverse rises steeply, up to 0.009 below it; above that cell, and into
    // the version 4 sRGB curve with its linear foot, 16-bit rounding is all that is left.
    double bound;
  };
  const Direction directions[] = {
      {"version 4 to version 2", srgb, matrixV2, v4.get(), v2.get(), 0.009},
      {"version 2 to version 4", matrixV2, srgb, v2.get(), v4.get(), 3e-4},
  };
  auto apply = [&](const Direction& d, uint32_t intent) {
    QORTransformRef t = Make(d.from, d.to, intent);
    std::vector<uint16_t> out(in.size());
    EXPECT_NE(t, nullptr);
    if (t != nullptr) {
      EXPECT_EQ(ApplyTransform(t, in.data(), out.data(), count, QORPacking_PRGB, QORPacking_PRGB, nullptr), 0u);
      Release(t);
    }
    return out;
  };
  for (const Direction& d : directions) {
    const std::vector<uint16_t> colorimetric = apply(d, 1);
    for (uint32_t intent : {0u, 2u}) {
      SCOPED_TRACE(std::string(d.what) + " intent " + std::to_string(intent));
      const std::vector<uint16_t> out = apply(d, intent);
      EXPECT_EQ(out, colorimetric);
      for (int c = 1; c < 4; ++c) EXPECT_EQ(out[c], 0) << "black";
      for (uint32_t p = 1; p <= 10; ++p)
        for (int c = 1; c < 4; ++c) EXPECT_GT(out[4 * p + c], out[4 * (p - 1) + c]) << "neutral " << p;
      LcmsTransform ref(cmsCreateTransform(d.fromL, TYPE_RGB_DBL, d.toL, TYPE_RGB_DBL, intent,
                                           cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE));
      ASSERT_TRUE(ref);
      std::vector<double> theirs(reference.size());
      cmsDoTransform(ref.get(), reference.data(), theirs.data(), count);
      double worst = 0;
      for (uint32_t p = 0; p < count; ++p)
        for (int c = 0; c < 3; ++c)
          worst = std::max(worst, std::fabs(out[4 * p + 1 + c] / 32768.0 - std::clamp(theirs[3 * p + c], 0.0, 1.0)));
      EXPECT_LE(worst, d.bound);
    }
  }
}

// 'ppok' between two CMYK profiles takes the built-in engine even when an external CMM was
// chosen, clears 'ovrn' and compensates; towards RGB it is dropped.
TEST_F(Construction, BlackPreservationRules) {
  const Bytes minimal = ReadFileBytes(QOR_CORPUS_DIR "/real/qcms/ps_cmyk_min.icc");
  if (minimal.empty()) GTEST_SKIP() << "corpus not available";
  QORProfileRef other = Open(minimal);
  QORTransformFlags flags = kQORProbeFlags;
  flags.ppok = 1;
  flags.ovrn = 1;
  QORTransform* t = Build(other, press, 1, 0, flags, FourCC("icm2"));
  // The black-preserving transform: one table, keyed with 'ppok' and both black points.
  auto* e = dynamic_cast<QOREngineTransform*>(t);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->key.flags.ppok, 1);
  ASSERT_NE(e->Steps(), nullptr);
  EXPECT_EQ(e->Steps()->Next(), nullptr);
  EXPECT_EQ(t->IsOverRange(), false);
  uint16_t bs, bd;
  {
    QOREngineLock hold(engine);
    bs = Internal(other)->SourceBlackPoint(1, 0, 0);
    bd = Internal(press)->DestinationBlackPoint(1, 0, 0);
  }
  EXPECT_EQ(e->key.sourceBlackL, bs);
  EXPECT_EQ(e->key.destinationBlackL, bd);
  Drop(t);
  // Towards RGB 'ppok' does not apply, and 'ovrn' stays.
  t = Build(press, srgb, 1, 0, flags);
  EXPECT_TRUE(t->IsOverRange());
  Drop(t);
  Release(other);
}

// Distinct profile objects with the same space and fingerprint give an identity; a gamut
// test between them is an identity gamut test.
TEST_F(Construction, EqualProfilesGiveIdentities) {
  QORProfileRef copy = nullptr;
  {
    QOREngineLock hold(engine);
    const uint8_t text[] = {'t', 'e', 'x', 't', 0, 0, 0, 0, 'x', 0, 0, 0};
    copy = reinterpret_cast<QORProfileRef>(
        static_cast<QORPooled*>(QORProfile::AddTag(Internal(press), FourCC("cprt"), sizeof text, text)));
  }
  ASSERT_NE(copy, press);
  for (uint32_t kind : {0u, 1u}) {
    QORTransform* t = Build(press, copy, 1, 1, kQORProbeFlags, 0, kind);
    EXPECT_TRUE(t->IsNOP());
    EXPECT_EQ(t->Kind(), kind);
    EXPECT_EQ(t->SourceSpace(), FourCC("CMYK"));
    Drop(t);
  }
  // Through the procedure: all inside.
  QORTransformRef g = nullptr;
  ASSERT_EQ(MakeGamutTest(&g, press, copy, 0, nullptr), 0u);
  const uint16_t cmyk[8] = {0, 0, 0, 0, 32768, 32768, 32768, 32768};
  uint8_t mask[2] = {};
  EXPECT_EQ(ApplyTransform(g, cmyk, mask, 2, QORPacking_CMYK, QORPacking_g8k0, nullptr), 0u);
  EXPECT_EQ(mask[0], 255);
  EXPECT_EQ(mask[1], 255);
  Release(g);
  // Between different profiles the round trip is sampled into a table: a gamut test from the
  // source space, with some colours in and some out.
  ASSERT_EQ(MakeGamutTest(&g, srgb, press, 0, nullptr), 0u);
  EXPECT_EQ(Internal(g)->Kind(), uint32_t(kQORGamutTest));
  EXPECT_EQ(Internal(g)->SourceSpace(), FourCC("RGB "));
  EXPECT_EQ(Internal(g)->DestinationSpace(), FourCC("GRAY"));
  const uint8_t rgb[8] = {0, 0, 0, 255, 0, 128, 128, 128};
  EXPECT_EQ(ApplyTransform(g, rgb, mask, 2, QORPacking_prgb, QORPacking_g8k0, nullptr), 0u);
  EXPECT_EQ(mask[0], 0) << "saturated blue";
  EXPECT_EQ(mask[1], 255) << "mid grey";
  Release(g);
  Release(copy);
}

// A version 2 gray profile of a class other than 'mntr' whose device 0 is white gets an
// inverting stage before it as a source and after it as a destination.
TEST_F(Construction, InvertedGrayProfilesGetAnInverter) {
  QORProfileRef printer = Open(InvertedGray(cmsSigOutputClass));
  QORProfileRef monitor = Open(InvertedGray(cmsSigDisplayClass));
  QORTransform* t = Build(printer, srgb, 1, 0);
  auto* c = dynamic_cast<QORConcatTransform*>(t);
  ASSERT_NE(c, nullptr);
  EXPECT_NE(dynamic_cast<QORInvertGrayTransform*>(c->First()), nullptr);
  // With the inverter in front the host's gray has the usual orientation: 0 black.
  const uint16_t gray[2] = {0, 32768};
  uint16_t rgb[8] = {};
  t->ApplyBuffer(gray, rgb, 2, QORPacking_G15K, QORPacking_PRGB, 0);
  EXPECT_LT(rgb[1], 800);
  EXPECT_GT(rgb[5], 32000);
  Drop(t);
  t = Build(srgb, printer, 1, 0);
  c = dynamic_cast<QORConcatTransform*>(t);
  ASSERT_NE(c, nullptr);
  EXPECT_NE(dynamic_cast<QORInvertGrayTransform*>(c->Second()), nullptr);
  Drop(t);
  t = Build(monitor, srgb, 1, 0);
  EXPECT_EQ(dynamic_cast<QORConcatTransform*>(t), nullptr);
  Drop(t);
  Release(monitor);
  Release(printer);
}

// A device link stands alone; an engine choice the list lacks falls back to the built-in
// engine; 'SetE' asks for a wrapper.
TEST_F(Construction, DeviceLinksEngineChoiceAndWrappers) {
  const TempDir scratch("qor_transform_procs_construction");
  const std::string& dir = scratch.Path();
  QORProfileRef link = Open(ReadFileBytes(WriteFixtureProfile(FixtureKind::kDeviceLinkV2, dir)));
  // An engine kind the list lacks is refused by the option list; a CMM it lacks becomes 0.
  const Options external{{QOR_OPT_CMS, QOR_CMS_ICM}};
  QORTransformRef t = static_cast<QORTransformRef>(reinterpret_cast<void*>(1));
  EXPECT_EQ(MakeColorTransform(&t, link, nullptr, 0, external.get()), QOR_ERR_UCMS);
  EXPECT_EQ(t, nullptr);
  const Options unknownCMM{{QOR_OPT_CMM, FourCC("lcms")}};
  ASSERT_EQ(MakeColorTransform(&t, link, nullptr, 0, unknownCMM.get()), 0u);
  uint32_t s = 0, d = 0;
  EXPECT_EQ(TransformColorSpaces(t, &s, &d), 0u);
  EXPECT_EQ(s, FourCC("RGB "));
  EXPECT_EQ(d, FourCC("CMYK"));
  const uint16_t white[4] = {0, 32768, 32768, 32768};
  uint16_t cmyk[4] = {};
  EXPECT_EQ(ApplyTransform(t, white, cmyk, 1, QORPacking_PRGB, QORPacking_CMYK, nullptr), 0u);
  EXPECT_GT(cmyk[0], 32000);  // no cyan ink for white
  Release(t);
  Release(link);

  // 'SetE' hands out a wrapper, shared by an equal request.
  const Options follow{{QOR_OPT_SETE, 1}};
  QORTransformRef again = nullptr;
  ASSERT_EQ(MakeColorTransform(&t, srgb, press, 1, follow.get()), 0u);
  ASSERT_EQ(MakeColorTransform(&again, srgb, press, 1, follow.get()), 0u);
  EXPECT_EQ(again, t);
  Release(again);
  Release(t);
}

// The fit's bands (0.1 to 0.5 of the output range for relative colorimetric, 0.03 to 0.25
// otherwise), the identity test of relative colorimetric (a departure of more than 1310
// above the lowest fifth of the range) and the caps (16339 from the extremes, 0.5 of the
// range from the fit).
TEST_F(Construction, BlackPointFitRules) {
  QOREngineLock hold(engine);
  auto curve = [&](std::vector<uint16_t> out) { return QORRef<QORTransform>(new (engine) LightnessTable(engine, out)); };
  // Black up to 0.1, then a curve no quadratic fits exactly: every band gives its own zero.
  std::vector<uint16_t> bent(256);
  for (uint32_t i = 0; i < 256; ++i)
    bent[i] = uint16_t(std::lround(32768 * std::pow(std::max(0.0, (i / 255.0 - 0.1) / 0.9), 1.5)));
  QORLabPixel initial;
  initial.L = 500;
  {
    QORRef<QORTransform> t = curve(bent);
    const int relative = ExpectedFit(bent, 0.1, 0.5), other = ExpectedFit(bent, 0.03, 0.25);
    EXPECT_GT(std::abs(relative - other), 100);
    EXPECT_NEAR(FitRoundTripBlack(t.Get(), initial, 1), relative, 1);
    EXPECT_NEAR(FitRoundTripBlack(t.Get(), initial, 0), other, 1);
    EXPECT_NEAR(FitRoundTripBlack(t.Get(), initial, 2), other, 1);
  }
  // The identity with one dip: the threshold is 0.2 x 32768 = 6553, ramp entry 51 (6554) the
  // first above it. A dip of more than 1310 there departs; at entry 50, or of 1310, it does not.
  struct Dip {
    uint32_t at;
    uint16_t depth;
    bool departs;
  };
  for (const Dip& d : {Dip{51, 1311, true}, Dip{51, 1310, false}, Dip{50, 1400, false}}) {
    std::vector<uint16_t> out(256);
    for (uint32_t i = 0; i < 256; ++i) out[i] = uint16_t(RampL(i));
    out[d.at] = uint16_t(out[d.at] - d.depth);
    QORRef<QORTransform> t = curve(out);
    const uint16_t black = FitRoundTripBlack(t.Get(), initial, 1);
    if (d.departs) {
      EXPECT_NE(black, 500) << d.at << " " << d.depth;
    } else {
      EXPECT_EQ(black, 500) << d.at << " " << d.depth;
    }
  }
  // A fit whose zero lies at 0.6 of the range is capped at 0.5: 16384.
  std::vector<uint16_t> late(256);
  for (uint32_t i = 0; i < 256; ++i) late[i] = uint16_t(std::max(0.0, (i / 255.0 - 0.6) / 0.4 * 32768));
  {
    QORRef<QORTransform> t = curve(late);
    EXPECT_EQ(FitRoundTripBlack(t.Get(), initial, 0), 16384);
  }
  // The darker extreme at L 20000 (L* 61) is capped at 16339.
  std::vector<uint16_t> light(256, 20000);
  light[255] = 32768;
  QORRef<QORTransform> t = curve(light);
  QORLabPixel pixel;
  EXPECT_EQ(BlackPointFromExtremes(t.Get(), &pixel), 16339);
  EXPECT_EQ(pixel.L, 16339);
}

// Extremes of spaces without a probe give no black; an identity round trip keeps the
// initial black for relative colorimetric and fits a zero black otherwise.
TEST_F(Construction, BlackPointEdgeCases) {
  QOREngineLock hold(engine);
  QORRef<QORTransform> luv(new (engine) QORNOPTransform(engine, 0, FourCC("Luv "), 0));
  QORLabPixel pixel;
  pixel.L = 77;
  EXPECT_EQ(BlackPointFromExtremes(luv.Get(), &pixel), 0);
  EXPECT_EQ(pixel.L, 0);
  EXPECT_EQ(pixel.a, 16384);
  QORRef<QORTransform> lab(new (engine) QORNOPTransform(engine, 0, FourCC("Lab "), 0));
  EXPECT_EQ(BlackPointFromExtremes(lab.Get()), 0);
  QORLabPixel initial;
  initial.L = 500;
  EXPECT_EQ(FitRoundTripBlack(lab.Get(), initial, 1), 500);
  EXPECT_LT(FitRoundTripBlack(lab.Get(), initial, 0), 200);
}
