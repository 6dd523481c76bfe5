// Text tags: 'desc', 'mluc' and 'text' parsing, descriptions and copyrights of profiles.

#include <gtest/gtest.h>

#include <string>

#include "icc_builder.h"
#include "profile/memory_profile.h"
#include "profile/qor_profile.h"
#include "profile/text_tags.h"
#include "profile_test_engine.h"
#include "runtime/qor_string.h"

namespace {

const uint32_t kAPPL = QOR_FOURCC('A', 'P', 'P', 'L');

// A null pointer becomes a visible marker, so a missing string fails a comparison instead of
// crashing it and cannot pass for an empty one.
std::u16string U(const char16_t* s) { return s ? std::u16string(s) : std::u16string(u"<null>"); }
std::string A(const char* s) { return s ? std::string(s) : std::string("<null>"); }

struct Parsed {
  uint32_t code = 0;
  std::string ascii;
  std::u16string unicode;
  uint32_t entries = 0;
};

// The fields are filled inside CodeOf, so when parsing raises an error they keep their defaults
// and only the code tells what happened. The platform is fixed to kAPPL, which the Mac Roman cases
// below depend on.
Parsed Parse(QORGlobals* engine, const IccBytes& tag, uint32_t fallback) {
  Parsed out;
  out.code = CodeOf([&] {
    QORRef<QORString> s(ParseTextTag(engine, tag.data(), uint32_t(tag.size()), kAPPL, fallback));
    out.ascii = A(s->ASCII());
    out.unicode = U(s->Unicode());
    out.entries = s->Payload().count;
  });
  return out;
}

}  // namespace

TEST(TextTags, DescForms) {
  ProfileTestEngine engine;
  const uint32_t desc = Sig("desc");

  Parsed plain = Parse(engine, DescTag("Plain"), desc);
  EXPECT_EQ(0u, plain.code);
  EXPECT_EQ("Plain", plain.ascii);

  Parsed both = Parse(engine, DescTag("Wide", u"Wid\u00E9"), desc);
  EXPECT_EQ(u"Wid\u00E9", both.unicode);
  EXPECT_EQ("Wide", both.ascii);

  // Sizes that do not add up: the ASCII text alone.
  IccBytes bad = DescTag("Short", u"Other");
  // One surplus byte is enough to make the sizes disagree. The result is still a success, but the
  // text is "Short" and not "Other".
  bad.push_back(0);
  Parsed asciiOnly = Parse(engine, bad, desc);
  EXPECT_EQ(0u, asciiOnly.code);
  EXPECT_EQ(u"Short", asciiOnly.unicode);

  // A byte-swapped Unicode part, marked by 0xFFFE, reads back straight.
  std::u16string swapped = {char16_t(0xFFFE)};
  // Swaps the two bytes of each unit: 'N', 0x004E, is stored as 0x4E00.
  for (char16_t c : std::u16string(u"Name")) swapped.push_back(char16_t((c >> 8) | (c << 8)));
  Parsed bom = Parse(engine, DescTag("Name", swapped), desc);
  EXPECT_EQ(u"Name", bom.unicode);

  // Unicode that only widens ASCII bytes of 128 or more: the ASCII text, decoded by the
  // header platform (Mac Roman 0x8E is e acute).
  Parsed widened = Parse(engine, DescTag("Caf\x8E", u"Caf\u008E"), desc);
  EXPECT_EQ(u"Caf\u00E9", widened.unicode);

  // A NUL inside the Unicode text falls back to the ASCII text.
  Parsed inner = Parse(engine, DescTag("Inner", std::u16string(u"In\0er", 5)), desc);
  EXPECT_EQ(u"Inner", inner.unicode);

  // ScriptCode text (script 0, Roman) when there is no Unicode part.
  IccBytes script = DescTag("Mac");
  // "Mac" and its NUL take 4 bytes. The ScriptCode part starts at 20 + n: 12 bytes up to the ASCII
  // text, n bytes of text, then 8 bytes of Unicode language and count.
  const size_t n = 4;
  PutBE16(script, 20 + n, 0);
  // The count covers the three letters and a terminating NUL.
  script[22 + n] = 4;
  script[23 + n] = 'M';
  script[24 + n] = 0x8E;
  script[25 + n] = 'c';
  Parsed mac = Parse(engine, script, desc);
  EXPECT_EQ(0u, mac.code);
  EXPECT_EQ(u"M\u00E9c", mac.unicode);

  const IccBytes x = DescTag("x");
  // Twelve bytes end right after the ASCII count, before any text.
  EXPECT_EQ(QOR_ERR_BPRO, Parse(engine, IccBytes(x.begin(), x.begin() + 12), desc).code);
  // The count of 4 matches the bytes present, but none of them is the NUL that the ASCII text must
  // include.
  IccBytes unterminated = RawTag("desc", {0, 0, 0, 4, 'a', 'b', 'c', 'd'});
  EXPECT_EQ(QOR_ERR_BPRO, Parse(engine, unterminated, desc).code);
}

