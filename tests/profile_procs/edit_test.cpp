// Edits through the procedures: intent, header and tags, each a new profile or the same one.

#include <cstring>

#include "lcms_fixtures.h"
#include "profile_procs_fixture.h"

#if defined(QOR_HAVE_LCMS2)
#include <lcms2.h>
#endif

namespace {

IccBytes V4Profile() {
  IccBytes b = IccBuilder()
                   .Version(0x04200000)
                   .Tag("desc", MlucTag({{"en", "US", u"Version 4"}}))
                   .Tag("cprt", MlucTag({{"en", "US", u"None"}}))
                   .RGBMatrixTRC()
                   .Build();
  return b;
}


}  // namespace

TEST_F(ProfileProcs, SetProfileIntent) {
  const IccBytes bytes = V4Profile();
  QORProfileRef p = Make(bytes);
  std::array<uint8_t, 16> before{};
  ASSERT_EQ(id(p, before.data()), 0u);

  QORProfileRef same = nullptr;
  ASSERT_EQ(setIntent(&same, p, 0), 0u);
  EXPECT_EQ(same, p);

  QORProfileRef edited = nullptr, again = nullptr;
  ASSERT_EQ(setIntent(&edited, p, 3), 0u);
  ASSERT_EQ(setIntent(&again, p, 3), 0u);
  EXPECT_NE(edited, p);
  EXPECT_EQ(again, edited);
  uint32_t value = 0;
  EXPECT_EQ(intent(edited, &value), 0u);
  EXPECT_EQ(value, 3u);
  IccBytes expected = bytes;
  PutBE32(expected, 64, 3);
  EXPECT_EQ(Bytes(edited), expected);
  std::array<uint8_t, 16> after{};
  EXPECT_EQ(id(edited, after.data()), 0u);
  EXPECT_EQ(after, before);

  // Back to the first intent: a delta of the same base, equal to the original in every byte.
  QORProfileRef back = nullptr;
  ASSERT_EQ(setIntent(&back, edited, 0), 0u);
  EXPECT_EQ(Bytes(back), bytes);
  uint32_t eq = 0;
  EXPECT_EQ(equal(back, p, &eq), 0u);
  EXPECT_EQ(eq, 1u);
  for (QORProfileRef q : {p, same, edited, again, back}) Release(q);
}

TEST_F(ProfileProcs, SetProfileHeaderChecksAndStampsTheID) {
  const IccBytes bytes = V4Profile();
  QORProfileRef p = Make(bytes);
  QORProfileHeaderRecord h{};
  ASSERT_EQ(header(p, &h), 0u);

  // Size, signature and reserved bytes must stay; the out is left as it was.
  struct Refused {
    const char* what;
    void (*change)(QORProfileHeaderRecord&);
  } refused[] = {
      {"size", [](QORProfileHeaderRecord& r) { r.size += 4; }},
      {"signature", [](QORProfileHeaderRecord& r) { r.signature = 0x61637370u + 1; }},
      {"reserved", [](QORProfileHeaderRecord& r) { r.reserved[27] = 1; }},
  };
  for (const Refused& r : refused) {
    QORProfileHeaderRecord changed = h;
    r.change(changed);
    QORProfileRef out = p;
    EXPECT_EQ(setHeader(&out, p, &changed), QOR_ERR_PARM) << r.what;
    EXPECT_EQ(out, p) << r.what;
  }

  QORProfileRef same = nullptr;
  ASSERT_EQ(setHeader(&same, p, &h), 0u);
  EXPECT_EQ(same, p);

  // A new intent on a version 4 profile: the ID is that of the old header.
  QORProfileHeaderRecord newIntent = h;
  newIntent.intent = 2;
  QORProfileRef edited = nullptr;
  ASSERT_EQ(setHeader(&edited, p, &newIntent), 0u);
  QORProfileHeaderRecord got{};
  ASSERT_EQ(header(edited, &got), 0u);
  EXPECT_EQ(got.intent, 2u);
  std::array<uint8_t, 16> computed{};
  ASSERT_EQ(id(p, computed.data()), 0u);  // the stored ID is zero: computed
  EXPECT_EQ(0, std::memcmp(got.id, computed.data(), 16));

  // A new creator changes the digest; the stored ID is the digest of the new bytes.
  QORProfileHeaderRecord newCreator = h;
  newCreator.creator = 0x41424344u;
  QORProfileRef recreated = nullptr;
  ASSERT_EQ(setHeader(&recreated, p, &newCreator), 0u);
  const IccBytes recreatedBytes = Bytes(recreated);
  EXPECT_EQ(GetBE32(recreatedBytes, 80), 0x41424344u);
  EXPECT_EQ(0, std::memcmp(recreatedBytes.data() + 128, bytes.data() + 128, bytes.size() - 128));
  EXPECT_NE(0, std::memcmp(recreatedBytes.data() + 84, computed.data(), 16));
  const auto reference = ReferenceID(recreatedBytes);
  EXPECT_EQ(0, std::memcmp(recreatedBytes.data() + 84, reference.data(), 16));
  for (QORProfileRef q : {p, same, edited, recreated}) Release(q);
}

