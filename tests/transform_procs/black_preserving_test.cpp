// Black-ink renderings on real CMYK profiles: 'gr2k' from sRGB, 'ppok' and 'pall' between
// CMYK profiles, measured through Little CMS's reading of the destination profile.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "lcms_fixtures.h"
#include "lcms_support.h"
#include "temp_dir.h"
#include "transform_procs_fixture.h"

namespace {

constexpr uint32_t kOption(const char (&s)[5]) { return FourCC(s); }

struct NamedProfile {
  std::string name;
  Bytes bytes;
};

class BlackPreserving : public TransformProcs {
 protected:
  void SetUp() override {
    TransformProcs::SetUp();
    ProfileFromCode = Proc<QOR_ProfileFromCodeProc2>("ProfileFromCode");
    ProfileSize = Proc<QOR_ProfileSizeProc2>("ProfileSize");
    ProfileData = Proc<QOR_ProfileDataProc2>("ProfileData");
    ASSERT_NE(ProfileFromCode, nullptr);
  }

  // Ghostscript's default CMYK, the press fixture and the built-in 'pel5', those available.
  std::vector<NamedProfile> CMYKProfiles() {
    std::vector<NamedProfile> out;
    Bytes gs = ReadFileBytes("/usr/share/color/icc/ghostscript/default_cmyk.icc");
    if (!gs.empty()) out.push_back({"ghostscript default_cmyk", gs});
    if (LcmsFixturesAvailable())
      out.push_back({"press fixture", ReadFileBytes(WriteFixtureProfile(FixtureKind::kCmykPress, dir.Path()))});
    QORProfileRef pel5 = nullptr;
    if (ProfileFromCode(&pel5, FourCC("pel5")) == 0) {
      uint32_t size = 0;
      EXPECT_EQ(ProfileSize(pel5, &size), 0u);
      Bytes bytes(size);
      EXPECT_EQ(ProfileData(pel5, bytes.data()), 0u);
      out.push_back({"built-in pel5", bytes});
      Release(pel5);
    }
    return out;
  }

  // 'CMYK' words (complement of the ink) to Lab through Little CMS.
  static std::vector<cmsCIELab> LabOfCMYK(const Bytes& profile, const std::vector<uint16_t>& cmyk) {
    LcmsProfile p = OpenLcms(profile);
    LcmsProfile lab(cmsCreateLab4Profile(nullptr));
    LcmsTransform t(cmsCreateTransform(p.get(), TYPE_CMYK_DBL, lab.get(), TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                       cmsFLAGS_NOCACHE));
    const size_t n = cmyk.size() / 4;
    std::vector<double> in(n * 4);
    for (size_t i = 0; i < cmyk.size(); ++i) in[i] = (1.0 - std::min<uint16_t>(cmyk[i], 32768) / 32768.0) * 100.0;
    std::vector<cmsCIELab> out(n);
    cmsDoTransform(t.get(), in.data(), out.data(), cmsUInt32Number(n));
    return out;
  }

  // 'CMYK' words to relative luminance through Little CMS.
  static std::vector<double> LuminanceOfCMYK(const Bytes& profile, const std::vector<uint16_t>& cmyk) {
    const std::vector<cmsCIELab> lab = LabOfCMYK(profile, cmyk);
    std::vector<double> y(lab.size());
    for (size_t i = 0; i < lab.size(); ++i) {
      cmsCIEXYZ xyz;
      cmsLab2XYZ(cmsD50_XYZ(), &xyz, &lab[i]);
      y[i] = xyz.Y;
    }
    return y;
  }

  std::vector<uint16_t> Apply(QORTransformRef t, const std::vector<uint16_t>& in, uint32_t from) {
    std::vector<uint16_t> out(in.size());
    EXPECT_EQ(ApplyTransform(t, in.data(), out.data(), uint32_t(in.size() / 4), from, QORPacking_CMYK, nullptr), 0u);
    return out;
  }

  static double Ink(uint16_t v) { return 1.0 - std::min<uint16_t>(v, 32768) / 32768.0; }