TEST(TextTags, MlucRecords) {
  ProfileTestEngine engine;
  Parsed two = Parse(engine, MlucTag({{"en", "US", u"Colour"}, {"de", "DE", u"Farbe"}}), Sig("desc"));
  EXPECT_EQ(0u, two.code);
  EXPECT_EQ(2u, two.entries);
  EXPECT_EQ(u"Colour", two.unicode);
  EXPECT_EQ("Colour", two.ascii);

  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
  };
  // Each case overwrites one 32-bit field of a valid single-record tag: record count at 8, record
  // size at 12, text length at 20, text offset at 24. The records end at 16 + 12 = 28, so offset
  // 20 points into them. In the last case 0x40000000 × 12 is 0x300000000, whose low 32 bits are 0,
  // so a 32-bit product would pass a bounds check.
  const Case broken[] = {
      {"odd length", 20, 5},
      {"text offset inside the records", 24, 20},
      {"text past the end", 24, 0xFFFFFFF0u},
      {"record size below 12", 12, 11},
      {"no records", 8, 0},
      {"records past the end", 8, 3},
      {"count times size overflowing", 8, 0x40000000u},
  };
  for (const Case& c : broken) {
    IccBytes tag = MlucTag({{"en", "US", u"Colour"}});
    PutBE32(tag, c.at, c.value);
    EXPECT_EQ(QOR_ERR_BPRO, Parse(engine, tag, Sig("desc")).code) << c.what;
  }
}

TEST(TextTags, MlucRecordsSharingOneTextAreBounded) {
  // 300 records all naming one 64 KiB text: a 68 KiB tag that would decode to ~19 MiB.
  const uint32_t records = 300, textBytes = 64 * 1024;
  const uint32_t textOffset = 16 + 12 * records;
  IccBytes tag(textOffset + textBytes, 0);
  PutBE32(tag, 0, Sig("mluc"));
  PutBE32(tag, 8, records);
  PutBE32(tag, 12, 12);
  for (uint32_t i = 0; i < records; ++i) {
    PutBE32(tag, 16 + 12 * i, 0x656E5553u);  // en US
    PutBE32(tag, 20 + 12 * i, textBytes);
    PutBE32(tag, 24 + 12 * i, textOffset);
  }
  // Big-endian UTF-16: the zero high byte is already there, so only the low byte is set.
  for (uint32_t k = 0; k < textBytes; k += 2) tag[textOffset + k + 1] = 'a';
  ProfileTestEngine engine;
  EXPECT_EQ(QOR_ERR_BPRO, Parse(engine, tag, Sig("desc")).code);

  // The text stays at its old offset, so the 296 records no longer counted become a gap before it,
  // which the parser accepts.
  PutBE32(tag, 8, 4);  // a few shared records stay fine
  Parsed few = Parse(engine, tag, Sig("desc"));
  EXPECT_EQ(0u, few.code);
  EXPECT_EQ(4u, few.entries);
}

TEST(TextTags, TextTypeAndFallbacks) {
  ProfileTestEngine engine;
  EXPECT_EQ("Copyright", Parse(engine, TextTypeTag("Copyright"), Sig("text")).ascii);
  EXPECT_EQ("NoNul", Parse(engine, TextTypeTag("NoNul", false), Sig("text")).ascii);
  EXPECT_EQ("", Parse(engine, TextTypeTag(""), Sig("text")).ascii);
  // An unknown type is read as the fallback type.
  IccBytes other = TextTypeTag("As text");
  PutBE32(other, 0, Sig("zzzz"));
  EXPECT_EQ("As text", Parse(engine, other, Sig("text")).ascii);
  // With the fallback unknown too, there is no reading left to try.
  EXPECT_EQ(QOR_ERR_BPRO, Parse(engine, other, Sig("zzzz")).code);
  EXPECT_EQ(QOR_ERR_BPRO, Parse(engine, {'t', 'e', 'x'}, Sig("text")).code);
}

