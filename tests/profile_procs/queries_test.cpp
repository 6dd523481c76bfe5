// Properties and comparisons through the procedures.

#include <cstring>

#include "lcms_fixtures.h"
#include "profile_procs_fixture.h"

#if defined(QOR_HAVE_LCMS2)
#include <lcms2.h>
#endif

namespace {

// The two capability answers for one profile, 1 for yes and 0 for no. The tables below write them
// in this order, so {1, 0} is a profile that can only be a source.
struct Capability {
  uint32_t input, output;
};

Capability CapabilityOf(ProfileProcs& f, QORProfileRef p) {
  // 9 is neither answer, so a procedure that reports success without writing its result fails the
  // comparison with 0 or 1.
  Capability c{9, 9};
  EXPECT_EQ(f.inputCapable(p, &c.input), 0u);
  EXPECT_EQ(f.outputCapable(p, &c.output), 0u);
  return c;
}

// Builds an RGB profile whose colorants differ at most in X. Y and Z are the same for the three
// channels, so two rows of the colorant matrix are proportional and it has no inverse, whatever
// the arguments. Such a profile can be read towards the PCS but not back from it.
IccBytes RGBWithColorants(int32_t r, int32_t g, int32_t b) {
  return IccBuilder()
      .Tag("desc", DescTag("Colorants"))
      .Tag("rXYZ", XYZTag(r, 0x38F5, 0x0390))
      .Tag("gXYZ", XYZTag(g, 0x38F5, 0x0390))
      .Tag("bXYZ", XYZTag(b, 0x38F5, 0x0390))
      .Tag("rTRC", CurveGammaTag(0x0233))
      .Share("gTRC", "rTRC")
      .Share("bTRC", "rTRC")
      .Build();
}

// Only Y varies. X and Z are the D50 values in s15Fixed16: 0xF6D6 / 65536 is about 0.9642 and
// 0xD32C / 65536 about 0.8249. On the same scale a y of 0x10000 is 1.0.
IccBytes WithWhiteY(int32_t y) {
  return IccBuilder().Tag("desc", DescTag("White")).Tag("wtpt", XYZTag(0xF6D6, y, 0xD32C)).Build();
}

// A 'clrt' tag: count, then 32-byte name and three u16 PCS values per colorant.
IccBytes ColorantTag(const std::vector<std::pair<const char*, std::array<uint16_t, 3>>>& colorants) {
  // 38 bytes per colorant are 32 for the name and 3 × 2 for the values, so four colorants take 4 +
  // 38 × 4 = 156 bytes. The zero fill also pads and ends the shorter names.
  IccBytes payload(4 + 38 * colorants.size(), 0);
  PutBE32(payload, 0, uint32_t(colorants.size()));
  for (size_t i = 0; i < colorants.size(); ++i) {
    // Copies no terminator, so a name may fill its 32 bytes completely; a longer one would run
    // into the values that follow it.
    std::memcpy(payload.data() + 4 + 38 * i, colorants[i].first, std::strlen(colorants[i].first));
    // For the second colorant (i = 1) the three values land at offsets 74, 76 and 78.
    for (int c = 0; c < 3; ++c) PutBE16(payload, 4 + 38 * i + 32 + 2 * c, colorants[i].second[c]);
  }
  return RawTag("clrt", payload);
}

}  // namespace