  TempDir dir{"qor_black"};
  QOR_ProfileFromCodeProc2 ProfileFromCode = nullptr;
  QOR_ProfileSizeProc2 ProfileSize = nullptr;
  QOR_ProfileDataProc2 ProfileData = nullptr;
};

// 'PRGB' pixels of the 33-point grid.
std::vector<uint16_t> RGBGrid() {
  std::vector<uint16_t> v;
  for (uint32_t r = 0; r <= 32; ++r)
    for (uint32_t g = 0; g <= 32; ++g)
      for (uint32_t b = 0; b <= 32; ++b) v.insert(v.end(), {0, uint16_t(r * 1024), uint16_t(g * 1024), uint16_t(b * 1024)});
  return v;
}

// sRGB grid colours through Little CMS, scaled toward white so that black lands on the
// luminance of full black ink of the CMYK profile, printed and read back as Lab.
struct Rescale {
  std::vector<cmsCIELab> lab;  // printed and read back
  std::vector<double> L;       // L* of the scaled luminance itself
};
Rescale RescaledPrint(const Bytes& cmyk, const std::vector<uint16_t>& prgb) {
  LcmsProfile srgb(cmsCreate_sRGBProfile()), press = OpenLcms(cmyk), xyz(cmsCreateXYZProfile()),
      lab(cmsCreateLab4Profile(nullptr));
  const cmsUInt32Number intent = INTENT_RELATIVE_COLORIMETRIC, flags = cmsFLAGS_NOCACHE;
  LcmsTransform toXYZ(cmsCreateTransform(srgb.get(), TYPE_RGB_DBL, xyz.get(), TYPE_XYZ_DBL, intent, flags));
  LcmsTransform kToXYZ(cmsCreateTransform(press.get(), TYPE_CMYK_DBL, xyz.get(), TYPE_XYZ_DBL, intent, flags));
  LcmsTransform print(cmsCreateTransform(xyz.get(), TYPE_XYZ_DBL, press.get(), TYPE_CMYK_DBL, intent, flags));
  LcmsTransform read(cmsCreateTransform(press.get(), TYPE_CMYK_DBL, lab.get(), TYPE_Lab_DBL, intent, flags));
  const double solidK[4] = {0, 0, 0, 100};
  cmsCIEXYZ kb;
  cmsDoTransform(kToXYZ.get(), solidK, &kb, 1);
  const double black[3] = {0, 0, 0};
  cmsCIEXYZ rb;
  cmsDoTransform(toXYZ.get(), black, &rb, 1);
  const double s = (1.0 - kb.Y) / (1.0 - rb.Y);
  const size_t n = prgb.size() / 4;
  Rescale out;
  out.lab.resize(n);
  out.L.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const double rgb[3] = {prgb[i * 4 + 1] / 32768.0, prgb[i * 4 + 2] / 32768.0, prgb[i * 4 + 3] / 32768.0};
    cmsCIEXYZ v;
    cmsDoTransform(toXYZ.get(), rgb, &v, 1);
    const cmsCIEXYZ* w = cmsD50_XYZ();
    cmsCIEXYZ scaled{w->X - (w->X - v.X) * s, w->Y - (w->Y - v.Y) * s, w->Z - (w->Z - v.Z) * s};
    cmsCIELab lab;
    cmsXYZ2Lab(w, &lab, &scaled);
    out.L[i] = lab.L;
    double inks[4];
    cmsDoTransform(print.get(), &scaled, inks, 1);
    cmsDoTransform(read.get(), inks, &out.lab[i], 1);
  }
  return out;
}

