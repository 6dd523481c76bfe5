// Profile queries that read the header and tags alone: channel counts, capabilities, whites
// and over-range data, fingerprints, dates, identifiers, colorant tags, the black-point keys,
// and the QueryProfile procedure.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "icc_builder.h"
#include "profile/memory_profile.h"
#include "profile/profile_query.h"
#include "profile_test_engine.h"

namespace {

QORProfile* Open(QORGlobals* engine, const IccBytes& bytes) {
  return MakeRAMMemoryProfile(engine, bytes.data(), uint32_t(bytes.size()));
}

// 'desc' is its sole tag, so what a query answers comes from the class, the two spaces and the
// tags a test chains on afterwards.
IccBuilder WithSpace(std::string_view cls, std::string_view space, std::string_view pcs = "XYZ ") {
  IccBuilder b;
  b.DeviceClass(cls).ColorSpace(space).PCS(pcs).Tag("desc", DescTag("Fixture"));
  return b;
}

// Four zero bytes under a made-up type cannot be parsed as a lookup table, so a query that
// succeeds with this tag goes by its presence and not its contents.
IccBytes Opaque() { return RawTag("junk", {0, 0, 0, 0}); }

// Six big-endian 16-bit fields fill 12 bytes after the 8-byte head, which makes the default 20. A
// larger size adds zeros to give a tag of the wrong length; a size below 8 would wrap around in
// the subtraction.
IccBytes DateTimeTag(const uint16_t d[6], size_t size = 20) {
  IccBytes payload;
  for (int i = 0; i < 6; ++i) {
    payload.push_back(uint8_t(d[i] >> 8));
    payload.push_back(uint8_t(d[i]));
  }
  payload.resize(size - 8, 0);
  return RawTag("dtim", payload);
}

// Fills the illuminant at header bytes 68 to 79 in 16.16 fixed point: 0xF6D6 is 63190 / 65536 =
// 0.9642, and 0xD32C is 0.8249. The non-const reference means that the builder must be a named
// object.
IccBuilder& D50Illuminant(IccBuilder& b) { return b.HeaderU32(68, 0xF6D6).HeaderU32(72, 0x10000).HeaderU32(76, 0xD32C); }

}  // namespace

TEST(ProfileQueries, ChannelCountsAndNColourSpaces) {
  ProfileTestEngine engine;
  // The digit before 'CLR' is hexadecimal: 'ACLR' has 10 channels and 'FCLR' 15. 'GCLR' passes as
  // an N-colour space although ChannelCount raises for it, so a true IsNColorSpace does not
  // promise a channel count.
  struct Case {
    const char* space;
    uint32_t channels;  // 0: 'bPro'
    bool nColour;
  } cases[] = {
      {"GRAY", 1, false}, {"RGB ", 3, false}, {"Lab ", 3, false}, {"XYZ ", 3, false}, {"YCbr", 3, false},
      {"3CLR", 3, true},  {"CMYK", 4, false}, {"4CLR", 4, true},  {"2CLR", 2, true},  {"6CLR", 6, true},
      {"9CLR", 9, true},  {"ACLR", 10, true}, {"FCLR", 15, true}, {"HSV ", 0, false}, {"GCLR", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.space);
    QORRef<QORProfile> p(Open(engine, WithSpace("prtr", c.space, "Lab ").Build()));
    EXPECT_EQ(p->IsNColorSpace(), c.nColour);
    if (c.channels == 0) {
      EXPECT_EQ(CodeOf([&] { p->ChannelCount(); }), QOR_ERR_BPRO);
    } else {
      EXPECT_EQ(p->ChannelCount(), c.channels);
      EXPECT_EQ(p->ChannelCount(), c.channels);  // from the cache
    }
  }
}

