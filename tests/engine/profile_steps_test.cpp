// Profiles to step chains: tag choice by direction and intent, the checks on class, direction,
// version and spaces, the matrix/TRC and gray chains, and the connection-space adaptors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "icc/lstar.h"
#include "icc/matrix3x4.h"
#include "icc_builder.h"
#include "lcms_fixtures.h"
#include "qor/fourcc.h"
#include "tag_steps_support.h"
#include "transform/engine/matrix_step.h"
#include "transform/engine/pcs_adaptors.h"
#include "transform/engine/profile_steps.h"
#include "transform/engine/table_steps.h"

namespace {

// One unit of a 16.16 fixed-point XYZ number in the engine's 0 to 1 scale: 0x10000, which is 1.0,
// becomes 65536 / 131070 = 0.500008, so just under 2.0 still fits below 1.
constexpr double k = 1.0 / 131070.0;
constexpr int32_t kD50[3] = {0xF6D6, 0x10000, 0xD32C};

// Tag data that only needs to be present (the choice looks at the directory alone).
IccBytes Placeholder() { return RawTag("mft2", IccBytes(40, 0)); }

// The colorants nearly add up to D50. In X, 28578 + 25241 + 9376 = 63195 against 63190; in Y,
// 65534 against 65536. xScale pulls only the X sum away from the white, which is what the
// white-fitting test varies. The gamma is 8.8 fixed point, so 0x0100 is 1.0 and leaves the curves
// linear.
IccBuilder MatrixTRC(uint16_t gamma = 0x0100, double xScale = 1.0) {
  IccBuilder b;
  b.Tag("wtpt", XYZTag(kD50[0], kD50[1], kD50[2]))
      .Tag("rXYZ", XYZTag(int32_t(0x6FA2 * xScale), 0x38F5, 0x0390))
      .Tag("gXYZ", XYZTag(int32_t(0x6299 * xScale), 0xB785, 0x18DA))
      .Tag("bXYZ", XYZTag(int32_t(0x24A0 * xScale), 0x0F84, 0xB6CF))
      .Tag("rTRC", CurveGammaTag(gamma))
      .Share("gTRC", "rTRC")
      .Share("bTRC", "rTRC");
  return b;
}

struct Built {
  uint32_t pcs = 0;
  int32_t white[3] = {};
  StepChainPtr chain;
};

// Returns everything by value, so when MakeProfileSteps throws, the caller gets none of pcs or
// white. A test that needs those after a failure has to call MakeProfileSteps itself.
Built Steps(QORProfile* p, uint32_t direction, uint32_t intent = 0, uint8_t fppf = 0, uint8_t overRange = 0) {
  Built b;
  // overRange goes before fppf here, the reverse of this helper's own parameter order. Both are
  // uint8_t, so swapping them would still compile.
  b.chain = MakeProfileSteps(p, direction, intent, b.pcs, b.white, 0, overRange, fppf, 0);
  return b;
}

std::vector<float> RunSteps(const StepChainPtr& chain, std::vector<float> in) { return RunChain(chain.get(), in); }

}  // namespace

