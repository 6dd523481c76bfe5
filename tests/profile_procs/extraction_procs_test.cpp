// The calibration Extract procedures as a host calls them through the broker: answers for
// real profiles, 'parm' for missing records, 'bPro' for stale handles and unsuitable profiles.
#include <cmath>

#include "profile_procs_fixture.h"

namespace {

// Looks up six extraction procedures by name before each test and calls them on profile handles
// made from the bytes of an installed Adobe RGB profile. SetUp runs the base setup first and then
// fills the pointers that the tests share. The first test checks the figures and the exact flag,
// the second the codes for missing records, bad ramps and handles that name no live profile.
class ExtractionProcs : public ProfileProcs {
 protected:
  void SetUp() override {
    ProfileProcs::SetUp();
    calRGB = Proc<QOR_ExtractCalRGBProc2>("ExtractCalRGB");
    simpleRGB = Proc<QOR_ExtractSimpleRGBProc2>("ExtractSimpleRGB");
    calGray = Proc<QOR_ExtractCalGrayProc2>("ExtractCalGray");
    calLab = Proc<QOR_ExtractCalLabProc2>("ExtractCalLab");
    calBlack = Proc<QOR_ExtractCalBlackProc2>("ExtractCalBlack");
    gamma = Proc<QOR_ExtractGammaProc2>("ExtractGamma");
    ASSERT_TRUE(calRGB && simpleRGB && calGray && calLab && calBlack && gamma);
  }
  QOR_ExtractCalRGBProc2 calRGB;
  QOR_ExtractSimpleRGBProc2 simpleRGB;
  QOR_ExtractCalGrayProc2 calGray;
  QOR_ExtractCalLabProc2 calLab;
  QOR_ExtractCalBlackProc2 calBlack;
  QOR_ExtractGammaProc2 gamma;
};

const std::filesystem::path kColord = "/usr/share/color/icc/colord";

}  // namespace

TEST_F(ExtractionProcs, AdobeRGBThroughTheBroker) {
  QORProfileRef p = Make(ReadBytes(kColord / "AdobeRGB1998.icc"));
  CalRGBParams c{};
  uint8_t exact = 9;
  // The flag starts at 9, so reading 1 afterwards proves that the procedure wrote it.
  EXPECT_EQ(calRGB(p, &c, &exact), 0u);
  EXPECT_EQ(exact, 1);
  // The expected exponent is 563 / 256 = 2.19921875, held to within 0.001 for each channel.
  for (double g : c.gamma) EXPECT_NEAR(g, 563 / 256.0, 1e-3);
  EXPECT_DOUBLE_EQ(c.white[1], 1.0);
  SimpleRGBParams s{};
  exact = 9;
  EXPECT_EQ(simpleRGB(p, &s, &exact), 0u);
  EXPECT_EQ(exact, 1);
  EXPECT_NEAR(s.redX, 0.64, 1e-3);
  EXPECT_NEAR(s.greenY, 0.71, 1e-3);
  EXPECT_NEAR(s.whiteX, 0.3127, 1e-3);
  double g = 0;
  // Both values of the last argument must give the same exponent for this profile.
  EXPECT_EQ(gamma(p, &g, 0), 0u);
  EXPECT_NEAR(g, 563 / 256.0, 1e-3);
  EXPECT_EQ(gamma(p, &g, 1), 0u);
  EXPECT_NEAR(g, 563 / 256.0, 1e-3);
  // Another kind of record from an RGB profile: 'bPro'.
  CalGrayParams gray{};
  EXPECT_EQ(calGray(p, &gray, nullptr), QOR_ERR_BPRO);
  CalLabParams lab{};
  EXPECT_EQ(calLab(p, &lab, nullptr), QOR_ERR_BPRO);
  Release(p);
}

TEST_F(ExtractionProcs, ArgumentsAndHandles) {
  QORProfileRef p = Make(ReadBytes(kColord / "AdobeRGB1998.icc"));
  EXPECT_EQ(calRGB(p, nullptr, nullptr), QOR_ERR_PARM);
  EXPECT_EQ(simpleRGB(p, nullptr, nullptr), QOR_ERR_PARM);
  // A gray or Lab record would get 'bPro' from this RGB profile, so 'parm' here shows that the
  // null record is noticed first.
  EXPECT_EQ(calGray(p, nullptr, nullptr), QOR_ERR_PARM);
  EXPECT_EQ(calLab(p, nullptr, nullptr), QOR_ERR_PARM);
  EXPECT_EQ(gamma(p, nullptr, 0), QOR_ERR_PARM);
  // With 4097 entries, a count of 4098 would read one past the end, so that row must be refused on
  // its count alone.
  uint16_t entries[4097] = {};
  struct Ramp {
    uint32_t width, count;
    const void* entries;
    uint32_t code;
  } ramps[] = {
      {2, 2, entries, QOR_ERR_PARM}, {2, 4098, entries, QOR_ERR_PARM}, {3, 16, entries, QOR_ERR_PARM},
      {2, 16, nullptr, QOR_ERR_PARM}, {2, 16, entries, QOR_ERR_BPRO},  // an RGB profile has no gray ramp
  };
  for (const Ramp& r : ramps) {
    // Only the ramp comes from the row; the other two members are zeroed.
    CalBlackParams b{{r.width, r.count, r.entries}, {}, {}};
    EXPECT_EQ(calBlack(p, &b, nullptr), r.code) << r.width << " " << r.count;
  }
  EXPECT_EQ(calBlack(p, nullptr, nullptr), QOR_ERR_PARM);
  // A stale or foreign handle is 'bPro', not 'gen '.
  QORStringRef s = MakeStringObject();
  CalRGBParams c{};
  EXPECT_EQ(calRGB(reinterpret_cast<QORProfileRef>(s), &c, nullptr), QOR_ERR_BPRO);
  EXPECT_EQ(unReferenceString(s), 0u);
  Release(p);
  EXPECT_EQ(calRGB(p, &c, nullptr), QOR_ERR_BPRO);
}
