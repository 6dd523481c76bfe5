// JPEG 2000 Lab profiles: encoded Lab through Little CMS's reading of the lut tags against
// the CIE Lab-to-XYZ result, the descriptions and illuminants, and the declarations refused.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "profile/builtin_profiles.h"
#include "qor/errors.h"
#include "synthesis/color_temperature.h"
#include "synthesis/jpx_lab_profile.h"
#include "synthesis/preset_profile_procs.h"
#include "synthesis_test_support.h"
#include "temp_dir.h"

namespace {

constexpr double kToXYZ = 65535.0 / 32768.0;

std::array<double, 3> Eval(cmsHPROFILE p, cmsTagSignature tag, const double in[3]) {
  return LcmsEvalTag(p, tag, in, kToXYZ);
}

// CIE Lab to XYZ under the white.
std::array<double, 3> LabToXYZ(const double lab[3], const double white[3]) {
  const double fy = (lab[0] + 16) / 116, f[3] = {fy + lab[1] / 500, fy, fy - lab[2] / 200};
  std::array<double, 3> xyz{};
  for (int c = 0; c < 3; ++c) {
    const double r = f[c] > 6.0 / 29 ? f[c] * f[c] * f[c] : 3 * (6.0 / 29) * (6.0 / 29) * (f[c] - 4.0 / 29);
    xyz[c] = r * white[c];
  }
  return xyz;
}

std::string Description(cmsHPROFILE p) {
  wchar_t text[300];
  cmsGetProfileInfo(p, cmsInfoDescription, "en", "US", text, sizeof text);
  std::string ascii;
  for (wchar_t* c = text; *c; ++c) ascii += char(*c);
  return ascii;
}

class JPXLab : public ::testing::Test {
 protected:
  std::vector<uint8_t> Make(std::array<uint8_t, 3> bits, const JPXLabParams* params) {
    QORProfileRef out = nullptr;
    const uint32_t code = ProfileFromJPXLabParams(e.engine, &out, bits.data(), params);
    EXPECT_EQ(code, 0u);
    if (out == nullptr) return {};
    return ProfileBytes(Adopt(out).Get());
  }
  LUTEngine e;
};

// Encoded Lab of the default parameters (8 bits: L/100, a/170 + 128/255, b/200 + 96/255)
// gives the Lab of D50 through A2B1 and the same lifted to the black point through A2B0.
TEST_F(JPXLab, DefaultParametersDecodeLab) {
  const std::vector<uint8_t> bytes = Make({8, 8, 8}, nullptr);
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(BE32At(&bytes[8]), 0x04000000u);
  EXPECT_EQ(BE32At(&bytes[16]), FourCC("3CLR"));
  EXPECT_EQ(BE16At(&bytes[24]), 2002);
  EXPECT_EQ(BE32At(&bytes[40]), FourCC("APPL"));
  LcmsProfile p(bytes);
  ASSERT_NE(p.handle, nullptr);
  EXPECT_EQ(Description(p.handle), "JPX CIELAB bits/ch:(8,8,8) default parameters");
  const double* chad = static_cast<const double*>(cmsReadTag(p.handle, cmsSigChromaticAdaptationTag));
  ASSERT_NE(chad, nullptr);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(chad[3 * r + c], r == c ? 1.0 : 0.0, 1e-6);
  const double white[3] = {0.9642, 1.0, 0.8249};
  const double labs[][3] = {{100, 0, 0}, {0, 0, 0}, {50, 20, -30}, {75, -60, 70}, {5, 10, 10}, {30, 80, -70}};
  for (const auto& lab : labs) {
    const double in[3] = {lab[0] / 100, lab[1] / 170 + 128 / 255.0, lab[2] / 200 + 96 / 255.0};
    const auto expected = LabToXYZ(lab, white);
    const auto got = Eval(p.handle, cmsSigAToB1Tag, in);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], expected[c], 3e-4) << lab[0] << " " << lab[1] << " " << lab[2];
  }
  const double black[3] = {0, 128 / 255.0, 96 / 255.0};
  const auto b0 = Eval(p.handle, cmsSigAToB0Tag, black);
  const double kBlack[3] = {0.00336, 0.0034731, 0.00287};
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(b0[c], kBlack[c], 1e-4);
}

// A record names its illuminant; the white is adapted to D50.
TEST_F(JPXLab, IlluminantsOfARecord) {
  struct Case {
    uint32_t il;
    const char* name;
  } cases[] = {{0x00443635, "D65"}, {0x00005341, "A"}, {0x43540000 | 6500, "6500K"}};
  for (const Case& k : cases) {
    const JPXLabParams params{100, 0, 170, 128, 200, 96, k.il};
    const std::vector<uint8_t> bytes = Make({8, 8, 8}, &params);
    ASSERT_FALSE(bytes.empty()) << k.name;
    LcmsProfile p(bytes);
    ASSERT_NE(p.handle, nullptr);
    EXPECT_EQ(Description(p.handle),
              std::string("JPX CIELAB bits/ch:(8,8,8) RL:100 OL:0 Ra:170 Oa:128 Rb:200 Ob:96 IL:") + k.name);
    // Lab (100, 0, 0) is the illuminant white adapted to D50.
    double adaptation[9], w[3];
    IlluminantWhiteAndAdaptation(adaptation, w[0], w[1], w[2], k.il);
    const double in[3] = {1, 128 / 255.0, 96 / 255.0};
    const auto got = Eval(p.handle, cmsSigAToB1Tag, in);
    for (int r = 0; r < 3; ++r)
      EXPECT_NEAR(got[r], adaptation[3 * r] * w[0] + adaptation[3 * r + 1] * w[1] + adaptation[3 * r + 2] * w[2],
                  3e-4)
          << k.name;
  }
  // A record with a zero range takes the defaults and D50, but describes itself.
  const JPXLabParams zero{0, 0, 170, 128, 200, 96, 0x00443635};
  LcmsProfile p(Make({8, 8, 8}, &zero));
  ASSERT_NE(p.handle, nullptr);
  EXPECT_EQ(Description(p.handle), "JPX CIELAB bits/ch:(8,8,8) RL:0 OL:0 Ra:170 Oa:128 Rb:200 Ob:96 IL:D50");
}

