// Cross-check of the embedded profiles with Little CMS: every profile opens there with the
// class, spaces and version it claims and every tag reads; the standard spaces convert white,
// black, primaries and mid-tones as their published colorimetry says; the identity, printer,
// YCbCr, film and colour-vision models behave as documented.

#include <gtest/gtest.h>

#if defined(QOR_HAVE_LCMS2)

#include <lcms2.h>

#include <cmath>
#include <string>
#include <vector>

#include "colorimetry.h"
#include "printer_model.h"
#include "profile/builtin_profile_data.h"

namespace {

using builtin_models::Vec3;

uint32_t Code(const char* s) {
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 | uint8_t(s[3]);
}

const BuiltinProfileBytes& Find(uint32_t code) {
  for (uint32_t i = 0; i < kBuiltinCodedProfileCount; ++i)
    if (kBuiltinEmbeddedProfiles[i].code == code) return kBuiltinEmbeddedProfiles[i];
  ADD_FAILURE() << "no profile " << code;
  return kBuiltinEmbeddedProfiles[0];
}

class Lcms {
 public:
  explicit Lcms(const BuiltinProfileBytes& p) : h_(cmsOpenProfileFromMem(p.bytes, p.size)) {}
  explicit Lcms(const char* code) : Lcms(Find(Code(code))) {}
  explicit Lcms(BuiltinUncodedProfile which) : Lcms(kBuiltinEmbeddedProfiles[static_cast<uint32_t>(which)]) {}
  explicit Lcms(cmsHPROFILE h) : h_(h) {}
  ~Lcms() {
    if (h_) cmsCloseProfile(h_);
  }
  Lcms(const Lcms&) = delete;
  Lcms& operator=(const Lcms&) = delete;
  cmsHPROFILE Get() const { return h_; }

 private:
  cmsHPROFILE h_;
};

// Converts one pixel; formats and intent as given, no optimisation so that the tags are
// evaluated as they stand.
template <class In, class Out>
void Convert(cmsHPROFILE from, cmsUInt32Number inFormat, const In* in, cmsHPROFILE to, cmsUInt32Number outFormat,
             Out* out, cmsUInt32Number intent = INTENT_RELATIVE_COLORIMETRIC) {
  cmsHTRANSFORM t = cmsCreateTransform(from, inFormat, to, outFormat, intent, cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
  ASSERT_NE(t, nullptr);
  cmsDoTransform(t, in, out, 1);
  cmsDeleteTransform(t);
}

double DeltaE(const double a[3], const double b[3]) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

void ExpectLab(const double lab[3], double L, double a, double b, double tolerance) {
  EXPECT_NEAR(lab[0], L, tolerance);
  EXPECT_NEAR(lab[1], a, tolerance);
  EXPECT_NEAR(lab[2], b, tolerance);
}

}  // namespace

TEST(BuiltinProfilesLcms, EveryProfileOpensAndEveryTagReads) {
  for (uint32_t i = 0; i < kBuiltinEmbeddedProfileCount; ++i) {
    SCOPED_TRACE(i);
    const BuiltinProfileBytes& p = kBuiltinEmbeddedProfiles[i];
    Lcms h(p);
    ASSERT_NE(h.Get(), nullptr);
    const uint8_t* b = p.bytes;
    auto be32 = [b](int at) { return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3]; };
    EXPECT_EQ(uint32_t(cmsGetDeviceClass(h.Get())), be32(12));
    EXPECT_EQ(uint32_t(cmsGetColorSpace(h.Get())), be32(16));
    EXPECT_EQ(uint32_t(cmsGetPCS(h.Get())), be32(20));
    EXPECT_EQ(cmsGetEncodedICCversion(h.Get()), be32(8));
    const cmsInt32Number count = cmsGetTagCount(h.Get());
    EXPECT_EQ(uint32_t(count), be32(128));
    for (cmsInt32Number t = 0; t < count; ++t) {
      const cmsTagSignature sig = cmsGetTagSignature(h.Get(), t);
      EXPECT_NE(cmsReadTag(h.Get(), sig), nullptr) << std::hex << uint32_t(sig);
    }
  }
}

