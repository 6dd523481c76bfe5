// Memory, file and delta profiles: opening checks, sharing, byte access and edits.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "icc_builder.h"
#include "profile/delta_profile.h"
#include "profile/file_profile.h"
#include "profile/memory_profile.h"
#include "profile/profile_id_digest.h"
#include "profile/profile_tag_stream.h"
#include "profile/qor_profile.h"
#include "profile_test_engine.h"
#include "runtime/md5.h"
#include "runtime/qor_crc.h"
#include "runtime/qor_string.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The caller owns the returned reference, so the tests wrap it in a QORRef.
QORProfile* Open(QORGlobals* engine, const IccBytes& b) {
  return MakeRAMMemoryProfile(engine, b.data(), uint32_t(b.size()));
}

// Gives the error code of a failed open, or 0 on success. The temporary QORRef releases a profile
// that did open, so neither outcome leaves one behind in the engine.
uint32_t OpenCode(QORGlobals* engine, const IccBytes& b, uint32_t bufferSize) {
  return CodeOf([&] { QORRef<QORProfile> p(MakeRAMMemoryProfile(engine, b.data(), bufferSize)); });
}

// Widens char by char, which suits ASCII paths only: where char is signed, a byte above 0x7F would
// be sign-extended.
std::u16string Wide(const fs::path& p) {
  const std::string s = p.string();
  return std::u16string(s.begin(), s.end());
}

// Appends 4 bytes to `prefix` so that the CRC of the whole equals `target`: the CRC step over
// four bytes is "xor the little-endian word, then four zero-byte rounds", and a zero-byte
// round can be undone because the table's top bytes are all different.
std::array<uint8_t, 4> ForceCRC(const std::vector<uint8_t>& prefix, uint32_t target) {
  // Byte-wise table of the reflected CRC-32 polynomial. Entry i is the effect of pushing the byte
  // i through eight shifts.
  uint32_t table[256];
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t v = i;
    for (int k = 0; k < 8; ++k) v = (v >> 1) ^ ((v & 1) ? 0xEDB88320u : 0);
    table[i] = v;
  }
  // The start value, and the lack of a final inversion, must agree with QORCRC, or the ASSERT_EQ
  // on the two CRCs in the calling test fails.
  uint32_t state = 0x1BADBABE;
  for (uint8_t b : prefix) state = (state >> 8) ^ table[(state ^ b) & 0xFF];
  // Walks back from the target. A zero-byte round computes (s >> 8) ^ table[s & 0xFF], and s >> 8
  // has an empty top byte, so the result's top byte identifies the table index, which was the low
  // byte of s. For target 0 each round finds index 0 and v stays 0.
  uint32_t v = target;
  for (int round = 0; round < 4; ++round) {
    uint32_t i = 0;
    while ((table[i] >> 24) != (v >> 24)) ++i;
    v = ((v ^ table[i]) << 8) | i;
  }
  // v is now the state needed before the four zero rounds. Since the step begins by xoring in the
  // word, the word is the difference from the prefix's state; it is returned low byte first, as
  // the CRC consumes it.
  const uint32_t word = v ^ state;
  return {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)};
}

}  // namespace