TEST_F(ProfileProcs, CapabilitiesByClassAndTags) {
  // The table tags carry 64 zero bytes and so no usable channels or grid. An answer of 1 for them
  // can come only from the tag being present, not from evaluating it.
  const IccBytes a2b(64, 0);
  struct Case {
    const char* what;
    IccBytes bytes;
    // Links and abstract profiles count as input only, and a named colour profile as neither, even
    // with an A2B0 tag. The last case also expects two zeros: it has a single colorant and a Lab
    // PCS, while the matrix model works in XYZ.
    Capability expected;
  } table[] = {
      {"matrix RGB", MinimalRGBProfile(), {1, 1}},
      {"equal colorants", RGBWithColorants(0x6FA2, 0x6FA2, 0x6FA2), {1, 0}},
      {"link with A2B0", IccBuilder().DeviceClass("link").Tag("A2B0", RawTag("mft2", a2b)).Build(), {1, 0}},
      {"abstract with A2B0", IccBuilder().DeviceClass("abst").ColorSpace("Lab ").PCS("Lab ").Tag("A2B0", RawTag("mft2", a2b)).Build(), {1, 0}},
      {"printer with B2A1 only", IccBuilder().DeviceClass("prtr").ColorSpace("CMYK").PCS("Lab ").Tag("B2A1", RawTag("mft2", a2b)).Build(), {0, 1}},
      {"gray with kTRC", IccBuilder().ColorSpace("GRAY").Tag("kTRC", CurveGammaTag(0x0233)).Build(), {1, 1}},
      {"named colour class", IccBuilder().DeviceClass("nmcl").Tag("A2B0", RawTag("mft2", a2b)).Build(), {0, 0}},
      {"RGB with a Lab PCS", IccBuilder().PCS("Lab ").Tag("rXYZ", XYZTag(1, 2, 3)).Build(), {0, 0}},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.what);
    QORProfileRef p = Make(c.bytes);
    ASSERT_NE(p, nullptr);
    const Capability got = CapabilityOf(*this, p);
    EXPECT_EQ(got.input, c.expected.input);
    EXPECT_EQ(got.output, c.expected.output);
    Release(p);
  }
}

// Asks the same two questions of profiles written by Little CMS, whose tables hold real data where
// the test above uses zeros.
TEST_F(ProfileProcs, RealProfilesAreCapableAsTheirTagsSay) {
  if (!LcmsFixturesAvailable()) GTEST_SKIP() << "Little CMS fixtures unavailable";
  const TempDir scratch("qor_profile_procs");
  const std::string& dir = scratch.Path();
  struct Case {
    FixtureKind kind;
    Capability expected;
  } table[] = {
      {FixtureKind::kMatrixRgbV2, {1, 1}},   {FixtureKind::kGrayV4, {1, 1}},
      {FixtureKind::kCmykPress, {1, 1}},     {FixtureKind::kLut16RgbLab, {1, 1}},
      {FixtureKind::kDeviceLinkV2, {1, 0}},  {FixtureKind::kAbstractLabV4, {1, 0}},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(FixtureKindName(c.kind));
    QORProfileRef p = Make(ReadBytes(WriteFixtureProfile(c.kind, dir)));
    ASSERT_NE(p, nullptr);
    const Capability got = CapabilityOf(*this, p);
    EXPECT_EQ(got.input, c.expected.input);
    EXPECT_EQ(got.output, c.expected.output);
    Release(p);
  }
}

// The limit itself is still in range: 0x10000 is 1.0 in s15Fixed16 and gives 0, while 0x10001, the
// next representable value, gives the code. In the third case offset 72 is the Y of the header
// illuminant, whose X starts at 68, and 0x18000 is 1.5.
TEST_F(ProfileProcs, OverRangeByMediaWhite) {
  struct Case {
    IccBytes bytes;
    uint32_t code;
  } table[] = {
      {WithWhiteY(0x10000), 0},
      {WithWhiteY(0x10001), 0x6D777079u},  // 'mwpy'
      // Without 'wtpt' the header illuminant decides.
      {IccBuilder().HeaderU32(72, 0x18000).Tag("desc", DescTag("x")).Build(), 0x6D777079u},
  };
  for (const Case& c : table) {
    QORProfileRef p = Make(c.bytes);
    // Starts at 1, which no case expects, so a result left unwritten fails.
    uint32_t code = 1;
    EXPECT_EQ(overRange(p, &code), 0u);
    EXPECT_EQ(code, c.code);
    Release(p);
  }
  // A white point tag too short for its number is refused; the out becomes 0.
  QORProfileRef bad = Make(IccBuilder().Tag("desc", DescTag("x")).Tag("wtpt", RawTag("XYZ ", IccBytes(4, 0))).Build());
  // The tag holds 4 bytes where one XYZ number takes 12. Starting from 1 proves that the 0 checked
  // below was written by the failing call.
  uint32_t code = 1;
  EXPECT_EQ(overRange(bad, &code), QOR_ERR_BPRO);
  EXPECT_EQ(code, 0u);
  Release(bad);
}