// White, black and the mid-tone of the tone curve; primaries back at their published
// chromaticities once adapted back from D50 to the space's white.
TEST(BuiltinProfilesLcms, MatrixRGBSpacesFollowTheirColorimetry) {
  struct Case {
    const char* code;
    builtin_models::Primaries primaries;
    double midY;  // Y of RGB (0.5, 0.5, 0.5)
  } cases[] = {
      {"sRGB", builtin_models::kSRGB, builtin_models::SRGBToLinear(0.5)},
      {"aRGB", builtin_models::kAppleRGB, std::pow(0.5, 461.0 / 256.0)},
      {"TS98", builtin_models::kRGB1998, std::pow(0.5, 563.0 / 256.0)},
      {"cmat", builtin_models::kColorMatch, std::pow(0.5, 461.0 / 256.0)},
      {"lrRG", builtin_models::kROMM, 0.5},
  };
  Lcms lab(cmsCreateLab4Profile(nullptr));
  Lcms xyz(cmsCreateXYZProfile());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Lcms rgb(c.code);
    const double white[3] = {1, 1, 1}, black[3] = {0, 0, 0}, mid[3] = {0.5, 0.5, 0.5};
    double out[3];
    Convert(rgb.Get(), TYPE_RGB_DBL, white, lab.Get(), TYPE_Lab_DBL, out);
    ExpectLab(out, 100, 0, 0, 0.05);
    Convert(rgb.Get(), TYPE_RGB_DBL, black, lab.Get(), TYPE_Lab_DBL, out);
    ExpectLab(out, 0, 0, 0, 0.05);
    Convert(rgb.Get(), TYPE_RGB_DBL, mid, xyz.Get(), TYPE_XYZ_DBL, out);
    EXPECT_NEAR(out[1], c.midY, 0.0015);
    const Vec3 sourceWhite = c.primaries.whiteIsD50 ? builtin_models::kD50
                                                    : builtin_models::XYZFromChromaticity(c.primaries.wx, c.primaries.wy);
    const auto back = builtin_models::BradfordAdaptation(builtin_models::kD50, sourceWhite);
    const double expect[3][2] = {{c.primaries.rx, c.primaries.ry}, {c.primaries.gx, c.primaries.gy},
                                 {c.primaries.bx, c.primaries.by}};
    for (int k = 0; k < 3; ++k) {
      double primary[3] = {0, 0, 0};
      primary[k] = 1;
      Convert(rgb.Get(), TYPE_RGB_DBL, primary, xyz.Get(), TYPE_XYZ_DBL, out);
      const Vec3 adapted = builtin_models::Mul(back, Vec3{out[0], out[1], out[2]});
      const double sum = adapted[0] + adapted[1] + adapted[2];
      EXPECT_NEAR(adapted[0] / sum, expect[k][0], 0.0006) << "primary " << k;
      EXPECT_NEAR(adapted[1] / sum, expect[k][1], 0.0006) << "primary " << k;
    }
  }
}

// Gray curves: sRGB's, pure gammas, and the dot-gain models whose 50 % tone prints
// darker by the stated gain.
TEST(BuiltinProfilesLcms, GrayCurves) {
  struct Case {
    const char* code;
    double midY;
  } cases[] = {
      {"sGra", builtin_models::SRGBToLinear(0.5)}, {"GG18", std::pow(0.5, 461.0 / 256.0)},
      {"GG22", std::pow(0.5, 563.0 / 256.0)},      {"DG10", 0.40},
      {"DG15", 0.35},                              {"DG20", 0.30},
      {"DG25", 0.25},                              {"DG30", 0.20},
  };
  Lcms xyz(cmsCreateXYZProfile());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Lcms gray(c.code);
    const cmsUInt16Number in[3] = {0, 32768, 65535};
    for (int k = 0; k < 3; ++k) {
      double out[3];
      Convert(gray.Get(), TYPE_GRAY_16, &in[k], xyz.Get(), TYPE_XYZ_DBL, out);
      const double want = k == 0 ? 0.0 : k == 2 ? 1.0 : c.midY;
      EXPECT_NEAR(out[1], want, 0.002) << k;
    }
  }
}

