// Making profiles from bytes and reading them back through the procedures.

#include <cstring>

#include "lcms_fixtures.h"
#include "profile/file_profile.h"
#include "profile/profile_procs_seams.h"
#include "profile_procs_fixture.h"


namespace {

// A profile of more than 8192 bytes: the minimal RGB profile with a large private tag.
IccBytes LargeRGBProfile(uint8_t fill) {
  IccBytes payload(20000, fill);
  return MinimalRGBBuilder("Large RGB").Tag("zzzz", RawTag("data", payload)).Build();
}

// The database is not built yet: the tests stand an installed profile in through the seam.
QORProfile* gInstalled = nullptr;
int gFinderCalls = 0;
QORProfile* HandInstalled(QORGlobals*, QORProfile*) {
  ++gFinderCalls;
  if (gInstalled == nullptr) return nullptr;
  gInstalled->Reference();
  return gInstalled;
}
QORProfile* FailingFinder(QORGlobals*, QORProfile*) {
  ++gFinderCalls;
  ThrowQORError(QOR_ERR_MEMF);
}

}  // namespace

TEST_F(ProfileProcs, EqualBytesShareOneProfile) {
  const IccBytes a = MinimalRGBProfile();
  const IccBytes b = a;  // another buffer
  QORProfileRef p1 = Make(a);
  QORProfileRef p2 = Make(b);
  EXPECT_EQ(p1, p2);
  QORProfileRef p3 = nullptr;
  EXPECT_EQ(makeRAM(&p3, b.data()), 0u);
  EXPECT_EQ(p3, p1);
  // A ROM request for bytes a live RAM profile holds gets that profile.
  QORProfileRef rom = nullptr;
  EXPECT_EQ(makeROM(&rom, b.data()), 0u);
  EXPECT_EQ(rom, p1);
  for (QORProfileRef p : {p1, p2, p3, rom}) Release(p);
  EXPECT_EQ(engine->FirstPooled(), nullptr);
}

TEST_F(ProfileProcs, ROMProfilesReadTheCallersBytes) {
  IccBytes bytes = MinimalRGBProfile();
  bytes.resize(bytes.size() + 64, 0xEE);  // bytes beyond the header's size are not the profile's
  QORProfileRef rom = nullptr;
  ASSERT_EQ(makeROM(&rom, bytes.data()), 0u);
  QORProfileRef again = nullptr;
  EXPECT_EQ(makeROM(&again, bytes.data()), 0u);
  EXPECT_EQ(again, rom);
  // A request that copies never shares a profile over caller memory.
  QORProfileRef ram = Make(bytes);
  EXPECT_NE(ram, rom);
  const IccBytes profileBytes(bytes.begin(), bytes.end() - 64);
  EXPECT_EQ(Bytes(rom), profileBytes);
  EXPECT_EQ(Bytes(ram), profileBytes);
  for (QORProfileRef p : {rom, again, ram}) Release(p);
}

TEST_F(ProfileProcs, ValidateProfileHeaderReadsOnlyTheHeaderWords) {
  struct Case {
    uint32_t sizeField;
    const char* signature;
    uint32_t code;
  } table[] = {
      {128, "acsp", 0}, {127, "acsp", QOR_ERR_BPRO}, {0, "acsp", QOR_ERR_BPRO},
      {5000, "acsp", 0}, {5000, "ascp", QOR_ERR_BPRO},
  };
  for (const Case& c : table) {
    IccBytes b(40, 0);
    PutBE32(b, 0, c.sizeField);
    PutBE32(b, 36, Sig(c.signature));
    uint32_t outSize = 0xA5A5A5A5u;
    EXPECT_EQ(validateHeader(&outSize, b.data()), c.code) << c.sizeField << " " << c.signature;
    EXPECT_EQ(outSize, c.sizeField);
  }
  // A bare 128-byte header passes the check but does not open.
  IccBytes bare(128, 0);
  PutBE32(bare, 0, 128);
  PutBE32(bare, 36, Sig("acsp"));
  uint32_t outSize = 0;
  EXPECT_EQ(validateHeader(&outSize, bare.data()), 0u);
  QORProfileRef p = nullptr;
  EXPECT_EQ(makeBuffer(&p, bare.data(), 128), QOR_ERR_BPRO);
  EXPECT_EQ(p, nullptr);
}