TEST(MemoryProfile, OpeningChecks) {
  // Declared first in the tests so that it is destroyed last, after the QORRef objects have
  // released their profiles.
  ProfileTestEngine engine;
  const IccBytes good = MinimalRGBProfile();
  const uint32_t n = uint32_t(good.size());
  struct Case {
    const char* what;
    IccBytes bytes;
    uint32_t bufferSize;  // 0: the bytes' size
    uint32_t code;
  };
  IccBytes noAcsp = good;
  PutBE32(noAcsp, 36, Sig("acsq"));
  IccBytes smallSize = good;
  PutBE32(smallSize, 0, 127);
  // The size field is set to 128 to match the buffer, so the size checks pass and the open fails
  // only because the tag count would occupy bytes 128 to 131.
  IccBytes headerOnly(good.begin(), good.begin() + 128);
  PutBE32(headerOnly, 0, 128);
  // The tag table starts at 128 with a 4-byte count, then 12 bytes per entry. Two entries end at
  // 156, so offset 140 is inside the table. One entry ends at 144, so there the offset is legal
  // and only the length 1000 is wrong. Three entries end at 168, so 172 and 174 are legal. The
  // count 4097 is one above the largest accepted.
  const Case cases[] = {
      {"valid", good, 0, 0},
      {"buffer below 128 bytes", good, 127, QOR_ERR_BPRO},
      {"size field below 128", smallSize, 0, QOR_ERR_BPRO},
      {"size field above the buffer", good, n - 1, QOR_ERR_BPRO},
      {"no 'acsp'", noAcsp, 0, QOR_ERR_BPRO},
      {"header alone: the tag count lies past the end", headerOnly, 0, QOR_ERR_BPRO},
      {"tag count 0", IccBuilder().Tag("wtpt", XYZTag(1, 2, 3)).CountField(0).Build(), 0, QOR_ERR_BPRO},
      {"tag count 4097", IccBuilder().Tag("wtpt", XYZTag(1, 2, 3)).CountField(4097).Build(), 0, QOR_ERR_BPRO},
      {"offset inside the table", IccBuilder().RawEntry(Sig("wtpt"), 140, 4).Tag("cprt", TextTypeTag("x")).Build(), 0, QOR_ERR_BPRO},
      {"tag past the end", IccBuilder().RawEntry(Sig("wtpt"), 144, 1000).Build(), 0, QOR_ERR_BPRO},
      {"zero-sized and overlapping tags open",
       IccBuilder().Tag("wtpt", XYZTag(1, 2, 3)).RawEntry(Sig("zero"), 172, 0).RawEntry(Sig("over"), 174, 8).Build(), 0, 0},
  };
  for (const Case& c : cases) {
    const uint32_t size = c.bufferSize ? c.bufferSize : uint32_t(c.bytes.size());
    EXPECT_EQ(CodeName(c.code), CodeName(OpenCode(engine, c.bytes, size))) << c.what;
  }
  // The cases that open were released by OpenCode, so anything still in the list would come from a
  // failed open.
  EXPECT_EQ(nullptr, *engine.Get()->ListHead(QORObjectList::kMemoryProfiles)) << "failures leave no object";
}

// The upper limit of the tag count, the counterpart of the 4097 case in OpeningChecks. Three hex
// digits are enough for the last index, 4095 = FFF, so each signature is four characters and
// unique.
TEST(MemoryProfile, FourThousandNinetySixTagsOpen) {
  ProfileTestEngine engine;
  IccBuilder b;
  b.Tag("t000", XYZTag(1, 2, 3));
  for (int i = 1; i < 4096; ++i) {
    char sig[5];
    std::snprintf(sig, sizeof sig, "t%03X", i);
    b.Share(sig, "t000");
  }
  QORRef<QORProfile> p(Open(engine, b.Build()));
  EXPECT_EQ(4096u, p->TagCount());
  // One block shared by every entry: computing one CRC fills all of them.
  const uint32_t crc = p->TagCRC(Sig("t7FF"));
  // Reads the cached field directly. Calling TagCRC here would compute a missing value and hide an
  // entry that was not filled.
  for (uint32_t i = 0; i < p->TagCount(); ++i) EXPECT_EQ(crc, p->Directory()[i].crc);
}

TEST(MemoryProfile, EqualBytesAreSharedAndCRCMatchesAloneAreNot) {
  ProfileTestEngine engine;
  IccBytes a = IccBuilder().Tag("wtpt", XYZTag(1, 2, 3)).Tag("zzzz", RawTag("data", IccBytes(8, 0))).Build();
  // A second buffer with the same content, so the match below can't come from the address.
  const IccBytes copyOfA = a;
  QORRef<QORProfile> pa(Open(engine, a));
  QORRef<QORProfile> again(Open(engine, copyOfA));
  EXPECT_EQ(pa.Get(), again.Get());
  EXPECT_EQ(2u, pa->ReferenceCount());

  // Same size and CRC, other bytes: the last four bytes of the data tag are forced.
  IccBytes b = a;
  // Changes a byte ahead of the last four, which are then chosen to bring the CRC back to that of
  // a. A lookup that trusted size and CRC alone would return pa for these bytes.
  b[a.size() - 12] ^= 0x55;
  QORCRC crc;
  crc.Update(a.data(), a.size());
  const auto tail = ForceCRC(std::vector<uint8_t>(b.begin(), b.end() - 4), crc.Value());
  std::copy(tail.begin(), tail.end(), b.end() - 4);
  QORCRC check;
  check.Update(b.data(), b.size());
  // Both preconditions are asserted, because without an equal CRC and different bytes the final
  // check would prove nothing.
  ASSERT_EQ(crc.Value(), check.Value());
  ASSERT_NE(a, b);
  QORRef<QORProfile> pb(Open(engine, b));
  EXPECT_NE(pa.Get(), pb.Get());
}