TEST(BuiltinProfilesLcms, IdentitySpaces) {
  Lcms lab4(cmsCreateLab4Profile(nullptr));
  Lcms xyz(cmsCreateXYZProfile());
  Lcms ld50("LD50"), ld50lut16(BuiltinUncodedProfile::kLabD50Lut16);
  const double labs[][3] = {{50, 20, -30}, {100, 0, 0}, {0, 0, 0}, {75, -60, 90}};
  for (cmsHPROFILE h : {ld50.Get(), ld50lut16.Get()}) {
    for (const auto& v : labs) {
      double out[3];
      Convert(h, TYPE_Lab_DBL, v, lab4.Get(), TYPE_Lab_DBL, out);
      EXPECT_LT(DeltaE(v, out), 0.05) << v[0] << " " << v[1] << " " << v[2];
      Convert(lab4.Get(), TYPE_Lab_DBL, v, h, TYPE_Lab_DBL, out);
      EXPECT_LT(DeltaE(v, out), 0.05) << v[0] << " " << v[1] << " " << v[2];
    }
  }
  // PCS XYZ holds the connection space's values; Flat XYZ holds them relative to D50.
  Lcms pcs("pXYZ"), flat("fXYZ");
  const double in[3] = {0.5, 0.4, 0.3};
  double out[3];
  Convert(pcs.Get(), TYPE_XYZ_DBL, in, xyz.Get(), TYPE_XYZ_DBL, out);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[k], in[k], 0.0005);
  const double one[3] = {1, 1, 1};
  Convert(flat.Get(), TYPE_XYZ_DBL, one, xyz.Get(), TYPE_XYZ_DBL, out);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[k], builtin_models::kD50[k], 0.0005);
  Convert(xyz.Get(), TYPE_XYZ_DBL, in, flat.Get(), TYPE_XYZ_DBL, out);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[k], in[k] / builtin_models::kD50[k], 0.0005);
}

// The extended RGB encodings reach white and black at their coded values, and sRGB red.
TEST(BuiltinProfilesLcms, ExtendedRGBEncodings) {
  Lcms lab(cmsCreateLab4Profile(nullptr));
  Lcms srgb(cmsCreate_sRGBProfile());
  const cmsUInt16Number one8[3] = {65535, 0, 0};
  double red[3];
  Convert(srgb.Get(), TYPE_RGB_16, one8, lab.Get(), TYPE_Lab_DBL, red);
  struct Case {
    const char* code;
    cmsUInt16Number zero, one;  // codes of R' = 0 and R' = 1 (linear for scRGB)
  } cases[] = {{"esRG", 12288, 12288 + 32640}, {"scF4", 32768, 40960}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Lcms h(c.code);
    const cmsUInt16Number white[3] = {c.one, c.one, c.one}, black[3] = {c.zero, c.zero, c.zero},
                          r[3] = {c.one, c.zero, c.zero};
    double out[3];
    Convert(h.Get(), TYPE_RGB_16, white, lab.Get(), TYPE_Lab_DBL, out);
    ExpectLab(out, 100, 0, 0, 0.3);
    Convert(h.Get(), TYPE_RGB_16, black, lab.Get(), TYPE_Lab_DBL, out);
    EXPECT_NEAR(out[0], 0, 0.3);
    Convert(h.Get(), TYPE_RGB_16, r, lab.Get(), TYPE_Lab_DBL, out);
    EXPECT_LT(DeltaE(out, red), 0.6);
    // And back: the connection-space white encodes as the code of 1.
    const double labWhite[3] = {100, 0, 0};
    cmsUInt16Number code[3];
    Convert(lab.Get(), TYPE_Lab_DBL, labWhite, h.Get(), TYPE_RGB_16, code);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(code[k], c.one, 40) << k;
  }
  // ROMM RGB: D50 white, primaries at their chromaticities.
  Lcms romm("rRGB");
  Lcms xyz(cmsCreateXYZProfile());
  const cmsUInt16Number white[3] = {65535, 65535, 65535}, r[3] = {65535, 0, 0};
  double out[3];
  Convert(romm.Get(), TYPE_RGB_16, white, lab.Get(), TYPE_Lab_DBL, out);
  ExpectLab(out, 100, 0, 0, 0.1);
  Convert(romm.Get(), TYPE_RGB_16, r, xyz.Get(), TYPE_XYZ_DBL, out);
  EXPECT_NEAR(out[0] / (out[0] + out[1] + out[2]), 0.7347, 0.0006);
  EXPECT_NEAR(out[1] / (out[0] + out[1] + out[2]), 0.2653, 0.0006);
}