TEST_F(ProfileProcs, DataHeaderAndTagInfo) {
  const IccBytes bytes = MinimalRGBProfile();
  QORProfileRef p = Make(bytes);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Bytes(p), bytes);

  uint8_t part[12] = {};
  EXPECT_EQ(copyData(p, 128, 12, part), 0u);
  EXPECT_EQ(0, std::memcmp(part, bytes.data() + 128, 12));
  // A memory profile refuses a range past its size.
  EXPECT_EQ(copyData(p, uint32_t(bytes.size()) - 4, 8, part), QOR_ERR_BPRO);
  EXPECT_EQ(copyData(p, 0xFFFFFFF0u, 0x20, part), QOR_ERR_BPRO);

  QORProfileHeaderRecord h{};
  ASSERT_EQ(header(p, &h), 0u);
  EXPECT_EQ(h.size, bytes.size());
  EXPECT_EQ(h.version, 0x02100000u);
  EXPECT_EQ(h.deviceClass, Sig("mntr"));
  EXPECT_EQ(h.colorSpace, Sig("RGB "));
  EXPECT_EQ(h.signature, Sig("acsp"));
  EXPECT_EQ(h.illuminant[1], 0x10000);

  uint32_t space = 0, intentValue = 7;
  EXPECT_EQ(colorSpace(p, &space), 0u);
  EXPECT_EQ(space, Sig("RGB "));
  EXPECT_EQ(intent(p, &intentValue), 0u);
  EXPECT_EQ(intentValue, 0u);

  // The table entry as stored; the shared TRC entries point at one block.
  const uint32_t count = GetBE32(bytes, 128);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t sig = GetBE32(bytes, 132 + 12 * i);
    uint32_t offset = 0, tagSize = 0;
    EXPECT_EQ(tagInfo(p, sig, &offset, &tagSize), 0u);
    EXPECT_EQ(offset, GetBE32(bytes, 136 + 12 * i));
    EXPECT_EQ(tagSize, GetBE32(bytes, 140 + 12 * i));
  }
  uint32_t offset = 1, tagSize = 1;
  EXPECT_EQ(tagInfo(p, Sig("A2B0"), &offset, &tagSize), 0u);
  EXPECT_EQ(offset, 0u);
  EXPECT_EQ(tagSize, 0u);
  tagSize = 0;
  EXPECT_EQ(tagInfo(p, Sig("rTRC"), nullptr, &tagSize), 0u);
  EXPECT_EQ(tagSize, 14u);
  Release(p);
}

TEST_F(ProfileProcs, ProfileIDOfEachVersion) {
  uint8_t stored[16];
  for (int i = 0; i < 16; ++i) stored[i] = uint8_t(0x10 + i);
  // Version 2: the stored ID is ignored; the computed one leaves out flags and intent.
  const IccBytes v2 = IccBuilder().ID(stored).Tag("desc", DescTag("x")).Build();
  IccBytes v2Intent = v2;
  PutBE32(v2Intent, 64, 2);
  PutBE32(v2Intent, 44, 0x80000000u);
  // Version 4: the stored ID counts.
  const IccBytes v4 = IccBuilder().Version(0x04200000).ID(stored).Tag("desc", DescTag("x")).Build();
  QORProfileRef a = Make(v2), b = Make(v2Intent), c = Make(v4);
  std::array<uint8_t, 16> ida{}, idb{}, idc{};
  EXPECT_EQ(id(a, ida.data()), 0u);
  EXPECT_EQ(id(b, idb.data()), 0u);
  EXPECT_EQ(id(c, idc.data()), 0u);
  EXPECT_NE(0, std::memcmp(ida.data(), stored, 16));
  EXPECT_EQ(ida, idb);
  EXPECT_EQ(0, std::memcmp(idc.data(), stored, 16));
  EXPECT_EQ(ida, ReferenceID(v2));
  for (QORProfileRef p : {a, b, c}) Release(p);
}