// The order matters: r3 is made while no RAM profile with these bytes exists and gets its own
// object, while r4 is made after ram and is answered by it. The byte vectors are declared ahead of
// the ROM profiles that point into them, so they outlive them.
TEST(MemoryProfile, RomAndRamSharing) {
  ProfileTestEngine engine;
  const IccBytes rom = MinimalRGBProfile();
  const IccBytes other = rom;
  // The buffer size is only an upper bound. The profile's own size comes from its header, so the
  // largest value is accepted here.
  QORRef<QORProfile> r1(MakeROMMemoryProfile(engine, rom.data(), 0xFFFFFFFFu));
  QORRef<QORProfile> r2(MakeROMMemoryProfile(engine, rom.data(), 0xFFFFFFFFu));
  EXPECT_EQ(r1.Get(), r2.Get()) << "ROM over the same bytes";
  QORRef<QORProfile> r3(MakeROMMemoryProfile(engine, other.data(), uint32_t(other.size())));
  EXPECT_NE(r1.Get(), r3.Get()) << "ROM over other memory";
  QORRef<QORProfile> ram(MakeRAMMemoryProfile(engine, rom.data(), uint32_t(rom.size())));
  EXPECT_NE(r1.Get(), ram.Get()) << "a copy is never answered by a ROM profile";
  EXPECT_NE(r3.Get(), ram.Get());
  IccBytes third = rom;
  QORRef<QORProfile> r4(MakeROMMemoryProfile(engine, third.data(), uint32_t(third.size())));
  EXPECT_EQ(ram.Get(), r4.Get()) << "ROM request with the bytes of a live RAM profile";
}

TEST(MemoryProfile, ByteAccessBounds) {
  ProfileTestEngine engine;
  const IccBytes bytes = MinimalRGBProfile();
  QORRef<QORProfile> p(Open(engine, bytes));
  const uint32_t n = p->Size();
  std::vector<uint8_t> all(n);
  p->ReadData(0, n, all.data());
  EXPECT_EQ(bytes, all);
  uint8_t b[8];
  // Starts inside the profile but ends 4 bytes past it.
  EXPECT_EQ(QOR_ERR_BPRO, CodeOf([&] { p->ReadData(n - 4, 8, b); }));
  // In 32 bits 0xFFFFFFFF + 2 wraps to 1, so a bounds check that simply added offset and length
  // would let this through.
  EXPECT_EQ(QOR_ERR_BPRO, CodeOf([&] { p->ReadData(0xFFFFFFFFu, 2, b); }));
  // An empty range is an error for both ReadData and the lock, even at a valid offset.
  EXPECT_EQ(QOR_ERR_BPRO, CodeOf([&] { p->ReadData(0, 0, b); }));
  EXPECT_EQ(QOR_ERR_BPRO, CodeOf([&] { ProfileDataLock lock(p.Get(), 10, 0); }));
  // The tag count is the big-endian word right after the 128-byte header.
  ProfileDataLock lock(p.Get(), 128, 4);
  EXPECT_EQ(p->TagCount(), ReadBE32(lock.Pointer()));
}

TEST(ProfileID, StoredOrComputed) {
  ProfileTestEngine engine;
  uint8_t stored[16];
  for (int i = 0; i < 16; ++i) stored[i] = uint8_t(0xA0 + i);
  // The same made-up ID goes into a version 2 and a version 4 profile; only the version 4 one may
  // report it.
  const IccBytes v2 = IccBuilder().Tag("wtpt", XYZTag(1, 2, 3)).ID(stored).Build();
  const IccBytes v2Intent = IccBuilder().Tag("wtpt", XYZTag(1, 2, 3)).Intent(2).Flags(3).Build();
  const IccBytes v4 = IccBuilder().Version(0x04200000).Tag("wtpt", XYZTag(1, 2, 3)).ID(stored).Build();
  QORRef<QORProfile> p2(Open(engine, v2)), p2i(Open(engine, v2Intent)), p4(Open(engine, v4));

  uint8_t id[16], expected[16];
  // The digest is taken with the 16 ID bytes at offset 84 cleared. Flags and intent are digested
  // as zero too; they need no clearing here because v2 leaves them unset, and p2i must reach the
  // same value with both set.
  IccBytes zeroed = v2;
  std::memset(zeroed.data() + 84, 0, 16);
  QORMD5 md5;
  md5.Update(zeroed.data(), uint32_t(zeroed.size()));
  std::memcpy(expected, md5.Final(), 16);

  EXPECT_FALSE(p2->HasEmbeddedID());
  p2->ID(id);
  EXPECT_EQ(0, std::memcmp(id, expected, 16)) << "version 2 ignores the stored ID";
  p2i->ID(id);
  EXPECT_EQ(0, std::memcmp(id, expected, 16)) << "intent and flags are outside the digest";
  EXPECT_TRUE(p4->HasEmbeddedID());
  p4->ID(id);
  EXPECT_EQ(0, std::memcmp(id, stored, 16));
}

