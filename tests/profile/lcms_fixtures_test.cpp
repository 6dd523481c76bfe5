// The Little CMS fixture generator: every kind is written, opens again, and has the tags and
// header its kind promises.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "lcms_fixtures.h"
#include "temp_dir.h"

#if defined(QOR_HAVE_LCMS2)
#include <lcms2.h>
#endif

#if defined(QOR_HAVE_LCMS2)

// Writes fixture profiles into a scratch directory and reads them back through Little CMS. The
// first test walks a table that pairs a kind with the header fields and the one tag it must show.
// The second takes the press profile alone and sends ink samples to Lab, back to ink and to Lab
// again, with PressInkToLab as the reference for the forward step. Both tests stop at a null
// handle, because the calls after it need an open profile. A build without QOR_HAVE_LCMS2 gets one
// skipped test instead.
TEST(LcmsFixtures, EveryKindOpensWithItsTags) {
  const TempDir scratch("qor_fixtures");
  const std::string& dir = scratch.Path();
  struct Expect {
    FixtureKind kind;
    cmsProfileClassSignature cls;
    cmsColorSpaceSignature space, pcs;
    int major;
    cmsTagSignature tag;  // one tag it must have
    cmsTagTypeSignature type;
  };
  const Expect table[] = {
      {FixtureKind::kMatrixRgbV2, cmsSigDisplayClass, cmsSigRgbData, cmsSigXYZData, 2, cmsSigGreenTRCTag, cmsSigCurveType},
      {FixtureKind::kMatrixRgbV4, cmsSigDisplayClass, cmsSigRgbData, cmsSigXYZData, 4, cmsSigRedTRCTag, cmsSigParametricCurveType},
      {FixtureKind::kGrayV2, cmsSigDisplayClass, cmsSigGrayData, cmsSigXYZData, 2, cmsSigGrayTRCTag, cmsSigCurveType},
      {FixtureKind::kGrayV4, cmsSigDisplayClass, cmsSigGrayData, cmsSigXYZData, 4, cmsSigGrayTRCTag, cmsSigParametricCurveType},
      {FixtureKind::kLabIdentityV2, cmsSigAbstractClass, cmsSigLabData, cmsSigLabData, 2, cmsSigAToB0Tag, cmsSigLut16Type},
      {FixtureKind::kLabIdentityV4, cmsSigAbstractClass, cmsSigLabData, cmsSigLabData, 4, cmsSigAToB0Tag, cmsSigLutAtoBType},
      {FixtureKind::kXYZIdentityV4, cmsSigAbstractClass, cmsSigXYZData, cmsSigXYZData, 4, cmsSigAToB0Tag, cmsSigLutAtoBType},
      {FixtureKind::kLut8RgbLab, cmsSigOutputClass, cmsSigRgbData, cmsSigLabData, 2, cmsSigAToB0Tag, cmsSigLut8Type},
      {FixtureKind::kLut16RgbLab, cmsSigOutputClass, cmsSigRgbData, cmsSigLabData, 2, cmsSigBToA0Tag, cmsSigLut16Type},
      {FixtureKind::kLut8RgbXYZ, cmsSigOutputClass, cmsSigRgbData, cmsSigXYZData, 2, cmsSigBToA0Tag, cmsSigLut8Type},
      {FixtureKind::kLut16RgbXYZ, cmsSigOutputClass, cmsSigRgbData, cmsSigXYZData, 2, cmsSigAToB0Tag, cmsSigLut16Type},
      {FixtureKind::kLutAtoBRgbLab, cmsSigOutputClass, cmsSigRgbData, cmsSigLabData, 4, cmsSigBToA0Tag, cmsSigLutBtoAType},
      {FixtureKind::kLutAtoBRgbXYZ, cmsSigOutputClass, cmsSigRgbData, cmsSigXYZData, 4, cmsSigAToB0Tag, cmsSigLutAtoBType},
      {FixtureKind::kMpeRgbXYZ, cmsSigDisplayClass, cmsSigRgbData, cmsSigXYZData, 4, cmsSigDToB0Tag, cmsSigMultiProcessElementType},
      {FixtureKind::kAbstractLabV2, cmsSigAbstractClass, cmsSigLabData, cmsSigLabData, 2, cmsSigAToB0Tag, cmsSigLut16Type},
      {FixtureKind::kAbstractLabV4, cmsSigAbstractClass, cmsSigLabData, cmsSigLabData, 4, cmsSigAToB0Tag, cmsSigLutAtoBType},
      {FixtureKind::kDeviceLinkV2, cmsSigLinkClass, cmsSigRgbData, cmsSigCmykData, 2, cmsSigAToB0Tag, cmsSigLut16Type},
      {FixtureKind::kDeviceLinkV4, cmsSigLinkClass, cmsSigRgbData, cmsSigCmykData, 4, cmsSigAToB0Tag, cmsSigLutAtoBType},
      {FixtureKind::kCmykPress, cmsSigOutputClass, cmsSigCmykData, cmsSigLabData, 2, cmsSigGamutTag, cmsSigLut16Type},
  };
  // Ties the table to the generator: a kind added to AllFixtureKinds without a row here stops the
  // test before a file is written. Only the counts are compared, so keep exactly one row for each
  // kind.
  ASSERT_EQ(std::size(table), AllFixtureKinds().size());
  for (const Expect& e : table) {
    SCOPED_TRACE(FixtureKindName(e.kind));
    const std::string path = WriteFixtureProfile(e.kind, dir);
    cmsHPROFILE h = cmsOpenProfileFromFile(path.c_str(), "r");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(cmsGetDeviceClass(h), e.cls);
    EXPECT_EQ(cmsGetColorSpace(h), e.space);
    EXPECT_EQ(cmsGetPCS(h), e.pcs);
    // The version comes back as a floating number, and the cast drops the minor part: 4.3 counts
    // as 4. The table therefore fixes only the major version.
    EXPECT_EQ(int(cmsGetProfileVersion(h)), e.major);
    EXPECT_TRUE(cmsIsTag(h, cmsSigProfileDescriptionTag));
    // Fatal on purpose, since the parsed read and the raw read below both need the tag to be
    // there.
    ASSERT_TRUE(cmsIsTag(h, e.tag));
    // Parsing the tag shows that its contents decode, which a directory entry alone does not.
    EXPECT_NE(cmsReadTag(h, e.tag), nullptr);
    uint8_t head[4] = {};
    // The raw bytes are needed to see the type: cmsReadTag hands back a pipeline for lut8, lut16
    // and lutAtoB tags alike. A tag begins with its type signature, stored big-endian.
    ASSERT_GE(cmsReadRawTag(h, e.tag, head, 4), 4u);
    // The cast on the first byte keeps its shift by 24 in unsigned arithmetic; the other three
    // bytes cannot reach the sign bit of an int.
    EXPECT_EQ(uint32_t(head[0]) << 24 | head[1] << 16 | head[2] << 8 | head[3], uint32_t(e.type));
    cmsCloseProfile(h);
  }
}