TEST_F(ProfileProcs, ColorantsFromTheColorantTag) {
  const IccBytes cmyk = IccBuilder()
                            .DeviceClass("prtr")
                            .ColorSpace("CMYK")
                            .PCS("Lab ")
                            .Tag("desc", DescTag("CMYK"))
                            .Tag("clrt", ColorantTag({{"Cyan ink", {0x8000, 0x4000, 0x2000}},
                                                      {"Magenta ink", {0xFFFF, 0, 0x8080}},
                                                      {"Yellow ink", {0, 0, 0}},
                                                      {"A name of exactly thirty-two ch!", {257, 512, 128}}}))
                            .Build();
  QORProfileRef p = Make(cmyk);
  QORColorantRecord record;
  // A pattern instead of zeros, so that the count and the string terminators checked below must
  // have been written by the procedure.
  std::memset(&record, 0xA5, sizeof record);
  ASSERT_EQ(colorants(p, &record), 0u);
  EXPECT_EQ(record.count, 4u);
  EXPECT_STREQ(record.entries[0].name, "Cyan ink");
  // 16-bit values become 8-bit ones by a rounded division by 257: 0x8000 gives (32768 + 128) / 257
  // = 128, 0x4000 gives 64 and 0xFFFF gives 255.
  EXPECT_EQ(record.entries[0].L, (0x8000 + 128) / 257);
  EXPECT_EQ(record.entries[0].a, (0x4000 + 128) / 257);
  EXPECT_EQ(record.entries[1].L, 255);
  EXPECT_EQ(record.entries[1].a, 0);
  // A 32-character name loses its last character to the terminator.
  EXPECT_EQ(std::strlen(record.entries[3].name), 31u);
  // 257 is one step of the 8-bit scale: (257 + 128) / 257 = 1.
  EXPECT_EQ(record.entries[3].L, 1);
  Release(p);

  // Abstract profiles without the tag have no colorants; the record stays as it was.
  QORProfileRef abst = Make(IccBuilder().DeviceClass("abst").ColorSpace("Lab ").PCS("Lab ").Tag("desc", DescTag("a")).Build());
  // Filled again because the first call wrote to the record. Neither failing call below may touch
  // it, so this one fill serves both checks of 0xA5A5A5A5.
  std::memset(&record, 0xA5, sizeof record);
  EXPECT_EQ(colorants(abst, &record), QOR_ERR_BPRO);
  EXPECT_EQ(record.count, 0xA5A5A5A5u);
  // Lab data has no probe packing.
  QORProfileRef lab = Make(IccBuilder().DeviceClass("spac").ColorSpace("Lab ").PCS("Lab ").Tag("desc", DescTag("l")).Build());
  EXPECT_EQ(colorants(lab, &record), QOR_ERR_USPC);
  EXPECT_EQ(record.count, 0xA5A5A5A5u);
  Release(abst);
  Release(lab);
}