TEST(BuiltinProfilesLcms, YCbCrCodings) {
  Lcms lab(cmsCreateLab4Profile(nullptr));
  Lcms srgb(cmsCreate_sRGBProfile());
  const cmsUInt8Number srgbRed[3] = {255, 0, 0};
  double red[3];
  Convert(srgb.Get(), TYPE_RGB_8, srgbRed, lab.Get(), TYPE_Lab_DBL, red);
  // Y' 0.299, Cb −0.168736, Cr 0.5: sRGB red.
  struct Case {
    Lcms profile;
    cmsUInt32Number format;
    std::vector<cmsUInt16Number> white, black, red;
  };
  Case cases[] = {
      {Lcms("sYC8"), TYPE_YCbCr_8, {255, 128, 128}, {0, 128, 128}, {76, 85, 255}},
      {Lcms(BuiltinUncodedProfile::kSYCC16), TYPE_YCbCr_16, {65535, 32768, 32768}, {0, 32768, 32768},
       {19595, 21710, 65535}},
      {Lcms("esY8"), TYPE_YCbCr_8, {235, 128, 128}, {16, 128, 128}, {81, 90, 240}},
      {Lcms(BuiltinUncodedProfile::kESYCC8Converter), TYPE_YCbCr_8, {235, 128, 128}, {16, 128, 128}, {81, 90, 240}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.format);
    auto convert = [&](const std::vector<cmsUInt16Number>& v, double out[3]) {
      if (T_BYTES(c.format) == 1) {
        const cmsUInt8Number in[3] = {cmsUInt8Number(v[0]), cmsUInt8Number(v[1]), cmsUInt8Number(v[2])};
        Convert(c.profile.Get(), c.format, in, lab.Get(), TYPE_Lab_DBL, out);
      } else {
        Convert(c.profile.Get(), c.format, v.data(), lab.Get(), TYPE_Lab_DBL, out);
      }
    };
    double out[3];
    convert(c.white, out);
    ExpectLab(out, 100, 0, 0, 0.7);
    convert(c.black, out);
    EXPECT_NEAR(out[0], 0, 0.5);
    convert(c.red, out);
    EXPECT_LT(DeltaE(out, red), 2.0);
  }
}

// Ink model: paper white, a deep black, and Lab round trips through the inverse tables for
// colours inside the gamut; the gamut tag tells inside from outside.
TEST(BuiltinProfilesLcms, PrinterModels) {
  Lcms lab(cmsCreateLab4Profile(nullptr));
  for (const char* code : {"pel5", "pel9"}) {
    SCOPED_TRACE(code);
    Lcms cmyk(code);
    const double paper[4] = {0, 0, 0, 0}, solid[4] = {100, 100, 100, 100};
    double out[3];
    Convert(cmyk.Get(), TYPE_CMYK_DBL, paper, lab.Get(), TYPE_Lab_DBL, out);
    ExpectLab(out, 100, 0, 0, 0.6);
    Convert(cmyk.Get(), TYPE_CMYK_DBL, solid, lab.Get(), TYPE_Lab_DBL, out);
    EXPECT_LT(out[0], 20.0);
    EXPECT_GT(out[0], 2.0);
    // Round trips through the 8-bit tables (ink to Lab on a grid of 6 or 8, Lab to ink on 14
    // to 22) stay within 4 ΔE for the colours the ink model can print.
    const auto& model = std::string(code) == "pel5" ? builtin_models::Pelorin5Model() : builtin_models::Lumen9Model();
    const double candidates[][3] = {{50, 0, 0}, {70, 10, 10}, {40, -20, 20}, {80, 0, 30}, {60, 30, -20}, {30, 5, -5}};
    int printable = 0;
    for (const auto& v : candidates) {
      double modelInk[4];
      if (builtin_models::PrinterLabToInk(model, {v[0], v[1], v[2]}, modelInk) > 0.5) continue;
      ++printable;
      double ink[4], back[3];
      Convert(lab.Get(), TYPE_Lab_DBL, v, cmyk.Get(), TYPE_CMYK_DBL, ink);
      Convert(cmyk.Get(), TYPE_CMYK_DBL, ink, lab.Get(), TYPE_Lab_DBL, back);
      EXPECT_LT(DeltaE(v, back), 4.0) << v[0] << " " << v[1] << " " << v[2];
    }
    EXPECT_GE(printable, 4);
    // Neutral grays are printed with black ink.
    const double gray[3] = {35, 0, 0};
    double ink[4];
    Convert(lab.Get(), TYPE_Lab_DBL, gray, cmyk.Get(), TYPE_CMYK_DBL, ink);
    EXPECT_GT(ink[3], 20.0);

    auto* gamut = static_cast<cmsPipeline*>(cmsReadTag(cmyk.Get(), cmsSigGamutTag));
    ASSERT_NE(gamut, nullptr);
    // Inputs in the 16-bit legacy Lab encoding, scaled to [0, 1].
    auto encode = [](double L, double a, double b, cmsFloat32Number in[3]) {
      in[0] = cmsFloat32Number(L * 652.8 / 65535.0);
      in[1] = cmsFloat32Number((a + 128.0) * 256.0 / 65535.0);
      in[2] = cmsFloat32Number((b + 128.0) * 256.0 / 65535.0);
    };
    cmsFloat32Number in[3], mask[1];
    encode(60, 0, 0, in);
    cmsPipelineEvalFloat(in, mask, gamut);
    EXPECT_LT(mask[0], 0.1f);
    encode(50, 100, -100, in);
    cmsPipelineEvalFloat(in, mask, gamut);
    EXPECT_GT(mask[0], 0.9f);
  }
}