TEST_F(ProfileProcs, TextsOfAProfile) {
  QORProfileRef p = Make(MinimalRGBProfile());
  QORStringRef s = nullptr;
  ASSERT_EQ(description(p, &s), 0u);
  EXPECT_EQ(ASCII(s), "Test RGB");
  EXPECT_EQ(unReferenceString(s), 0u);
  ASSERT_EQ(copyright(p, &s), 0u);
  EXPECT_EQ(ASCII(s), "No copyright");
  EXPECT_EQ(unReferenceString(s), 0u);
  // Not a file profile: 'fnf ', the out as it was.
  s = reinterpret_cast<QORStringRef>(p);
  EXPECT_EQ(fileName(p, &s), QOR_ERR_FNF);
  EXPECT_EQ(s, reinterpret_cast<QORStringRef>(p));

  // Without a copyright or a description the texts are refused and the outs cleared.
  QORProfileRef bare = Make(IccBuilder().Tag("wtpt", XYZTag(0xF6D6, 0x10000, 0xD32C)).Build());
  s = reinterpret_cast<QORStringRef>(p);
  EXPECT_EQ(copyright(bare, &s), QOR_ERR_BPRO);
  EXPECT_EQ(s, nullptr);
  s = reinterpret_cast<QORStringRef>(p);
  EXPECT_EQ(description(bare, &s), QOR_ERR_BPRO);
  EXPECT_EQ(s, nullptr);
  QORProfileRef badDesc = Make(IccBuilder().Tag("desc", RawTag("desc", IccBytes(8, 0))).Build());
  EXPECT_EQ(description(badDesc, &s), QOR_ERR_BDES);
  for (QORProfileRef q : {p, bare, badDesc}) Release(q);
}

TEST_F(ProfileProcs, FileProfilesNameTheirFileAndEqualTheirBytes) {
  const TempDir scratch("qor_profile_procs");
  const std::string& dir = scratch.Path();
  const std::string path = dir + "/test rgb.icc";
  const IccBytes bytes = MinimalRGBProfile();
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  // No procedure of this set opens files: the file profile is made as the database will.
  QORProfileRef file = nullptr;
  {
    QOREngineLock hold(engine);
    file = reinterpret_cast<QORProfileRef>(static_cast<QORPooled*>(
        MakeFileProfile(engine, std::u16string(path.begin(), path.end()))));
  }
  QORStringRef s = nullptr;
  ASSERT_EQ(fileName(file, &s), 0u);
  EXPECT_EQ(ASCII(s), path);
  EXPECT_EQ(unReferenceString(s), 0u);
  EXPECT_EQ(Bytes(file), bytes);

  QORProfileRef ram = Make(bytes);
  uint32_t same = 9;
  EXPECT_EQ(equal(file, ram, &same), 0u);
  EXPECT_EQ(same, 1u);
  // Reads past the file's end are zeros, not failures.
  uint8_t tail[8];
  std::memset(tail, 0xA5, sizeof tail);
  EXPECT_EQ(copyData(file, uint32_t(bytes.size()) - 4, 8, tail), 0u);
  EXPECT_EQ(tail[4], 0);
  EXPECT_EQ(tail[7], 0);
  Release(file);
  Release(ram);
}