TEST_F(ProfileProcs, QueryProfileSelectors) {
  QORProfileRef v4 = Make(IccBuilder().Version(0x04300000).Tag("desc", DescTag("x")).Build());
  uint32_t value = 0;
  EXPECT_EQ(query(v4, FourCC("pVer"), &value), 0u);
  // Only the major version is reported: 0x04300000 has 4 in its top byte, and the minor version 3
  // does not show in the answer.
  EXPECT_EQ(value, 4u);
  // A marker: an unknown selector has to return its error and leave the output alone.
  value = 77;
  EXPECT_EQ(query(v4, FourCC("abcd"), &value), QOR_ERR_UQRY);
  EXPECT_EQ(value, 77u);
  // Dim paper: a white below 0.99 of the illuminant.
  QORProfileRef dim = Make(WithWhiteY(0xF000));
  // 0xF000 / 0x10000 is 0.9375 and so under the limit; the next profile has a Y of exactly 1.0 and
  // answers 0.
  EXPECT_EQ(query(dim, FourCC("spPW"), &value), 0u);
  EXPECT_EQ(value, 1u);
  QORProfileRef bright = Make(WithWhiteY(0x10000));
  EXPECT_EQ(query(bright, FourCC("spPW"), &value), 0u);
  EXPECT_EQ(value, 0u);
  // CMYK zero is white without any transform.
  QORProfileRef cmyk = Make(IccBuilder().DeviceClass("prtr").ColorSpace("CMYK").PCS("Lab ").Tag("desc", DescTag("c")).Build());
  // The profile is given no table or curve tag, so no transform could be built to find this
  // answer.
  EXPECT_EQ(query(cmyk, FourCC("enW0"), &value), 0u);
  EXPECT_EQ(value, 1u);
  for (QORProfileRef p : {v4, dim, bright, cmyk}) Release(p);
}

// A new description alone makes two profiles unequal but leaves them equivalent; a new curve or
// another colour space breaks both relations.
TEST_F(ProfileProcs, EqualEquivalentAndMatching) {
  const IccBytes base = MinimalRGBProfile();
  const IccBytes renamed = MinimalRGBBuilder("Renamed RGB").Build();
  const IccBytes otherCurve = MinimalRGBBuilder("Test RGB", 0x01CD).Build();
  IccBytes gray = IccBuilder().ColorSpace("GRAY").Tag("desc", DescTag("Gray")).Tag("kTRC", CurveGammaTag(0x0233)).Build();
  QORProfileRef a = Make(base), b = Make(renamed), c = Make(otherCurve), g = Make(gray);

  struct Case {
    const char* what;
    QORProfileRef x, y;
    uint32_t equalAnswer, equivalentAnswer;
  } table[] = {
      {"itself", a, a, 1, 1},
      {"renamed", a, b, 0, 1},
      {"other curve", a, c, 0, 0},
      {"other space", a, g, 0, 0},
  };
  for (const Case& t : table) {
    SCOPED_TRACE(t.what);
    uint32_t v = 9;
    EXPECT_EQ(equal(t.x, t.y, &v), 0u);
    EXPECT_EQ(v, t.equalAnswer);
    // Set back to 9, or the answer left by equal could pass for one from equivalent.
    v = 9;
    EXPECT_EQ(equivalent(t.x, t.y, &v), 0u);
    EXPECT_EQ(v, t.equivalentAnswer);
  }
  // Matching answers without sampling where it can: equivalent profiles match, other
  // colour spaces never do.
  uint32_t v = 9;
  EXPECT_EQ(match(a, b, &v), 0u);
  EXPECT_EQ(v, 1u);
  EXPECT_EQ(match(a, g, &v), 0u);
  EXPECT_EQ(v, 0u);
  for (QORProfileRef p : {a, b, c, g}) Release(p);
}

TEST_F(ProfileProcs, MatchingBySourceIdentifier) {
  // Version 4 profiles carrying the same stored ID match whatever their curves.
  uint8_t stored[16];
  // Made-up bytes 0xC0 to 0xCF, not computed from either profile. They are not all zero, which in
  // an ICC header means that no ID was calculated.
  for (int i = 0; i < 16; ++i) stored[i] = uint8_t(0xC0 + i);
  // Class, description and curve differ between the two profiles, which leaves the shared ID as
  // the ground for a match.
  const IccBytes one = IccBuilder().Version(0x04200000).ID(stored).ColorSpace("GRAY").DeviceClass("mntr").Tag("desc", DescTag("One")).Tag("kTRC", CurveGammaTag(0x0233)).Build();
  const IccBytes two = IccBuilder().Version(0x04200000).ID(stored).ColorSpace("GRAY").DeviceClass("prtr").Tag("desc", DescTag("Two")).Tag("kTRC", CurveGammaTag(0x0100)).Build();
  QORProfileRef a = Make(one), b = Make(two);
  uint32_t v = 9;
  EXPECT_EQ(match(a, b, &v), 0u);
  EXPECT_EQ(v, 1u);
  Release(a);
  Release(b);
}