// Printing density: code 1023 is the profile white, the diffuse white at code 685 lies
// 18.35 times lower; the colorimetric tables invert each other.
TEST(BuiltinProfilesLcms, FilmPrintingDensity) {
  Lcms film(BuiltinUncodedProfile::kPrintingDensity);
  Lcms xyz(cmsCreateXYZProfile());
  const cmsUInt16Number top[3] = {65535, 65535, 65535};
  const cmsUInt16Number diffuse = cmsUInt16Number(std::lround(685.0 / 1023.0 * 65535.0));
  const cmsUInt16Number mid[3] = {diffuse, diffuse, diffuse};
  double out[3];
  Convert(film.Get(), TYPE_RGB_16, top, xyz.Get(), TYPE_XYZ_DBL, out);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[k], builtin_models::kD50[k], 0.002);
  Convert(film.Get(), TYPE_RGB_16, mid, xyz.Get(), TYPE_XYZ_DBL, out);
  EXPECT_NEAR(out[1], 1.0 / 18.35, 0.0015);
  cmsUInt16Number code[3];
  Convert(xyz.Get(), TYPE_XYZ_DBL, out, film.Get(), TYPE_RGB_16, code);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(code[k], diffuse, 80) << k;
}

// Dichromat simulation: white stays white; red collapses onto the simulated colour.
TEST(BuiltinProfilesLcms, ColourVisionSimulation) {
  Lcms xyz(cmsCreateXYZProfile());
  struct Case {
    const char* code;
    Vec3 simulatedRed;  // the simulation's linear RGB for red
  } cases[] = {{"cbpr", {0.11238, 0.11238, 0.00401}}, {"cbde", {0.29275, 0.29275, -0.02234}}};
  const auto m = builtin_models::RGBToD50(builtin_models::kSRGB);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Lcms h(c.code);
    const double white[3] = {1, 1, 1}, red[3] = {1, 0, 0};
    double out[3];
    Convert(h.Get(), TYPE_RGB_DBL, white, xyz.Get(), TYPE_XYZ_DBL, out);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[k], builtin_models::kD50[k], 0.001);
    Convert(h.Get(), TYPE_RGB_DBL, red, xyz.Get(), TYPE_XYZ_DBL, out);
    const Vec3 want = builtin_models::Mul(m, c.simulatedRed);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[k], std::max(want[k], 0.0), 0.002) << k;
    // The destination side is plain sRGB.
    double rgb[3];
    Convert(xyz.Get(), TYPE_XYZ_DBL, builtin_models::kD50.data(), h.Get(), TYPE_RGB_DBL, rgb);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(rgb[k], 1.0, 0.002) << k;
  }
}

#endif
