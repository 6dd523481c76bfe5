// The built-in profile catalogue: the committed data is what the models make, every code opens
// the profile its table row describes, and the accessors and code lists hand out the right ones.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "builtin_profile_models.h"
#include "profile/builtin_fingerprint.h"
#include "profile/builtin_profile_data.h"
#include "profile/builtin_profiles.h"
#include "profile/memory_profile.h"
#include "profile/profile_header.h"
#include "profile_test_engine.h"
#include "runtime/qor_string.h"

namespace {

// Packs four characters with the first in the top byte, as ICC signatures are stored: "sRGB"
// becomes 0x73524742. Exactly s[0] to s[3] are read, so short signatures need their padding spaces
// ("Lab ", "XYZ "). The uint8_t casts stop a negative char from spreading ones into the upper
// bytes.
uint32_t Code(const char* s) {
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 | uint8_t(s[3]);
}

// Keeps the order and any duplicates of the names; the code list test compares by index, while the
// tag check sorts the result first.
std::vector<uint32_t> Codes(const std::vector<const char*>& names) {
  std::vector<uint32_t> v;
  for (const char* n : names) v.push_back(Code(n));
  return v;
}

// Copies the text into a std::string while d still holds the description object. A null ASCII()
// becomes an empty string, because a std::string must not be built from a null pointer; the
// comparison with the expected text then fails normally.
std::string DescriptionOf(QORProfile* p) {
  QORRef<QORString> d(p->Description());
  return d->ASCII() ? d->ASCII() : "";
}

// The expected values of one profile. ExpectHeaderAndTags uses code only as a trace label and to
// recognise "sRGB", so profiles that have no code can pass a made-up label of any length there.
// The class, space and pcs strings go through Code and must have four characters.
struct CatalogueRow {
  const char* code;
  // The major version is in the top byte and the minor one in the next half byte: 0x02100000 is
  // 2.1 and 0x04200000 is 4.2.
  uint32_t version;
  const char* cls;
  const char* space;
  const char* pcs;
  uint32_t size;
  // The complete tag set in any order. A tag that is missing, extra or repeated in the profile
  // fails the comparison.
  std::vector<const char*> tags;
  const char* description;
};

const std::vector<const char*> kGammaRGBTags = {"cprt", "desc", "wtpt", "bkpt", "rTRC", "gTRC", "bTRC", "rXYZ", "gXYZ", "bXYZ"};
// Only the A2B direction is present: these YCbr profiles convert to the PCS but hold no B2A table
// for the way back.
const std::vector<const char*> kYCCTags = {"cprt", "desc", "wtpt", "bkpt", "chad", "A2B0", "A2B1", "A2B2"};
const std::vector<const char*> kGrayTags = {"cprt", "desc", "wtpt", "bkpt", "kTRC"};
// Shared by the Lab and XYZ colour space profiles, which have one table for each direction and no
// black point tag.
const std::vector<const char*> kIdentityTags = {"cprt", "desc", "wtpt", "A2B0", "B2A0"};
const std::vector<const char*> kPrinterTags = {"desc", "cprt", "wtpt", "A2B0", "A2B1", "A2B2", "B2A0", "B2A1", "B2A2", "gamt"};

// The rows are built on the first call, which comes from a running test, so the tag lists above
// are already constructed when the rows copy them.
const std::vector<CatalogueRow>& Catalogue() {
  static const std::vector<CatalogueRow> rows = {
      {"sRGB", 0x02100000, "mntr", "RGB ", "XYZ ", 3144,
       {"cprt", "desc", "wtpt", "bkpt", "rXYZ", "gXYZ", "bXYZ", "dmnd", "dmdd", "vued", "view", "lumi", "meas", "tech",
        "rTRC", "gTRC", "bTRC"},
       "sRGB IEC61966-2.1"},
      {"aRGB", 0x02100000, "mntr", "RGB ", "XYZ ", 552, kGammaRGBTags, "Apple RGB"},
      {"TS98", 0x02100000, "mntr", "RGB ", "XYZ ", 560, kGammaRGBTags, "Tolvo RGB (1998)"},
      {"cmat", 0x02100000, "mntr", "RGB ", "XYZ ", 560, kGammaRGBTags, "ColorMatch RGB"},
      {"lrRG", 0x02100000, "mntr", "RGB ", "XYZ ", 496,
       {"cprt", "desc", "wtpt", "rTRC", "gTRC", "bTRC", "rXYZ", "gXYZ", "bXYZ"}, "Linear ROMM-RGB"},
      {"rRGB", 0x04000000, "prtr", "RGB ", "XYZ ", 992,
       {"cprt", "desc", "wtpt", "bkpt", "A2B0", "A2B1", "A2B2", "B2A0", "B2A1", "B2A2", "gamt"}, "ROMM-RGB"},
      {"esRG", 0x04000000, "mntr", "RGB ", "XYZ ", 7460,
       {"cprt", "desc", "wtpt", "bkpt", "chad", "A2B0", "A2B1", "A2B2", "B2A0", "B2A1", "B2A2"}, "e-sRGB"},
      {"scF4", 0x04200000, "scnr", "RGB ", "XYZ ", 796, {"cprt", "desc", "wtpt", "chad", "A2B0", "B2A0"},
       "scRGB with encoding range [-4.0, 4.0)"},
      {"sYC8", 0x04000000, "scnr", "YCbr", "XYZ ", 4056, kYCCTags, "sYCC 8-bit"},
      {"esY8", 0x04000000, "scnr", "YCbr", "XYZ ", 16420, kYCCTags, "e-sYCC 8-bit"},
      {"sGra", 0x02400000, "mntr", "GRAY", "XYZ ", 2464, {"cprt", "desc", "wtpt", "chad", "kTRC"}, "sGray"},
      {"GG18", 0x02100000, "mntr", "GRAY", "XYZ ", 408, kGrayTags, "Gray Gamma 1.8"},
      {"GG22", 0x02100000, "mntr", "GRAY", "XYZ ", 408, kGrayTags, "Gray Gamma 2.2"},
      {"DG10", 0x02100000, "prtr", "GRAY", "XYZ ", 912, kGrayTags, "Dot Gain 10%"},
      {"DG15", 0x02100000, "prtr", "GRAY", "XYZ ", 912, kGrayTags, "Dot Gain 15%"},
      {"DG20", 0x02100000, "prtr", "GRAY", "XYZ ", 912, kGrayTags, "Dot Gain 20%"},
      {"DG25", 0x02100000, "prtr", "GRAY", "XYZ ", 912, kGrayTags, "Dot Gain 25%"},
      {"DG30", 0x02100000, "prtr", "GRAY", "XYZ ", 912, kGrayTags, "Dot Gain 30%"},
      {"LD50", 0x02100000, "spac", "Lab ", "Lab ", 1972, kIdentityTags, "Lab D50"},
      {"pXYZ", 0x02100000, "spac", "XYZ ", "XYZ ", 612, kIdentityTags, "PCS XYZ"},
      {"fXYZ", 0x02100000, "spac", "XYZ ", "XYZ ", 612, kIdentityTags, "Flat XYZ"},
      {"pel5", 0x02100000, "prtr", "CMYK", "Lab ", 43528, kPrinterTags, "Pelorin 5 Lumen CMYK"},
      {"pel9", 0x02100000, "prtr", "CMYK", "Lab ", 86544, kPrinterTags, "Lumen 9 CMYK"},
      {"cbpr", 0x04200000, "spac", "RGB ", "XYZ ", 876, {"desc", "cprt", "wtpt", "A2B0", "B2A0"}, "P-type (Protanopia)"},
      {"cbde", 0x04200000, "spac", "RGB ", "XYZ ", 880, {"desc", "cprt", "wtpt", "A2B0", "B2A0"}, "D-type (Deuteranopia)"},
  };
  return rows;
}

// Compares a profile with its row using EXPECT checks, so one run reports every field that
// differs. p is dereferenced at once, so a caller whose lookup can return null has to rule that
// out first.
void ExpectHeaderAndTags(QORProfile* p, const CatalogueRow& row) {
  SCOPED_TRACE(row.code);
  const ProfileHeaderRecord& h = p->Header();
  EXPECT_EQ(h.size, row.size);
  EXPECT_EQ(h.version, row.version);
  EXPECT_EQ(h.deviceClass, Code(row.cls));
  EXPECT_EQ(h.colorSpace, Code(row.space));
  EXPECT_EQ(h.pcs, Code(row.pcs));
  // Both lists are sorted as unsigned values before they are compared, because the directory keeps
  // its own signature order while the rows list tags in a readable one.
  std::vector<uint32_t> want = Codes(row.tags), have;
  for (uint32_t i = 0; i < p->TagCount(); ++i) have.push_back(p->Directory()[i].signature);
  std::sort(want.begin(), want.end());
  std::sort(have.begin(), have.end());
  EXPECT_EQ(have, want);
  EXPECT_EQ(DescriptionOf(p), row.description);
  QORRef<QORString> copyright(p->Copyright());
  EXPECT_TRUE(copyright->ASCII() && std::strncmp(copyright->ASCII(), "Copyright", 9) == 0);
  // sRGB is the one row that must not carry the TLVO signature. Comparing two booleans checks both
  // directions: for "aRGB" publisher is false, so cmm and creator must equal TLVO; for "sRGB" they
  // must differ from it.
  const bool publisher = std::strcmp(row.code, "sRGB") == 0;
  EXPECT_EQ(h.cmm == Code("TLVO"), !publisher);
  EXPECT_EQ(h.creator == Code("TLVO"), !publisher);
  // Version 4 profiles carry their ID; version 2 ones a zero ID.
  const uint8_t zero[16] = {};
  if (row.version >= 0x04000000) {
    EXPECT_TRUE(p->HasEmbeddedID());
    // The ID is computed again from the profile and compared with the stored one, so an ID that is
    // present but no longer fits the contents fails as well.
    uint8_t header[128], computed[16];
    p->ReadData(0, 128, header);
    p->ComputeID(header, computed);
    EXPECT_EQ(std::memcmp(computed, p->StoredID(), 16), 0);
  } else {
    EXPECT_EQ(std::memcmp(p->StoredID(), zero, 16), 0);
  }
}

// The enumerator's value is the index into the table, so the order of BuiltinUncodedProfile and
// that of the embedded data must stay in step.
const BuiltinProfileBytes& Embedded(BuiltinUncodedProfile which) {
  return kBuiltinEmbeddedProfiles[static_cast<uint32_t>(which)];
}

}  // namespace

