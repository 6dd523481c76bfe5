// The ICC container: header record, tag table checks and the layouts of tag edits.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "icc_builder.h"
#include "profile/profile_header.h"
#include "profile/tag_directory.h"
#include "profile/tag_edit_layout.h"
#include "profile_test_engine.h"

// Decoding checks nothing, so arbitrary bytes can be used; fields of each width are compared with
// the raw bytes at their offsets, and then the whole header is encoded back.
TEST(ProfileHeader, DecodeEncodeKeepsEveryByteAndSwapsNumbers) {
  uint8_t raw[128];
  // Because 7 is odd, the 128 values are all different modulo 256, so a field read from the wrong
  // offset or with swapped bytes cannot match by chance.
  for (int i = 0; i < 128; ++i) raw[i] = uint8_t(i * 7 + 1);
  const ProfileHeaderRecord h = DecodeProfileHeader(raw);
  EXPECT_EQ(h.size, ReadBE32(raw));
  EXPECT_EQ(h.version, ReadBE32(raw + 8));
  EXPECT_EQ(ProfileMajorVersion(h), raw[8]);
  EXPECT_EQ(h.year, ReadBE16(raw + 24));
  EXPECT_EQ(h.second, ReadBE16(raw + 34));
  EXPECT_EQ(h.attributes[1], ReadBE32(raw + 60));
  EXPECT_EQ(uint32_t(h.illuminant[2]), ReadBE32(raw + 76));
  EXPECT_EQ(h.creator, ReadBE32(raw + 80));
  EXPECT_EQ(0, std::memcmp(h.id, raw + 84, 16));
  EXPECT_EQ(0, std::memcmp(h.reserved, raw + 100, 28));
  uint8_t back[128];
  EncodeProfileHeader(h, back);
  EXPECT_EQ(0, std::memcmp(raw, back, 128));

  // Swapping the numbers in place must give the file's bytes exactly, so the record has to stay
  // 128 bytes long, with its fields in file order and no padding.
  ProfileHeaderRecord swapped = h;
  ProfileHeaderToBigEndian(swapped);
  EXPECT_EQ(0, std::memcmp(&swapped, raw, 128));
}

namespace {

// Builds only the entries, 12 bytes each as big-endian signature, offset and size. The 4-byte tag
// count that precedes them in a profile is left out, as DecodeTagTable takes the count as an
// argument.
std::vector<uint8_t> Table(std::initializer_list<std::array<uint32_t, 3>> entries) {
  std::vector<uint8_t> t;
  for (const auto& e : entries)
    for (uint32_t v : e) {
      t.push_back(uint8_t(v >> 24));
      t.push_back(uint8_t(v >> 16));
      t.push_back(uint8_t(v >> 8));
      t.push_back(uint8_t(v));
    }
  return t;
}

}  // namespace

TEST(TagTable, ChecksEveryEntryAgainstTableEndAndProfileSize) {
  // In the wrapping case 0x100 + 0xFFFFFF80 becomes 0x80 in 32 bits, which looks well inside the
  // profile, and the size alone is also below profileSize. Only a check that cannot overflow
  // rejects it.
  struct Case {
    const char* what;
    uint32_t offset, size, profileSize;
    uint32_t code;
  };
  // One entry: the data starts at 144 at the earliest.
  const Case cases[] = {
      {"data right after the table", 144, 4, 148, 0},
      {"offset inside the table", 140, 4, 148, QOR_ERR_BPRO},
      {"offset at the profile end, size 0", 148, 0, 148, 0},
      {"offset past the end", 149, 0, 148, QOR_ERR_BPRO},
      {"size larger than the profile", 144, 149, 148, QOR_ERR_BPRO},
      {"offset + size past the end", 144, 5, 148, QOR_ERR_BPRO},
      {"offset + size wrapping 32 bits", 0x100, 0xFFFFFF80u, 0xFFFFFFF0u, QOR_ERR_BPRO},
  };
  for (const Case& c : cases) {
    const auto t = Table({{Sig("wtpt"), c.offset, c.size}});
    // t holds just the table, so the decoder must judge offsets by number and never read the tag
    // data they point to.
    TagDirectoryEntry e[1];
    EXPECT_EQ(c.code, CodeOf([&] { DecodeTagTable(t.data(), 1, c.profileSize, e); })) << c.what;
  }
}