TEST(ColorTemperature, TableRowsAndInterpolation) {
  double X, Y, Z;
  ChromaticityFromColorTemperature(1000, X, Y, Z);
  EXPECT_NEAR(X, 0.583 / 0.395, 1e-12);
  EXPECT_EQ(Y, 1.0);
  ChromaticityFromColorTemperature(6500, X, Y, Z);
  const double f = (6500.0 - 5714) / (6667 - 5714);
  const ColorTemperatureRow& lo = kColorTemperatureTable[18];
  const ColorTemperatureRow& hi = kColorTemperatureTable[19];
  ASSERT_EQ(lo.kelvin, 5714);
  const double x = lo.x + f * (hi.x - lo.x), y = lo.y + f * (hi.y - lo.y);
  EXPECT_NEAR(X, x / y, 1e-12);
  EXPECT_NEAR(Z, (1 - x - y) / y, 1e-12);
  // Beyond 65535 K the temperature is taken as 65535 K.
  double X2, Y2, Z2;
  ChromaticityFromColorTemperature(65535, X, Y, Z);
  ChromaticityFromColorTemperature(90000, X2, Y2, Z2);
  EXPECT_EQ(X, X2);
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The committed table is what its generator writes (Planck's law through Argyll's CIE 1931
// observer).
TEST(ColorTemperature, TableIsRegenerated) {
  const std::string root = QOR_SOURCE_DIR;
  TempDir dir("qor_ct");
  ASSERT_FALSE(dir.Path().empty());
  const std::string out = dir.Path() + "/table.cpp";
  ASSERT_EQ(std::system(("sh " + root + "/tools/gen_color_temperature/gen_color_temperature.sh " + out +
                         " >" + dir.Path() + "/log 2>&1").c_str()),
            0)
      << "spec2cie (Debian's argyll) must be installed (scripts/install-deps.sh): " << ReadText(dir.Path() + "/log");
  EXPECT_EQ(ReadText(out), ReadText(root + "/src/generated/color_temperature_table.cpp"));
}

// Declarations that would shift by 32 or more, wrap a range check or leave a channel without
// span are refused, and the out is null.
TEST_F(JPXLab, RefusedDeclarations) {
  struct Case {
    std::array<uint8_t, 3> bits;
    JPXLabParams params;
    bool withRecord;
  } cases[] = {
      {{0, 8, 8}, {}, false},
      {{8, 32, 8}, {}, false},
      {{8, 8, 38}, {}, false},
      {{8, 8, 2}, {}, false},                                   // default b offset needs 3 bits
      {{8, 8, 8}, {25501, 0, 170, 128, 200, 96, 0x00443530}, true},  // RL beyond 100 x 255
      {{8, 8, 8}, {100, 256, 170, 128, 200, 96, 0x00443530}, true},  // OL beyond the codes
      {{8, 8, 8}, {100, 255, 170, 1005, 200, 96, 0x00443530}, true}, // no span left for X
      {{8, 8, 8}, {100, 0, 170, 128, 200, 96, 0x12345678}, true},    // unknown illuminant
      // Ranges whose curves and matrices leave s15Fixed16.
      {{31, 31, 31}, {4000000000u, 0, 4000000000u, 0, 4000000000u, 0, 0x00443530}, true},
  };
  for (const Case& k : cases) {
    QORProfileRef out = reinterpret_cast<QORProfileRef>(uintptr_t(1));
    EXPECT_EQ(ProfileFromJPXLabParams(e.engine, &out, k.bits.data(), k.withRecord ? &k.params : nullptr),
              QOR_ERR_PARM)
        << int(k.bits[0]) << int(k.bits[1]) << int(k.bits[2]) << " " << k.params.offsetA;
    EXPECT_EQ(out, nullptr);
  }
  // 31-bit codes, whose range checks exceed 32-bit products (100 x (2^31 - 1)), are accepted.
  const JPXLabParams wide{100, 0, 170, 1u << 30, 200, 3u << 28, 0x00443530};
  EXPECT_FALSE(Make({31, 31, 31}, &wide).empty());
  const uint8_t bits[3] = {8, 8, 8};
  QORProfileRef out = nullptr;
  EXPECT_EQ(ProfileFromJPXLabParams(e.engine, nullptr, bits, nullptr), QOR_ERR_PARM);
  EXPECT_EQ(ProfileFromJPXLabParams(e.engine, &out, nullptr, nullptr), QOR_ERR_PARM);
}

TEST_F(JPXLab, JabGivesTheLabD50Profile) {
  QORProfileRef out = nullptr;
  const int first = 0;
  ASSERT_EQ(ProfileFromJPXJabParams(e.engine, &out, &first, nullptr), 0u);
  QORRef<QORProfile> jab = Adopt(out);
  QORRef<QORProfile> lab(BuiltInProfile(e.engine, FourCC("LD50")));
  EXPECT_EQ(ProfileBytes(jab.Get()), ProfileBytes(lab.Get()));
  EXPECT_EQ(ProfileFromJPXJabParams(e.engine, &out, nullptr, &first), QOR_ERR_PARM);
}

}  // namespace