TEST_F(ProfileProcs, SetProfileHeaderKeepsTheNullIDOfVersion2) {
  const IccBytes bytes = MinimalRGBProfile();
  QORProfileRef p = Make(bytes);
  QORProfileHeaderRecord h{};
  ASSERT_EQ(header(p, &h), 0u);
  h.manufacturer = 0x4D414B52u;
  QORProfileRef edited = nullptr;
  ASSERT_EQ(setHeader(&edited, p, &h), 0u);
  const IccBytes out = Bytes(edited);
  EXPECT_EQ(GetBE32(out, 48), 0x4D414B52u);
  EXPECT_EQ(std::vector<uint8_t>(out.begin() + 84, out.begin() + 100), std::vector<uint8_t>(16, 0));

  // A version 2 header that names an ID gets the digest instead.
  h.id[0] = 1;
  QORProfileRef stamped = nullptr;
  ASSERT_EQ(setHeader(&stamped, p, &h), 0u);
  const IccBytes stampedBytes = Bytes(stamped);
  std::array<uint8_t, 16> computed{};
  ASSERT_EQ(id(stamped, computed.data()), 0u);
  EXPECT_EQ(0, std::memcmp(stampedBytes.data() + 84, computed.data(), 16));
  for (QORProfileRef q : {p, edited, stamped}) Release(q);
}

TEST_F(ProfileProcs, SetProfileTagAddsReplacesAndRemoves) {
  const IccBytes bytes = MinimalRGBProfile();
  QORProfileRef p = Make(bytes);
  uint32_t offset = 0, tagSize = 0;
  ASSERT_EQ(tagInfo(p, Sig("cprt"), &offset, &tagSize), 0u);
  const IccBytes cprt(bytes.begin() + offset, bytes.begin() + offset + tagSize);

  // Nothing changes: the same handle.
  QORProfileRef same = nullptr;
  ASSERT_EQ(setTag(&same, p, Sig("cprt"), tagSize, cprt.data()), 0u);
  EXPECT_EQ(same, p);
  Release(same);
  ASSERT_EQ(setTag(&same, p, Sig("abcd"), 0, nullptr), 0u);
  EXPECT_EQ(same, p);
  Release(same);

  // Add: 5 bytes land 4-aligned at the end.
  const uint8_t five[5] = {'d', 'a', 't', 'a', 9};
  QORProfileRef added = nullptr;
  ASSERT_EQ(setTag(&added, p, Sig("abcd"), 5, five), 0u);
  ASSERT_EQ(tagInfo(added, Sig("abcd"), &offset, &tagSize), 0u);
  EXPECT_EQ(offset, ((bytes.size() + 12 + 3) & ~3u));
  EXPECT_EQ(tagSize, 5u);
  uint8_t back[5] = {};
  EXPECT_EQ(copyData(added, offset, 5, back), 0u);
  EXPECT_EQ(0, std::memcmp(back, five, 5));
  uint32_t n = 0;
  EXPECT_EQ(size(added, &n), 0u);
  EXPECT_EQ(n, offset + 8);

  // Replace: remove, then add the new bytes.
  const IccBytes newCprt = TextTypeTag("Changed copyright");
  QORProfileRef replaced = nullptr;
  ASSERT_EQ(setTag(&replaced, added, Sig("cprt"), uint32_t(newCprt.size()), newCprt.data()), 0u);
  QORStringRef s = nullptr;
  ASSERT_EQ(copyright(replaced, &s), 0u);
  EXPECT_EQ(ASCII(s), "Changed copyright");
  EXPECT_EQ(unReferenceString(s), 0u);
  ASSERT_EQ(tagInfo(replaced, Sig("abcd"), &offset, &tagSize), 0u);
  EXPECT_EQ(copyData(replaced, offset, 5, back), 0u);
  EXPECT_EQ(0, std::memcmp(back, five, 5));

  // Remove one of three entries sharing a block: only the table shrinks.
  QORProfileRef removed = nullptr;
  ASSERT_EQ(setTag(&removed, p, Sig("rTRC"), 0, nullptr), 0u);
  EXPECT_EQ(size(removed, &n), 0u);
  EXPECT_EQ(n, bytes.size() - 12);
  EXPECT_EQ(tagInfo(removed, Sig("rTRC"), &offset, &tagSize), 0u);
  EXPECT_EQ(offset, 0u);
  EXPECT_EQ(tagInfo(removed, Sig("gTRC"), nullptr, &tagSize), 0u);
  EXPECT_EQ(tagSize, 14u);
  for (QORProfileRef q : {p, added, replaced, removed}) Release(q);
}