// Compares the ID computed through the profile with WriteProfileID, which works on one flat
// buffer. The sizes lie below, at and above 8192 bytes, with 20000 covering more than two such
// lengths.
TEST(ProfileID, PiecewiseDigestEqualsOneCall) {
  ProfileTestEngine engine;
  for (uint32_t size : {200u, 8192u, 8300u, 20000u}) {
    IccBytes b = IccBuilder().Tag("wtpt", XYZTag(1, 2, 3)).Build();
    const size_t start = b.size();
    b.resize(size);
    for (size_t i = start; i < size; ++i) b[i] = uint8_t(i * 31);
    // The added bytes belong to no tag. Only the header's size field makes them part of the
    // profile and so of the digest.
    PutBE32(b, 0, size);
    QORRef<QORProfile> p(Open(engine, b));
    uint8_t id[16];
    p->ID(id);
    // Runs after the open and stamps the digest into b at offset 84; the profile works on its own
    // copy.
    WriteProfileID(b.data(), size);
    EXPECT_EQ(0, std::memcmp(id, b.data() + 84, 16)) << size;
  }
}

TEST(Tags, LookupsTypeAndCRC) {
  ProfileTestEngine engine;
  const IccBytes bytes = IccBuilder()
                             .Tag("rTRC", CurveGammaTag(0x0233))
                             .Share("gTRC", "rTRC")
                             .Tag("wtpt", XYZTag(0xF6D6, 0x10000, 0xD32C))
                             .Tag("tech", SigTag("CRT "))
                             .Tag("shrt", {'a', 'b', 'c'})
                             .Tag("smXY", RawTag("XYZ ", IccBytes(11, 0)))
                             .Build();
  QORRef<QORProfile> p(Open(engine, bytes));
  const uint32_t off = p->TagOffset(Sig("rTRC"));
  EXPECT_EQ(off, p->TagOffset(Sig("gTRC")));
  // Offset 0 means the tag is absent, which is unambiguous because tag data can't start inside the
  // header.
  EXPECT_EQ(0u, p->TagOffset(Sig("bTRC")));
  // 8 bytes of type and reserved field, a 4-byte count and one 2-byte value.
  EXPECT_EQ(14u, p->TagSize(Sig("rTRC")));
  EXPECT_EQ(0u, p->TagCRC(Sig("bTRC")));

  // Asking for the type through gTRC also fills the cached type and CRC of rTRC, since both
  // entries point at one block. The loop below reads the directory fields directly so that
  // checking them doesn't compute them.
  EXPECT_EQ(Sig("curv"), p->TagType(Sig("gTRC")));
  QORCRC crc;
  crc.Update(bytes.data() + off, 14);
  for (uint32_t i = 0; i < p->TagCount(); ++i) {
    const TagDirectoryEntry& e = p->Directory()[i];
    if (e.signature == Sig("rTRC") || e.signature == Sig("gTRC")) {
      EXPECT_EQ(crc.Value(), e.crc);
      EXPECT_EQ(Sig("curv"), e.type);
    } else {
      EXPECT_EQ(0u, e.crc) << "other blocks untouched";
    }
  }
  // The tag exists, but a type signature takes 4 bytes.
  EXPECT_EQ(QOR_ERR_BPRO, CodeOf([&] { p->TagType(Sig("shrt")); })) << "no type in 3 bytes";

  int32_t xyz[3];
  EXPECT_TRUE(p->ReadXYZTag(Sig("wtpt"), xyz));
  EXPECT_EQ(0xF6D6, xyz[0]);
  EXPECT_EQ(0x10000, xyz[1]);
  EXPECT_EQ(0xD32C, xyz[2]);
  // A missing tag is an ordinary false, while a tag that is present but too short, as in the next
  // check, is an error: three numbers need 12 bytes after the type and reserved fields and smXY
  // has 11.
  EXPECT_FALSE(p->ReadXYZTag(Sig("bXYZ"), xyz));
  EXPECT_EQ(QOR_ERR_BPRO, CodeOf([&] { p->ReadXYZTag(Sig("smXY"), xyz); }));
  EXPECT_EQ(Sig("CRT "), p->Technology());
}

TEST(Tags, TechnologyNeverReadsPastItsTag) {
  ProfileTestEngine engine;
  // A 4-byte 'tech' tag at the very end: its signature would lie past the profile.
  QORRef<QORProfile> p(Open(engine, IccBuilder().Tag("wtpt", XYZTag(1, 2, 3)).Tag("tech", {'s', 'i', 'g', ' '}).Build()));
  // The type itself reads correctly as 'sig ', so the refusal has to come from the tag's length.
  EXPECT_EQ(QOR_ERR_BPRO, CodeOf([&] { p->Technology(); }));
}