TEST(LcmsFixtures, PressProfileRoundTripsThroughItsTables) {
  const TempDir scratch("qor_fixtures");
  const std::string& dir = scratch.Path();
  cmsHPROFILE press = cmsOpenProfileFromFile(WriteFixtureProfile(FixtureKind::kCmykPress, dir).c_str(), "r");
  ASSERT_NE(press, nullptr);
  // Three rendering intents in each direction, plus the gamut check table.
  for (const cmsTagSignature sig : {cmsSigAToB0Tag, cmsSigAToB1Tag, cmsSigAToB2Tag, cmsSigBToA0Tag,
                                     cmsSigBToA1Tag, cmsSigBToA2Tag, cmsSigGamutTag})
    EXPECT_TRUE(cmsIsTag(press, sig)) << std::hex << sig;
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  // Relative colorimetric makes Little CMS use AToB1 here and BToA1 in the transform below, so
  // those two tables are the ones tested by number. The other tables are only checked for
  // presence.
  cmsHTRANSFORM toLab = cmsCreateTransform(press, TYPE_CMYK_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
  cmsHTRANSFORM toInk = cmsCreateTransform(lab, TYPE_Lab_DBL, press, TYPE_CMYK_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
  ASSERT_NE(toLab, nullptr);
  ASSERT_NE(toInk, nullptr);
  // Inks in percent for the double formats of Little CMS. Inside the gamut the tables
  // invert each other; at its corners the 17-point inverse grid is coarser.
  struct Sample {
    double ink[4];
    // Largest distance in Lab allowed between the first and the second conversion to Lab.
    double roundTrip;
  };
  const Sample samples[] = {{{0, 0, 0, 0}, 1.0},    {{100, 0, 0, 0}, 6.0},    {{0, 100, 0, 0}, 6.0},
                            {{0, 0, 100, 0}, 6.0},  {{30, 40, 50, 0}, 0.5},   {{20, 20, 20, 60}, 0.5},
                            {{50, 50, 50, 0}, 0.5}, {{0, 0, 0, 100}, 4.0}};
  for (const Sample& s : samples) {
    double lab1[3], ink[4], lab2[3], model[3];
    cmsDoTransform(toLab, s.ink, lab1, 1);
    // PressInkToLab takes ink as fractions, so 30 percent is passed as 0.3.
    const double fraction[4] = {s.ink[0] / 100, s.ink[1] / 100, s.ink[2] / 100, s.ink[3] / 100};
    PressInkToLab(fraction, model);
    EXPECT_NEAR(lab1[0], model[0], 0.2);
    EXPECT_NEAR(lab1[1], model[1], 0.2);
    EXPECT_NEAR(lab1[2], model[2], 0.2);
    // The round trip is compared in Lab and not in ink, because different mixes of four inks can
    // give the same colour and the inverse table may choose another one.
    cmsDoTransform(toInk, lab1, ink, 1);
    cmsDoTransform(toLab, ink, lab2, 1);
    // Plain Euclidean distance in Lab: {30, 40, 50, 0} has to come back within 0.5, solid cyan
    // within 6.
    EXPECT_LT(std::hypot(lab1[0] - lab2[0], lab1[1] - lab2[1], lab1[2] - lab2[2]), s.roundTrip);
  }
  // The tables are relative to the paper, whose own white is darker than D50.
  double paper[3];
  const double none[4] = {0, 0, 0, 0};
  cmsDoTransform(toLab, none, paper, 1);
  // Bare paper gives L* near 100 although the white point tag checked below has Y under 0.95. Both
  // must hold together: a table holding absolute values would fail here.
  EXPECT_NEAR(paper[0], 100, 0.5);
  // The structure belongs to the open profile, so it is read before cmsCloseProfile.
  const cmsCIEXYZ* wtpt = static_cast<const cmsCIEXYZ*>(cmsReadTag(press, cmsSigMediaWhitePointTag));
  ASSERT_NE(wtpt, nullptr);
  EXPECT_LT(wtpt->Y, 0.95);
  cmsDeleteTransform(toLab);
  cmsDeleteTransform(toInk);
  cmsCloseProfile(lab);
  cmsCloseProfile(press);
}

#else

TEST(LcmsFixtures, Unavailable) { GTEST_SKIP() << "built without Little CMS"; }

#endif