// The committed data must be exactly what the generator's models make today.
TEST(BuiltinProfiles, CommittedDataIsWhatTheModelsMake) {
  ProfileTestEngine engine;
  const std::vector<BuiltinProfileModel> models = BuildBuiltinProfileModels(engine);
  // This has to stop the test on a mismatch, because the loop indexes models with the table's
  // count and would run past a shorter vector.
  ASSERT_EQ(models.size(), size_t(kBuiltinEmbeddedProfileCount));
  for (uint32_t i = 0; i < kBuiltinEmbeddedProfileCount; ++i) {
    SCOPED_TRACE(models[i].symbol);
    // Data and models are paired by position, so a reordering on one side fails here even if all
    // the bytes are otherwise the same.
    const BuiltinProfileBytes& data = kBuiltinEmbeddedProfiles[i];
    EXPECT_EQ(data.code, models[i].code);
    // The sizes must agree before memcmp reads data.size bytes from both buffers, hence ASSERT and
    // not EXPECT.
    ASSERT_EQ(data.size, models[i].bytes.size()) << "regenerate with the regenerate_builtin_profiles target";
    EXPECT_EQ(std::memcmp(data.bytes, models[i].bytes.data(), data.size), 0)
        << "regenerate with the regenerate_builtin_profiles target";
    // A check that regenerating cannot satisfy: if a model changes its length and the data is
    // regenerated, the two agree with each other but still differ from expectedSize.
    EXPECT_EQ(data.size, models[i].expectedSize);
    // An ICC profile begins with its own length as a big-endian number.
    EXPECT_EQ(ReadBE32(data.bytes), data.size);
  }
}