TEST(Tags, StreamStaysInsideItsTag) {
  ProfileTestEngine engine;
  QORRef<QORProfile> p(Open(engine, MinimalRGBProfile()));
  QORProfileTagStream s(p.Get(), p->TagOffset(Sig("wtpt")), p->TagSize(Sig("wtpt")));
  EXPECT_EQ(Sig("XYZ "), s.ReadU32());
  s.SetPosition(8);
  EXPECT_EQ(0xF6D6u, s.ReadU32());
  // The XYZ tag is 20 bytes long, so 4 bytes from 17 would end at 21. The failed read must leave
  // the position alone, which lets the 3-byte read finish exactly at 20.
  s.SetPosition(17);
  uint8_t b[4];
  EXPECT_EQ(QOR_ERR_BPRO, CodeOf([&] { s.Read(4, b); }));
  EXPECT_EQ(17u, s.Position());
  s.Read(3, b);
  EXPECT_EQ(20u, s.Position());
  // Unlike ReadData on a profile, a stream accepts an empty read, here at the very end of the tag.
  s.Read(0, b);
  // Setting a position is not checked; the read is. From 2^64 - 2, adding 4 wraps to 2, which
  // would look like a valid end.
  s.SetPosition(~uint64_t(0) - 1);
  EXPECT_EQ(QOR_ERR_BPRO, CodeOf([&] { s.Read(4, b); }));
}

TEST(ProfileEdits, AddAndRemoveTags) {
  ProfileTestEngine engine;
  QORRef<QORProfile> src(Open(engine, MinimalRGBProfile()));
  const uint8_t data[] = {'t', 'e', 'x', 't', 0, 0, 0, 0, 'h', 'i', 0};
  // AddTag and RemoveTag leave the source as it is and return a new profile, so src can serve as
  // the reference throughout.
  QORRef<QORProfile> added(QORProfile::AddTag(src.Get(), Sig("targ"), sizeof data, data));
  EXPECT_EQ(src->TagCount() + 1, added->TagCount());
  EXPECT_EQ(0u, added->TagOffset(Sig("targ")) % 4);
  EXPECT_EQ(sizeof data, added->TagSize(Sig("targ")));
  // Compared by signature, because the longer table moves the data and the offsets differ between
  // the two profiles.
  for (uint32_t i = 0; i < src->TagCount(); ++i)
    EXPECT_EQ(src->TagCRC(src->Directory()[i].signature), added->TagCRC(src->Directory()[i].signature));

  QORRef<QORProfile> back(QORProfile::RemoveTag(added.Get(), Sig("targ")));
  // The 11 data bytes, their table entry and any alignment padding must all be gone.
  EXPECT_EQ(src->Size(), back->Size());
  EXPECT_EQ(src->TagCount(), back->TagCount());
  // The tables come out in directory order, so a second round trip gives the very same bytes.
  QORRef<QORProfile> added2(QORProfile::AddTag(back.Get(), Sig("targ"), sizeof data, data));
  QORRef<QORProfile> back2(QORProfile::RemoveTag(added2.Get(), Sig("targ")));
  // Equal pointers prove equal bytes, since memory profiles with the same content are shared. This
  // needs back to be still alive when back2 is made.
  EXPECT_EQ(back.Get(), back2.Get());

  // rTRC shares its data with gTRC and bTRC: the table shrinks and the data stays.
  QORRef<QORProfile> noR(QORProfile::RemoveTag(src.Get(), Sig("rTRC")));
  // One table entry is 12 bytes: signature, offset and size.
  EXPECT_EQ(src->Size() - 12, noR->Size());
  EXPECT_EQ(src->TagCRC(Sig("gTRC")), noR->TagCRC(Sig("bTRC")));
}