TEST_F(BlackPreserving, NeutralsOfSRGBPrintWithBlackAlone) {
  QORProfileRef srgb = Open(LcmsSRGBBytes());
  const Options kOnly{{kOption("gr2k"), 1}};
  for (const NamedProfile& cmyk : CMYKProfiles()) {
    SCOPED_TRACE(cmyk.name);
    QORProfileRef press = Open(cmyk.bytes);
    QORTransformRef plain = Make(srgb, press, 1);
    QORTransformRef black = Make(srgb, press, 1, kOnly.get());
    ASSERT_NE(black, plain);
    const std::vector<uint16_t> grid = RGBGrid();
    const std::vector<uint16_t> a = Apply(plain, grid, QORPacking_PRGB);
    const std::vector<uint16_t> b = Apply(black, grid, QORPacking_PRGB);

    // The gray ramp: no colour ink, black never growing toward white.
    double lastK = 2.0;
    for (uint32_t k = 0; k <= 32; ++k) {
      const size_t at = ((size_t(k) * 33 + k) * 33 + k) * 4;
      for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(b[at + ch], 32768u) << "gray " << k << " channel " << ch;
      EXPECT_LE(Ink(b[at + 3]), lastK) << "gray " << k;
      lastK = Ink(b[at + 3]);
    }
    EXPECT_GT(Ink(b[3]), 0.5) << "the RGB black takes much black ink";
    EXPECT_EQ(b[b.size() - 1], 32768u) << "white takes none";

    // What the K-only rescale predicts, through Little CMS: sRGB's XYZ moved toward white so
    // that the RGB black gets the luminance of full black ink, then printed.
    const Rescale expect = RescaledPrint(cmyk.bytes, grid);
    const std::vector<cmsCIELab> lb = LabOfCMYK(cmyk.bytes, b), la = LabOfCMYK(cmyk.bytes, a);
    double rampToRescale = 0, rampToPlain = 0;
    for (uint32_t k = 0; k <= 32; ++k) {
      const size_t at = (size_t(k) * 33 + k) * 33 + k;
      rampToRescale = std::max(rampToRescale, std::fabs(lb[at].L - expect.L[at]));
      rampToPlain = std::max(rampToPlain, std::fabs(lb[at].L - la[at].L));
    }
    double far = 0;
    for (uint32_t r = 0; r <= 32; ++r)
      for (uint32_t g = 0; g <= 32; ++g)
        for (uint32_t bl = 0; bl <= 32; ++bl) {
          const uint32_t mx = std::max({r, g, bl}), mn = std::min({r, g, bl});
          if (mx - mn < 16) continue;
          const size_t at = (size_t(r) * 33 + g) * 33 + bl;
          far = std::max(far, cmsCIE2000DeltaE(&lb[at], &expect.lab[at], 1, 1, 1));
        }
    // Measured: the gray ramp within 0.01 L* of the rescale on all three profiles and 7 to
    // 24 L* away from the plain transform (whose rich black is darker, and whose white on
    // 'pel5' carries ink); away from the neutrals within 1.0 dE00 of the rescaled print and
    // 5.6 to 10.4 dE00 from the plain transform.
    EXPECT_GE(rampToPlain, 1.0) << "the rescale moves the ramp";
    EXPECT_LE(rampToRescale, 1.5);
    EXPECT_LE(far, 3.0);
    Release(black);
    Release(plain);
    Release(press);
  }
  Release(srgb);
}