TEST(BuiltinProfiles, EveryCodeOpensItsCatalogueRow) {
  ProfileTestEngine engine;
  // A coded profile added without a catalogue row, or a row without a profile, fails here before
  // any row is opened.
  ASSERT_EQ(Catalogue().size(), size_t(kBuiltinCodedProfileCount));
  for (const CatalogueRow& row : Catalogue()) {
    QORRef<QORProfile> p(BuiltInProfile(engine, Code(row.code)));
    ASSERT_NE(p.Get(), nullptr) << row.code;
    ExpectHeaderAndTags(p.Get(), row);
  }
}

TEST(BuiltinProfiles, TagTypesWhereTheCatalogueNamesThem) {
  ProfileTestEngine engine;
  // A 'curv' tag takes 12 bytes plus 2 for each entry: 1024 entries give 2060 bytes, 256 give 524,
  // and 14 bytes hold the single entry of a plain gamma. The 'sf32' matrix has 8 bytes before its
  // nine 4-byte numbers, 44 in all.
  struct Case {
    const char* code;
    const char* tag;
    const char* type;
    uint32_t size;  // 0: any
  } cases[] = {
      {"sRGB", "cprt", "text", 0}, {"sRGB", "desc", "desc", 0}, {"sRGB", "rTRC", "curv", 12 + 2 * 1024},
      {"sRGB", "view", "view", 36}, {"sRGB", "meas", "meas", 36}, {"sRGB", "dmdd", "desc", 0},
      {"aRGB", "gTRC", "curv", 14}, {"rRGB", "desc", "mluc", 0}, {"rRGB", "A2B1", "mAB ", 0},
      {"rRGB", "B2A2", "mBA ", 0}, {"rRGB", "gamt", "mBA ", 0}, {"esRG", "chad", "sf32", 44},
      {"scF4", "A2B0", "mAB ", 0}, {"sYC8", "A2B2", "mAB ", 0}, {"sGra", "kTRC", "curv", 12 + 2 * 1024},
      {"GG22", "kTRC", "curv", 14}, {"DG25", "kTRC", "curv", 12 + 2 * 256}, {"LD50", "A2B0", "mft1", 0},
      {"pXYZ", "B2A0", "mft2", 0}, {"fXYZ", "A2B0", "mft2", 0}, {"pel5", "A2B1", "mft1", 0},
      {"pel9", "B2A0", "mft1", 0}, {"pel9", "gamt", "mft2", 0}, {"cbpr", "cprt", "mluc", 0},
      {"cbde", "B2A0", "mBA ", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " " + c.tag);
    QORRef<QORProfile> p(BuiltInProfile(engine, Code(c.code)));
    ASSERT_NE(p.Get(), nullptr);
    EXPECT_EQ(p->TagType(Code(c.tag)), Code(c.type));
    if (c.size) {
      EXPECT_EQ(p->TagSize(Code(c.tag)), c.size);
    }
  }
}

