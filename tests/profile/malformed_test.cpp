// Bad input: the shared corpus of malformed profiles and byte-level damage to a valid one
// open with an error code or read through without a crash, leak or sanitizer report.

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "icc_builder.h"
#include "profile/delta_profile.h"
#include "profile/memory_profile.h"
#include "profile/profile_tag_stream.h"
#include "profile/qor_profile.h"
#include "profile_files.h"
#include "profile_test_engine.h"
#include "runtime/qor_string.h"

namespace fs = std::filesystem;

namespace {

// Codes a read of bad data may give; anything else is a fault.
bool Expected(uint32_t code) {
  // This set is for reading. Opening is held to less: the tests that call OpenAndRead accept only
  // 0 or QOR_ERR_BPRO from it.
  return code == 0 || code == QOR_ERR_BPRO || code == QOR_ERR_BDES;
}

// Runs one read and reports a wrong code without ending the test, so the reads after it still take
// place.
template <class F>
void Expect(F&& f, const char* what) {
  const uint32_t code = CodeOf(f);
  EXPECT_TRUE(Expected(code)) << what << ": " << CodeName(code);
}

// Puts an open profile through its readers, each call in its own Expect, so that an error in one
// tag does not keep the rest from being read.
void ReadEverything(QORProfile* p) {
  uint8_t id[16];
  Expect([&] { p->ID(id); }, "ID");
  Expect([&] { QORRef<QORString> s(p->Description()); }, "Description");
  Expect([&] { QORRef<QORString> s(p->Copyright()); }, "Copyright");
  Expect([&] { p->Technology(); }, "Technology");
  for (uint32_t i = 0; i < p->TagCount(); ++i) {
    const TagDirectoryEntry e = p->Directory()[i];
    Expect([&] { p->TagCRC(e.signature); }, "TagCRC");
    // The XYZ and description readers are run on each tag whatever its type, so they also meet
    // data that was never meant for them.
    Expect([&] {
      int32_t xyz[3];
      p->ReadXYZTag(e.signature, xyz);
    }, "ReadXYZTag");
    Expect([&] { QORRef<QORString> s(p->TagAsDescription(e.signature)); }, "TagAsDescription");
    Expect([&] {
      // Offset and size come straight from the directory entry, so the read covers the whole tag
      // up to its last byte.
      QORProfileTagStream s(p, e.offset, e.size);
      std::vector<uint8_t> all(e.size);
      s.Read(e.size, all.data());
    }, "tag stream");
  }
  Expect([&] {
    // Removal is tried only if at least one other tag would remain.
    if (p->TagCount() > 1) QORRef<QORProfile> r(QORProfile::RemoveTag(p, p->Directory()[0].signature));
  }, "RemoveTag");
  Expect([&] {
    // A complete small text tag: four bytes of type, four reserved zeros, then "ok" with its
    // terminator and one byte that brings the length to 12, a multiple of four.
    const uint8_t tag[12] = {'t', 'e', 'x', 't', 0, 0, 0, 0, 'o', 'k', 0, 0};
    QORRef<QORProfile> a(QORProfile::AddTag(p, QOR_FOURCC('z', 'z', 'z', 'z'), sizeof tag, tag));
  }, "AddTag");
}

// Returns the code of opening alone. Errors met while reading are judged inside ReadEverything and
// do not change the result.
uint32_t OpenAndRead(QORGlobals* engine, const std::vector<uint8_t>& bytes) {
  QORProfile* p = nullptr;
  const uint32_t code = CodeOf([&] { p = MakeRAMMemoryProfile(engine, bytes.data(), uint32_t(bytes.size())); });
  if (code) return code;
  QORRef<QORProfile> hold(p);
  ReadEverything(p);
  return 0;
}

}  // namespace