// 'ppok': pure black stays on black ink alone with its lightness matched; 'pall': pure cyan
// stays on cyan alone.
TEST_F(BlackPreserving, CMYKToCMYKKeepsBlackAndSingleInks) {
  const std::vector<NamedProfile> profiles = CMYKProfiles();
  if (profiles.size() < 2) GTEST_SKIP() << "needs two CMYK profiles";
  // Black preservation compensates the black points: so does the plain transform compared.
  const Options ppok{{kOption("ppok"), 1}}, pall{{kOption("pall"), 1}}, compensate{{kOption("kptc"), 1}};
  for (size_t si = 0; si < profiles.size(); ++si)
    for (size_t di = 0; di < profiles.size(); ++di) {
      if (si == di) continue;
      const NamedProfile &from = profiles[si], &to = profiles[di];
      SCOPED_TRACE(from.name + " to " + to.name);
      QORProfileRef s = Open(from.bytes), d = Open(to.bytes);
      QORTransformRef plain = Make(s, d, 1, compensate.get()), keepK = Make(s, d, 1, ppok.get()), keepAll = Make(s, d, 1, pall.get());
      std::vector<uint16_t> blacks, cyans;
      for (uint32_t i = 0; i < 16; ++i) {
        const uint16_t v = uint16_t(32768 - std::lround(i * 32768.0 / 15));
        blacks.insert(blacks.end(), {32768, 32768, 32768, v});
        cyans.insert(cyans.end(), {v, 32768, 32768, 32768});
      }
      // (With 'pall' the single-ink pulls also reach light blacks near a paper that the
      // destination prints with some ink, so only 'ppok' promises black alone.)
      {
        const std::vector<uint16_t> k = Apply(keepK, blacks, QORPacking_CMYK);
        const std::vector<uint16_t> o = Apply(plain, blacks, QORPacking_CMYK);
        // Black alone, unless the plain rendering already has at least the black-only
        // amount of black ink (paper, or a solid black printed rich): then it keeps its inks.
        const std::vector<double> ys = LuminanceOfCMYK(from.bytes, blacks), yd = LuminanceOfCMYK(to.bytes, k);
        const double ys1 = ys[15], yd1 = LuminanceOfCMYK(to.bytes, {32768, 32768, 32768, 0})[0];
        double worst = 0;
        for (uint32_t i = 0; i < 16; ++i) {
          bool kept = true;
          for (int ch = 0; ch < 4; ++ch) kept = kept && std::abs(int(k[i * 4 + ch]) - int(o[i * 4 + ch])) <= 4;
          if (kept) continue;
          for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(k[i * 4 + ch], 32768u) << "black " << i << " channel " << ch;
          // Matched in luminance once each side's own black is taken out in proportion to
          // the ink: Y - ink x Y(solid black) agrees on both sides.
          const double us = Ink(blacks[i * 4 + 3]), ud = Ink(k[i * 4 + 3]);
          worst = std::max(worst, std::fabs((ys[i] - us * ys1) - (yd[i] - ud * yd1)));
        }
        // Measured: within 0.007 between these profiles.
        EXPECT_LE(worst, 0.02) << "luminance of black";
      }
      const std::vector<uint16_t> c = Apply(keepAll, cyans, QORPacking_CMYK);
      for (uint32_t i = 0; i < 16; ++i)
        for (int ch = 1; ch < 4; ++ch) EXPECT_EQ(c[i * 4 + ch], 32768u) << "cyan " << i << " channel " << ch;
      EXPECT_GT(Ink(c[15 * 4]), 0.5) << "solid cyan stays solid";

      // Colours far from the black axis keep to the plain transform.
      std::vector<uint16_t> grid;
      for (uint32_t cc = 0; cc < 16; cc += 3)
        for (uint32_t m = 0; m < 16; m += 3)
          for (uint32_t y = 0; y < 16; y += 3)
            for (uint32_t kk = 0; kk < 16; kk += 5) {
              if (std::max({cc, m, y}) < 12) continue;
              auto lv = [](uint32_t i) { return uint16_t(32768 - std::lround(i * 32768.0 / 15)); };
              grid.insert(grid.end(), {lv(cc), lv(m), lv(y), lv(kk)});
            }
      const std::vector<uint16_t> pa = Apply(plain, grid, QORPacking_CMYK), pk = Apply(keepK, grid, QORPacking_CMYK);
      const std::vector<cmsCIELab> la = LabOfCMYK(to.bytes, pa), lk = LabOfCMYK(to.bytes, pk);
      double far = 0;
      for (size_t i = 0; i < la.size(); ++i) {
        const double de = cmsCIE2000DeltaE(&la[i], &lk[i], 1, 1, 1);
        far = std::max(far, de);
      }
      // Measured: at most 0.01 dE00 (the table's rounding).
      EXPECT_LE(far, 3.0);
      Release(plain);
      Release(keepK);
      Release(keepAll);
      Release(s);
      Release(d);
    }
}

}  // namespace

namespace {

// An RGB profile whose black is white (every curve constant at 1): the K-only rescale has
// nothing to divide by and leaves the samples; everything prints without ink.
TEST_F(BlackPreserving, AnRGBBlackAtWhiteIsNotRescaled) {
  if (!LcmsFixturesAvailable()) GTEST_SKIP() << "Little CMS fixtures not available";
  const uint16_t flat[2] = {65535, 65535};
  cmsToneCurve* curve = cmsBuildTabulatedToneCurve16(nullptr, 2, flat);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
  LcmsProfile white(cmsCreateRGBProfile(cmsD50_xyY(), &primaries, curves));
  cmsFreeToneCurve(curve);
  QORProfileRef source = Open(LcmsProfileBytes(white.get()));
  QORProfileRef press = Open(ReadFileBytes(WriteFixtureProfile(FixtureKind::kCmykPress, dir.Path())));
  const Options kOnly{{kOption("gr2k"), 1}};
  QORTransformRef plain = Make(source, press, 1), black = Make(source, press, 1, kOnly.get());
  ASSERT_NE(black, nullptr);
  const std::vector<uint16_t> grid = RGBGrid();
  const std::vector<uint16_t> a = Apply(plain, grid, QORPacking_PRGB), b = Apply(black, grid, QORPacking_PRGB);
  for (size_t i = 0; i < b.size(); ++i) ASSERT_NEAR(b[i], a[i], 4) << "sample " << i;
  for (uint32_t k = 0; k <= 32; ++k) EXPECT_EQ(b[((size_t(k) * 33 + k) * 33 + k) * 4 + 3], 32768u) << "gray " << k;
  Release(black);
  Release(plain);
  Release(press);
  Release(source);
}

}  // namespace