TEST(BuiltinProfiles, EqualRequestsShareOneObjectAndUnknownCodesGiveNull) {
  ProfileTestEngine engine;
  QORRef<QORProfile> first(BuiltInProfile(engine, Code("sRGB")));
  QORRef<QORProfile> second(BuiltInProfile(engine, Code("sRGB")));
  EXPECT_EQ(first.Get(), second.Get());
  // The count equals the two QORRef holders, so the engine's means of finding the object again
  // adds no reference of its own. This must be checked before accessor becomes a third holder.
  EXPECT_EQ(first->ReferenceCount(), 2u);
  QORRef<QORProfile> accessor(BuiltInSRGBProfile(engine));
  EXPECT_EQ(accessor.Get(), first.Get());
  // The result is compared as a bare pointer, since a null leaves nothing to release.
  EXPECT_EQ(BuiltInProfile(engine, Code("XXXX")), nullptr);
  EXPECT_EQ(BuiltInProfile(engine, 0), nullptr);
  // The embedded bytes are used in place, not copied.
  EXPECT_FALSE(static_cast<QORMemoryProfile*>(first.Get())->OwnsCopy());
}

TEST(BuiltinProfiles, DotGain20IsTheGrayPrinterProfileOf912Bytes) {
  ProfileTestEngine engine;
  QORRef<QORProfile> p(BuiltInProfile(engine, Code("DG20")));
  ASSERT_NE(p.Get(), nullptr);
  // Size() is the profile object's own length, while the catalogue test checks the size field in
  // the header. The numbers are written out here, so an edit to the DG20 row does not change this
  // test.
  EXPECT_EQ(p->Size(), 912u);
  EXPECT_EQ(p->Header().deviceClass, Code("prtr"));
  EXPECT_EQ(p->Header().colorSpace, Code("GRAY"));
  EXPECT_EQ(DescriptionOf(p.Get()), "Dot Gain 20%");
}