TEST(ProfileEdits, RemovingADuplicatedSignatureRemovesEveryEntry) {
  ProfileTestEngine engine;
  const IccBytes bytes = IccBuilder()
                             .Tag("wtpt", XYZTag(1, 2, 3))
                             .Tag("dupl", XYZTag(4, 5, 6))
                             .Tag("dupl", XYZTag(7, 8, 9))
                             .Tag("bkpt", XYZTag(0, 0, 0))
                             .Build();
  QORRef<QORProfile> src(Open(engine, bytes));
  QORRef<QORProfile> out(QORProfile::RemoveTag(src.Get(), Sig("dupl")));
  EXPECT_EQ(2u, out->TagCount());
  EXPECT_EQ(0u, out->TagOffset(Sig("dupl")));
  // Two 12-byte entries go, 24 bytes, but only one 20-byte XYZ block of the two: the other block's
  // bytes stay in the profile without an entry.
  EXPECT_EQ(src->Size() - 24 - 20, out->Size());
  // bkpt follows the removed entries, so its CRC matches only if its offset was adjusted to the
  // moved data.
  EXPECT_EQ(src->TagCRC(Sig("bkpt")), out->TagCRC(Sig("bkpt")));
  EXPECT_EQ(src->TagCRC(Sig("wtpt")), out->TagCRC(Sig("wtpt")));
}

// After an edit, a version 2 result keeps a zero ID field, while a version 4 result gets a fresh
// ID even though its source was built without one.
TEST(ProfileEdits, IDIsRestampedOnlyWhereItCounts) {
  ProfileTestEngine engine;
  const uint8_t data[] = {'t', 'e', 'x', 't', 0, 0, 0, 0, 'x', 0};
  QORRef<QORProfile> v2(Open(engine, IccBuilder().Tag("wtpt", XYZTag(1, 2, 3)).Build()));
  QORRef<QORProfile> v2Added(QORProfile::AddTag(v2.Get(), Sig("abcd"), sizeof data, data));
  EXPECT_FALSE(v2Added->HasEmbeddedID());
  const uint8_t zero[16] = {};
  EXPECT_EQ(0, std::memcmp(zero, v2Added->StoredID(), 16));

  QORRef<QORProfile> v4(Open(engine, IccBuilder().Version(0x04300000).Tag("wtpt", XYZTag(1, 2, 3)).Build()));
  QORRef<QORProfile> v4Added(QORProfile::AddTag(v4.Get(), Sig("abcd"), sizeof data, data));
  EXPECT_TRUE(v4Added->HasEmbeddedID());
  uint8_t header[128], computed[16];
  // ComputeID takes the header as encoded bytes, so the parsed header is turned back into its
  // 128-byte form first.
  EncodeProfileHeader(v4Added->Header(), header);
  v4Added->ComputeID(header, computed);
  EXPECT_EQ(0, std::memcmp(computed, v4Added->StoredID(), 16));
}

TEST(DeltaProfile, WindowsReplaceBytesAndAreShared) {
  ProfileTestEngine engine;
  QORRef<QORProfile> base(Open(engine, MinimalRGBProfile()));
  // Big-endian values for the rendering intent, the four header bytes at offset 64.
  const uint8_t intent3[4] = {0, 0, 0, 3}, intent1[4] = {0, 0, 0, 1};
  QORRef<QORProfile> d3(MakeDeltaProfile(engine, base.Get(), 64, 4, intent3));
  EXPECT_EQ(3u, d3->Header().intent);
  EXPECT_EQ(base->TagCount(), d3->TagCount());

  QORRef<QORProfile> again(MakeDeltaProfile(engine, base.Get(), 64, 4, intent3));
  EXPECT_EQ(d3.Get(), again.Get()) << "equal window bytes on the same base";

  // A window at the same place on a delta replaces that delta's window.
  QORRef<QORProfile> d1(MakeDeltaProfile(engine, d3.Get(), 64, 4, intent1));
  // d1 was requested on d3 but hangs directly on base, so repeated edits of one window don't build
  // a chain.
  EXPECT_EQ(base.Get(), static_cast<QORDeltaProfile*>(d1.Get())->Base());
  EXPECT_EQ(1u, d1->Header().intent);

  // Ranges across the window read the replaced bytes; others come from the base.
  std::vector<uint8_t> all(base->Size()), viaDelta(base->Size());
  base->ReadData(0, base->Size(), all.data());
  d3->ReadData(0, d3->Size(), viaDelta.data());
  // Of the window's bytes 64 to 67 only the last differs from the base, as the intent 3 is stored
  // as 0, 0, 0, 3.
  all[67] = 3;
  EXPECT_EQ(all, viaDelta);
  {
    // Covers bytes 60 to 69, so it begins before the window and ends after it. Index 7 is byte 67.
    ProfileDataLock across(d3.Get(), 60, 10);
    EXPECT_EQ(3, across.Pointer()[7]);
  }
  EXPECT_EQ(base->TagCRC(Sig("wtpt")), d3->TagCRC(Sig("wtpt")));
}

