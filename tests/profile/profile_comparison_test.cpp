// Profile comparison: the sample tolerances, the sampling of probe transforms between small
// table profiles, the match memory, the RGB likeness tests and their calibration fallback,
// and failures passed on.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <vector>

#include "icc_builder.h"
#include "kernels/kernel_table.h"
#include "profile/builtin_profiles.h"
#include "profile/file_profile.h"
#include "profile/memory_profile.h"
#include "profile/profile_comparison.h"
#include "profile_files.h"
#include "profile_test_engine.h"
#include "qor/fourcc.h"
#include "transform/construction.h"
#include "transform/qor_transform.h"
#include "transform/sampled_comparison.h"
#include "transform/sampled_comparison_calibration.h"

namespace {

// The probe transforms run through the kernels.
class ComparisonEngine : public ProfileTestEngine {
 public:
  ComparisonEngine() { EnsureKernelTable(); }
};

// The caller owns the returned reference; the tests hand it to a QORRef straight away.
QORProfile* Open(QORGlobals* engine, const IccBytes& bytes) {
  return MakeRAMMemoryProfile(engine, bytes.data(), uint32_t(bytes.size()));
}

// A lut16 ('mft2') tag with an identity matrix and two-entry input tables. node(corner, out)
// gives the grid's value (0..1) at the corner whose bit i is input i (input 0 the most
// significant); outScale scales the output table of each channel.
IccBytes Lut16Tag(uint32_t inputs, uint32_t outputs, const std::function<double(uint32_t, uint32_t)>& node,
                  const std::vector<double>& outScale = {}) {
  // Collects the body of the tag; RawTag puts the type signature and the reserved bytes in front.
  IccBytes p;
  auto u8 = [&](uint32_t v) { p.push_back(uint8_t(v)); };
  // Clamps to 0..1 and scales to the full 16 bits, so 1.0 and anything above it become 0xFFFF.
  auto u16 = [&](double v) {
    const uint32_t w = uint32_t(std::lround(std::fmin(std::fmax(v, 0.0), 1.0) * 65535.0));
    p.push_back(uint8_t(w >> 8));
    p.push_back(uint8_t(w));
  };
  // Takes a value that is already s15Fixed16 and writes it big-endian.
  auto s15 = [&](int32_t v) {
    for (int i = 3; i >= 0; --i) p.push_back(uint8_t(uint32_t(v) >> (8 * i)));
  };
  u8(inputs);
  u8(outputs);
  // Two grid points per input: the grid is just the 2^inputs corners, and the values between them
  // are interpolated.
  u8(2);
  u8(0);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) s15(r == c ? 0x10000 : 0);
  // Table lengths are plain counts. They are pushed as bytes because u16 would scale them as
  // fractions.
  p.push_back(0), p.push_back(2);  // input entries
  p.push_back(0), p.push_back(2);  // output entries
  for (uint32_t i = 0; i < inputs; ++i) u16(0), u16(1);
  for (uint32_t corner = 0; corner < (1u << inputs); ++corner) {
    // Grid order: the first input varies slowest.
    uint32_t bits = 0;
    // Mirrors the bit order, since the grid counts with input 0 in the highest bit while node
    // expects it in bit 0. With four inputs, grid position 1 has only the last input on and
    // becomes bit 3, which is black for CMYK.
    for (uint32_t i = 0; i < inputs; ++i)
      if (corner & (1u << (inputs - 1 - i))) bits |= 1u << i;
    for (uint32_t o = 0; o < outputs; ++o) u16(node(bits, o));
  }
  // Each output table is a line from 0 to its scale, so a scale of 0.96 lowers the whole channel
  // by 4 percent. Channels without a scale get 1.0.
  for (uint32_t o = 0; o < outputs; ++o) u16(0), u16(o < outScale.size() ? outScale[o] : 1.0);
  return RawTag("mft2", p);
}

bool Bit(uint32_t corner, int i) { return (corner >> i) & 1; }

