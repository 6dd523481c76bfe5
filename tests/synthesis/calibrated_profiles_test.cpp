// Calibrated RGB, gray and black-ink profiles through their procedures: what Little CMS reads
// from them, the tags' forms, the refusals and the out-parameter on failure.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "icc/bradford.h"
#include "icc/matrix3x4.h"
#include "qor/errors.h"
#include "synthesis/calibration_procs.h"
#include "synthesis_test_support.h"
#include "transform/sampled_comparison_calibration.h"

namespace {

// Makes RGB, gray and black-ink profiles from calibration records and compares them with the
// record's mathematics and with Little CMS. The bytes are examined directly for header fields, tag
// order, sharing and curve sizes, then opened in Little CMS to convert colours. RGB parameters
// given as chromaticities pass through FromChromaticities when a test needs to alter the full
// record, or straight into MakeSimpleRGB. Reference profiles are built by Little CMS or read from
// the installed colord files, and WorstDeltaE reduces each comparison to one number.
constexpr double kD50[3] = {0.964202880859375, 1.0, 0.82489013671875};

// sRGB primaries with a D65 white and a plain 2.2 gamma.
constexpr SimpleRGBParams kSRGBLike{2.2, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290};

// Signed 16.16 fixed point: the cast to int32_t makes 0xFFFF0000 read as -1 instead of 65535.
double S15(const uint8_t* p) { return int32_t(BE32At(p)) / 65536.0; }

// Where a tag's data lies in the profile. Offset 0 belongs to the header, so a zeroed Directory
// means that the tag is absent.
struct Directory {
  uint32_t offset = 0, size = 0;
};
// Scans the 12-byte entries after the count at byte 128 and returns the first match. Tags that
// share data have separate entries with equal offsets, which the sharing test relies on.
Directory Find(const std::vector<uint8_t>& bytes, uint32_t signature) {
  const uint32_t count = BE32At(&bytes[128]);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = &bytes[132 + 12 * i];
    if (BE32At(e) == signature) return {BE32At(e + 4), BE32At(e + 8)};
  }
  return {};
}

// The largest Delta E 2000 between two RGB profiles over a 16^3 grid, through Little CMS;
// infinite when either cannot convert.
double WorstDeltaE(cmsHPROFILE a, cmsHPROFILE b) {
  // Steps of 1/15 include both 0 and 1, so the 4096 colours cover black, white and the fully
  // saturated corners.
  std::vector<double> grid;
  for (int r = 0; r < 16; ++r)
    for (int g = 0; g < 16; ++g)
      for (int k = 0; k < 16; ++k) grid.insert(grid.end(), {r / 15.0, g / 15.0, k / 15.0});
  return WorstDeltaE2000(LcmsConvert(a, TYPE_RGB_DBL, grid, 3, true), LcmsConvert(b, TYPE_RGB_DBL, grid, 3, true));
}

class CalibratedProfiles : public ::testing::Test {
 protected:
  std::vector<uint8_t> RGB(const CalRGBParams& p, uint32_t intent = 0) {
    // Starts as null, so a failed call yields an empty vector, which the tests assert against
    // before indexing.
    QORProfileRef out = nullptr;
    EXPECT_EQ(MakeCalRGB(e.engine, &out, &p, intent, nullptr), 0u);
    if (out == nullptr) return {};
    return ProfileBytes(Adopt(out).Get());
  }
  FixedClock clock;
  LUTEngine e;
};

// EXPECT rather than ASSERT, because a fatal assertion can only be used in a function returning
// void. The gamma is filled in along with white and primaries.
CalRGBParams FromChromaticities(const SimpleRGBParams& s) {
  CalRGBParams c{};
  EXPECT_TRUE(RGBMatrixFromChromaticities(s, c));
  return c;
}