TEST_F(ProfileProcs, LargeProfilesGiveWayToAnEqualInstalledOne) {
  SetInstalledProfileFinder(&HandInstalled);
  gFinderCalls = 0;
  const IccBytes large = LargeRGBProfile(0x11);

  // An installed profile with the same bytes replaces the new copy, which is released.
  const TempDir scratch("qor_profile_procs");
  const std::string& dir = scratch.Path();
  const std::string path = dir + "/large.icc";
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(large.data()), std::streamsize(large.size()));
  }
  {
    QOREngineLock hold(engine);
    gInstalled = MakeFileProfile(engine, std::u16string(path.begin(), path.end()));
  }
  QORProfileRef p = Make(large);
  EXPECT_EQ(p, reinterpret_cast<QORProfileRef>(static_cast<QORPooled*>(gInstalled)));
  EXPECT_EQ(gInstalled->ReferenceCount(), 2u);
  uint32_t live = 0;
  for (QORPooled* o = engine->FirstPooled(); o; o = o->NextPooled()) ++live;
  EXPECT_EQ(live, 1u) << "the RAM copy is released";
  Release(p);

  // An installed profile that differs is not taken.
  const IccBytes other = LargeRGBProfile(0x22);
  QORProfileRef q = Make(other);
  EXPECT_NE(q, reinterpret_cast<QORProfileRef>(static_cast<QORPooled*>(gInstalled)));
  EXPECT_EQ(gInstalled->ReferenceCount(), 1u);
  Release(q);
  gInstalled->UnReference();
  gInstalled = nullptr;

  // A failing lookup leaves the new profile; small profiles are never looked up.
  SetInstalledProfileFinder(&FailingFinder);
  gFinderCalls = 0;
  q = Make(other);
  EXPECT_NE(q, nullptr);
  EXPECT_EQ(gFinderCalls, 1);
  QORProfileRef small = Make(MinimalRGBProfile());
  EXPECT_EQ(gFinderCalls, 1);
  Release(q);
  Release(small);
  SetInstalledProfileFinder(nullptr);
}

TEST_F(ProfileProcs, RealProfilesOpenAndReadBack) {
  std::vector<std::filesystem::path> paths;
  for (const char* p : {"/usr/share/color/icc/sRGB.icc", "/usr/share/color/icc/colord/WideGamutRGB.icc",
                        "/usr/share/color/icc/Gray.icc", "/usr/share/color/icc/ITULab.icc"}) {
    if (std::filesystem::exists(p)) paths.emplace_back(p);
  }
  const TempDir scratch("qor_profile_procs");
  if (LcmsFixturesAvailable()) {
    for (FixtureKind kind : AllFixtureKinds()) paths.emplace_back(WriteFixtureProfile(kind, scratch.Path()));
  }
  if (paths.empty()) GTEST_SKIP() << "no real profiles here";
  for (const auto& path : paths) {
    SCOPED_TRACE(path.string());
    const IccBytes bytes = ReadBytes(path);
    QORProfileRef p = Make(bytes);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Bytes(p), bytes);
    QORProfileHeaderRecord h{};
    ASSERT_EQ(header(p, &h), 0u);
    EXPECT_EQ(h.colorSpace, GetBE32(bytes, 16));
    EXPECT_EQ(h.pcs, GetBE32(bytes, 20));
    QORStringRef s = nullptr;
    EXPECT_EQ(description(p, &s), 0u);
    if (s != nullptr) {
      uint32_t count = 0;
      char16_t text[256];
      EXPECT_EQ(stringUnicode(s, text, &count, 256), 0u);
      EXPECT_GT(count, 1u);
      EXPECT_EQ(unReferenceString(s), 0u);
    }
    // The stored ID counts from version 3 when it is set; otherwise the digest.
    std::array<uint8_t, 16> stored{}, ours{};
    std::copy(bytes.begin() + 84, bytes.begin() + 100, stored.begin());
    EXPECT_EQ(id(p, ours.data()), 0u);
    const bool storedCounts = h.version >> 24 >= 3 && stored != std::array<uint8_t, 16>{};
    EXPECT_EQ(ours, storedCounts ? stored : ReferenceID(bytes));
    Release(p);
  }
}
