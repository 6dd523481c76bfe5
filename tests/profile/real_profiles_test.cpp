// Real profiles read back equal to what Little CMS reads from the same bytes: header fields,
// the tag list and every tag's raw bytes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

#include "lcms_fixtures.h"
#include "profile/file_profile.h"
#include "profile/memory_profile.h"
#include "profile/profile_id_digest.h"
#include "profile/qor_profile.h"
#include "profile_files.h"
#include "profile_test_engine.h"
#include "runtime/md5.h"
#include "runtime/qor_string.h"
#include "temp_dir.h"

#ifdef QOR_HAVE_LCMS2
#include <lcms2.h>

namespace fs = std::filesystem;

namespace {

// The list stays empty when fixtures cannot be written, and the caller goes on with the installed
// profiles. The directory is a member, so keep the object alive while its files are read.
class FixtureDir {
 public:
  FixtureDir() {
    if (!LcmsFixturesAvailable()) return;
    for (FixtureKind kind : AllFixtureKinds()) files_.push_back(WriteFixtureProfile(kind, dir_.Path()));
  }
  const std::vector<fs::path>& Files() const { return files_; }

 private:
  TempDir dir_{"qor_real"};
  std::vector<fs::path> files_;
};

void CompareWithLcms(QORProfile* p, const std::vector<uint8_t>& bytes, cmsHPROFILE h) {
  const ProfileHeaderRecord& hd = p->Header();
  // The file may be longer than the size in its header. The digest below takes hd.size bytes, so
  // the file must hold at least that many.
  EXPECT_EQ(bytes.size() >= hd.size, true);
  // Little CMS drops bytes 10-11 of the version; the record keeps them as stored.
  EXPECT_EQ(cmsGetEncodedICCversion(h), hd.version & 0xFFFF0000u);
  EXPECT_EQ(uint32_t(cmsGetDeviceClass(h)), hd.deviceClass);
  EXPECT_EQ(uint32_t(cmsGetColorSpace(h)), hd.colorSpace);
  EXPECT_EQ(uint32_t(cmsGetPCS(h)), hd.pcs);
  EXPECT_EQ(cmsGetHeaderRenderingIntent(h), hd.intent);
  EXPECT_EQ(cmsGetHeaderFlags(h), hd.flags);
  EXPECT_EQ(cmsGetHeaderManufacturer(h), hd.manufacturer);
  EXPECT_EQ(cmsGetHeaderModel(h), hd.model);
  EXPECT_EQ(cmsGetHeaderCreator(h), hd.creator);
  cmsUInt64Number attributes = 0;
  cmsGetHeaderAttributes(h, &attributes);
  // The attributes are two 32-bit words with the high half first.
  EXPECT_EQ(attributes, uint64_t(hd.attributes[0]) << 32 | hd.attributes[1]);
  uint8_t id[16];
  cmsGetHeaderProfileID(h, id);
  EXPECT_EQ(0, std::memcmp(id, hd.id, 16));
  struct tm when {};
  if (cmsGetHeaderCreationDateTime(h, &when)) {
    EXPECT_EQ(when.tm_year + 1900, hd.year);
    EXPECT_EQ(when.tm_mon + 1, hd.month);
    EXPECT_EQ(when.tm_mday, hd.day);
    EXPECT_EQ(when.tm_hour, hd.hour);
    EXPECT_EQ(when.tm_min, hd.minute);
    EXPECT_EQ(when.tm_sec, hd.second);
  }

  const cmsInt32Number count = cmsGetTagCount(h);
  EXPECT_EQ(uint32_t(count), p->TagCount());
  for (cmsInt32Number i = 0; i < count; ++i) {
    const cmsTagSignature sig = cmsGetTagSignature(h, cmsUInt32Number(i));
    // A null buffer asks for the size alone, so raw can be allocated to fit before the second call
    // fills it.
    const uint32_t size = cmsReadRawTag(h, sig, nullptr, 0);
    ASSERT_EQ(size, p->TagSize(uint32_t(sig))) << std::hex << sig;
    std::vector<uint8_t> raw(size);
    cmsReadRawTag(h, sig, raw.data(), size);
    ASSERT_GE(size, 4u);
    // The lock makes the tag's bytes readable for this pass of the loop, in the same way for a
    // profile in memory and one on disk.
    ProfileDataLock ours(p, p->TagOffset(uint32_t(sig)), size);
    EXPECT_EQ(0, std::memcmp(raw.data(), ours.Pointer(), size)) << std::hex << sig;
    EXPECT_EQ(ReadBE32(raw.data()), p->TagType(uint32_t(sig)));
  }

  if (cmsIsTag(h, cmsSigMediaWhitePointTag)) {
    auto* white = static_cast<cmsCIEXYZ*>(cmsReadTag(h, cmsSigMediaWhitePointTag));
    int32_t xyz[3];
    if (white && p->ReadXYZTag(QOR_FOURCC('w', 't', 'p', 't'), xyz)) {
      // One step of the 16.16 value is 1 / 65536, about 0.000015, so a tolerance of 0.000001 still
      // fails a value that is off by a single unit.
      EXPECT_NEAR(white->X, xyz[0] / 65536.0, 1e-6);
      EXPECT_NEAR(white->Y, xyz[1] / 65536.0, 1e-6);
      EXPECT_NEAR(white->Z, xyz[2] / 65536.0, 1e-6);
    }
  }
  if (cmsIsTag(h, cmsSigTechnologyTag)) {
    auto* tech = static_cast<cmsTechnologySignature*>(cmsReadTag(h, cmsSigTechnologyTag));
    if (tech) {
      EXPECT_EQ(uint32_t(*tech), p->Technology());
    }
  }

  // Descriptions in plain ASCII read the same.
  char lcmsText[512] = {};
  // The returned length includes the terminator, so a length of 1 means an empty text and is
  // skipped.
  if (cmsGetProfileInfoASCII(h, cmsInfoDescription, "en", "US", lcmsText, sizeof lcmsText) > 1) {
    bool plain = true;
    for (const char* c = lcmsText; *c; ++c) plain = plain && *c >= 32 && *c <= 126;
    if (plain) {
      QORRef<QORString> ours(p->Description());
      ASSERT_TRUE(ours->HasASCII());
      EXPECT_STREQ(lcmsText, ours->ASCII());
    }
  }

  // The computed ID is the MD5 of the bytes with flags, intent and ID zeroed (some files
  // carry a stale stored ID, so the digest is checked against the bytes themselves).
  std::vector<uint8_t> zeroed(bytes.begin(), bytes.begin() + hd.size);
  // Bytes 44, 64 and 84 are where the flags, the intent and the ID start. They must be cleared
  // before Update, or the stored ID would enter its own digest.
  std::memset(zeroed.data() + 44, 0, 4);
  std::memset(zeroed.data() + 64, 0, 4);
  std::memset(zeroed.data() + 84, 0, 16);
  QORMD5 md5;
  md5.Update(zeroed.data(), uint32_t(zeroed.size()));
  uint8_t header[128], computed[16];
  // ComputeID gets a header encoded again from the record, with nothing zeroed here. The digests
  // therefore agree only if the encoding restores the hashed header fields byte for byte and
  // ComputeID does the clearing itself.
  EncodeProfileHeader(hd, header);
  p->ComputeID(header, computed);
  EXPECT_EQ(0, std::memcmp(computed, md5.Final(), 16));
}

}  // namespace