TEST(ProfileQueries, InputAndOutputCapability) {
  ProfileTestEngine engine;
  const IccBytes matrixRGB = MinimalRGBProfile();
  // Sharing one XYZ makes the three matrix columns equal, so the matrix has no inverse: device to
  // PCS still works and the way back does not.
  IccBytes sameColorants = IccBuilder()
                               .Tag("desc", DescTag("Flat"))
                               .Tag("rXYZ", XYZTag(0x6FA2, 0x38F5, 0x0390))
                               .Share("gXYZ", "rXYZ")
                               .Share("bXYZ", "rXYZ")
                               .Tag("rTRC", CurveGammaTag(0x0233))
                               .Share("gTRC", "rTRC")
                               .Share("bTRC", "rTRC")
                               .Build();
  // The tag set is complete and the colorants differ, so it is the 'Lab ' PCS that takes away both
  // capabilities. IsMatrixRGB stays true and is therefore no sign that the matrix can be used.
  IccBytes labPCSMatrix = IccBuilder()
                              .PCS("Lab ")
                              .Tag("rXYZ", XYZTag(0x6FA2, 0x38F5, 0x0390))
                              .Tag("gXYZ", XYZTag(0x6299, 0xB785, 0x18DA))
                              .Tag("bXYZ", XYZTag(0x24A0, 0x0F84, 0xB6CF))
                              .Tag("rTRC", CurveGammaTag(0x0233))
                              .Share("gTRC", "rTRC")
                              .Share("bTRC", "rTRC")
                              .Build();
  // Capability and shape are separate answers. Gray without 'kTRC' is still simple gray yet
  // capable of nothing, while an A2B2 table ends the simple-gray answer and gives input. For a
  // link A2B1 cannot stand in for A2B0, but 'scnr' gets by with A2B2 and 'prtr' output with B2A1.
  struct Case {
    const char* name;
    IccBytes bytes;
    bool input, output, matrixRGB, simpleGray;
  } cases[] = {
      {"matrix RGB", matrixRGB, true, true, true, false},
      {"equal colorants", sameColorants, true, false, true, false},
      {"matrix tags over Lab", labPCSMatrix, false, false, true, false},
      {"link", WithSpace("link", "RGB ", "CMYK").Tag("A2B0", Opaque()).Build(), true, false, false, false},
      {"abstract", WithSpace("abst", "Lab ", "Lab ").Tag("A2B0", Opaque()).Build(), true, false, false, false},
      {"link without A2B0", WithSpace("link", "RGB ", "CMYK").Tag("A2B1", Opaque()).Build(), false, false, false, false},
      {"gray", WithSpace("mntr", "GRAY").Tag("kTRC", CurveGammaTag(0x0233)).Build(), true, true, false, true},
      {"gray without curve", WithSpace("mntr", "GRAY").Build(), false, false, false, true},
      {"printer", WithSpace("prtr", "CMYK", "Lab ").Tag("A2B0", Opaque()).Tag("B2A1", Opaque()).Build(), true, true,
       false, false},
      {"output only", WithSpace("spac", "RGB ").Tag("B2A0", Opaque()).Build(), false, true, false, false},
      {"gray with a table", WithSpace("scnr", "GRAY").Tag("A2B2", Opaque()).Build(), true, false, false, false},
      {"named class", WithSpace("nmcl", "RGB ").Tag("A2B0", Opaque()).Build(), false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QORRef<QORProfile> p(Open(engine, c.bytes));
    EXPECT_EQ(p->InputCapable(), c.input);
    EXPECT_EQ(p->OutputCapable(), c.output);
    EXPECT_EQ(p->IsMatrixRGB(), c.matrixRGB);
    EXPECT_EQ(p->IsSimpleGray(), c.simpleGray);
  }
}

TEST(ProfileQueries, MediaWhiteAndOverRangeData) {
  ProfileTestEngine engine;
  auto rgb = [](std::string_view description) {
    IccBuilder b;
    b.Tag("desc", DescTag(description));
    return b;
  };
  // Rows without 'wtpt' show MediaWhitePoint falling back to the illuminant, whose Y is header
  // word 72. For IsOverRange a 12-byte 'ciis' beats the white, and the description is asked when
  // the white is no more than 1.0, which is why the text rows set Y to exactly 0x10000.
  struct Case {
    const char* name;
    IccBytes bytes;
    int32_t whiteY;
    // OverRangeCode follows the white: the 'rhoc' row has Y at 2.0 and gives 'mwpy' though
    // IsOverRange is false, and the 'scoe' row gives 0 though it is true.
    uint32_t code;
    uint32_t overRange;  // 0 false, 1 true, else the error
  } cases[] = {
      {"white of 1.0", rgb("Display").Tag("wtpt", XYZTag(0xF6D6, 0x10000, 0xD32C)).Build(), 0x10000, 0, 0},
      {"white above 1.0", rgb("Display").Tag("wtpt", XYZTag(0xF6D7, 0x10001, 0xD32C)).Build(), 0x10001,
       FourCC("mwpy"), 1},
      {"illuminant above 1.0", rgb("Display").HeaderU32(72, 0x10001).Build(), 0x10001, FourCC("mwpy"), 1},
      {"'rhoc' decides alone",
       rgb("Display").Tag("ciis", SigTag("rhoc")).Tag("wtpt", XYZTag(0x20000, 0x20000, 0x20000)).Build(), 0x20000,
       FourCC("mwpy"), 0},
      {"'scoe' decides alone", rgb("Display").Tag("ciis", SigTag("scoe")).Tag("wtpt", XYZTag(0xF6D6, 0x10000, 0xD32C)).Build(),
       0x10000, 0, 1},
      {"a 16-byte 'ciis' is ignored",
       rgb("Display").Tag("ciis", RawTag("sig ", {'s', 'c', 'o', 'e', 0, 0, 0, 0})).HeaderU32(72, 0x10000).Build(),
       0x10000, 0, 0},
      {"video description", rgb("HDTV (Rec. 709) 16-235").HeaderU32(72, 0x10000).Build(), 0x10000, 0, 1},
      {"PAL description", rgb("SDTV PAL full range").HeaderU32(72, 0x10000).Build(), 0x10000, 0, 1},
      {"cut description", rgb("SDTV NTS").HeaderU32(72, 0x10000).Build(), 0x10000, 0, 0},
      {"no description", IccBuilder().Tag("wtpt", XYZTag(0xF6D6, 0x10000, 0xD32C)).Build(), 0x10000, 0, QOR_ERR_BPRO},
      {"gray is never over-range",
       WithSpace("mntr", "GRAY").Tag("wtpt", XYZTag(0x20000, 0x20000, 0x20000)).Build(), 0x20000, FourCC("mwpy"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QORRef<QORProfile> p(Open(engine, c.bytes));
    int32_t white[3];
    p->MediaWhitePoint(white);
    EXPECT_EQ(white[1], c.whiteY);
    EXPECT_EQ(p->OverRangeCode(), c.code);
    uint32_t answer = 0;
    // Error codes are four packed characters and cannot be mistaken for 0 or 1, so one column
    // holds either the answer or the error.
    const uint32_t code = CodeOf([&] { answer = p->IsOverRange() ? 1 : 0; });
    EXPECT_EQ(code ? code : answer, c.overRange);
  }
}

TEST(ProfileQueries, DimPaperWhite) {
  ProfileTestEngine engine;
  // 0.99 × 65536 truncated is 64880.
  for (auto [y, dim] : {std::pair{64879, true}, std::pair{64880, false}, std::pair{0x10000, false}}) {
    IccBuilder b;
    // X and Z lie below the illuminant's in each row, yet the last two rows are not dim, so low X
    // and Z do not count. Y equal to the bound, 64880, still passes.
    D50Illuminant(b).Tag("desc", DescTag("Paper")).Tag("wtpt", XYZTag(0xF000, y, 0xD000));
    QORRef<QORProfile> p(Open(engine, b.Build()));
    EXPECT_EQ(HasDimPaperWhite(p.Get()), dim) << y;
    EXPECT_EQ(p->DimPaperWhite(), dim) << y;
  }
}

TEST(ProfileQueries, FingerprintIgnoresTextButNotCurves) {
  ProfileTestEngine engine;
  // gamma is 8.8 fixed point: 0x0233 is 563 / 256, about 2.2, and 0x01CD is 461 / 256, about 1.8.
  auto make = [](std::string_view description, std::string_view copyright, uint16_t gamma) {
    return IccBuilder()
        .Tag("desc", DescTag(description))
        .Tag("cprt", TextTypeTag(copyright))
        .Tag("dscm", MlucTag({{"en", "US", u"Any"}}))
        .Tag("wtpt", XYZTag(0xF6D6, 0x10000, 0xD32C))
        .Tag("kTRC", CurveGammaTag(gamma))
        .ColorSpace("GRAY")
        .Build();
  };
  QORRef<QORProfile> a(Open(engine, make("One", "Mine", 0x0233)));
  QORRef<QORProfile> renamed(Open(engine, make("Another name", "Yours", 0x0233)));
  QORRef<QORProfile> other(Open(engine, make("One", "Mine", 0x01CD)));
  // Equal fingerprints would prove nothing if the engine had returned one shared object for both.
  EXPECT_NE(a.Get(), renamed.Get());
  EXPECT_NE(a->Fingerprint(), 0u);
  EXPECT_EQ(a->Fingerprint(), renamed->Fingerprint());
  EXPECT_NE(a->Fingerprint(), other->Fingerprint());
  // A different version changes it too.
  IccBytes v4 = make("One", "Mine", 0x0233);
  // The version is the header word at byte 8. Patching the built bytes leaves the tags identical,
  // so the version alone accounts for the change.
  PutBE32(v4, 8, 0x04200000);
  QORRef<QORProfile> later(Open(engine, v4));
  EXPECT_NE(later->Fingerprint(), a->Fingerprint());
  EXPECT_FALSE(a->IsBuiltInXYZ());
}

TEST(ProfileQueries, LatestDate) {
  ProfileTestEngine engine;
  const uint16_t created[6] = {2020, 5, 6, 7, 8, 9};
  const uint16_t later[6] = {2021, 1, 1, 0, 0, 0};
  const uint16_t earlier[6] = {2020, 5, 6, 7, 8, 8};
  // An empty calt means no tag at all. The creation date is patched in after Build, as six
  // big-endian fields at header bytes 24 to 35.
  auto make = [&](IccBytes calt, std::string_view sig = "calt") {
    IccBuilder b;
    b.Tag("desc", DescTag("Dated"));
    if (!calt.empty()) b.Tag(sig, std::move(calt));
    IccBytes bytes = b.Build();
    for (int i = 0; i < 6; ++i) PutBE16(bytes, 24 + 2 * i, created[i]);
    return bytes;
  };
  // The two malformed tags hold dates later than the header's, so they would win if accepted. In
  // the 'text' row 7 × 256 + 229 is 2021 and the tag has the right 20 bytes, which leaves its type
  // as the reason to ignore it.
  struct Case {
    const char* name;
    IccBytes bytes;
    const uint16_t* want;
  } cases[] = {
      {"no calibration date", make({}), created},
      {"later calibration", make(DateTimeTag(later)), later},
      {"earlier calibration", make(DateTimeTag(earlier)), created},
      {"24-byte calibration tag", make(DateTimeTag(later, 24)), created},
      {"wrong type", make(RawTag("text", {7, 229, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0})), created},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QORRef<QORProfile> p(Open(engine, c.bytes));
    uint16_t out[6];
    p->LatestDate(out);
    EXPECT_EQ(std::vector<uint16_t>(out, out + 6), std::vector<uint16_t>(c.want, c.want + 6));
  }
  const uint16_t a[6] = {2020, 1, 1, 0, 0, 0}, b[6] = {2020, 1, 1, 0, 0, 1}, big[6] = {0xFFFF, 0, 0, 0, 0, 0};
  EXPECT_EQ(CompareDateTime(a, b), -1);
  EXPECT_EQ(CompareDateTime(b, a), 1);
  EXPECT_EQ(CompareDateTime(a, a), 0);
  EXPECT_EQ(CompareDateTime(big, a), 1);  // unsigned
}

TEST(ProfileQueries, SourceIDFromThePrivateTag) {
  ProfileTestEngine engine;
  IccBytes payload(16);
  for (int i = 0; i < 16; ++i) payload[i] = uint8_t(0xA0 + i);
  QORRef<QORProfile> tagged(Open(engine, IccBuilder().Tag("desc", DescTag("ID")).Tag("TS01", RawTag("data", payload)).Build()));
  uint8_t out[16];
  EXPECT_TRUE(tagged->SourceID(out));
  EXPECT_EQ(std::memcmp(out, payload.data(), 16), 0);

  // A payload of 20 bytes instead of 16 makes SourceID pass over the tag. It returns false but
  // still fills out with what ID gives; out held the tagged bytes until then, so the comparison
  // shows that they were replaced.
  payload.resize(20, 0);
  QORRef<QORProfile> tooLong(Open(engine, IccBuilder().Tag("desc", DescTag("ID")).Tag("TS01", RawTag("data", payload)).Build()));
  uint8_t id[16];
  EXPECT_FALSE(tooLong->SourceID(out));
  tooLong->ID(id);
  EXPECT_EQ(std::memcmp(out, id, 16), 0);
}

TEST(ProfileQueries, ColorantsFromTheColorantTable) {
  ProfileTestEngine engine;
  // count is written as given, not taken from entries, so a table can claim more colorants than it
  // holds. An entry is 38 bytes: a 32-byte name field and three big-endian PCS values. The
  // 40-character name is cut to 32 and leaves no terminator, so the reader has to end the string
  // itself.
  auto clrt = [](std::vector<std::pair<std::string, std::array<uint16_t, 3>>> entries, uint32_t count) {
    IccBytes payload;
    for (int s = 24; s >= 0; s -= 8) payload.push_back(uint8_t(count >> s));
    for (auto& [name, pcs] : entries) {
      std::string n = name;
      n.resize(32, '\0');
      payload.insert(payload.end(), n.begin(), n.end());
      for (uint16_t v : pcs) {
        payload.push_back(uint8_t(v >> 8));
        payload.push_back(uint8_t(v));
      }
    }
    return RawTag("clrt", payload);
  };
  const std::string longName(40, 'N');
  const std::vector<std::pair<std::string, std::array<uint16_t, 3>>> four = {
      {"Cyan ink", {0x8000, 0x2000, 0x1000}}, {"Magenta ink", {0x7000, 0xF000, 0x8000}},
      {"Yellow ink", {0xE000, 0x7000, 0xFFFF}}, {longName, {0x0000, 0x8080, 0x807F}}};
  QORRef<QORProfile> cmyk(Open(engine, WithSpace("prtr", "CMYK", "Lab ").Tag("clrt", clrt(four, 4)).Build()));
  ColorantRecord record{};
  ASSERT_TRUE(cmyk->ColorantsFromTag(record));
  EXPECT_EQ(record.count, 4u);
  EXPECT_STREQ(record.entries[0].name, "Cyan ink");
  EXPECT_EQ(std::string(record.entries[3].name), std::string(31, 'N'));
  // (v + 128) / 257
  EXPECT_EQ(record.entries[0].L, (0x8000 + 128) / 257);
  EXPECT_EQ(record.entries[1].a, (0xF000 + 128) / 257);
  EXPECT_EQ(record.entries[2].b, 255);
  // 0x8080 is exactly 128 × 257. 0x807F is one less, and (32895 + 128) / 257 still truncates to
  // 128: adding 128 rounds to the nearest value.
  EXPECT_EQ(record.entries[3].a, 128);
  EXPECT_EQ(record.entries[3].b, 128);
  ColorantRecord viaColorants{};
  cmyk->Colorants(viaColorants);
  // memcmp also covers whatever the calls leave unwritten, so both records have to start zeroed.
  EXPECT_EQ(std::memcmp(&viaColorants, &record, sizeof record), 0);

  // A table for three colorants in a CMYK profile, or one cut short, is not used.
  const std::vector<std::pair<std::string, std::array<uint16_t, 3>>> three(four.begin(), four.begin() + 3);
  QORRef<QORProfile> wrongCount(Open(engine, WithSpace("prtr", "CMYK", "Lab ").Tag("clrt", clrt(three, 3)).Build()));
  EXPECT_FALSE(wrongCount->ColorantsFromTag(record));
  // The count of 4 fits CMYK, but the payload has 4 + 3 × 38 = 118 bytes where four entries need
  // 156, so it is refused for its length.
  QORRef<QORProfile> cut(Open(engine, WithSpace("prtr", "CMYK", "Lab ").Tag("clrt", clrt(three, 4)).Build()));
  EXPECT_FALSE(cut->ColorantsFromTag(record));

  QORRef<QORProfile> tiny(Open(engine, WithSpace("prtr", "CMYK", "Lab ").Tag("clrt", RawTag("clrt", {})).Build()));
  EXPECT_FALSE(tiny->ColorantsFromTag(record));

  // Without a usable table: abstract and link profiles have none, Lab data has no probe packing.
  QORRef<QORProfile> abst(Open(engine, WithSpace("abst", "Lab ", "Lab ").Tag("A2B0", Opaque()).Build()));
  EXPECT_EQ(CodeOf([&] { abst->Colorants(record); }), QOR_ERR_BPRO);
  QORRef<QORProfile> lab(Open(engine, WithSpace("spac", "Lab ", "Lab ").Tag("A2B0", Opaque()).Build()));
  EXPECT_EQ(CodeOf([&] { lab->Colorants(record); }), QOR_ERR_USPC);
}

// The keys of the black-point caches: absolute colorimetric never asks the estimator, and
// the destination intent comes from bits 8-10 when bit 15 is set.
TEST(ProfileQueries, BlackPointIntents) {
  ProfileTestEngine engine;
  QORRef<QORProfile> p(Open(engine, MinimalRGBProfile()));
  EXPECT_EQ(p->SourceBlackPoint(3, 0, 0), 0);
  EXPECT_EQ(p->DestinationBlackPoint(3, 0, 0), 0);
  // The low bits say 1 and bits 8 to 10 say 3. The answer 0 shows that the upper field wins for
  // the destination when bit 15 is set.
  EXPECT_EQ(p->DestinationBlackPoint(0x8000 | (3 << 8) | 1, 0, 0), 0);
  EXPECT_EQ(p->SourceBlackPoint(0x8000 | (3 << 8) | 3, 0, 0), 0);
  IccBytes absolute = MinimalRGBProfile();
  PutBE32(absolute, 64, 3);
  QORRef<QORProfile> headerAbsolute(Open(engine, absolute));
  // Intent 4 takes the intent stored at header byte 64, patched to 3 above, so it too ends as
  // absolute colorimetric.
  EXPECT_EQ(headerAbsolute->SourceBlackPoint(4, 0, 0), 0);
  // The absolute answer is returned without filling a cache, so no entry is left behind for a
  // later call to find.
  EXPECT_FALSE(p->cache.sourceBlack.valid);
  EXPECT_FALSE(p->cache.destinationBlack.valid);
}

TEST(ProfileQueries, QueryProfileProcedure) {
  ProfileTestEngine engine;
  QORRef<QORProfile> rgb(Open(engine, MinimalRGBProfile()));
  IccBuilder dim;
  D50Illuminant(dim).Tag("desc", DescTag("Dim")).Tag("wtpt", XYZTag(0xE000, 0xE000, 0xC000)).Version(0x04300000);
  QORRef<QORProfile> dimPaper(Open(engine, dim.Build()));
  QORRef<QORProfile> cmyk(Open(engine, WithSpace("prtr", "CMYK", "Lab ").Tag("A2B0", Opaque()).Build()));

  // A marker that shows whether a refused selector wrote to out anyway.
  uint32_t out = 77;
  EXPECT_EQ(QueryProfile(engine, rgb.Get(), FourCC("abcd"), &out), QOR_ERR_UQRY);
  EXPECT_EQ(out, 77u);
  EXPECT_EQ(QueryProfile(engine, rgb.Get(), FourCC("pVer"), nullptr), QOR_ERR_PARM);
  EXPECT_EQ(QueryProfile(engine, rgb.Get(), FourCC("pVer"), &out), 0u);
  EXPECT_EQ(out, 2u);
  EXPECT_EQ(QueryProfile(engine, dimPaper.Get(), FourCC("pVer"), &out), 0u);
  EXPECT_EQ(out, 4u);
  EXPECT_EQ(QueryProfile(engine, dimPaper.Get(), FourCC("spPW"), &out), 0u);
  EXPECT_EQ(out, 1u);
  EXPECT_EQ(QueryProfile(engine, rgb.Get(), FourCC("spPW"), &out), 0u);
  EXPECT_EQ(out, 0u);
  EXPECT_EQ(QueryProfile(engine, cmyk.Get(), FourCC("enW0"), &out), 0u);
  EXPECT_EQ(out, 1u);
  EXPECT_EQ(QueryProfile(engine, rgb.Get(), FourCC("enW0"), &out), 0u);
  EXPECT_EQ(out, 0u);
  // A CMYK profile is no monitor profile, whatever transforms could tell.
  EXPECT_EQ(QueryProfile(engine, cmyk.Get(), FourCC("vMon"), &out), 0u);
  EXPECT_EQ(out, 0u);
  // Nor is one whose description cannot be read; neither is remembered as a failed monitor.
  IccBytes nameless = IccBuilder().RGBMatrixTRC().Build();
  QORRef<QORProfile> noDescription(Open(engine, nameless));
  EXPECT_EQ(QueryProfile(engine, noDescription.Get(), FourCC("vMon"), &out), 0u);
  EXPECT_EQ(out, 0u);
  EXPECT_EQ(engine.Get()->FailingMonitorFingerprint(), 0u);

  // Handles that are not live profiles of this engine.
  int notAProfile = 0;
  // There is just an int behind this handle, so it has to be refused by its address, before
  // anything is read through it as a profile.
  EXPECT_EQ(QueryProfile(engine, &notAProfile, FourCC("pVer"), &out), QOR_ERR_GEN);
  EXPECT_EQ(QueryProfile(engine, nullptr, FourCC("pVer"), &out), QOR_ERR_PARM);
  // Held without a QORRef because its reference is dropped by hand; a QORRef would drop it again.
  // Afterwards stale is a bare address that the engine must no longer accept.
  QORProfile* stale = Open(engine, WithSpace("mntr", "GRAY").Build());
  stale->UnReference();
  EXPECT_EQ(QueryProfile(engine, stale, FourCC("pVer"), &out), QOR_ERR_GEN);
}