// Both files hold the same bytes and their names differ only in case. File profiles are matched by
// path, not by content, so they stay separate objects.
TEST(FileProfile, SharingByExactPathAndMissingFiles) {
  ProfileTestEngine engine;
  const TempDir dir("qor_profile_objects");
  const IccBytes bytes = MinimalRGBProfile();
  const fs::path lower = dir.Write("a.icc", bytes);
  const fs::path upper = dir.Write("A.icc", bytes);
  QORRef<QORProfile> a(MakeFileProfile(engine, Wide(lower)));
  QORRef<QORProfile> a2(MakeFileProfile(engine, Wide(lower)));
  QORRef<QORProfile> b(MakeFileProfile(engine, Wide(upper)));
  EXPECT_EQ(a.Get(), a2.Get());
  EXPECT_NE(a.Get(), b.Get());
  std::u16string path;
  EXPECT_TRUE(a->GetFilePath(path));
  EXPECT_EQ(Wide(lower), path);
  EXPECT_EQ(QOR_ERR_MISP, CodeOf([&] { QORRef<QORProfile> m(MakeFileProfile(engine, Wide(dir.File("none.icc")))); }));

  // Loading into memory gives a memory profile: it has no path, and it is shared by content with
  // one opened from a buffer.
  QORRef<QORProfile> mem(LoadProfileFileIntoMemory(engine, Wide(lower)));
  EXPECT_FALSE(mem->GetFilePath(path));
  QORRef<QORProfile> same(Open(engine, bytes));
  EXPECT_EQ(mem.Get(), same.Get());
}

TEST(FileProfile, TruncatedFileReadsZerosButIsNotLoadedIntoMemory) {
  ProfileTestEngine engine;
  const TempDir dir("qor_profile_objects");
  IccBytes bytes = MinimalRGBProfile();
  const uint32_t full = uint32_t(bytes.size());
  QORRef<QORProfile> whole(Open(engine, bytes));
  const uint32_t lastTag = whole->TagOffset(Sig("rTRC"));  // the shared TRC block is last
  // Keeps just the 'curv' type of the last block, so the header still promises more than the file
  // holds.
  bytes.resize(lastTag + 4);
  const fs::path p = dir.Write("short.icc", bytes);
  QORRef<QORProfile> f(MakeFileProfile(engine, Wide(p)));
  EXPECT_EQ(full, f->Size());
  uint8_t tail[10];
  // Four bytes come from the file and six lie past its end but inside the claimed size, so they
  // read as zeros.
  f->ReadData(lastTag, 10, tail);
  EXPECT_EQ(0, std::memcmp(tail, "curv\0\0\0\0\0\0", 10));
  EXPECT_EQ(QOR_ERR_BPRO, CodeOf([&] { QORRef<QORProfile> m(LoadProfileFileIntoMemory(engine, Wide(p))); }));
}

TEST(FileProfile, AHeaderClaimingMoreThanTheFileNeverDrivesAnAllocation) {
  ProfileTestEngine engine;
  const TempDir dir("qor_profile_objects");
  // A tiny file whose header and table claim a 2 GB profile with a 2 GB tag.
  IccBytes bytes = IccBuilder().RawEntry(Sig("huge"), 144, 0x7FFFFF00u).SizeField(0x7FFFFFF0u).Build();
  bytes.resize(160, 0);
  const fs::path p = dir.Write("claims.icc", bytes);
  QORRef<QORProfile> f(MakeFileProfile(engine, Wide(p)));
  EXPECT_EQ(0x7FFFFFF0u, f->Size());
  // Each of these three operations would need the whole claimed range, so they must fail instead
  // of working on 2 GB of zeros.
  EXPECT_EQ(QOR_ERR_BPRO, CodeOf([&] { f->TagCRC(Sig("huge")); }));
  EXPECT_EQ(QOR_ERR_BPRO, CodeOf([&] { QORRef<QORProfile> r(QORProfile::RemoveTag(f.Get(), Sig("huge"))); }));
  EXPECT_EQ(QOR_ERR_BPRO, CodeOf([&] { QORRef<QORProfile> m(LoadProfileFileIntoMemory(engine, Wide(p))); }));
  QORProfileTagStream s(f.Get(), f->TagOffset(Sig("huge")), f->TagSize(Sig("huge")));
  // 16 MB into the tag: inside its claimed length, far beyond the 160-byte file.
  s.SetPosition(0x1000000);
  EXPECT_EQ(0u, s.ReadU32()) << "small reads past the file's end are zeros";
}

