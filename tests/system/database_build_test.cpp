// The database of installed profiles: the folder scan, the entries, the cache file.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>

#include "database_fixture.h"
#include "profile/builtin_profiles.h"
#include "runtime/qor_string.h"
#include "system/database_cache.h"
#include "system/profile_folder_scan.h"

namespace {

// Builds the profile database of a fresh engine against a throwaway folder tree and compares its
// entries with the files put there. The usual path is to fill the sandbox, start a HostEngine, get
// the database and read it back through FilePaths, which drops the built-ins. The sandbox has to
// exist before the scan, since its constructor points XDG_DATA_DIRS into its own tree. The cache
// file there outlives an engine, so a second engine in the same test starts from what the first
// one left.
constexpr uint32_t kBuiltIns = 19;

TEST(DatabaseBuild, EmptyFoldersHoldTheBuiltInsAlone) {
  DatabaseSandbox box;
  HostEngine host;
  QORDatabase* db = Database(host.engine);
  EXPECT_EQ(db->ScanCount(), 0u);
  EXPECT_EQ(db->ScanSignature(), 0x1BADBABEu);
  ASSERT_EQ(db->EntryCount(), kBuiltIns);
  // Compares each entry with the one before it, so the loop starts at 1: 19 entries give 18 pairs.
  // Equal neighbours pass, since only a result above 0 means wrong order.
  for (uint32_t i = 1; i < db->EntryCount(); ++i)
    EXPECT_LE(CompareDatabaseEntries(db->Entry(i - 1), db->Entry(i), true), 0) << i;
}

TEST(DatabaseBuild, SandboxOfDebianProfilesListsEachFileOnceAndSkipsTheRest) {
  DatabaseSandbox box;
  const int linked = box.LinkDebianProfiles();
  if (linked == 0) GTEST_SKIP() << "no Debian profiles installed";
  box.MakeDirs("data/icc/again");
  box.Link(std::string(DatabaseSandbox::kDebian) + "/sRGB.icc", "data/icc/again/copy.icc");
  box.Link(std::string(DatabaseSandbox::kDebian) + "/Gray.icc", "common/color/icc/common-gray.icc");
  // The common folder reached through a shortcut and directly; a loop back to the top.
  box.Link(box.Path("common/color/icc"), "data/icc/shortcut");
  // again/loop leads back to its own ancestor data/icc, so a walk that did not recognise a folder
  // it had entered would keep descending.
  box.Link(box.Path("data/icc"), "data/icc/again/loop");
  // Opening a FIFO for reading normally blocks until a writer appears, so a scan that opened this
  // one would hang the test.
  ASSERT_EQ(mkfifo(box.Path("data/icc/fifo.icc").c_str(), 0644), 0);
  // 300 bytes is more than the 128-byte ICC header, so the file has to be turned down for its
  // content and not its length.
  box.WriteFile("data/icc/bad.icc", std::string(300, 'x'));
  box.Link(box.Path("missing.icc"), "data/icc/dangling.icc");

  HostEngine host;
  QORDatabase* db = Database(host.engine);
  std::multiset<std::string> paths = FilePaths(db);
  // Every path once; the common folder walked once (first through the shortcut).
  for (const std::string& p : paths) EXPECT_EQ(paths.count(p), 1u) << p;
  // Both names lead to one file, and a sum of 1 accepts it under either path but not under both.
  EXPECT_EQ(paths.count(box.Path("data/icc/shortcut/common-gray.icc")) + paths.count(box.Path("common/color/icc/common-gray.icc")), 1u);
  EXPECT_EQ(paths.count(box.Path("data/icc/sRGB.icc")), 1u);
  EXPECT_EQ(paths.count(box.Path("data/icc/again/copy.icc")), 1u);
  for (const char* skipped : {"data/icc/fifo.icc", "data/icc/bad.icc", "data/icc/dangling.icc"})
    EXPECT_EQ(paths.count(box.Path(skipped)), 0u) << skipped;
  EXPECT_GE(paths.size(), 10u);
  EXPECT_EQ(db->EntryCount(), paths.size() + kBuiltIns);
  // The two sRGB links: one stays, the other is a duplicate.
  uint32_t srgb = 0, srgbDuplicates = 0;
  for (uint32_t i = 0; i < db->EntryCount(); ++i) {
    const QORDatabaseEntry& e = db->Entry(i);
    std::string p = platform::ToSystemPath(e.path);
    if (p == box.Path("data/icc/sRGB.icc") || p == box.Path("data/icc/again/copy.icc")) {
      ++srgb;
      // Adds 0 or 1 per link, so a final sum of 1 means exactly one of the pair carries the mark,
      // whichever it is.
      srgbDuplicates += e.duplicate;
      EXPECT_EQ(e.space, QOR_FOURCC('R', 'G', 'B', ' '));
      EXPECT_EQ(e.recommended, 0);
    }
  }
  EXPECT_EQ(srgb, 2u);
  EXPECT_EQ(srgbDuplicates, 1u);
}

TEST(DatabaseBuild, SecondBuildReadsTheCacheInsteadOfTheProfiles) {
  DatabaseSandbox box;
  if (box.LinkDebianProfiles() == 0) GTEST_SKIP() << "no Debian profiles installed";
  std::multiset<std::string> first;
  {
    // The first engine lives only in this block, so the second one below cannot reuse its
    // in-memory database and depends on the cache file.
    HostEngine host;
    const uint64_t before = platform::OpenForReadCount();
    first = FilePaths(Database(host.engine));
    EXPECT_GE(platform::OpenForReadCount() - before, first.size());
  }
  ASSERT_TRUE(box.Exists("cache/Tolvo/Color/QORCache11.lst"));
  HostEngine host;
  const uint64_t before = platform::OpenForReadCount();
  QORDatabase* db = Database(host.engine);
  EXPECT_LE(platform::OpenForReadCount() - before, 1u) << "only the cache file is opened";
  EXPECT_EQ(FilePaths(db), first);
}

TEST(DatabaseBuild, RefreshSeesAddedChangedAndRemovedProfiles) {
  DatabaseSandbox box;
  std::string debian = DatabaseSandbox::kDebian;
  if (access((debian + "/sRGB.icc").c_str(), R_OK) != 0) GTEST_SKIP() << "no Debian profiles installed";
  box.Link(debian + "/sRGB.icc", "data/icc/a.icc");
  HostEngine host;
  RebuildDatabase(host.engine, nullptr, nullptr);
  // Fetched again after every rebuild, because the earlier pointer may belong to a database that
  // has been replaced.
  auto* db = static_cast<QORDatabase*>(host.engine->CurrentDatabase());
  EXPECT_EQ(FilePaths(db).size(), 1u);

  box.Link(debian + "/Gray.icc", "data/icc/b.icc");
  RebuildDatabase(host.engine, nullptr, nullptr);
  db = static_cast<QORDatabase*>(host.engine->CurrentDatabase());
  EXPECT_EQ(FilePaths(db).size(), 2u);

  // A new modification time of a profile is a change (the link's target's time counts).
  std::string own = box.Path("own.icc");
  {
    // A private copy is needed because SetModified changes the link's target, and the test must
    // not touch the installed profile.
    std::ifstream in(debian + "/Gray.icc", std::ios::binary);
    std::ofstream out(own, std::ios::binary);
    out << in.rdbuf();
  }
  unlink(box.Path("data/icc/b.icc").c_str());
  box.Link(own, "data/icc/b.icc");
  // 1000000000 seconds after the epoch falls in September 2001, hence the year expected from
  // fileDate[0].
  box.SetModified("own.icc", 1000000000);
  RebuildDatabase(host.engine, nullptr, nullptr);
  db = static_cast<QORDatabase*>(host.engine->CurrentDatabase());
  uint16_t year = 0;
  for (uint32_t i = 0; i < db->EntryCount(); ++i)
    if (platform::ToSystemPath(db->Entry(i).path) == box.Path("data/icc/b.icc")) year = db->Entry(i).fileDate[0];
  EXPECT_EQ(year, 2001);

  unlink(box.Path("data/icc/a.icc").c_str());
  RebuildDatabase(host.engine, nullptr, nullptr);
  db = static_cast<QORDatabase*>(host.engine->CurrentDatabase());
  EXPECT_EQ(FilePaths(db), std::multiset<std::string>{box.Path("data/icc/b.icc")});
}

// Hostile or cut cache files: every one means a fresh scan with the same entries.
TEST(DatabaseCache, DamagedCacheFilesMeanARescan) {
  DatabaseSandbox box;
  std::string debian = DatabaseSandbox::kDebian;
  if (access((debian + "/sRGB.icc").c_str(), R_OK) != 0) GTEST_SKIP() << "no Debian profiles installed";
  box.Link(debian + "/sRGB.icc", "data/icc/a.icc");
  box.Link(debian + "/Gray.icc", "data/icc/b.icc");
  std::string good;
  std::multiset<std::string> expected;
  {
    HostEngine host;
    expected = FilePaths(Database(host.engine));
    good = box.ReadFile("cache/Tolvo/Color/QORCache11.lst");
  }
  // The patches below reach up to byte 27, so a shorter file would let withU32 write out of
  // bounds.
  ASSERT_GT(good.size(), 40u);
  auto withU32 = [&](size_t at, uint32_t v) {
    std::string s = good;
    std::memcpy(&s[at], &v, 4);
    return s;
  };
  // The length 0xFFFFFFF0 sits close to the 32-bit limit: added to a position such as 28 it would
  // wrap to 12 and seem to fit, so a reader has to compare it without overflowing.
  const struct {
    const char* what;
    std::string bytes;
  } kCases[] = {
      {"cut inside a record", good.substr(0, good.size() - 7)},
      {"cut inside the header", good.substr(0, 10)},
      {"rest length beyond the file", withU32(24, 0xFFFFFFF0u)},
      {"rest length too short", withU32(24, 8)},
      {"unknown record kind", withU32(20, 0x12345678u)},
      {"wrong signature", withU32(16, 0x1u)},
      {"empty", std::string()},
  };
  for (const auto& c : kCases) {
    box.WriteFile("cache/Tolvo/Color/QORCache11.lst", c.bytes);
    HostEngine host;
    const uint64_t before = platform::OpenForReadCount();
    EXPECT_EQ(FilePaths(Database(host.engine)), expected) << c.what;
    // Two profiles plus the cache file make 3 opens; a build that believed the damaged cache would
    // need at most 1.
    EXPECT_GE(platform::OpenForReadCount() - before, 3u) << c.what << ": the profiles were opened again";
    EXPECT_EQ(box.ReadFile("cache/Tolvo/Color/QORCache11.lst"), good) << c.what << ": rewritten whole";
  }
}

TEST(DatabaseCache, NamesCarryTheUserFolderConfiguration) {
  HostEngine host;
  EXPECT_EQ(CacheFileName(host.engine), u"QORCache11.lst");
  host.engine->UserFolders().push_back(u"/x");
  // Set by hand instead of computed from the folder: 0xA appears in the name as the hexadecimal A,
  // followed by 1 for the single folder.
  host.engine->UserFoldersCRC() = 0xA;
  EXPECT_EQ(CacheFileName(host.engine), u"QORCache11_A_1.lst");
}

TEST(DatabaseRecords, OnlyMajorVersionsWithinTheOptionsAndNotThreeAreListed) {
  DatabaseSandbox box;
  std::string srgb;
  {
    std::ifstream in(std::string(DatabaseSandbox::kDebian) + "/sRGB.icc", std::ios::binary);
    srgb.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // A missing file leaves srgb empty, so this one check covers both absence and a file too short
  // for an ICC header.
  if (srgb.size() < 128) GTEST_SKIP() << "no Debian profiles installed";
  for (int major : {1, 2, 3, 4, 5}) {
    std::string bytes = srgb;
    // Byte 8 of an ICC header holds the major version; the rest stays as it was, so the five files
    // differ in nothing else.
    bytes[8] = char(major);
    box.WriteFile("data/icc/v" + std::to_string(major) + ".icc", bytes);
  }
  HostEngine host;
  std::multiset<std::string> paths = FilePaths(Database(host.engine));
  EXPECT_EQ(paths, (std::multiset<std::string>{box.Path("data/icc/v2.icc"), box.Path("data/icc/v4.icc")}));
}

// Passed as refcon, it carries data both ways: the test sets engine and answer, the callback fills
// in the rest. The two reentry fields hold error codes, 0 for a call that went through.
struct ProgressLog {
  QORGlobals* engine;
  uint32_t calls = 0;
  uint32_t reentry = 0;
  uint32_t optionReentry = 0;
  uint32_t answer = 1;
};

uint32_t ReenteringProgress(uint32_t, uint32_t, void* refcon) {
  auto* log = static_cast<ProgressLog*>(refcon);
  ++log->calls;
  // Calling back in must not delete or rebuild the database being built.
  log->reentry = CodeOf([&] { RebuildDatabase(log->engine, nullptr, nullptr); });
  // Tried only if the rebuild was let through, so that a refusal already recorded is not
  // overwritten.
  if (log->reentry == 0) log->reentry = CodeOf([&] { Database(log->engine); });
  // A new version range would delete the database: refused too.
  log->optionReentry = CodeOf([&] { log->engine->Options().Set(log->engine, QOR_OPT_MINV, 3); });
  return log->answer;
}

TEST(DatabaseBuild, ProgressAbortsAndCannotReenter) {
  DatabaseSandbox box;
  std::string debian = DatabaseSandbox::kDebian;
  if (access((debian + "/sRGB.icc").c_str(), R_OK) != 0) GTEST_SKIP() << "no Debian profiles installed";
  box.Link(debian + "/sRGB.icc", "data/icc/a.icc");
  HostEngine host;
  ProgressLog log{host.engine};
  log.answer = 0;
  EXPECT_EQ(CodeOf([&] { RebuildDatabase(host.engine, &ReenteringProgress, &log); }), QOR_ERR_ABRT);
  EXPECT_EQ(host.engine->CurrentDatabase(), nullptr);
  EXPECT_FALSE(box.Exists("cache/Tolvo/Color/QORCache11.lst")) << "a failed scan leaves no cache";
  log.answer = 1;
  log.calls = 0;
  EXPECT_EQ(CodeOf([&] { RebuildDatabase(host.engine, &ReenteringProgress, &log); }), 0u);
  EXPECT_EQ(log.calls, 1u);
  EXPECT_EQ(log.reentry, QOR_ERR_GEN);
  EXPECT_EQ(log.optionReentry, QOR_ERR_GEN);
  // Still 2 although the callback asked for 3: the refused Set left the option unchanged.
  EXPECT_EQ(host.engine->Options().minV, 2);
  ASSERT_NE(host.engine->CurrentDatabase(), nullptr);
  EXPECT_EQ(FilePaths(static_cast<QORDatabase*>(host.engine->CurrentDatabase())).size(), 1u);
}

}  // namespace