TEST(TagTable, CountLimitsAndSignedSortOrder) {
  EXPECT_EQ(QOR_ERR_BPRO, CodeOf([] { CheckProfileTagCount(0); }));
  EXPECT_EQ(0u, CodeOf([] { CheckProfileTagCount(4096); }));
  EXPECT_EQ(QOR_ERR_BPRO, CodeOf([] { CheckProfileTagCount(4097); }));

  // The earliest data offset for three tags: 128 header bytes, 4 for the count and 3 * 12 for the
  // entries, 168 in all. The three entries point to the same 20 bytes, which is allowed.
  const uint32_t start = 132 + 3 * 12;
  const auto t = Table({{Sig("wtpt"), start, 20}, {0x80000001u, start, 20}, {Sig("A2B0"), start, 20}});
  TagDirectoryEntry e[3];
  DecodeTagTable(t.data(), 3, start + 20, e);
  // Signatures compare as signed values: a set top bit sorts first.
  EXPECT_EQ(0x80000001u, e[0].signature);
  EXPECT_EQ(Sig("A2B0"), e[1].signature);
  EXPECT_EQ(Sig("wtpt"), e[2].signature);
  // crc and type are left at zero, because both would need the tag data and decoding sees only the
  // table.
  EXPECT_EQ(0u, e[2].crc);
  EXPECT_EQ(0u, e[2].type);
}

TEST(TagEditLayout, AddedTagIsAlignedAndPaddedWithZeros) {
  // A 1001-byte profile with one tag; a 5-byte tag goes to 1016 and the result is 1024 bytes.
  IccBytes src = IccBuilder().Tag("wtpt", XYZTag(1, 2, 3)).Build();
  // The extra bytes give the profile a length that is not a multiple of four, and the size field
  // is then set to match.
  src.resize(1001, 0xEE);
  PutBE32(src, 0, 1001);
  TagDirectoryEntry dir[1];
  DecodeTagTable(src.data() + 132, 1, 1001, dir);
  // The longer table moves the end to 1001 + 12 = 1013, alignment to four gives 1016, and 1016 + 5
  // = 1021 is rounded up to 1024.
  EXPECT_EQ(1024u, AddedTagProfileSize(1001, 5));
  // The non-zero fill makes padding bytes that were never written show up in the checks for zero.
  std::vector<uint8_t> out(1024, 0xAA);
  const uint8_t data[5] = {'t', 'e', 'x', 't', 0};
  LayOutAddedTag(src.data(), 1001, dir, 1, Sig("zzzz"), 5, data, out.data(), 1024);
  EXPECT_EQ(1024u, GetBE32(out, 0));
  EXPECT_EQ(2u, GetBE32(out, 128));
  // The new table entry pushes all old data back by 12 bytes, so the old tag's offset must grow by
  // the same amount.
  EXPECT_EQ(dir[0].offset + 12, GetBE32(out, 136));
  EXPECT_EQ(Sig("zzzz"), GetBE32(out, 144));
  EXPECT_EQ(1016u, GetBE32(out, 148));
  EXPECT_EQ(5u, GetBE32(out, 152));
  // The old data follows the longer table unchanged.
  EXPECT_EQ(0, std::memcmp(out.data() + 156, src.data() + 144, 1001 - 144));
  for (int i = 1013; i < 1016; ++i) EXPECT_EQ(0, out[i]) << i;
  EXPECT_EQ(0, std::memcmp(out.data() + 1016, data, 5));
  for (int i = 1021; i < 1024; ++i) EXPECT_EQ(0, out[i]) << i;
}