// Direction 0 looks for A2B tables, 1 for B2A and 2 for a device link. The rows together fix the
// order of preference: the intent's own table, then table 0, then matrix/TRC, then a table of some
// other intent. So A2B1 alone serves intent 0 only if there are no colorants, and with them rXYZ
// wins.
TEST(ProfileSteps, TagChoiceFollowsDirectionIntentAndFloatPreference) {
  StepEngine e;
  struct Case {
    const char* name;
    std::vector<const char*> tags;  // besides matrix/TRC when matrix is set
    bool matrix;
    const char* deviceClass;
    uint32_t direction, intent;
    uint8_t fppf;
    const char* expected;  // null: 'bPro'
  } cases[] = {
      {"A2B0 before matrix/TRC", {"A2B0"}, true, "mntr", 0, 0, 0, "A2B0"},
      {"intent 1 falls back to A2B0 before matrix/TRC", {"A2B0"}, true, "mntr", 0, 1, 0, "A2B0"},
      {"D2B0 ignored without fppf", {"A2B0", "D2B0"}, true, "mntr", 0, 0, 0, "A2B0"},
      {"D2B0 preferred with fppf", {"A2B0", "D2B0"}, true, "mntr", 0, 0, 1, "D2B0"},
      {"absolute reads the relative table", {"A2B0", "A2B1"}, false, "prtr", 0, 3, 0, "A2B1"},
      {"intents above 3 choose as absolute", {"A2B0", "A2B1"}, false, "prtr", 0, 6, 0, "A2B1"},
      {"absolute float tag of its own", {"A2B1", "D2B3"}, false, "prtr", 0, 3, 1, "D2B3"},
      {"B2A2 missing: B2A0", {"B2A0", "B2A1"}, false, "prtr", 1, 2, 0, "B2A0"},
      {"only B2A2: last resort", {"B2A2"}, false, "prtr", 1, 0, 0, "B2A2"},
      {"matrix/TRC before A2B1", {"A2B1"}, true, "mntr", 0, 0, 0, "rXYZ"},
      {"B2D1 with fppf", {"B2A1", "B2D1"}, false, "prtr", 1, 1, 1, "B2D1"},
      {"device link", {"A2B0", "D2B0"}, false, "link", 2, 2, 0, "A2B0"},
      {"device link, float", {"A2B0", "D2B0"}, false, "link", 2, 0, 1, "D2B0"},
      {"nothing usable", {"B2A0"}, false, "prtr", 0, 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    IccBuilder b = c.matrix ? MatrixTRC() : IccBuilder();
    b.DeviceClass(c.deviceClass);
    // The extra tags are added on top of the matrix/TRC set, so a row with both shows which of the
    // two is preferred rather than which is present.
    for (const char* t : c.tags) b.Tag(t, Placeholder());
    ProfileHandle p(e, b.Build());
    ASSERT_NE(p.Get(), nullptr) << c.name;
    uint32_t got = 0;
    // A throw leaves got at 0 and puts the error in err, so the code is checked first and the tag
    // is compared only in rows that name one.
    const uint32_t err = CodeOf([&] { got = SelectTransformTag(p.Get(), c.direction, c.intent, c.fppf); });
    if (c.expected == nullptr) {
      EXPECT_EQ(err, QOR_ERR_BPRO) << c.name;
    } else {
      EXPECT_EQ(err, 0u) << c.name;
      EXPECT_EQ(SigName(got), c.expected) << c.name;
    }
  }
}

TEST(ProfileSteps, MatrixTRCNeedsXYZAndGrayTRCAnyPCS) {
  StepEngine e;
  // An RGB profile with a Lab PCS cannot use its colorants.
  ProfileHandle lab(e, MatrixTRC().PCS("Lab ").Build());
  EXPECT_EQ(CodeOf([&] { SelectTransformTag(lab.Get(), 0, 0, 0); }), QOR_ERR_BPRO);
  // A gray TRC counts only for a gray profile, but with either PCS.
  ProfileHandle grayLab(e, IccBuilder().ColorSpace("GRAY").PCS("Lab ").Tag("kTRC", CurveGammaTag(0x0100)).Build());
  // Direction 1 with intent 2 still gives kTRC: the one curve serves both directions and every
  // intent tried here, unlike the A2B and B2A tables.
  EXPECT_EQ(SelectTransformTag(grayLab.Get(), 1, 2, 0), FourCC("kTRC"));
  ProfileHandle rgbK(e, IccBuilder().Tag("kTRC", CurveGammaTag(0x0100)).Build());
  EXPECT_EQ(CodeOf([&] { SelectTransformTag(rgbK.Get(), 0, 0, 0); }), QOR_ERR_BPRO);
}

// Each row starts from a complete matrix/TRC tag set, so a refusal comes from the header fields
// and not from an absent tag. The major version is the top byte: 0 and 4 pass while 1 and 5 give
// QOR_ERR_UPRO, so the rule is not a plain upper limit. Wrong classes, directions and spaces give
// QOR_ERR_BPRO.
TEST(ProfileSteps, RefusesClassDirectionVersionAndSpaces) {
  StepEngine e;
  struct Case {
    const char* name;
    uint32_t version;
    const char *cls, *space, *pcs;
    uint32_t direction;
    uint32_t error;
  } cases[] = {
      {"version 0 accepted", 0x00000000, "mntr", "RGB ", "XYZ ", 0, 0},
      {"version 4.3", 0x04300000, "mntr", "RGB ", "XYZ ", 1, 0},
      {"version 1", 0x01000000, "mntr", "RGB ", "XYZ ", 0, QOR_ERR_UPRO},
      {"version 5", 0x05000000, "mntr", "RGB ", "XYZ ", 0, QOR_ERR_UPRO},
      {"link as source side", 0x02100000, "link", "RGB ", "CMYK", 0, QOR_ERR_BPRO},
      {"printer as link", 0x02100000, "prtr", "RGB ", "XYZ ", 2, QOR_ERR_BPRO},
      {"abstract as device", 0x02100000, "abst", "Lab ", "Lab ", 0, QOR_ERR_BPRO},
      {"abstract RGB", 0x02100000, "abst", "RGB ", "Lab ", 3, QOR_ERR_BPRO},
      {"named colour class", 0x02100000, "nmcl", "RGB ", "XYZ ", 0, QOR_ERR_BPRO},
      {"HSV data", 0x02100000, "mntr", "HSV ", "XYZ ", 0, QOR_ERR_BPRO},
      {"device PCS", 0x02100000, "mntr", "RGB ", "RGB ", 0, QOR_ERR_BPRO},
  };
  for (const Case& c : cases) {
    ProfileHandle p(e, MatrixTRC().Version(c.version).DeviceClass(c.cls).ColorSpace(c.space).PCS(c.pcs).Build());
    // Opening the profile has to succeed even for the refused rows. The error under test is raised
    // later, when the steps are built.
    ASSERT_NE(p.Get(), nullptr) << c.name;
    Built b;
    const uint32_t err = CodeOf([&] { b = Steps(p.Get(), c.direction); });
    EXPECT_EQ(err, c.error) << c.name;
    if (c.error == 0) {
      EXPECT_TRUE(b.chain != nullptr) << c.name;
    }
  }
  // The PCS and the illuminant are handed out before the tag is looked for.
  ProfileHandle noTag(e, IccBuilder().DeviceClass("prtr").ColorSpace("CMYK").PCS("Lab ").Tag("wtpt", XYZTag(1, 2, 3)).Build());
  uint32_t pcs = 0;
  int32_t white[3] = {};
  // Called directly rather than through Steps, because pcs and white must still be readable after
  // the throw.
  EXPECT_EQ(CodeOf([&] { MakeProfileSteps(noTag.Get(), 0, 0, pcs, white, 0, 0, 0, 0); }), QOR_ERR_BPRO);
  EXPECT_EQ(pcs, FourCC("Lab "));
  // The wtpt tag holds 1, 2, 3, yet Y comes out as 0x10000, so the white is the header's
  // illuminant and not the media white tag.
  EXPECT_EQ(white[1], 0x10000);
}

// A matrix whose rows come close to the white is scaled to hit it exactly; one further off is used
// as read. The rows place the limit between 1.5 and 2.5 percent in X.
TEST(ProfileSteps, MatrixTRCFitsWhiteWithinTolerance) {
  StepEngine e;
  const double whiteX = kD50[0] * k;
  struct Case {
    double xScale;
    bool fitted;
  } cases[] = {{1.0, true}, {1.015, true}, {0.985, true}, {1.025, false}};
  for (const Case& c : cases) {
    ProfileHandle p(e, MatrixTRC(0x0100, c.xScale).Build());
    Built b = Steps(p.Get(), 0);
    const std::vector<float> white = RunSteps(b.chain, {1, 1, 1});
    // Each product is cut to an integer on its own, just as MatrixTRC does it. Scaling the sum
    // instead could differ by a unit or two, and one unit is 7.6e-6, above the tolerance below.
    const double readX = (int32_t(0x6FA2 * c.xScale) + int32_t(0x6299 * c.xScale) + int32_t(0x24A0 * c.xScale)) * k;
    // The tolerance is tight enough to tell a fitted matrix from an unfitted one even at scale
    // 1.0, where the sums differ by 5 units, or 3.8e-5.
    EXPECT_NEAR(white[0], c.fitted ? whiteX : readX, 2e-6) << c.xScale;
    // Y is never scaled in the profile, but at 1.025 it too is expected as read, 65534 units
    // instead of 65536. One row out of tolerance leaves the whole matrix unfitted.
    EXPECT_NEAR(white[1], c.fitted ? kD50[1] * k : (0x38F5 + 0xB785 + 0x0F84) * k, 2e-6) << c.xScale;
    // Device to PCS and back again.
    Built back = Steps(p.Get(), 1);
    const std::vector<float> rgb = RunSteps(back.chain, RunSteps(b.chain, {0.2f, 0.5f, 0.8f}));
    EXPECT_NEAR(rgb[0], 0.2, 1e-3);
    EXPECT_NEAR(rgb[1], 0.5, 1e-3);
    EXPECT_NEAR(rgb[2], 0.8, 1e-3);
  }
  // A singular colorant matrix has no PCS-to-device chain.
  ProfileHandle flat(e, IccBuilder()
                            .Tag("rXYZ", XYZTag(0x4000, 0x4000, 0x4000))
                            .Share("gXYZ", "rXYZ")
                            .Share("bXYZ", "rXYZ")
                            .Tag("rTRC", CurveGammaTag(0x0100))
                            .Share("gTRC", "rTRC")
                            .Share("bTRC", "rTRC")
                            .Build());
  // Three equal colorants give a determinant of 0, and direction 1 needs the inverse matrix.
  // Direction 0 only multiplies, so the same profile still yields a chain there.
  EXPECT_EQ(CodeOf([&] { Steps(flat.Get(), 1); }), QOR_ERR_BPRO);
  EXPECT_NE(Steps(flat.Get(), 0).chain, nullptr);
}

TEST(ProfileSteps, FingerprintFollowsTheTagsRead) {
  StepEngine e;
  IccBytes a2b1 = Placeholder();
  // Makes the A2B1 data differ from A2B0, so that the fingerprints of the two intents have
  // different content to reflect.
  a2b1[20] = 1;
  ProfileHandle p(e, IccBuilder().DeviceClass("prtr").Tag("A2B0", Placeholder()).Tag("A2B1", a2b1).Build());
  ProfileHandle renamed(
      e, IccBuilder().DeviceClass("prtr").Tag("desc", DescTag("Other")).Tag("A2B0", Placeholder()).Tag("A2B1", a2b1).Build());
  const uint32_t perceptual = EngineProfileFingerprint(p.Get(), 0, 0, 0);
  EXPECT_NE(perceptual, EngineProfileFingerprint(p.Get(), 0, 1, 0));
  // Intent 3 reads the relative table A2B1, the same data as intent 1, hence the equal
  // fingerprints.
  EXPECT_EQ(EngineProfileFingerprint(p.Get(), 0, 1, 0), EngineProfileFingerprint(p.Get(), 0, 3, 0));
  EXPECT_EQ(EngineProfileFingerprint(p.Get(), 0, 2, 0), perceptual) << "no A2B2: A2B0 again";
  EXPECT_EQ(EngineProfileFingerprint(renamed.Get(), 0, 0, 0), perceptual) << "text does not count";
  EXPECT_EQ(EngineProfileFingerprint(nullptr, 1, 0, 0), 0u);
  // Matrix/TRC: each of the six tags counts.
  ProfileHandle m1(e, MatrixTRC(0x0100).Build());
  ProfileHandle m2(e, MatrixTRC(0x0101).Build());
  EXPECT_NE(EngineProfileFingerprint(m1.Get(), 0, 0, 0), EngineProfileFingerprint(m2.Get(), 0, 0, 0));
  // Direction, intent and the float preference all change here, but the same six matrix/TRC tags
  // are read, so the fingerprint stays the same.
  EXPECT_EQ(EngineProfileFingerprint(m1.Get(), 0, 0, 0), EngineProfileFingerprint(m1.Get(), 1, 2, 1));
}

// The matrix is three rows of four with the offset last. Each row is fitted by scaling its three
// coefficients and leaving the offset alone. Rows 1 and 2 already sum to 1.0, so only row 0 has to
// move.
TEST(ProfileSteps, FitMatrixToWhiteRules) {
  double m[12] = {0.4, 0.3, 0.2, 0.01, 0.2, 0.7, 0.1, 0, 0.0, 0.1, 0.9, 0};
  double copy[12];
  CopyMatrix3x4(copy, m);
  // Row 0 sums to 0.9 with offset 0.01: factor (0.92 - 0.01) / 0.9.
  ASSERT_TRUE(FitMatrixToWhite(m, 0.92, 1.0, 1.0, 0.02));
  EXPECT_NEAR(m[0] + m[1] + m[2] + m[3], 0.92, 1e-12);
  EXPECT_EQ(m[3], 0.01);
  CopyMatrix3x4(m, copy);
  // Row 0 gives 0.91 with its offset, and 0.95 is 0.04 away, twice the tolerance. The target 0.92
  // above was only 0.01 away.
  EXPECT_FALSE(FitMatrixToWhite(m, 0.95, 1.0, 1.0, 0.02));
  EXPECT_EQ(std::memcmp(m, copy, sizeof m), 0) << "a failed fit changes nothing";
  // Row 0 sums to 0.1 and the target is 0.1, so neither the distance nor the wide tolerance of 0.5
  // explains the refusal; only the lower limit on the row sum does.
  double small[12] = {0.05, 0.05, 0, 0, 0.2, 0.7, 0.1, 0, 0.0, 0.1, 0.9, 0};
  EXPECT_FALSE(FitMatrixToWhite(small, 0.1, 1.0, 1.0, 0.5)) << "row sum not above 0.1";
}

// Gray to PCS applies the curve and then spreads the one value over three channels; PCS to gray
// takes the lightness channel back through the inverse curve. Gamma 0x0200 is 2.0, so 0.5 becomes
// 0.25 and 0.25 returns to 0.5.
TEST(ProfileSteps, GrayChains) {
  StepEngine e;
  ProfileHandle lab(e, IccBuilder().ColorSpace("GRAY").PCS("Lab ").Tag("kTRC", CurveGammaTag(0x0200)).Build());
  std::vector<float> v = RunSteps(Steps(lab.Get(), 0).chain, {0.5f});
  v.resize(3);
  EXPECT_NEAR(v[0], 0.25, 2e-3);
  std::vector<float> px = RunChain(Steps(lab.Get(), 0).chain.get(), {0.5f, 0, 0});
  // The inputs of channels 1 and 2 were 0, yet both come out at 0.5, the neutral a and b value:
  // the chain fills them in itself.
  EXPECT_NEAR(px[1], 0.5, 1e-6);
  EXPECT_NEAR(px[2], 0.5, 1e-6);
  EXPECT_NEAR(RunSteps(Steps(lab.Get(), 1).chain, {0.25f, 0.5f, 0.5f})[0], 0.5, 2e-3);

  ProfileHandle xyz(e, IccBuilder().ColorSpace("GRAY").Tag("kTRC", CurveGammaTag(0x0100)).Build());
  px = RunSteps(Steps(xyz.Get(), 0).chain, {0.5f, 0, 0});
  // With a linear curve, gray 0.5 is half the white in each channel: X is 0.5 * 63190 / 131070 =
  // 0.2411, Y 0.25 and Z 0.2062.
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(px[c], 0.5 * kD50[c] * k, 1e-5) << c;
  // X and Z are deliberately not in the white's proportions. The result is still 0.5, because gray
  // is taken from Y relative to the white's Y.
  EXPECT_NEAR(RunSteps(Steps(xyz.Get(), 1).chain, {0.1f, float(0.5 * kD50[1] * k), 0.1f})[0], 0.5, 1e-3);

  // A zero illuminant Y turns every PCS value into gray 0 rather than failing.
  ProfileHandle dark(e, IccBuilder().ColorSpace("GRAY").HeaderU32(72, 0).Tag("kTRC", CurveGammaTag(0x0100)).Build());
  // Offset 72 of an ICC header is the Y of the illuminant, the number by which this direction
  // would otherwise divide.
  EXPECT_NEAR(RunSteps(Steps(dark.Get(), 1).chain, {0.4f, 0.4f, 0.4f})[0], 0.0, 1e-6);
}

// Adaptors.

TEST(PCSAdaptors, RelativeEncodingsRoundTrip) {
  StepEngine e;
  StepChainPtr xyz = MakeXYZToRelativeStep(e, kD50, 0);
  AppendSteps(xyz, MakeRelativeToXYZStep(e, kD50, 0));
  const std::vector<float> in = {0.3f, 0.45f, 0.2f};
  const std::vector<float> out = RunSteps(xyz, in);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(out[c], in[c], 1e-6) << c;
  // The relative encoding is 0.125 + 0.25 * value / white, so the white lands on 0.375 in all
  // channels and black on 0.125. This leaves room for values from -0.5 to 3.5 times the white.
  EXPECT_NEAR(RunSteps(MakeXYZToRelativeStep(e, kD50, 0), {float(kD50[0] * k), float(kD50[1] * k), float(kD50[2] * k)})[1],
              0.375, 1e-6);

  double labIn[3] = {50, 20, -30};
  std::vector<float> v(3);
  double enc[3];
  LabToEngineLab(labIn, enc);
  for (int c = 0; c < 3; ++c) v[c] = float(enc[c]);
  StepChainPtr lab = MakeLabToRelativeSteps(e, 0);
  const std::vector<float> white = RunSteps(lab, {1.0f, 0.5f, 0.5f});
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(white[c], 0.375, 2e-4) << "white, channel " << c;
  // Appended only now, because the white check above needs the first half by itself. From here on
  // the same chain runs there and back.
  AppendSteps(lab, MakeRelativeToLabSteps(e, 0));
  const std::vector<float> back = RunSteps(lab, v);
  double labOut[3], d[3] = {back[0], back[1], back[2]};
  EngineLabToLab(d, labOut);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(labOut[c], labIn[c], 0.05) << c;
}

#if defined(QOR_HAVE_LCMS2)
// Little CMS supplies the reference in both directions. XYZ to Lab is judged by the worst color
// difference over all samples, Lab to XYZ by X and Y of each sample.
TEST(PCSAdaptors, LabAndXYZConversionsMatchTheCIEFormulas) {
  StepEngine e;
  StepChainPtr toLab = MakeXYZToLabSteps(e, kD50, 0);
  StepChainPtr toXYZ = MakeLabToXYZSteps(e, kD50, 0);
  double worst = 0;
  for (double L : {5.0, 30.0, 50.0, 75.0, 95.0})
    for (double a : {-60.0, 0.0, 45.0})
      for (double b : {-50.0, 0.0, 70.0}) {
        const cmsCIELab lab{L, a, b};
        cmsCIEXYZ xyz;
        cmsLab2XYZ(cmsD50_XYZ(), &xyz, &lab);
        if (xyz.X < 0 || xyz.Y < 0 || xyz.Z < 0) continue;  // outside the clamped encoding
        const std::vector<float> px = {float(xyz.X * 65536 * k), float(xyz.Y * 65536 * k), float(xyz.Z * 65536 * k)};
        const std::vector<float> got = RunSteps(toLab, px);
        double g[3] = {got[0], got[1], got[2]}, gl[3], ref[3] = {L, a, b};
        EngineLabToLab(g, gl);
        worst = std::max(worst, DeltaE2000(gl, ref));
        double enc[3];
        LabToEngineLab(ref, enc);
        const std::vector<float> x = RunSteps(toXYZ, {float(enc[0]), float(enc[1]), float(enc[2])});
        EXPECT_NEAR(x[1] / (65536 * k), xyz.Y, 2e-4) << L << " " << a << " " << b;
        EXPECT_NEAR(x[0] / (65536 * k), xyz.X, 2e-4) << L << " " << a << " " << b;
      }
  EXPECT_LT(worst, 0.05);
}
#endif

// Building these steps involves the white's Y, so 0 is refused, on either side of the white
// scaling too. The Lab adaptors also refuse a Y of 2.0 (0x20000) but accept the value one unit
// lower.
TEST(PCSAdaptors, WhiteChecks) {
  StepEngine e;
  const int32_t zero[3] = {0xF6D6, 0, 0xD32C};
  const int32_t twoY[3] = {0xF6D6, 0x20000, 0xD32C};
  const int32_t almostTwo[3] = {0xF6D6, 0x1FFFF, 0xD32C};
  EXPECT_EQ(CodeOf([&] { MakeXYZToLabSteps(e, twoY, 0); }), QOR_ERR_BPRO);
  EXPECT_EQ(CodeOf([&] { MakeLabToXYZSteps(e, twoY, 0); }), QOR_ERR_BPRO);
  EXPECT_EQ(CodeOf([&] { MakeXYZToLabSteps(e, almostTwo, 0); }), 0u);
  EXPECT_EQ(CodeOf([&] { MakeXYZToLabSteps(e, zero, 0); }), QOR_ERR_BPRO);
  EXPECT_EQ(CodeOf([&] { MakeXYZToRelativeStep(e, zero, 0); }), QOR_ERR_BPRO);
  EXPECT_EQ(CodeOf([&] { MakeWhiteScalingStep(e, zero, kD50, 0); }), QOR_ERR_BPRO);
  EXPECT_EQ(CodeOf([&] { MakeWhiteScalingStep(e, kD50, zero, 0); }), QOR_ERR_BPRO);

  // D50 to D65 scales X and Z, leaves Y.
  const int32_t d65[3] = {int32_t(0.9505 * 65536), 0x10000, int32_t(1.089 * 65536)};
  const int32_t d50[3] = {int32_t(0.9642 * 65536), 0x10000, int32_t(0.8249 * 65536)};
  StepChainPtr s = MakeWhiteScalingStep(e, d50, d65, 0);
  const double* m = StepAs<ICCStep3by4Matrix>(s.get())->Matrix();
  // The diagonal entries 0, 5 and 10 hold target over source: 0.9505 / 0.9642 = 0.9858 and 1.089 /
  // 0.8249 = 1.3202. Y is 0x10000 on both sides, so its factor is exactly 1.
  EXPECT_NEAR(m[0], 0.9858, 1e-4);
  EXPECT_EQ(m[5], 1.0);
  EXPECT_NEAR(m[10], 1.3202, 1e-4);
}

// Black points are L* values with 0x8000 as 100, so 0x0400 is 3.125 and 0x0800 is 6.25. The scale
// comes to about 0.99653, and the offset (1 - scale) * 0.375 keeps the relative white 0.375 in
// place while the source black moves onto the target black.
TEST(PCSAdaptors, BlackScaling) {
  StepEngine e;
  StepChainPtr s = MakeBlackScalingStep(e, 0x0400, 0x0800, 0);
  const double expected = (1 - LStarToY(6.25)) / (1 - LStarToY(3.125));
  const double* m = StepAs<ICCStep3by4Matrix>(s.get())->Matrix();
  EXPECT_DOUBLE_EQ(m[0], expected);
  EXPECT_DOUBLE_EQ(m[3], (1 - expected) * 0.375);
  EXPECT_NEAR(RunOne(*s, 1, 0.375f), 0.375, 1e-6) << "the white stays";
  EXPECT_NEAR(RunOne(*s, 0, float(0.125 + 0.25 * LStarToY(3.125))), 0.125 + 0.25 * LStarToY(6.25), 1e-6);
  EXPECT_TRUE(MakeBlackScalingStep(e, 0x0600, 0x0600, 0)->IsIdentity());
  // A source black at the white has no scaling onto another black.
  EXPECT_EQ(CodeOf([&] { MakeBlackScalingStep(e, 0x8000, 0x0400, 0); }), QOR_ERR_BPRO);
}

TEST(PCSAdaptors, IdentityTable) {
  StepEngine e;
  std::unique_ptr<ICCStepMDTable> t33(MakeIdentity3DTableStep(e, 33, FourCC("Lab "), FourCC("Lab ")));
  const uint16_t* v = t33->Entries16();
  // The last input varies fastest. Node (0, 16, 32) of 33 is entry (0 * 33 + 16) * 33 + 32 = 560,
  // and its three outputs start at index 1680.
  auto at = [&](uint32_t n, uint32_t i, uint32_t j, uint32_t l, uint32_t c) {
    return v[((size_t(i) * n + j) * n + l) * 3 + c];
  };
  EXPECT_EQ(at(33, 0, 0, 0, 0), 0);
  // Node 16 of 0 to 32 is exactly half: 65535 / 2 = 32767.5, rounded up to 32768.
  EXPECT_EQ(at(33, 16, 0, 0, 0), 32768);
  EXPECT_EQ(at(33, 0, 16, 32, 1), 32768);
  EXPECT_EQ(at(33, 0, 16, 32, 2), 65535);
  EXPECT_EQ(at(33, 32, 32, 32, 0), 65535);
  std::unique_ptr<ICCStepMDTable> t17(MakeIdentity3DTableStep(e, 17, FourCC("XYZ "), FourCC("Lab ")));
  // The lambda captured v by reference, so this assignment makes at() read the 17-point table.
  v = t17->Entries16();
  EXPECT_EQ(at(17, 0, 0, 8, 2), 32768);
  EXPECT_EQ(t17->Parameters().inputSpace, FourCC("XYZ "));
  std::vector<float> px = RunChain(t17.get(), {0.3f, 0.6f, 0.9f});
  EXPECT_NEAR(px[0], 0.3, 1e-4);
  EXPECT_NEAR(px[2], 0.9, 1e-4);
  EXPECT_EQ(CodeOf([&] { MakeIdentity3DTableStep(e, 2, FourCC("Lab "), FourCC("Lab ")); }), QOR_ERR_PARM);
  EXPECT_EQ(CodeOf([&] { MakeIdentity3DTableStep(e, 1, FourCC("Lab "), FourCC("Lab ")); }), QOR_ERR_PARM);
  // A grid of 0 is allowed and gives a table with no nodes, whereas 1 and 2 are refused with
  // QOR_ERR_PARM.
  std::unique_ptr<ICCStepMDTable> empty(MakeIdentity3DTableStep(e, 0, FourCC("Lab "), FourCC("Lab ")));
  EXPECT_EQ(MDTableGridCount(*empty), 0u);
}

#if defined(QOR_HAVE_LCMS2)
TEST(PCSAdaptors, GrayToKOnlyChain) {
  if (!LcmsFixturesAvailable()) GTEST_SKIP() << "no Little CMS";
  StepEngine e;
  const TempDir scratch("qor_h11_grayk");
  const std::string& dir = scratch.Path();
  ProfileHandle cmyk(e, ReadFileBytes(WriteFixtureProfile(FixtureKind::kCmykPress, dir)));
  ProfileHandle gray(e, ReadFileBytes(WriteFixtureProfile(FixtureKind::kGrayV2, dir)));
  ASSERT_NE(cmyk.Get(), nullptr);
  ASSERT_NE(gray.Get(), nullptr);
  uint32_t pcs = 0;
  int32_t white[3] = {};
  uint16_t blackL = 0;
  // pcs, white and blackL are outputs. The white is the CMYK profile's illuminant, and blackL is
  // the L* of full K on the 0x8000 = 100 scale.
  StepChainPtr chain = MakeGrayToCMYKKOnlySteps(gray.Get(), cmyk.Get(), 1, pcs, white, blackL, 0);
  EXPECT_EQ(pcs, FourCC("Lab "));
  EXPECT_EQ(white[1], cmyk->Header().illuminant[1]);
  const double cmykInk[4] = {0, 0, 0, 1};
  double solid[3];
  PressInkToLab(cmykInk, solid);
  EXPECT_NEAR(blackL * 100.0 / 32768, solid[0], 1.0) << "L* of solid black ink";
  // The sweep also passes through L* values darker than solid black ink. K has to stop at 1 there,
  // and C, M and Y must be exactly 0 throughout.
  for (double L = 0; L <= 100; L += 10) {
    const std::vector<float> out = RunChain(chain.get(), {float(L / 100), 0.5f, 0.5f, 0});
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_GE(out[3], 0.0f);
    EXPECT_LE(out[3], 1.0f);
  }
  EXPECT_NEAR(RunChain(chain.get(), {1.0f, 0.5f, 0.5f, 0})[3], 0.0, 0.01) << "paper white: no ink";
  EXPECT_NEAR(RunChain(chain.get(), {float(blackL / 32768.0), 0.5f, 0.5f, 0})[3], 1.0, 0.01) << "solid black";
  // Wrong spaces.
  EXPECT_EQ(CodeOf([&] { MakeGrayToCMYKKOnlySteps(cmyk.Get(), cmyk.Get(), 1, pcs, white, blackL, 0); }),
            QOR_ERR_BPRO);
  EXPECT_EQ(CodeOf([&] { MakeGrayToCMYKKOnlySteps(gray.Get(), gray.Get(), 1, pcs, white, blackL, 0); }),
            QOR_ERR_BPRO);
}
#endif