// A CMYK printer profile over two-point tables; kScale scales the black its B2A0 puts out.
IccBytes CMYKTableProfile(double kScale, const char* name = "Table CMYK") {
  auto forward = [](uint32_t corner, uint32_t o) {
    const double c = Bit(corner, 0), m = Bit(corner, 1), y = Bit(corner, 2), k = Bit(corner, 3);
    // The clamp matters at the corner with all inks on, where the sum is 100 * (1 - 1.3), or -30.
    const double L = std::fmax(0.0, 100.0 * (1.0 - 0.3 * c - 0.3 * m - 0.1 * y - 0.6 * k));
    const double a = 40.0 * m - 30.0 * c, b = 50.0 * y - 20.0 * c;
    // The 16-bit Lab encoding of lut16 tags: L* 100 is 65280, and a* or b* of 0 is 128 * 256 =
    // 32768. The division by 65535 cancels the factor u16 applies.
    const double v[3] = {L / 100.0 * 65280.0 / 65535.0, (a + 128.0) * 256.0 / 65535.0, (b + 128.0) * 256.0 / 65535.0};
    return v[o];
  };
  auto reverse = [](uint32_t corner, uint32_t o) {
    const double L = Bit(corner, 0), a = Bit(corner, 1), b = Bit(corner, 2);
    // Not an inverse of the forward table, and it need not be: the tests compare two profiles
    // built from the same formulas. At the corner with L, a and b all 0 it gives 0.75, 0.5, 0.5
    // and 0.8, so black never exceeds 0.8 before the scale.
    const double v[4] = {0.5 * (1 - L) + 0.25 * (1 - a), 0.5 * (1 - L) + 0.25 * a, 0.5 * (1 - L) + 0.25 * b,
                         0.8 * (1 - L)};
    return v[o];
  };
  return IccBuilder()
      .DeviceClass("prtr")
      .ColorSpace("CMYK")
      .PCS("Lab ")
      .Tag("desc", DescTag(name))
      .Tag("wtpt", XYZTag(0xF6D6, 0x10000, 0xD32C))
      .Tag("A2B0", Lut16Tag(4, 3, forward))
      .Tag("B2A0", Lut16Tag(3, 4, reverse, {1.0, 1.0, 1.0, kScale}))
      .Build();
}

// An XYZ colour space profile whose A2B0 is the identity and whose B2A0 scales all three.
IccBytes XYZTableProfile(double scale, const char* name = "Table XYZ") {
  // Output o repeats input o at each corner, which interpolates to the identity across the whole
  // cube.
  auto identity = [](uint32_t corner, uint32_t o) { return double(Bit(corner, int(o))); };
  return IccBuilder()
      .DeviceClass("spac")
      .ColorSpace("XYZ ")
      .PCS("XYZ ")
      .Tag("desc", DescTag(name))
      .Tag("wtpt", XYZTag(0xF6D6, 0x10000, 0xD32C))
      .Tag("A2B0", Lut16Tag(3, 3, identity))
      .Tag("B2A0", Lut16Tag(3, 3, identity, {scale, scale, scale}))
      .Build();
}

// The gamma has 8 fraction bits: 0x0233 is 563 / 256, about 2.2; 0x0236 is about 2.21 and 0x01CD
// about 1.8.
IccBytes GrayProfile(const char* cls, uint16_t gamma8_8, const char* name = "Gray") {
  return IccBuilder()
      .DeviceClass(cls)
      .ColorSpace("GRAY")
      .Tag("desc", DescTag(name))
      .Tag("wtpt", XYZTag(0xF6D6, 0x10000, 0xD32C))
      .Tag("kTRC", CurveGammaTag(gamma8_8))
      .Build();
}

// An RGB display profile with the primaries of the colour space given (D50-adapted
// colorants as s15Fixed16) and one gamma.
IccBytes RGBProfile(const int32_t colorants[9], uint16_t gamma8_8, const char* name) {
  // Device class and colour space are left to the builder's defaults. The three channels share the
  // data of a single curve.
  return IccBuilder()
      .Tag("desc", DescTag(name))
      .Tag("wtpt", XYZTag(0xF6D6, 0x10000, 0xD32C))
      .Tag("rXYZ", XYZTag(colorants[0], colorants[1], colorants[2]))
      .Tag("gXYZ", XYZTag(colorants[3], colorants[4], colorants[5]))
      .Tag("bXYZ", XYZTag(colorants[6], colorants[7], colorants[8]))
      .Tag("rTRC", CurveGammaTag(gamma8_8))
      .Share("gTRC", "rTRC")
      .Share("bTRC", "rTRC")
      .Build();
}

// Colorants far from both reference spaces (a wide-gamut set).
constexpr int32_t kWideColorants[9] = {0xB6A0, 0x4A40, 0x0000, 0x2B00, 0xB4A0, 0x0C00, 0x1680, 0x0120, 0xC700};

// PXYZ pixels (pad first) of XYZ values.
std::vector<uint16_t> XYZPixels(std::initializer_list<std::array<double, 3>> values) {
  std::vector<uint16_t> out;
  for (const auto& v : values) {
    out.push_back(0);
    // 1.0 is stored as 32768, which leaves room for values just short of 2.0; a larger one would
    // wrap in 16 bits.
    for (double c : v) out.push_back(uint16_t(std::lround(c * 32768.0)));
  }
  return out;
}

}  // namespace