TEST(TextTags, ProfileDescriptionAndCopyright) {
  ProfileTestEngine engine;
  struct Case {
    const char* what;
    IccBytes profile;
    uint32_t descCode;
    std::u16string desc;
    uint32_t entries;
  };
  const IccBytes cprt = TextTypeTag("c");
  // A dscm tag wins only if it parses and its text agrees with desc; the entry count shows which
  // was used, as "Same" gives 2 entries from dscm and 1 from desc. A profile with no description
  // tag gives QOR_ERR_BPRO, while one whose tag is empty or unreadable gives QOR_ERR_BDES. The
  // text and count of the failing rows are not compared.
  const Case cases[] = {
      {"desc alone", IccBuilder().Tag("desc", DescTag("Alone")).Build(), 0, u"Alone", 1},
      {"dscm alone", IccBuilder().Tag("dscm", MlucTag({{"en", "US", u"Only"}})).Build(), 0, u"Only", 1},
      {"desc and equal dscm: dscm", IccBuilder().Tag("desc", DescTag("Same")).Tag("dscm", MlucTag({{"en", "US", u"Same"}, {"fr", "FR", u"Pareil"}})).Build(), 0, u"Same", 2},
      {"desc and other dscm: desc", IccBuilder().Tag("desc", DescTag("One")).Tag("dscm", MlucTag({{"en", "US", u"Two"}})).Build(), 0, u"One", 1},
      {"desc and broken dscm: desc", IccBuilder().Tag("desc", DescTag("Kept")).Tag("dscm", RawTag("mluc", IccBytes(20, 0))).Build(), 0, u"Kept", 1},
      {"v4 mluc desc", IccBuilder().Version(0x04300000).Tag("desc", MlucTag({{"de", "DE", u"Nur"}})).Build(), 0, u"Nur", 1},
      {"no description", IccBuilder().Tag("cprt", cprt).Build(), QOR_ERR_BPRO, u"", 0},
      {"empty description", IccBuilder().Tag("desc", RawTag("desc", {0, 0, 0, 1, 0, 0})).Build(), QOR_ERR_BDES, u"", 0},
      {"unparsable description", IccBuilder().Tag("desc", RawTag("desc", {0, 0, 0, 9, 'a', 'b', 'c'})).Build(), QOR_ERR_BDES, u"", 0},
  };
  for (const Case& c : cases) {
    QORRef<QORProfile> p(MakeRAMMemoryProfile(engine, c.profile.data(), uint32_t(c.profile.size())));
    std::u16string text;
    uint32_t entries = 0;
    const uint32_t code = CodeOf([&] {
      QORRef<QORString> s(p->Description());
      text = U(s->Unicode());
      entries = s->Payload().count;
    });
    EXPECT_EQ(CodeName(c.descCode), CodeName(code)) << c.what;
    if (code == 0) {
      EXPECT_EQ(c.desc, text) << c.what;
      EXPECT_EQ(c.entries, entries) << c.what;
    }
  }

  // Copyright: at least 9 bytes; the ninth may end the text at once.
  const IccBytes eight = IccBuilder().Tag("cprt", RawTag("text", {})).Build();
  const IccBytes nine = IccBuilder().Tag("cprt", RawTag("text", {0})).Build();
  QORRef<QORProfile> p8(MakeRAMMemoryProfile(engine, eight.data(), uint32_t(eight.size())));
  QORRef<QORProfile> p9(MakeRAMMemoryProfile(engine, nine.data(), uint32_t(nine.size())));
  EXPECT_EQ(QOR_ERR_BPRO, CodeOf([&] { QORRef<QORString> s(p8->Copyright()); }));
  QORRef<QORString> empty(p9->Copyright());
  EXPECT_EQ("", A(empty->ASCII()));

  const IccBytes rgb = MinimalRGBProfile();
  QORRef<QORProfile> p(MakeRAMMemoryProfile(engine, rgb.data(), uint32_t(rgb.size())));
  QORRef<QORString> copyright(p->Copyright());
  EXPECT_EQ("No copyright", A(copyright->ASCII()));
  QORRef<QORString> asDesc(p->TagAsDescription(Sig("cprt")));
  ASSERT_NE(nullptr, asDesc.Get());
  EXPECT_EQ("No copyright", A(asDesc->ASCII()));
  // Unlike Description, TagAsDescription reports an unreadable or absent tag by returning null,
  // not by raising an error.
  EXPECT_EQ(nullptr, p->TagAsDescription(Sig("rTRC"))) << "a 14-byte curve has no NUL-terminated text";
  EXPECT_EQ(nullptr, p->TagAsDescription(Sig("none")));
}