// The video codes are synthesised: scene-referred RGB profiles of version 4.2.
TEST(BuiltinProfiles, VideoCodesAskTheVideoBuilder) {
  ProfileTestEngine engine;
  // Some codes differ only in the case of the last letter, such as "r6ns" and "r6nS", so the
  // lookup must compare all four bytes exactly.
  for (const char* code : {"r6nf", "r6ns", "r6nS", "r6pf", "r6ps", "r6pS", "r7hf", "r7hs", "r7hS"}) {
    EXPECT_TRUE(IsBuiltInVideoCode(Code(code)));
    QORRef<QORProfile> p(BuiltInProfile(engine, Code(code)));
    ASSERT_NE(p.Get(), nullptr) << code;
    EXPECT_EQ(p->Header().deviceClass, Code("scnr")) << code;
    EXPECT_EQ(p->Header().version, 0x04200000u) << code;
    EXPECT_TRUE(p->IsOverRange()) << code;
  }
  // "r7hx" shares its first three characters with real video codes, which catches a test by
  // prefix. "sRGB" is built in but not a video code.
  EXPECT_FALSE(IsBuiltInVideoCode(Code("r7hx")));
  EXPECT_FALSE(IsBuiltInVideoCode(Code("sRGB")));
}

TEST(BuiltinProfiles, CodeListsOfTheDatabase) {
  EXPECT_EQ(RecommendedBuiltInProfileCount(), 14u);
  EXPECT_EQ(OtherBuiltInProfileCount(), 5u);
  // The order matters here, unlike in the tag lists, because callers fetch these codes by index.
  const std::vector<uint32_t> recommended = Codes({"LD50", "sRGB", "aRGB", "TS98", "cmat", "GG18", "GG22", "DG10",
                                                   "DG15", "DG20", "DG25", "DG30", "pel5", "pel9"});
  const std::vector<uint32_t> others = Codes({"sGra", "rRGB", "esRG", "sYC8", "esY8"});
  for (uint32_t i = 0; i < 14; ++i) EXPECT_EQ(RecommendedBuiltInProfileCode(i), recommended[i]) << i;
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(OtherBuiltInProfileCode(i), others[i]) << i;
  // An index one past the end gives 0, which is not the code of any profile, so a caller can also
  // walk a list until it meets 0.
  EXPECT_EQ(RecommendedBuiltInProfileCode(14), 0u);
  EXPECT_EQ(OtherBuiltInProfileCode(5), 0u);
  // Every listed code opens.
  ProfileTestEngine engine;
  std::vector<uint32_t> all = recommended;
  all.insert(all.end(), others.begin(), others.end());
  for (uint32_t code : all) {
    QORRef<QORProfile> p(BuiltInProfile(engine, code));
    EXPECT_NE(p.Get(), nullptr);
  }
}