#if defined(QOR_HAVE_LCMS2)
// Compares each colorant's Lab value with what Little CMS computes for that channel alone. The
// names also fix the order of the entries, since entry i is checked against channel i.
TEST_F(ProfileProcs, ColorantsOfDeviceProfilesAgreeWithLittleCMS) {
  if (!LcmsFixturesAvailable()) GTEST_SKIP() << "Little CMS fixtures unavailable";
  const TempDir scratch("qor_profile_procs");
  const std::string& dir = scratch.Path();
  struct Case {
    const char* what;
    IccBytes bytes;
    std::vector<const char*> names;
    cmsUInt32Number lcmsFormat;
  } table[] = {
      {"matrix RGB", MinimalRGBProfile(), {"Red", "Green", "Blue"}, TYPE_RGB_8},
      {"press CMYK", ReadBytes(WriteFixtureProfile(FixtureKind::kCmykPress, dir)), {"Cyan", "Magenta", "Yellow", "Black"}, TYPE_CMYK_8},
      {"lut RGB", ReadBytes(WriteFixtureProfile(FixtureKind::kLut16RgbLab, dir)), {"Red", "Green", "Blue"}, TYPE_RGB_8},
  };
  // One Lab destination serves all cases; device profiles and transforms are made and freed in
  // each pass.
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  for (const Case& c : table) {
    SCOPED_TRACE(c.what);
    QORProfileRef p = Make(c.bytes);
    QORColorantRecord record{};
    const uint32_t code = colorants(p, &record);
    // Released before the assertion, which returns from the test at once. Otherwise a failed call
    // would also leave the profile alive, and TearDown would add a second, misleading failure.
    if (code != 0) Release(p);
    ASSERT_EQ(code, 0u);
    ASSERT_EQ(record.count, c.names.size());
    cmsHPROFILE device = cmsOpenProfileFromMem(c.bytes.data(), cmsUInt32Number(c.bytes.size()));
    cmsHTRANSFORM t = cmsCreateTransform(device, c.lcmsFormat, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    ASSERT_NE(t, nullptr);
    for (size_t i = 0; i < c.names.size(); ++i) {
      EXPECT_STREQ(record.entries[i].name, c.names[i]);
      // Four bytes fit the widest format, CMYK; RGB reads the first three. Declared inside the
      // loop, so the channel set in the previous pass is back at 0.
      uint8_t in[4] = {};
      in[i] = 255;  // the channel alone, at full strength (full ink for CMYK)
      cmsCIELab out;
      cmsDoTransform(t, in, &out, 1);
      // The 8-bit Lab encoding: L* × 255/100, a* and b* + 128; table tags allow some slack.
      EXPECT_NEAR(record.entries[i].L, out.L * 255.0 / 100.0, 3.0) << c.names[i];
      // The slack of 3.0 counts encoded steps: about 1.2 units of L*, since 3 × 100 / 255 is 1.18,
      // but 3 whole units of a* and b*.
      EXPECT_NEAR(record.entries[i].a, out.a + 128.0, 3.0) << c.names[i];
      EXPECT_NEAR(record.entries[i].b, out.b + 128.0, 3.0) << c.names[i];
    }
    cmsDeleteTransform(t);
    cmsCloseProfile(device);
    Release(p);
  }
  cmsCloseProfile(lab);
}
#endif