TEST(RealProfiles, HeaderAndTagsEqualLittleCMS) {
  FixtureDir fixtures;
  std::vector<fs::path> files = InstalledAndCorpusProfiles();
  files.insert(files.end(), fixtures.Files().begin(), fixtures.Files().end());
  if (files.empty()) GTEST_SKIP() << "no real profiles installed";

  ProfileTestEngine engine;
  int compared = 0;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    const std::vector<uint8_t> bytes = ReadFileBytes(file);
    // A fresh handle per comparison: Little CMS re-encodes the tags it has decoded.
    auto lcms = [&] { return cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size())); };
    // A trial open to learn whether Little CMS accepts the file; the handles that are compared
    // come later.
    cmsHPROFILE h = lcms();
    if (!h) continue;  // Little CMS refuses it too; the malformed tests cover such files
    cmsCloseProfile(h);
    QORRef<QORProfile> mem(MakeRAMMemoryProfile(engine, bytes.data(), uint32_t(bytes.size())));
    // The same bytes go through both kinds of profile, so a difference between memory and file
    // reading shows up as well.
    QORRef<QORProfile> onDisk(MakeFileProfile(engine, WidePath(file)));
    for (QORProfile* p : {mem.Get(), onDisk.Get()}) {
      h = lcms();
      CompareWithLcms(p, bytes, h);
      cmsCloseProfile(h);
    }
    EXPECT_EQ(0, std::memcmp(&mem->Header(), &onDisk->Header(), 128));
    ++compared;
  }
  // Without this the test would pass when Little CMS had refused each of the files.
  EXPECT_GT(compared, 0);
  std::printf("compared %d profiles with Little CMS\n", compared);
}