// Rows come in pairs on either side of a limit. Device channels are judged one by one, up or down:
// a step of 655 passes and 656 does not. Lab adds its squares, with that of L* divided by 6, and
// 65536 itself still passes: two steps of 181 give 65522, two of 182 give 66248. The padding word
// is ignored. A space without a rule never agrees, not even for identical samples.
TEST(ProfileComparison, SamplesAgreeWithinTheToleranceOfEachSpace) {
  struct Case {
    const char* what;
    uint32_t space;
    std::vector<uint16_t> a, b;
    bool agree;
  } cases[] = {
      {"CMYK 655", FourCC("CMYK"), {100, 200, 300, 1000}, {100, 200, 300, 1655}, true},
      {"CMYK 656", FourCC("CMYK"), {100, 200, 300, 1000}, {100, 200, 300, 1656}, false},
      {"CMYK 656 below", FourCC("CMYK"), {1000, 0, 0, 0}, {344, 0, 0, 0}, false},
      {"gray 655", FourCC("GRAY"), {32768}, {32113}, true},
      {"gray 656", FourCC("GRAY"), {32768}, {32112}, false},
      {"RGB 655, pad ignored", FourCC("RGB "), {0, 5000, 5000, 5000}, {999, 5655, 4345, 5000}, true},
      {"RGB 656", FourCC("RGB "), {0, 5000, 5000, 5000}, {0, 5000, 5000, 5656}, false},
      // trunc(627² / 6) = 65521, trunc(628² / 6) = 65730; 256² = 65536.
      {"Lab dL 627", FourCC("Lab "), {0, 20000, 16384, 16384}, {0, 20627, 16384, 16384}, true},
      {"Lab dL 628", FourCC("Lab "), {0, 20000, 16384, 16384}, {0, 20628, 16384, 16384}, false},
      {"Lab da 256", FourCC("Lab "), {0, 20000, 16384, 16384}, {0, 20000, 16640, 16384}, true},
      {"Lab da 257", FourCC("Lab "), {0, 20000, 16384, 16384}, {0, 20000, 16384, 16127}, false},
      {"Lab da db 181", FourCC("Lab "), {0, 20000, 16384, 16384}, {0, 20000, 16565, 16565}, true},
      {"Lab da db 182", FourCC("Lab "), {0, 20000, 16384, 16384}, {0, 20000, 16566, 16566}, false},
      {"other space", FourCC("6CLR"), {0, 0, 0, 0}, {0, 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SamplesAgree(c.a.data(), c.b.data(), c.space, 1), c.agree);
  }
  // One sample out of many decides.
  std::vector<uint16_t> many(4 * 216, 4000), other = many;
  EXPECT_TRUE(SamplesAgree(many.data(), other.data(), FourCC("CMYK"), 216));
  // Touches the third channel of the very last sample, so a loop that stops early would miss it.
  // With a count of 215 that sample is left out and the answer turns back to true.
  other[4 * 215 + 2] += 656;
  EXPECT_FALSE(SamplesAgree(many.data(), other.data(), FourCC("CMYK"), 216));
  EXPECT_TRUE(SamplesAgree(many.data(), other.data(), FourCC("CMYK"), 215));
}

// A fixed step in XYZ would be wrong at both ends of the scale. From Y 1.0 to 0.98, L* falls only
// from 100 to about 99.2, while from 0.011 to 0.001 it falls from about 9.8 to 0.9.
TEST(ProfileComparison, XYZResultsAreHeldToTheLabRule) {
  const uint32_t xyz = FourCC("XYZ ");
  struct Case {
    const char* what;
    std::array<double, 3> a, b;
    bool agree;
  } cases[] = {
      {"same", {0.9642, 1.0, 0.8249}, {0.9642, 1.0, 0.8249}, true},
      // Near white 2% of Y is below one unit of L*.
      {"white, 2% darker", {0.9642, 1.0, 0.8249}, {0.9449, 0.98, 0.8084}, true},
      {"white, 10% darker", {0.9642, 1.0, 0.8249}, {0.8678, 0.9, 0.7424}, false},
      // In the shadows the same absolute step is many units of L*.
      {"shadow, Y 0.001 vs 0.011", {0.0009642, 0.001, 0.0008249}, {0.0106, 0.011, 0.00907}, false},
      {"shadow, 1% darker", {0.0482, 0.05, 0.0412}, {0.0477, 0.0495, 0.0408}, true},
      // A hue shift at constant Y: X alone 5% higher moves a* by about 8.
      {"hue shift", {0.4821, 0.5, 0.4125}, {0.5062, 0.5, 0.4125}, false},
      {"above 1.0", {1.5, 1.6, 1.3}, {1.5, 1.6, 1.3}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint16_t> a = XYZPixels({c.a}), b = XYZPixels({c.b});
    EXPECT_EQ(SamplesAgree(a.data(), b.data(), xyz, 1), c.agree);
    // The answer must not depend on which side is named first.
    EXPECT_EQ(SamplesAgree(b.data(), a.data(), xyz, 1), c.agree);
  }
}

TEST(ProfileComparison, CalibrationColorimetry) {
  CalRGBParams srgb{};
  // Gamma first, then x and y of red, green, blue and white.
  ASSERT_TRUE(RGBMatrixFromChromaticities({2.2, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.329}, srgb));
  EXPECT_NEAR(srgb.white[1], 1.0, 1e-12);
  // White is scaled to Y = 1, so its X is x / y, about 0.9505.
  EXPECT_NEAR(srgb.white[0], 0.3127 / 0.329, 1e-9);
  EXPECT_NEAR(srgb.red[1], 0.2126, 1e-3);
  EXPECT_EQ(srgb.gamma[2], 2.2);
  EXPECT_EQ(srgb.black[0], 0.0);
  CalRGBParams bad{};
  // Red and green are the same point, so the three primaries span no triangle and there is no
  // matrix to solve for.
  EXPECT_FALSE(RGBMatrixFromChromaticities({2.2, 0.64, 0.33, 0.64, 0.33, 0.15, 0.06, 0.3127, 0.329}, bad));
  // Blue has y = 0, and finding X and Z for a given Y divides by y.
  EXPECT_FALSE(RGBMatrixFromChromaticities({2.2, 0.64, 0.33, 0.30, 0.60, 0.15, 0.0, 0.3127, 0.329}, bad));

  CalRGBParams other = srgb;
  // The gamma limit lies between a difference of 0.004 and one of 0.006; for the colorants below
  // it lies between 0.0009 and 0.0011. Each check starts from a fresh copy, so just one field
  // differs at a time.
  other.gamma[1] = 2.204;
  EXPECT_TRUE(SameRGBColorimetry(srgb, other));
  other.gamma[1] = 2.206;
  EXPECT_FALSE(SameRGBColorimetry(srgb, other));
  other = srgb;
  other.red[0] = srgb.red[0] + 0.0009;
  EXPECT_TRUE(SameRGBColorimetry(srgb, other));
  other.red[0] = srgb.red[0] + 0.0011;
  EXPECT_FALSE(SameRGBColorimetry(srgb, other));
  other = srgb;
  other.black[2] = 0.0011;
  EXPECT_FALSE(SameRGBColorimetry(srgb, other));
}

TEST(ProfileComparison, MatchMemoryKeepsThreeMostRecentFirst) {
  ComparisonEngine engine;
  QORRef<QORProfile> p(Open(engine, GrayProfile("mntr", 0x0233)));
  // Neither of the two answers, so a recall that forgot to fill it in would show.
  uint8_t answer = 9;
  EXPECT_FALSE(p->RecallMatch(0x1111, answer));
  p->RememberMatch(0x1111, 1);
  p->RememberMatch(0x2222, 0);
  p->RememberMatch(0x3333, 1);
  EXPECT_EQ(p->cache.matchKeys[0], 0x3333u);
  // Recalling moves the entry to the front.
  ASSERT_TRUE(p->RecallMatch(0x1111, answer));
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(p->cache.matchKeys[0], 0x1111u);
  EXPECT_EQ(p->cache.matchKeys[1], 0x3333u);
  EXPECT_EQ(p->cache.matchKeys[2], 0x2222u);
  // A fourth partner drops the oldest.
  p->RememberMatch(0x4444, 0);
  // After the recall the order was 0x1111, 0x3333, 0x2222. The entry dropped is therefore the one
  // used longest ago and not the one stored first, which was 0x1111.
  EXPECT_FALSE(p->RecallMatch(0x2222, answer));
  ASSERT_TRUE(p->RecallMatch(0x3333, answer));
  EXPECT_EQ(answer, 1);
  ASSERT_TRUE(p->RecallMatch(0x4444, answer));
  EXPECT_EQ(answer, 0);
}

// Black reaches at most 0.8 of full scale, about 52428. One percent less moves it by no more than
// 524, inside the 655 allowed for CMYK, while 4 percent moves it by up to about 2097. The gray
// rows show that display and input profiles can match, but that a display and a printer profile do
// not, even with the same curve.
TEST(ProfileComparison, SamplingOfTableProfiles) {
  ComparisonEngine engine;
  struct Case {
    const char* what;
    IccBytes a, b;
    bool match;
  } cases[] = {
      {"CMYK, black 1% lower", CMYKTableProfile(1.0), CMYKTableProfile(0.99), true},
      {"CMYK, black 4% lower", CMYKTableProfile(1.0), CMYKTableProfile(0.96), false},
      {"CMYK, renamed", CMYKTableProfile(1.0), CMYKTableProfile(1.0, "Renamed"), true},
      {"XYZ, 0.2% darker", XYZTableProfile(1.0), XYZTableProfile(0.998), true},
      // Results into XYZ are compared, not taken as always agreeing.
      {"XYZ, 10% darker", XYZTableProfile(1.0), XYZTableProfile(0.9), false},
      {"gray, display and input", GrayProfile("mntr", 0x0233), GrayProfile("scnr", 0x0233), true},
      {"gray, gamma 2.2 and 2.21", GrayProfile("mntr", 0x0233), GrayProfile("mntr", 0x0236), true},
      {"gray, gamma 2.2 and 1.8", GrayProfile("mntr", 0x0233), GrayProfile("mntr", 0x01CD), false},
      {"gray, display and printer", GrayProfile("mntr", 0x0233), GrayProfile("prtr", 0x0233), false},
      {"gray, printer and display", GrayProfile("prtr", 0x0233), GrayProfile("mntr", 0x0233), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QORRef<QORProfile> a(Open(engine, c.a)), b(Open(engine, c.b));
    EXPECT_EQ(ProfilesMatch(a.Get(), b.Get()), c.match);
    // The swapped call does not simply repeat the first answer, because answers are stored in the
    // second argument.
    EXPECT_EQ(ProfilesMatch(b.Get(), a.Get()), c.match);
  }
  // The tolerances are what decide: the same pairs sampled directly.
  QORRef<QORProfile> k0(Open(engine, CMYKTableProfile(1.0))), k4(Open(engine, CMYKTableProfile(0.96)));
  EXPECT_FALSE(CompareProfilesBySampling(k0.Get(), k4.Get()));
  QORRef<QORProfile> x0(Open(engine, XYZTableProfile(1.0))), x9(Open(engine, XYZTableProfile(0.9)));
  EXPECT_FALSE(CompareProfilesBySampling(x0.Get(), x9.Get()));
}

TEST(ProfileComparison, ReverseSamplingOnlyForOutputCapableProfiles) {
  ComparisonEngine engine;
  // The same forward table; without its B2A0 the second profile has no reverse to compare.
  IccBytes withoutReverse = IccBuilder()
                                .DeviceClass("spac")
                                .ColorSpace("XYZ ")
                                .PCS("XYZ ")
                                .Tag("desc", DescTag("Forward only"))
                                .Tag("wtpt", XYZTag(0xF6D6, 0x10000, 0xD32C))
                                .Tag("A2B0", Lut16Tag(3, 3, [](uint32_t corner, uint32_t o) {
                                       return double(Bit(corner, int(o)));
                                     }))
                                .Build();
  // This B2A0 is 10 percent darker, which made the pair in the previous test differ. Here it must
  // not count, since the other profile has no reverse table.
  QORRef<QORProfile> a(Open(engine, XYZTableProfile(0.9))), b(Open(engine, withoutReverse));
  EXPECT_FALSE(b->OutputCapable());
  EXPECT_TRUE(CompareProfilesBySampling(a.Get(), b.Get()));
  EXPECT_TRUE(ProfilesMatch(a.Get(), b.Get()));
}

TEST(ProfileComparison, SameOnSamplesRefusesMixedSpaces) {
  ComparisonEngine engine;
  QORRef<QORProfile> lab(BuiltInLabProfile(engine, 0));
  QORRef<QORProfile> gray(Open(engine, GrayProfile("mntr", 0x0233)));
  QORRef<QORProfile> cmyk(Open(engine, CMYKTableProfile(1.0)));
  QORRef<QORTransform> g(MakeTransformFromProfiles(gray.Get(), lab.Get(), 1, 0, kQORProbeFlags, 0, 0, 0));
  QORRef<QORTransform> k(MakeTransformFromProfiles(cmyk.Get(), lab.Get(), 1, 0, kQORProbeFlags, 0, 0, 0));
  // A transform compared with itself shows that the refusal below comes from the differing spaces.
  EXPECT_TRUE(SameOnSamples(g.Get(), g.Get()));
  EXPECT_FALSE(SameOnSamples(g.Get(), k.Get()));
  // Comparing must undo its own loads and leave both transforms as it found them.
  EXPECT_EQ(g->LoadCount(), 0u);
  EXPECT_EQ(k->LoadCount(), 0u);
}

TEST(ProfileComparison, MatchAnswersAreRememberedInTheSecondProfile) {
  ComparisonEngine engine;
  QORRef<QORProfile> a(Open(engine, GrayProfile("mntr", 0x0233, "A")));
  QORRef<QORProfile> b(Open(engine, GrayProfile("scnr", 0x0233, "B")));
  ASSERT_TRUE(ProfilesMatch(a.Get(), b.Get()));
  // The answer is filed in the second argument under the fingerprint of the first. A key of 0
  // marks an empty place, as the check on the other profile shows.
  EXPECT_EQ(b->cache.matchKeys[0], a->Fingerprint());
  EXPECT_EQ(b->cache.matchAnswers[0], 1);
  EXPECT_EQ(a->cache.matchKeys[0], 0u);

  // A remembered answer is returned without sampling again.
  b->RememberMatch(a->Fingerprint(), 0);
  EXPECT_FALSE(ProfilesMatch(a.Get(), b.Get()));
  // The other order is computed again and kept in the first profile.
  EXPECT_TRUE(ProfilesMatch(b.Get(), a.Get()));
  EXPECT_EQ(a->cache.matchKeys[0], b->Fingerprint());

  // Answers without sampling are not remembered.
  QORRef<QORProfile> renamed(Open(engine, GrayProfile("scnr", 0x0233, "B renamed")));
  QORRef<QORProfile> rgb(Open(engine, MinimalRGBProfile()));
  const uint32_t before = renamed->cache.matchKeys[0];
  // These two differ only in their description, and the pair after them in colour space. Either
  // way the answer comes without probe transforms, and nothing is stored.
  EXPECT_TRUE(ProfilesMatch(b.Get(), renamed.Get()));
  EXPECT_FALSE(ProfilesMatch(rgb.Get(), renamed.Get()));
  EXPECT_EQ(renamed->cache.matchKeys[0], before);
}

TEST(ProfileComparison, RGBLikenessBySamplingTheReferences) {
  ComparisonEngine engine;
  QORRef<QORProfile> srgb(BuiltInSRGBProfile(engine)), cmat(BuiltInColorMatchRGBProfile(engine));
  EXPECT_TRUE(IsLikeSRGB(srgb.Get()));
  EXPECT_FALSE(IsLikeColorMatchRGB(srgb.Get()));
  EXPECT_TRUE(IsLikeColorMatchRGB(cmat.Get()));
  EXPECT_FALSE(IsLikeSRGB(cmat.Get()));
  // In these cached fields 1 means like the reference and 2 means unlike it; 0 stands for not yet
  // decided.
  EXPECT_EQ(srgb->cache.sRGBLike, 1u);
  EXPECT_EQ(srgb->cache.colorMatchRGBLike, 2u);

  QORRef<QORProfile> wide(Open(engine, RGBProfile(kWideColorants, 0x0233, "Wide")));
  EXPECT_FALSE(IsLikeSRGB(wide.Get()));
  EXPECT_FALSE(IsLikeColorMatchRGB(wide.Get()));
  // Neither sampling nor likeness to a common reference joins these pairs.
  EXPECT_FALSE(ProfilesMatch(srgb.Get(), wide.Get()));
  EXPECT_FALSE(ProfilesMatch(cmat.Get(), srgb.Get()));
  // Not an RGB profile: never like either.
  QORRef<QORProfile> gray(Open(engine, GrayProfile("mntr", 0x0233)));
  EXPECT_FALSE(LooksLikeSRGB(gray.Get()));
  EXPECT_FALSE(LooksLikeColorMatchRGB(gray.Get()));
}

namespace {

// A stand-in for the calibration extraction.
CalRGBParams gCalibration{};
// A code other than 0 is returned before the output is touched.
uint32_t gExtractionCode = 0;
uint8_t gDerived = 1;
uint32_t StandInExtractor(QORGlobals*, void*, CalRGBParams* out, uint8_t* derived) {
  if (gExtractionCode != 0) return gExtractionCode;
  *out = gCalibration;
  // The caller may pass null when it has no use for the flag.
  if (derived != nullptr) *derived = gDerived;
  return 0;
}

class CalibrationStandIn : public ::testing::Test {
 protected:
  void SetUp() override {
    gExtractionCode = 0;
    gDerived = 1;
    SetCalRGBExtractor(&StandInExtractor);
  }
  void TearDown() override { SetCalRGBExtractor(nullptr); }
};

CalRGBParams FromChromaticities(const SimpleRGBParams& s) {
  CalRGBParams c{};
  EXPECT_TRUE(RGBMatrixFromChromaticities(s, c));
  return c;
}

}  // namespace

TEST_F(CalibrationStandIn, LikenessFromTheCalibration) {
  const SimpleRGBParams colorMatch{1.8, 0.63, 0.34, 0.295, 0.605, 0.15, 0.075, 0.3457, 0.3585};
  // A slightly different blue that must still be accepted as ColorMatch.
  const SimpleRGBParams colorMatchSecondBlue{1.8, 0.63, 0.34, 0.295, 0.605, 0.155, 0.077, 0.3457, 0.3585};
  const SimpleRGBParams srgb{2.2, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.329};
  SimpleRGBParams srgbGamma225 = srgb;
  // 2.25 is 0.05 away from 2.2, well beyond the gamma tolerance shown in CalibrationColorimetry.
  // It passes only because such a gamma is taken as 2.2 before the comparison; 2.35 is too far off
  // for that.
  srgbGamma225.gamma = 2.25;
  SimpleRGBParams srgbGamma235 = srgb;
  srgbGamma235.gamma = 2.35;
  SimpleRGBParams colorMatchGamma2 = colorMatch;
  colorMatchGamma2.gamma = 2.0;
  struct Case {
    const char* what;
    SimpleRGBParams calibration;
    uint8_t derived;
    bool colorMatchLike, sRGBLike;
  } cases[] = {
      {"ColorMatch", colorMatch, 1, true, false},
      {"ColorMatch, second blue", colorMatchSecondBlue, 1, true, false},
      {"ColorMatch, gamma 2.0", colorMatchGamma2, 1, false, false},
      {"sRGB", srgb, 1, false, true},
      {"sRGB, gamma 2.25 taken as 2.2", srgbGamma225, 1, false, true},
      {"sRGB, gamma 2.35", srgbGamma235, 1, false, false},
      // The parameters count whenever a derivation succeeded, exact or not.
      {"inexact derivation", srgb, 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All rows open the same bytes. A new engine and profile for each row keep a cached likeness
    // from answering for the next calibration.
    ComparisonEngine engine;
    // Has to be set before the first likeness call, which is when the extractor is asked.
    gCalibration = FromChromaticities(c.calibration);
    gDerived = c.derived;
    // A profile that samples like neither reference.
    QORRef<QORProfile> p(Open(engine, RGBProfile(kWideColorants, 0x0233, "Calibrated")));
    // The wide colorants fail the sampling against both references, so these answers rest on the
    // calibration alone.
    EXPECT_EQ(IsLikeColorMatchRGB(p.Get()), c.colorMatchLike);
    EXPECT_EQ(IsLikeSRGB(p.Get()), c.sRGBLike);
  }
  // Two such profiles match through the likeness alone.
  ComparisonEngine engine;
  gCalibration = FromChromaticities(srgb);
  gDerived = 1;
  QORRef<QORProfile> a(Open(engine, RGBProfile(kWideColorants, 0x0233, "One")));
  QORRef<QORProfile> b(Open(engine, RGBProfile(kWideColorants, 0x01CD, "Two")));
  // The same colorants with gamma 2.2 and 1.8 sample differently. The match below comes from both
  // profiles counting as like sRGB.
  EXPECT_FALSE(CompareProfilesBySampling(a.Get(), b.Get()));
  EXPECT_TRUE(ProfilesMatch(a.Get(), b.Get()));
}

TEST_F(CalibrationStandIn, ExtractionFailures) {
  ComparisonEngine engine;
  // 'bPro' means not like the reference; anything else passes on and is not cached.
  gExtractionCode = QOR_ERR_BPRO;
  QORRef<QORProfile> p(Open(engine, RGBProfile(kWideColorants, 0x0233, "Refused")));
  // Sampling has already said no, so the refused extraction settles the answer as false and no
  // error reaches the caller.
  EXPECT_FALSE(IsLikeSRGB(p.Get()));
  for (uint32_t code : {QOR_ERR_MEMF, QOR_ERR_PARM}) {
    SCOPED_TRACE(CodeName(code));
    gExtractionCode = code;
    // The gammas 0x0234 and 0x0235 give these two profiles bytes of their own, distinct from each
    // other and from the refused one.
    QORRef<QORProfile> q(Open(engine, RGBProfile(kWideColorants, 0x0234, "Failing")));
    QORRef<QORProfile> r(Open(engine, RGBProfile(kWideColorants, 0x0235, "Failing too")));
    EXPECT_EQ(CodeOf([&] { IsLikeColorMatchRGB(q.Get()); }), code);
    // Still undecided, so a later call will try the extraction again and not find a false answer.
    EXPECT_EQ(q->cache.colorMatchRGBLike, 0u);
    EXPECT_EQ(CodeOf([&] { ProfilesMatch(q.Get(), r.Get()); }), code);
    // A comparison that failed leaves no answer behind.
    EXPECT_EQ(r->cache.matchKeys[0], 0u);
  }
}

namespace {

// Host allocations that fail from the n-th on (0: never).
uint32_t gAllocations = 0;
uint32_t gFailFrom = 0;

class FailingEngine {
 public:
  FailingEngine() {
    EnsureKernelTable();
    QORCallbacks callbacks{};
    callbacks.version = QOR_CALLBACKS_VERSION_3;
    // The lambdas capture nothing because they must convert to plain function pointers, so the
    // count and the limit are globals.
    callbacks.alloc = [](uint32_t size, void*) -> void* {
      ++gAllocations;
      // Counting starts at 1, so a limit of 1 already refuses the first request, and all later
      // ones fail too.
      if (gFailFrom != 0 && gAllocations >= gFailFrom) return nullptr;
      return std::malloc(size);
    };
    callbacks.free = [](void* block, void*) { std::free(block); };
    const QORAllocator allocator{callbacks.alloc, callbacks.free, nullptr};
    // The engine object is allocated through the same callbacks, so failures have to be off while
    // it is built.
    engine_ = new (allocator) QORGlobals(callbacks);
  }
  ~FailingEngine() { delete engine_; }
  operator QORGlobals*() const { return engine_; }

 private:
  QORGlobals* engine_;
};

}  // namespace

TEST(ProfileComparison, ResourceFailuresPassOnAndReleaseEverything) {
  // Every allocation of a sampling comparison fails in turn: each gives 'memF' (never a
  // false answer), nothing is left alive, and once enough memory is granted the answer holds.
  struct Case {
    const char* what;
    IccBytes a, b;
    bool match;
  } cases[] = {
      {"CMYK", CMYKTableProfile(1.0), CMYKTableProfile(0.96), false},
      {"gray", GrayProfile("mntr", 0x0233), GrayProfile("scnr", 0x0233), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool done = false;
    // If a comparison makes 40 allocations, n from 1 to 40 fails and 41 gets through and ends the
    // loop. The upper bound stops a comparison that never succeeds, which the check on done then
    // reports.
    for (uint32_t n = 1; !done && n < 5000; ++n) {
      gFailFrom = 0;
      FailingEngine engine;
      {
        QORRef<QORProfile> a(Open(engine, c.a)), b(Open(engine, c.b));
        // Restarting the count after both profiles are open makes n refer to allocations of
        // ProfilesMatch alone.
        gAllocations = 0;
        gFailFrom = n;
        uint32_t code = 0;
        bool answer = false;
        try {
          answer = ProfilesMatch(a.Get(), b.Get());
        } catch (const QORException& e) {
          code = e.Code();
        }
        // Turned off at once, so that the checks and the cleanup do not run short of memory as
        // well.
        gFailFrom = 0;
        if (code == 0) {
          EXPECT_EQ(answer, c.match) << "after " << n << " allocations";
          done = true;
        } else {
          ASSERT_EQ(code, QOR_ERR_MEMF) << "allocation " << n;
          // A failed attempt must not be remembered as an answer.
          EXPECT_EQ(b->cache.matchKeys[0], 0u);
        }
      }
      // The inner block has released both profiles by now, so any object still in the pool was
      // left behind by the comparison.
      EXPECT_EQ(static_cast<QORGlobals*>(engine)->FirstPooled(), nullptr) << "allocation " << n;
    }
    EXPECT_TRUE(done);
  }
}

TEST(ProfileComparison, InstalledProfilesAgainstTheBuiltInReferences) {
  ComparisonEngine engine;
  const std::filesystem::path icc = "/usr/share/color/icc", argyll = "/usr/share/color/argyll/ref";
  struct Case {
    std::filesystem::path file;
    // Plain function pointers. BuiltInLabProfile takes a second argument, so its row wraps it in a
    // lambda without captures.
    QORProfile* (*reference)(QORGlobals*);
    bool match;
  } cases[] = {
      {icc / "colord/ColorMatchRGB.icc", &BuiltInColorMatchRGBProfile, true},
      {icc / "sRGB.icc", &BuiltInSRGBProfile, true},
      {argyll / "sRGB.icm", &BuiltInSRGBProfile, true},
      {icc / "colord/WideGamutRGB.icc", &BuiltInSRGBProfile, false},
      {icc / "LCMSXYZI.ICM", &BuiltInPCSXYZProfile, true},
      {icc / "ITULab.icc", [](QORGlobals* e) { return BuiltInLabProfile(e, 0); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.string());
    if (!std::filesystem::exists(c.file)) {
      // A missing file counts as a failure and not as a skip, but the remaining files are still
      // compared.
      ADD_FAILURE() << "installed profile missing";
      continue;
    }
    QORRef<QORProfile> file(MakeFileProfile(engine, WidePath(c.file)));
    QORRef<QORProfile> reference(c.reference(engine));
    EXPECT_EQ(ProfilesMatch(file.Get(), reference.Get()), c.match);
    // Both orders are asked, since an answer kept for one does not serve the other.
    EXPECT_EQ(ProfilesMatch(reference.Get(), file.Get()), c.match);
  }
  QORRef<QORProfile> colorMatch(MakeFileProfile(engine, WidePath(icc / "colord/ColorMatchRGB.icc")));
  EXPECT_TRUE(IsLikeColorMatchRGB(colorMatch.Get()));
  EXPECT_FALSE(IsLikeSRGB(colorMatch.Get()));
}

TEST(ProfileComparison, EqualityOfMemoryAndFileProfiles) {
  ComparisonEngine engine;
  const std::filesystem::path path = "/usr/share/color/icc/sRGB.icc";
  ASSERT_TRUE(std::filesystem::exists(path));
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  QORRef<QORProfile> file(MakeFileProfile(engine, WidePath(path)));
  QORRef<QORProfile> memory(Open(engine, bytes));
  // Loading from a file and from memory gives two objects, so the equality below has to come from
  // their contents.
  EXPECT_NE(file.Get(), memory.Get());
  EXPECT_TRUE(file->Equal(memory.Get()));
  EXPECT_TRUE(memory->Equal(file.Get()));
  EXPECT_TRUE(ProfilesEquivalent(file.Get(), memory.Get()));

  // One tag's bytes differ: same header and count, another CRC.
  std::vector<uint8_t> changed = bytes;
  const uint32_t count = GetBE32(changed, 128);
  ASSERT_GT(count, 0u);
  // The directory follows the 4-byte tag count at 128, with 12 bytes for each entry: signature,
  // offset, size. For 17 tags the last offset field is at 128 + 4 + 192 + 4 = 328.
  const uint32_t lastOffset = GetBE32(changed, 128 + 4 + 12 * (count - 1) + 4);
  const uint32_t lastSize = GetBE32(changed, 128 + 4 + 12 * (count - 1) + 8);
  ASSERT_GT(lastSize, 12u);
  // Flips one bit in the last byte of that tag. Its size is known to be over 12, so the type
  // signature stays intact, and the directory does not change.
  changed[lastOffset + lastSize - 1] ^= 0x01;
  QORRef<QORProfile> other(Open(engine, changed));
  EXPECT_FALSE(file->Equal(other.Get()));
  // The ID and reserved bytes count as well.
  std::vector<uint8_t> reserved = bytes;
  // The last byte of the 128-byte header, which lies in its reserved part.
  reserved[127] ^= 0x01;
  QORRef<QORProfile> third(Open(engine, reserved));
  EXPECT_FALSE(file->Equal(third.Get()));
  // Equal and ProfilesEquivalent part here: a reserved byte breaks the first but not the second.
  EXPECT_TRUE(ProfilesEquivalent(file.Get(), third.Get()));
}