TEST(Malformed, CorpusProfilesOpenOrAreRefused) {
  const auto files = ProfilesUnder({fs::path(QOR_CORPUS_DIR) / "malformed", fs::path(QOR_CORPUS_DIR) / "real"});
  if (files.empty()) GTEST_SKIP() << "no corpus at " << QOR_CORPUS_DIR;
  ProfileTestEngine engine;
  int opened = 0;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    const uint32_t code = OpenAndRead(engine, ReadFileBytes(file));
    EXPECT_TRUE(code == 0 || code == QOR_ERR_BPRO) << CodeName(code);
    opened += code == 0;
  }
  // A loader that refused every file would pass the check in the loop, so at least one must open.
  EXPECT_GT(opened, 0);
  EXPECT_EQ(nullptr, *engine.Get()->ListHead(QORObjectList::kMemoryProfiles)) << "every profile released";
}

TEST(Malformed, EveryDamagedByteOfAProfile) {
  ProfileTestEngine engine;
  const IccBytes good = IccBuilder()
                            .Tag("desc", DescTag("Damaged", u"Damaged"))
                            .Tag("dscm", MlucTag({{"en", "US", u"Damaged"}, {"de", "DE", u"Kaputt"}}))
                            .Tag("cprt", TextTypeTag("c"))
                            .Tag("wtpt", XYZTag(1, 2, 3))
                            .Tag("tech", SigTag("CRT "))
                            .Build();
  for (size_t at = 0; at < good.size(); ++at) {
    // Zero, all bits set, the largest positive signed byte, and the old value with its lowest bit
    // flipped: 0x64 becomes 0x00, 0xFF, 0x7F and 0x65. A byte may already hold one of the first
    // three, but the last value always differs.
    for (uint8_t value : {uint8_t(0x00), uint8_t(0xFF), uint8_t(0x7F), uint8_t(good[at] ^ 0x01)}) {
      IccBytes bad = good;
      bad[at] = value;
      SCOPED_TRACE(at);
      const uint32_t code = OpenAndRead(engine, bad);
      EXPECT_TRUE(code == 0 || code == QOR_ERR_BPRO) << CodeName(code);
    }
  }
  // Truncations at every length.
  for (size_t n = 0; n < good.size(); ++n) {
    IccBytes cut(good.begin(), good.begin() + n);
    // Cuts below four bytes are counted as refused without being offered to the loader. The loop
    // ends one byte short of the full length, so no cut may open.
    const uint32_t code = cut.size() < 4 ? QOR_ERR_BPRO : OpenAndRead(engine, cut);
    EXPECT_EQ(QOR_ERR_BPRO, code) << n;
  }
}

TEST(Malformed, HugeCountsAndSizesInsideTags) {
  ProfileTestEngine engine;
  // 'desc' claiming a huge Unicode count, 'mluc' claiming many records, 'text' of 8 bytes.
  IccBytes desc = DescTag("Huge", u"Huge");
  // The Unicode count follows 8 bytes of type and reserved, 4 of ASCII count, 5 for "Huge" with
  // its terminator and 4 of language code, which puts it at byte 21. Doubled into bytes,
  // 0x7FFFFFFF becomes 0xFFFFFFFE, so adding a small header size already passes 32 bits.
  PutBE32(desc, 8 + 4 + 5 + 4, 0x7FFFFFFF);
  IccBytes mluc = MlucTag({{"en", "US", u"x"}});
  // Byte 8 holds the record count. At 12 bytes a record, 0x10000000 records would need 0xC0000000
  // bytes, far more than the tag has.
  PutBE32(mluc, 8, 0x10000000);
  const IccBytes p = IccBuilder().Tag("desc", desc).Tag("dscm", mluc).Tag("cprt", RawTag("text", {})).Build();
  QORRef<QORProfile> profile(MakeRAMMemoryProfile(engine, p.data(), uint32_t(p.size())));
  QORRef<QORString> d(profile->Description());
  EXPECT_STREQ("Huge", d->ASCII()) << "the sizes do not add up: ASCII alone";
  // The two refusals differ: the damaged 'mluc' gives a null description, while the text tag
  // without text raises QOR_ERR_BPRO.
  EXPECT_EQ(nullptr, profile->TagAsDescription(Sig("dscm")));
  EXPECT_EQ(QOR_ERR_BPRO, CodeOf([&] { QORRef<QORString> c(profile->Copyright()); }));
}