TEST_F(CalibratedProfiles, RGBHeaderTagsAndIntent) {
  const std::vector<uint8_t> bytes = RGB(FromChromaticities(kSRGBLike), 4);
  ASSERT_FALSE(bytes.empty());
  // Profile version 2.1 in the header's packed form.
  EXPECT_EQ(BE32At(&bytes[8]), 0x02100000u);
  EXPECT_EQ(BE32At(&bytes[12]), FourCC("mntr"));
  EXPECT_EQ(BE32At(&bytes[16]), FourCC("RGB "));
  EXPECT_EQ(BE32At(&bytes[20]), FourCC("XYZ "));
  EXPECT_EQ(BE16At(&bytes[24]), 2026);
  EXPECT_EQ(BE32At(&bytes[64]), 1u) << "intent 4 is written as 1";
  // The Z of the header's illuminant: 0xD32C is 54060, and 54060 / 65536 is exactly kD50[2].
  EXPECT_EQ(BE32At(&bytes[76]), 0x0000D32Cu);
  EXPECT_EQ(BE32At(&bytes[80]), FourCC("TLVO"));
  const uint32_t order[] = {FourCC("cprt"), FourCC("desc"), FourCC("wtpt"), FourCC("rXYZ"),
                            FourCC("gXYZ"), FourCC("bXYZ"), FourCC("rTRC"), FourCC("gTRC"), FourCC("bTRC")};
  // Fatal, because the loop below reads nine directory entries.
  ASSERT_EQ(BE32At(&bytes[128]), 9u);
  for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(BE32At(&bytes[132 + 12 * i]), order[i]);
  const std::vector<uint8_t> cprt = TagBytes(bytes, FourCC("cprt"));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&cprt[8])), "Copyright 2026 Tolvo Systems Incorporated");
  const std::vector<uint8_t> desc = TagBytes(bytes, FourCC("desc"));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&desc[12])), "RGB Display Profile");
  // A valid intent is kept as given; only the one out of range above was replaced.
  EXPECT_EQ(BE32At(&RGB(FromChromaticities(kSRGBLike), 2)[64]), 2u);
  // The same record and clock give the same bytes.
  EXPECT_EQ(RGB(FromChromaticities(kSRGBLike), 4), bytes);
}

TEST_F(CalibratedProfiles, ColorantsSumToD50AndWhiteGoesToWtpt) {
  const std::vector<uint8_t> bytes = RGB(FromChromaticities(kSRGBLike));
  ASSERT_FALSE(bytes.empty());
  // Each row adds the same component of the three colorants, because full red, green and blue
  // together must give the PCS white.
  for (int row = 0; row < 3; ++row) {
    double sum = 0;
    for (uint32_t sig : {FourCC("rXYZ"), FourCC("gXYZ"), FourCC("bXYZ")})
      sum += S15(&bytes[Find(bytes, sig).offset + 8 + 4 * row]);
    // Each colorant is rounded to 1/65536. Three errors of up to half a step, on sums that are
    // whole steps, can miss the target by one step at most.
    EXPECT_NEAR(sum, kD50[row], 1.0 / 65536);
  }
  const CalRGBParams c = FromChromaticities(kSRGBLike);
  // This is the record's own white, near D65, stored without adaptation, unlike the colorants.
  const uint32_t wtpt = Find(bytes, FourCC("wtpt")).offset;
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(S15(&bytes[wtpt + 8 + 4 * i]), c.white[i], 1.0 / 32768);
}

// Equal gammas and black offsets share one curve tag; a zero black gives plain gammas.
TEST_F(CalibratedProfiles, CurveTagSharingAndForms) {
  // A plain gamma takes 14 bytes, 12 of header and one 16-bit number; a table takes 12 + 2 x 256 =
  // 524. Sharing is decided on the gammas, not on their stored form: 2.2 and 2.2002 both round to
  // 563 / 256, yet get separate tags, while a difference of 0.00005 is ignored.
  struct Case {
    double gamma[3];
    double blackY;
    bool shared;
    uint32_t curveSize;
  } cases[] = {
      {{2.2, 2.2, 2.20005}, 0.0, true, 14},
      {{2.2, 2.2, 2.2002}, 0.0, false, 14},
      {{1.8, 1.8, 1.8}, 0.01, true, 524},
  };
  for (const Case& k : cases) {
    CalRGBParams c = FromChromaticities(kSRGBLike);
    for (int i = 0; i < 3; ++i) {
      c.gamma[i] = k.gamma[i];
      // Scaling the white gives a neutral black, with the same relative offset in X, Y and Z.
      c.black[i] = c.white[i] * k.blackY;
    }
    const std::vector<uint8_t> bytes = RGB(c);
    ASSERT_FALSE(bytes.empty());
    // Red and blue are enough to compare, since the cases vary only the last gamma.
    const Directory r = Find(bytes, FourCC("rTRC")), b = Find(bytes, FourCC("bTRC"));
    EXPECT_EQ(r.offset == b.offset, k.shared) << k.gamma[2];
    EXPECT_EQ(r.size, k.curveSize);
  }
}