TEST_F(ProfileProcs, TagEditsOfVersion4ProfilesCarryTheirDigest) {
  const IccBytes bytes = V4Profile();
  QORProfileRef p = Make(bytes);
  const IccBytes tag = TextTypeTag("A note");
  QORProfileRef added = nullptr;
  ASSERT_EQ(setTag(&added, p, Sig("note"), uint32_t(tag.size()), tag.data()), 0u);
  const IccBytes out = Bytes(added);
  std::array<uint8_t, 16> ours{};
  ASSERT_EQ(id(added, ours.data()), 0u);
  EXPECT_EQ(0, std::memcmp(out.data() + 84, ours.data(), 16));
  EXPECT_NE(ours, (std::array<uint8_t, 16>{}));
  EXPECT_EQ(ours, ReferenceID(out));
#if defined(QOR_HAVE_LCMS2)
  // Little CMS reads the edited profile and finds the new tag.
  cmsHPROFILE h = cmsOpenProfileFromMem(out.data(), cmsUInt32Number(out.size()));
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(cmsIsTag(h, cmsTagSignature(Sig("note"))));
  EXPECT_TRUE(cmsIsTag(h, cmsSigRedColorantTag));
  cmsCloseProfile(h);
#endif
  // Removing it again gives the original size and tag data back (the table comes out in
  // signature order).
  QORProfileRef removed = nullptr;
  ASSERT_EQ(setTag(&removed, added, Sig("note"), 0, nullptr), 0u);
  const IccBytes restored = Bytes(removed);
  ASSERT_EQ(restored.size(), bytes.size());
  const size_t dataStart = 132 + 12 * GetBE32(bytes, 128);
  EXPECT_EQ(0, std::memcmp(restored.data() + dataStart, bytes.data() + dataStart, bytes.size() - dataStart));

  for (QORProfileRef q : {p, added, removed}) Release(q);
}

TEST_F(ProfileProcs, EditsOfRealProfiles) {
  if (!LcmsFixturesAvailable()) GTEST_SKIP() << "Little CMS fixtures unavailable";
  const TempDir scratch("qor_profile_procs");
  const std::string& dir = scratch.Path();
  for (FixtureKind kind : {FixtureKind::kMatrixRgbV4, FixtureKind::kCmykPress, FixtureKind::kDeviceLinkV4}) {
    SCOPED_TRACE(FixtureKindName(kind));
    const IccBytes bytes = ReadBytes(WriteFixtureProfile(kind, dir));
    QORProfileRef p = Make(bytes);
    ASSERT_NE(p, nullptr);
    QORProfileHeaderRecord h{};
    ASSERT_EQ(header(p, &h), 0u);
    h.intent = (h.intent + 1) & 3;
    QORProfileRef edited = nullptr;
    ASSERT_EQ(setHeader(&edited, p, &h), 0u);
    const IccBytes out = Bytes(edited);
    EXPECT_EQ(0, std::memcmp(out.data() + 128, bytes.data() + 128, bytes.size() - 128));
    // Version 4 headers get the digest stamped (Little CMS leaves it zero); the intent is
    // outside it. Version 2 keeps its zero ID.
    const std::array<uint8_t, 16> expected = h.version >> 24 >= 4 ? ReferenceID(bytes) : std::array<uint8_t, 16>{};
    EXPECT_EQ(0, std::memcmp(out.data() + 84, expected.data(), 16));
    QORProfileRef removed = nullptr;
    ASSERT_EQ(setTag(&removed, edited, Sig("desc"), 0, nullptr), 0u);
    uint32_t offset = 1;
    EXPECT_EQ(tagInfo(removed, Sig("desc"), &offset, nullptr), 0u);
    EXPECT_EQ(offset, 0u);
    for (QORProfileRef q : {p, edited, removed}) Release(q);
  }
}