namespace {

// Host scratch memory cut into 64-byte chunks: ranges across chunks take the copy path.
struct ChunkedScratch {
  // Reports a chunk size of 64 to the engine, though the block is really contiguous. A size of 0
  // still allocates a byte because malloc(0) may return null.
  static int32_t New(void** handle, uint32_t size, uint32_t, uint32_t* chunk) {
    *handle = std::malloc(size ? size : 1);
    *chunk = 64;
    ++live;
    return 0;
  }
  static void Dispose(void* handle) {
    std::free(handle);
    --live;
  }
  // Compares the chunk of the first byte with that of the last. Offset 60 with length 4 ends at 63
  // and passes; length 5 ends at 64, in the next chunk, and is refused.
  static int32_t Access(void* handle, uint64_t offset, uint64_t length, uint8_t, void** out) {
    // A range never crosses a chunk: that is the engine's promise to the host.
    if (offset / 64 != (offset + length - 1) / 64) return int32_t(QOR_ERR_SCRF);
    *out = static_cast<uint8_t*>(handle) + offset;
    return 0;
  }
  // Access hands out pointers into the block itself, so there is nothing to write back.
  static int32_t Release(void*, uint64_t, uint64_t, uint8_t, void*) { return 0; }
  static inline int live = 0;
};

}  // namespace

TEST(MemoryProfile, HostScratchChunksAreNeverCrossed) {
  QORCallbacks callbacks{};
  callbacks.version = QOR_CALLBACKS_VERSION_3;
  callbacks.alloc = [](uint32_t size, void*) { return std::malloc(size); };
  callbacks.free = [](void* block, void*) { std::free(block); };
  callbacks.scratchNew = ChunkedScratch::New;
  callbacks.scratchDispose = ChunkedScratch::Dispose;
  callbacks.scratchAccess = ChunkedScratch::Access;
  callbacks.scratchRelease = ChunkedScratch::Release;
  const QORAllocator allocator{callbacks.alloc, callbacks.free, nullptr};
  // The engine is allocated through its own callbacks, and is deleted only after the inner block
  // has released the profiles.
  QORGlobals* engine = new (allocator) QORGlobals(callbacks);
  {
    // An engine without these callbacks supplies the reference results, so any difference comes
    // from the chunked path.
    ProfileTestEngine plain;
    const IccBytes bytes = MinimalRGBProfile();
    QORRef<QORProfile> chunked(MakeRAMMemoryProfile(engine, bytes.data(), uint32_t(bytes.size())));
    QORRef<QORProfile> flat(MakeRAMMemoryProfile(plain, bytes.data(), uint32_t(bytes.size())));
    EXPECT_EQ(1, ChunkedScratch::live);
    for (uint32_t i = 0; i < flat->TagCount(); ++i) {
      const uint32_t sig = flat->Directory()[i].signature;
      EXPECT_EQ(flat->TagCRC(sig), chunked->TagCRC(sig));
    }
    std::vector<uint8_t> all(bytes.size());
    // One read over many chunks, which the engine has to split to satisfy Access.
    chunked->ReadData(0, uint32_t(all.size()), all.data());
    EXPECT_EQ(bytes, all);
    uint8_t a[16], b[16];
    chunked->ID(a);
    flat->ID(b);
    EXPECT_EQ(0, std::memcmp(a, b, 16));
    QORRef<QORString> d(chunked->Description());
    EXPECT_STREQ("Test RGB", d->ASCII());
  }
  // Checked before the engine is deleted: releasing the profile must dispose its scratch, not the
  // teardown.
  EXPECT_EQ(0, ChunkedScratch::live);
  delete engine;
}

TEST(DeltaProfile, EngineTeardownWithLiveDeltasAndBases) {
  // Nothing released by the test: the engine drops the deltas' references, then deletes all.
  ProfileTestEngine engine;
  const IccBytes bytes = MinimalRGBProfile();
  QORProfile* base = MakeRAMMemoryProfile(engine, bytes.data(), uint32_t(bytes.size()));
  const uint8_t intent[4] = {0, 0, 0, 2};
  QORProfile* delta = MakeDeltaProfile(engine, base, 64, 4, intent);
  base->UnReference();  // the delta keeps the base alive
  // The one reference left is the delta's, so the raw pointer stays usable.
  EXPECT_EQ(1u, base->ReferenceCount());
  EXPECT_NO_THROW(delta->Validate(engine));
  uint8_t header[128];
  EncodeProfileHeader(delta->Header(), header);
  // This window covers 0 to 127 while delta's covers 64 to 67, so it is not a replacement and
  // second refers to delta. Its bytes are delta's own header, hence the equal headers below.
  QORProfile* second = MakeDeltaProfile(engine, delta, 0, 128, header);
  // Windows at different places stack.
  EXPECT_EQ(delta, static_cast<QORDeltaProfile*>(second)->Base());
  EXPECT_EQ(0, std::memcmp(&delta->Header(), &second->Header(), 128));
}