TEST(BuiltinProfiles, ProfilesWithoutCode) {
  ProfileTestEngine engine;
  {
    // Argument 0 gives the very object that the code 'LD50' opens, while argument 1 below gives a
    // separate profile with 16-bit tables.
    QORRef<QORProfile> ld50(BuiltInLabProfile(engine, 0));
    QORRef<QORProfile> coded(BuiltInProfile(engine, Code("LD50")));
    EXPECT_EQ(ld50.Get(), coded.Get());
    QORRef<QORProfile> lut16(BuiltInLabProfile(engine, 1));
    // The description is the same "Lab D50" as for the coded profile, so it cannot tell the two
    // apart; the size of 488 instead of 1972 and the 'mft2' type can.
    ExpectHeaderAndTags(lut16.Get(), {"Lab16", 0x02100000, "spac", "Lab ", "Lab ", 488, kIdentityTags, "Lab D50"});
    EXPECT_EQ(lut16->TagType(Code("A2B0")), Code("mft2"));
    // Equal offsets mean that both directions use one block of data, stored once.
    EXPECT_EQ(lut16->TagOffset(Code("A2B0")), lut16->TagOffset(Code("B2A0")));
  }
  {
    QORRef<QORProfile> sycc16(BuiltInSYCC16Profile(engine));
    ExpectHeaderAndTags(sycc16.Get(), {"sYCC16", 0x04000000, "scnr", "YCbr", "XYZ ", 4060, kYCCTags, "sYCC 16-bit"});
  }
  {
    // The converter's e-sYCC looks like 'esY8' but holds other tables and another ID.
    QORRef<QORProfile> converter(BuiltInESYCC8Profile(engine));
    QORRef<QORProfile> coded(BuiltInProfile(engine, Code("esY8")));
    // Apart from its label this row equals the 'esY8' row, so these checks would pass for either
    // profile. Only the pointer and ID comparisons that follow show that they are different.
    ExpectHeaderAndTags(converter.Get(), {"esYCC8b", 0x04000000, "scnr", "YCbr", "XYZ ", 16420, kYCCTags, "e-sYCC 8-bit"});
    EXPECT_NE(converter.Get(), coded.Get());
    EXPECT_NE(std::memcmp(converter->StoredID(), coded->StoredID(), 16), 0);
  }
  {
    QORRef<QORProfile> film(BuiltInPrintingDensityProfile(engine));
    const ProfileHeaderRecord& h = film->Header();
    EXPECT_EQ(h.size, 38592u);
    EXPECT_EQ(h.version, 0x04200000u);
    EXPECT_EQ(h.deviceClass, Code("scnr"));
    EXPECT_EQ(h.colorSpace, Code("RGB "));
    EXPECT_EQ(h.pcs, Code("XYZ "));
    EXPECT_EQ(h.year, 2006);
    EXPECT_EQ(h.month, 11);
    EXPECT_EQ(h.day, 21);
    EXPECT_EQ(h.intent, 1u);
    // The attributes are compared as the bytes at offset 56 of the embedded data, which does not
    // depend on how the header record decodes them. The pattern sets the lowest bit of the first
    // 32-bit word.
    const uint8_t* bytes = Embedded(BuiltinUncodedProfile::kPrintingDensity).bytes;
    const uint8_t attributes[8] = {0, 0, 0, 1, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(bytes + 56, attributes, 8), 0);
    EXPECT_TRUE(film->HasEmbeddedID());
    EXPECT_EQ(DescriptionOf(film.Get()), "Kodak 5218/7218 Printing Density (by Tolvo)");
    QORRef<QORString> copyright(film->Copyright());
    EXPECT_STREQ(copyright->ASCII(), "Copyright 2006 Tolvo Systems Incorporated");
    // The tables for intents 0 and 2 share one block and intent 1 has its own. A change that
    // stored the shared block twice would keep the colours but fail here.
    EXPECT_EQ(film->TagOffset(Code("A2B0")), film->TagOffset(Code("A2B2")));
    EXPECT_NE(film->TagOffset(Code("A2B0")), film->TagOffset(Code("A2B1")));
    EXPECT_EQ(film->TagOffset(Code("B2A0")), film->TagOffset(Code("B2A2")));
    EXPECT_EQ(film->Technology(), Code("mpfs"));
    int32_t white[3];
    // white is not initialised, so the test must stop if the tag cannot be read.
    ASSERT_TRUE(film->ReadXYZTag(Code("wtpt"), white));
    // The numbers are signed fixed point with 16 fraction bits: 17.69 is stored as about 1159332.
    EXPECT_NEAR(white[0] / 65536.0, 17.69, 0.01);
    EXPECT_NEAR(white[1] / 65536.0, 18.35, 0.01);
    EXPECT_NEAR(white[2] / 65536.0, 15.13, 0.01);
  }
}

// The engine's XYZ reference is the Flat XYZ profile's fingerprint; computing it leaves no
// profile alive.
TEST(BuiltinProfiles, BuiltinFingerprintIsTheFlatXYZFingerprint) {
  ProfileTestEngine engine;
  const uint32_t reference = BuiltinFingerprint(engine.Get());
  // Zero is ruled out first, so that the equality with flat's fingerprint cannot hold merely
  // because both are empty.
  EXPECT_NE(reference, 0u);
  // The list of memory profiles must be checked before flat and pcs are opened, as those stay
  // alive until the test ends.
  EXPECT_EQ(*engine.Get()->ListHead(QORObjectList::kMemoryProfiles), nullptr);
  QORRef<QORProfile> flat(BuiltInFlatXYZProfile(engine));
  // The catalogue gives both XYZ profiles the same size, class and tags, so this one shows that
  // the fingerprint and IsBuiltInXYZ depend on more than those.
  QORRef<QORProfile> pcs(BuiltInPCSXYZProfile(engine));
  EXPECT_EQ(flat->Fingerprint(), reference);
  EXPECT_NE(pcs->Fingerprint(), reference);
  EXPECT_TRUE(flat->IsBuiltInXYZ());
  EXPECT_FALSE(pcs->IsBuiltInXYZ());
  // Asking again while both profiles are alive must give the same value as the first call on the
  // empty engine.
  EXPECT_EQ(BuiltinFingerprint(engine.Get()), reference);
}