// The limit is where 32 bits overflow after the 12 added bytes and the rounding. 0xFFFFFFF0 + 12 =
// 0xFFFFFFFC is already aligned and fits; 0xFFFFFFF1 + 12 = 0xFFFFFFFD would round up to 2^32.
TEST(TagEditLayout, AddedSizeLimits) {
  EXPECT_EQ(QOR_ERR_BPRO, CodeOf([] { AddedTagProfileSize(0xFFFFFFF1u, 0); }));
  EXPECT_EQ(QOR_ERR_BPRO, CodeOf([] { AddedTagProfileSize(200, 0xFFFFFFFDu); }));
  EXPECT_EQ(QOR_ERR_BPRO, CodeOf([] { AddedTagProfileSize(0x80000000u, 0x80000000u); }));
  EXPECT_EQ(0u, CodeOf([] { AddedTagProfileSize(0xFFFFFFF0u, 0); }));
}

TEST(TagEditLayout, RemovalCutsOnlyUnsharedBytes) {
  const IccBytes p = MinimalRGBProfile();
  const uint32_t count = GetBE32(p, 128);
  std::vector<TagDirectoryEntry> dir(count);
  DecodeTagTable(p.data() + 132, count, uint32_t(p.size()), dir.data());

  // rTRC shares its block with gTRC and bTRC: only the table shrinks.
  TagRemovalPlan shared = PlanTagRemoval(uint32_t(p.size()), dir.data(), count, Sig("rTRC"));
  // An empty cut is expressed as start and end both at the profile's end, so nothing but the
  // 12-byte table entry is removed.
  EXPECT_EQ(uint32_t(p.size()), shared.cutStart);
  EXPECT_EQ(shared.cutStart, shared.cutEnd);
  EXPECT_EQ(uint32_t(p.size() - 12), shared.newSize);

  // wtpt is alone: its 20 bytes go.
  TagRemovalPlan alone = PlanTagRemoval(uint32_t(p.size()), dir.data(), count, Sig("wtpt"));
  EXPECT_EQ(20u, alone.cutEnd - alone.cutStart);
  std::vector<uint8_t> out(alone.newSize);
  LayOutRemovedTag(p.data(), uint32_t(p.size()), dir.data(), count, Sig("wtpt"), alone, out.data(),
                   alone.newSize);
  EXPECT_EQ(count - 1, GetBE32(out, 128));
  std::vector<TagDirectoryEntry> after(count - 1);
  // Decoding the result with its new size also proves that each remaining offset lies inside the
  // shortened profile.
  DecodeTagTable(out.data() + 132, count - 1, alone.newSize, after.data());
  // Offsets move when bytes are cut, so the remaining tags are matched by signature and compared
  // by content.
  for (const TagDirectoryEntry& e : after) {
    const TagDirectoryEntry* before = FindTagEntry(dir.data(), count, e.signature);
    ASSERT_NE(nullptr, before);
    EXPECT_EQ(0, std::memcmp(out.data() + e.offset, p.data() + before->offset, e.size));
  }
  EXPECT_EQ(QOR_ERR_BPRO, CodeOf([&] { PlanTagRemoval(uint32_t(p.size()), dir.data(), count, Sig("nope")); }));
}

TEST(ProfileHeader, ValidateProfileHeaderReadsOnlySizeAndSignature) {
  IccBytes b(128, 0);
  PutBE32(b, 0, 128);
  PutBE32(b, 36, Sig("acsp"));
  uint32_t size = 0;
  EXPECT_EQ(0u, ValidateProfileHeader(&size, b.data())) << "passes, although it does not open";
  EXPECT_EQ(128u, size);
  PutBE32(b, 0, 127);
  EXPECT_EQ(QOR_ERR_BPRO, ValidateProfileHeader(&size, b.data()));
  EXPECT_EQ(127u, size) << "the size is stored first";
  // The largest possible size passes the size check, so the error can only come from the
  // signature, which has two letters exchanged.
  PutBE32(b, 0, 0xFFFFFFFFu);
  PutBE32(b, 36, Sig("ascp"));
  EXPECT_EQ(QOR_ERR_BPRO, ValidateProfileHeader(&size, b.data()));
  EXPECT_EQ(QOR_ERR_PARM, ValidateProfileHeader(nullptr, b.data()));
  EXPECT_EQ(QOR_ERR_PARM, ValidateProfileHeader(&size, nullptr));
}