// Profiles made by adding and removing tags are well-formed for Little CMS too, and every other
// tag keeps its bytes.
TEST(RealProfiles, EditedProfilesReadBackInLittleCMS) {
  std::vector<fs::path> files = InstalledAndCorpusProfiles();
  if (files.empty()) GTEST_SKIP() << "no real profiles installed";
  ProfileTestEngine engine;
  // A complete 'text' tag: type, reserved word, then "edited" with its terminator. Its 15 bytes
  // are no multiple of four, so the size read back below must be the true length without padding.
  const uint8_t note[] = {'t', 'e', 'x', 't', 0, 0, 0, 0, 'e', 'd', 'i', 't', 'e', 'd', 0};
  int edited = 0;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    const std::vector<uint8_t> bytes = ReadFileBytes(file);
    cmsHPROFILE check = cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()));
    if (!check) continue;
    cmsCloseProfile(check);
    QORRef<QORProfile> src(MakeRAMMemoryProfile(engine, bytes.data(), uint32_t(bytes.size())));
    // AddTag and RemoveTag return new profiles and leave their source as it was, so src can serve
    // as the reference below. One tag more and one less also bring the tag count back to that of
    // src.
    QORRef<QORProfile> added(QORProfile::AddTag(src.Get(), QOR_FOURCC('z', 'e', 'd', 't'), sizeof note, note));
    const uint32_t removedSig = src->Directory()[0].signature;
    QORRef<QORProfile> removed(QORProfile::RemoveTag(added.Get(), removedSig));

    std::vector<uint8_t> out(removed->Size());
    removed->ReadData(0, removed->Size(), out.data());
    cmsHPROFILE h = cmsOpenProfileFromMem(out.data(), cmsUInt32Number(out.size()));
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(src->TagCount(), uint32_t(cmsGetTagCount(h)));
    EXPECT_FALSE(cmsIsTag(h, cmsTagSignature(removedSig)));
    EXPECT_EQ(sizeof note, cmsReadRawTag(h, cmsTagSignature(QOR_FOURCC('z', 'e', 'd', 't')), nullptr, 0));
    for (uint32_t i = 0; i < src->TagCount(); ++i) {
      const TagDirectoryEntry& e = src->Directory()[i];
      if (e.signature == removedSig) continue;
      std::vector<uint8_t> raw(e.size);
      // Tags may sit at other offsets after the edits, so the new bytes are found by signature and
      // the old ones by the offset in src.
      ASSERT_EQ(e.size, cmsReadRawTag(h, cmsTagSignature(e.signature), raw.data(), e.size));
      EXPECT_EQ(0, std::memcmp(raw.data(), bytes.data() + e.offset, e.size)) << std::hex << e.signature;
    }
    // A version 4 result carries the ID of its own bytes.
    if (ProfileMajorVersion(removed->Header()) >= 4) {
      cmsUInt8Number stored[16], recomputed[16];
      cmsGetHeaderProfileID(h, stored);
      // stored comes from the header as Little CMS read it, recomputed from bytes 84 to 99 after
      // WriteProfileID has rewritten them in out. Equal values mean that the edited profile
      // already carried the right ID.
      WriteProfileID(out.data(), uint32_t(out.size()));
      std::memcpy(recomputed, out.data() + 84, 16);
      EXPECT_EQ(0, std::memcmp(stored, recomputed, 16));
    }
    cmsCloseProfile(h);
    ++edited;
  }
  EXPECT_GT(edited, 0);
}

#else
// Keeps the test's name in the report as skipped when there is no Little CMS to compare with.
TEST(RealProfiles, HeaderAndTagsEqualLittleCMS) { GTEST_SKIP() << "built without Little CMS"; }
#endif