// Little CMS reads white, black, primaries and a gray ramp as the record defines them.
TEST_F(CalibratedProfiles, LittleCMSConvertsWhiteBlackPrimariesAndRamp) {
  CalRGBParams c = FromChromaticities(kSRGBLike);
  const std::vector<uint8_t> bytes = RGB(c);
  LcmsProfile p(bytes);
  ASSERT_NE(p.handle, nullptr);
  // The order fixes the indices used below: white at 0, black at 3, the primaries from 6 and the
  // gray ramp from 15.
  std::vector<double> in = {1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (int i = 1; i < 10; ++i) in.insert(in.end(), 3, i / 10.0);
  const std::vector<double> xyz = LcmsConvert(p.handle, TYPE_RGB_DBL, in, 3, false);
  ASSERT_EQ(xyz.size(), in.size());
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(xyz[i], kD50[i], 2e-4);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(xyz[3 + i], 0.0, 1e-6);
  // The primaries are the record's adapted by Bradford to D50.
  double adapt[12];
  ASSERT_TRUE(MakeBradfordAdaptation(adapt, c.white, kD50));
  const double* primaries[3] = {c.red, c.green, c.blue};
  for (int k = 0; k < 3; ++k) {
    // A copy, because the matrix is applied in place and the record must stay as it is.
    double v[3] = {primaries[k][0], primaries[k][1], primaries[k][2]};
    ApplyMatrix3x4Vec(adapt, v);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(xyz[6 + 3 * k + i], v[i], 2e-4);
  }
  // White has Y 1, so a gray's Y is its curve value: 0.5 gives about 0.2176. The gamma is stored
  // as 563 / 256, not 2.2, which shifts Y by up to about 1.3e-4, and the tolerance has to cover
  // that.
  for (int i = 1; i < 10; ++i) EXPECT_NEAR(xyz[15 + 3 * (i - 1) + 1], std::pow(i / 10.0, 2.2), 2e-4);
}

// Profiles from the parameters of three published spaces agree with Little CMS's own
// matrix/TRC profiles of the same parameters on a 16^3 grid.
TEST_F(CalibratedProfiles, AgreeWithLittleCMSRGBProfiles) {
  const SimpleRGBParams spaces[] = {
      kSRGBLike,
      {2.2, 0.7347, 0.2653, 0.1152, 0.8264, 0.1566, 0.0177, 0.3457, 0.3585},  // wide gamut
      {1.8, 0.7347, 0.2653, 0.1596, 0.8404, 0.0366, 0.0001, 0.3457, 0.3585},  // ProPhoto
  };
  for (const SimpleRGBParams& s : spaces) {
    QORProfileRef out = nullptr;
    ASSERT_EQ(MakeSimpleRGB(e.engine, &out, &s, 1, nullptr), 0u);
    const std::vector<uint8_t> bytes = ProfileBytes(Adopt(out).Get());
    LcmsProfile ours(bytes);
    ASSERT_NE(ours.handle, nullptr);
    // In xyY the third number is luminance, set to 1 for the white and the primaries alike; only
    // the chromaticities carry information.
    const cmsCIExyY white{s.whiteX, s.whiteY, 1.0};
    const cmsCIExyYTRIPLE primaries{{s.redX, s.redY, 1.0}, {s.greenX, s.greenY, 1.0}, {s.blueX, s.blueY, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, s.gamma);
    // One curve object stands in all three slots, so it must be freed once only. Little CMS copies
    // it into the profile, which is why it can go before the comparison.
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    LcmsProfile reference(cmsCreateRGBProfile(&white, &primaries, curves));
    cmsFreeToneCurve(gamma);
    EXPECT_LT(WorstDeltaE(ours.handle, reference.handle), 0.5) << s.redX << " " << s.greenX;
  }
}

// The chromaticities a colord matrix profile states ('chrm'), its source white (the media
// white taken back through 'chad') and the given gamma.
SimpleRGBParams ColordParameters(cmsHPROFILE p, double gamma) {
  // Returned with zero chromaticities when a needed tag is missing or the matrix has no inverse.
  SimpleRGBParams s{gamma, 0, 0, 0, 0, 0, 0, 0, 0};
  // The pointers from cmsReadTag belong to the profile and are not freed here.
  const cmsCIExyYTRIPLE* chrm = static_cast<const cmsCIExyYTRIPLE*>(cmsReadTag(p, cmsSigChromaticityTag));
  const double* chad = static_cast<const double*>(cmsReadTag(p, cmsSigChromaticAdaptationTag));
  const cmsCIEXYZ* wtpt = static_cast<const cmsCIEXYZ*>(cmsReadTag(p, cmsSigMediaWhitePointTag));
  if (chrm == nullptr || chad == nullptr || wtpt == nullptr) return s;
  // Widens the row-major 3x3 matrix to three rows of four, with a zero offset at the end of each
  // row.
  double m[12] = {chad[0], chad[1], chad[2], 0, chad[3], chad[4], chad[5], 0, chad[6], chad[7], chad[8], 0};
  // The tag's matrix leads from the source white to D50, so its inverse is needed to go back.
  if (!InvertMatrix3x4(m)) return s;
  double w[3] = {wtpt->X, wtpt->Y, wtpt->Z};
  ApplyMatrix3x4Vec(m, w);
  const double sum = w[0] + w[1] + w[2];
  // Chromaticity is X and Y over the sum of all three, so the white's absolute scale drops out.
  s = {gamma, chrm->Red.x, chrm->Red.y, chrm->Green.x, chrm->Green.y, chrm->Blue.x, chrm->Blue.y, w[0] / sum, w[1] / sum};
  return s;
}

// The published matrix profiles of colord: colorants from their chromaticities agree within
// 1e-4, and a 16^3 grid within 0.5 Delta E 2000.
TEST_F(CalibratedProfiles, AgreeWithColordProfiles) {
  struct Space {
    const char* file;
    double gamma;
  } spaces[] = {{"AdobeRGB1998.icc", 563 / 256.0}, {"WideGamutRGB.icc", 2.2}, {"ProPhotoRGB.icc", 1.8}};
  for (const Space& space : spaces) {
    const std::string path = std::string("/usr/share/color/icc/colord/") + space.file;
    LcmsProfile reference(cmsOpenProfileFromFile(path.c_str(), "r"));
    // A missing file fails the test instead of skipping it.
    ASSERT_NE(reference.handle, nullptr) << path << " (colord-data, scripts/install-deps.sh)";
    const SimpleRGBParams params = ColordParameters(reference.handle, space.gamma);
    QORProfileRef out = nullptr;
    ASSERT_EQ(MakeSimpleRGB(e.engine, &out, &params, 1, nullptr), 0u) << space.file;
    LcmsProfile ours(ProfileBytes(Adopt(out).Get()));
    ASSERT_NE(ours.handle, nullptr);
    // Colorants are compared first because a wrong matrix shows up there directly, while the grid
    // below also takes in the curves.
    for (cmsTagSignature tag : {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag}) {
      const cmsCIEXYZ* a = static_cast<const cmsCIEXYZ*>(cmsReadTag(ours.handle, tag));
      const cmsCIEXYZ* b = static_cast<const cmsCIEXYZ*>(cmsReadTag(reference.handle, tag));
      ASSERT_TRUE(a != nullptr && b != nullptr) << space.file;
      EXPECT_NEAR(a->X, b->X, 1e-4) << space.file;
      EXPECT_NEAR(a->Y, b->Y, 1e-4) << space.file;
      EXPECT_NEAR(a->Z, b->Z, 1e-4) << space.file;
    }
    EXPECT_LT(WorstDeltaE(ours.handle, reference.handle), 0.5) << space.file;
  }
}

TEST_F(CalibratedProfiles, GrayRampAndBlackOffset) {
  // The black is about a hundredth of the white in each component, so the curve cannot be a plain
  // gamma and needs a 256-entry table.
  const CalGrayParams gray{1.8, {0.9505, 1.0, 1.089}, {0.0095, 0.01, 0.0109}};
  QORProfileRef out = nullptr;
  ASSERT_EQ(MakeCalGray(e.engine, &out, &gray, 0, nullptr), 0u);
  const std::vector<uint8_t> bytes = ProfileBytes(Adopt(out).Get());
  EXPECT_EQ(BE32At(&bytes[16]), FourCC("GRAY"));
  EXPECT_EQ(Find(bytes, FourCC("kTRC")).size, 524u);
  LcmsProfile p(bytes);
  ASSERT_NE(p.handle, nullptr);
  std::vector<double> in;
  for (int i = 0; i <= 10; ++i) in.push_back(i / 10.0);
  const std::vector<double> xyz = LcmsConvert(p.handle, TYPE_GRAY_DBL, in, 1, false);
  // Eleven grays with three XYZ numbers each. The middle one should have Y = 0.5^1.8 x 0.99 +
  // 0.01, about 0.294.
  ASSERT_EQ(xyz.size(), 33u);
  for (int i = 0; i <= 10; ++i)
    EXPECT_NEAR(xyz[3 * i + 1], std::pow(i / 10.0, 1.8) * 0.99 + 0.01, 3e-4) << i;
}

// The black-ink curve keeps the ramp's table and lifts it by the offset.
TEST_F(CalibratedProfiles, BlackRampOffsets) {
  // For a ramp that rises from 0, the offset is the black's Y. A ramp that is full throughout
  // comes out as 65535 with any offset, since (1 - offset) + offset is 1.
  struct Case {
    uint16_t first, last;
    double blackY;
    double offset;
  } cases[] = {{0, 65535, 0.1, 0.1}, {65535, 65535, 0.995, 0.5}, {65535, 65535, 0.5, 0.0}};
  for (const Case& k : cases) {
    std::vector<uint16_t> ramp(5);
    // Computed in int, where 65535 x 4 fits; the division truncates, so the rising ramp's second
    // entry is 16383.
    for (int i = 0; i < 5; ++i) ramp[i] = uint16_t(k.first + (int(k.last) - int(k.first)) * i / 4);
    const CalBlackParams black{{2, 5, ramp.data()}, {0.9642, 1.0, 0.8249}, {0, k.blackY, 0}};
    QORProfileRef out = nullptr;
    ASSERT_EQ(MakeCalBlack(e.engine, &out, &black, 0, nullptr), 0u);
    const std::vector<uint8_t> bytes = ProfileBytes(Adopt(out).Get());
    EXPECT_EQ(BE32At(&bytes[12]), FourCC("prtr"));
    const std::vector<uint8_t> trc = TagBytes(bytes, FourCC("kTRC"));
    ASSERT_EQ(trc.size(), 22u);
    for (int i = 0; i < 5; ++i) {
      // The offset compresses the ramp into what remains above it, so full scale stays full scale.
      // Entry 16383 with offset 0.1 gives about 0.325, stored as 21298.
      const double expected = (1 - k.offset) * ramp[i] / 65535.0 + k.offset;
      EXPECT_EQ(BE16At(&trc[12 + 2 * i]), uint16_t(expected * 65535 + 0.5)) << k.blackY << " " << i;
    }
  }
  // One 16-bit entry is a gamma.
  const uint16_t gamma = 563;
  // Read as 8.8 fixed point, 563 is a gamma of about 2.199. It must arrive unchanged in a 14-byte
  // tag rather than become a one-point table.
  const CalBlackParams g{{2, 1, &gamma}, {0.9642, 1.0, 0.8249}, {0, 0, 0}};
  QORProfileRef out = nullptr;
  ASSERT_EQ(MakeCalBlack(e.engine, &out, &g, 0, nullptr), 0u);
  const std::vector<uint8_t> trc = TagBytes(ProfileBytes(Adopt(out).Get()), FourCC("kTRC"));
  ASSERT_EQ(trc.size(), 14u);
  EXPECT_EQ(BE16At(&trc[12]), 563);
}

// Every refusal is 'parm' and leaves the out null; a null out is left alone.
TEST_F(CalibratedProfiles, RefusalsClearTheOut) {
  const uint16_t entries[2] = {0, 65535};
  const uint8_t oneByte = 200;
  const CalBlackParams blacks[] = {
      {{2, 0, entries}, {0.9642, 1.0, 0.8249}, {}},   // no entries
      {{2, 2, nullptr}, {0.9642, 1.0, 0.8249}, {}},   // no entry pointer
      {{1, 1, &oneByte}, {0.9642, 1.0, 0.8249}, {}},  // a lone 8-bit entry
      {{2, 2, entries}, {0.9642, 0.0, 0.8249}, {}},   // white Y 0
  };
  // An address that is never dereferenced, used only to prove that a refusal overwrites the
  // caller's value.
  const QORProfileRef sentinel = reinterpret_cast<QORProfileRef>(uintptr_t(1));
  for (const CalBlackParams& b : blacks) {
    QORProfileRef out = sentinel;
    EXPECT_EQ(MakeCalBlack(e.engine, &out, &b, 0, nullptr), QOR_ERR_PARM);
    EXPECT_EQ(out, nullptr);
  }
  const CalGrayParams grays[] = {
      {2.2, {0.9642, 0.0, 0.8249}, {}},  // white Y 0
      {-1.0, {0.9642, 1.0, 0.8249}, {}},
      {300.0, {0.9642, 1.0, 0.8249}, {}},  // round(300 x 256) is beyond u16
      {NAN, {0.9642, 1.0, 0.8249}, {}},
  };
  // NaN compares false with every number, so a refusal that tested only for too small or too large
  // would let it through.
  for (const CalGrayParams& g : grays) {
    QORProfileRef out = sentinel;
    EXPECT_EQ(MakeCalGray(e.engine, &out, &g, 0, nullptr), QOR_ERR_PARM) << g.gamma;
    EXPECT_EQ(out, nullptr);
  }
  CalRGBParams zeroWhite = FromChromaticities(kSRGBLike);
  for (double& w : zeroWhite.white) w = 0;
  CalRGBParams singular = FromChromaticities(kSRGBLike);
  // Equal red and green primaries make two columns of the RGB matrix the same, so it has no
  // inverse.
  std::memcpy(singular.green, singular.red, sizeof singular.red);
  const CalRGBParams* records[] = {&zeroWhite, &singular, nullptr};
  for (const CalRGBParams* c : records) {
    QORProfileRef out = sentinel;
    EXPECT_EQ(MakeCalRGB(e.engine, &out, c, 0, nullptr), QOR_ERR_PARM);
    EXPECT_EQ(out, nullptr);
  }
  SimpleRGBParams flat = kSRGBLike;
  // Turning a chromaticity into XYZ divides by y, so a primary with y 0 has no finite colour.
  flat.blueY = 0;
  QORProfileRef out = sentinel;
  EXPECT_EQ(MakeSimpleRGB(e.engine, &out, &flat, 0, nullptr), QOR_ERR_PARM);
  EXPECT_EQ(out, nullptr);
  const CalRGBParams ok = FromChromaticities(kSRGBLike);
  EXPECT_EQ(MakeCalRGB(e.engine, nullptr, &ok, 0, nullptr), QOR_ERR_PARM);
  // The out-parameter is already null at this point, so only the error code is tested for a null
  // engine.
  EXPECT_EQ(MakeCalRGB(nullptr, &out, &ok, 0, nullptr), QOR_ERR_PARM);
}

// A description string is written instead of the default; one without ASCII text is 'bDes'.
TEST_F(CalibratedProfiles, Description) {
  const CalGrayParams gray{2.2, {0.9642, 1.0, 0.8249}, {}};
  QORRef<QORString> text(QORString::Make(e.engine, "My Gray", nullptr));
  QORProfileRef out = nullptr;
  // The static_cast adjusts the pointer to its QORPooled base before the reinterpret_cast, which
  // by itself would keep the address unchanged.
  ASSERT_EQ(MakeCalGray(e.engine, &out, &gray, 0, reinterpret_cast<QORStringRef>(static_cast<QORPooled*>(text.Get()))), 0u);
  const std::vector<uint8_t> desc = TagBytes(ProfileBytes(Adopt(out).Get()), FourCC("desc"));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&desc[12])), "My Gray");
}

}  // namespace
