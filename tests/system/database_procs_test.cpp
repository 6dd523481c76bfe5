// The database procedures as a host calls them through the broker.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "brokered_engine_test.h"
#include "database_fixture.h"
#include "qor/interface2.h"
#include "runtime/qor_string.h"

namespace {


// Runs the database procedures against profile folders laid out in a sandbox, reaching each one by
// name through the broker. The fixture starts an engine for each test, and a test links its
// profiles into the sandbox before the first call that builds the database, because that build
// sees just what is there by then. Results are checked from both sides: by the codes and
// references a host receives, and by looking straight into the engine's current database.
// References handed out by a procedure are given back with the matching unreference procedure.
class DatabaseProcs : public BrokeredEngineTest {
 protected:
  void SetUp() override {
    ResetBroker();
    ASSERT_EQ(StartThroughBroker(&engine), 1);
    build = Proc<QOR_BuildDatabaseProc2>("BuildDatabase");
    userPrefs = Proc<QOR_SetBuildDatabaseUserPrefsProc2>("SetBuildDatabaseUserPrefs");
    fromID = Proc<QOR_ProfileFromIDProc2>("ProfileFromID");
    fromDescription = Proc<QOR_ProfileFromDescriptionProc2>("ProfileFromDescription");
    makeBuffer = Proc<QOR_MakeBufferProfileProc2>("MakeBufferProfile");
    fileName = Proc<QOR_ProfileFileNameProc2>("ProfileFileName");
    makeString = Proc<QOR_MakeStringProc2>("MakeString");
    unRefProfile = Proc<QOR_UnReferenceProfileProc2>("UnReferenceProfile");
    unRefString = Proc<QOR_UnReferenceStringProc2>("UnReferenceString");
    ASSERT_TRUE(build && userPrefs && fromID && fromDescription && makeBuffer && fileName && makeString &&
                unRefProfile && unRefString);
  }
  void TearDown() override { ResetBroker(); }

  // Null until some call has built the database. A build may put another object in its place, so
  // the tests ask again after each build instead of keeping the pointer.
  QORDatabase* Db() const { return static_cast<QORDatabase*>(engine->CurrentDatabase()); }
  // A file that can't be opened reads as an empty string, so a size test on the result also covers
  // a missing file.
  static std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The caller owns the reference and ends it with unRefString.
  QORStringRef Text(const char* ascii) {
    QORStringRef s = nullptr;
    EXPECT_EQ(makeString(&s, ascii, nullptr), 0u);
    return s;
  }

  DatabaseSandbox box;
  QORGlobals* engine = nullptr;
  QOR_BuildDatabaseProc2 build;
  QOR_SetBuildDatabaseUserPrefsProc2 userPrefs;
  QOR_ProfileFromIDProc2 fromID;
  QOR_ProfileFromDescriptionProc2 fromDescription;
  QOR_MakeBufferProfileProc2 makeBuffer;
  QOR_ProfileFileNameProc2 fileName;
  QOR_MakeStringProc2 makeString;
  QOR_UnReferenceProfileProc2 unRefProfile;
  QOR_UnReferenceStringProc2 unRefString;
};

struct Counter {
  uint32_t calls = 0;
  uint32_t total = 0;
};
uint32_t CountingProgress(uint32_t index, uint32_t total, void* refcon) {
  auto* c = static_cast<Counter*>(refcon);
  // Compared before the count goes up, so the indexes must run 0, 1, 2 and so on without a gap or
  // a repeat.
  EXPECT_EQ(index, c->calls);
  ++c->calls;
  c->total = total;
  return 1;
}

TEST_F(DatabaseProcs, BuildReportsProgressOnlyWhenProfilesAreOpened) {
  if (box.LinkDebianProfiles() == 0) GTEST_SKIP() << "no Debian profiles installed";
  Counter first;
  EXPECT_EQ(build(&CountingProgress, &first), 0u);
  EXPECT_GT(first.calls, 0u);
  // The total of the last call must equal the number of calls: a total of 12 means indexes 0 to 11
  // were reported.
  EXPECT_EQ(first.calls, first.total);
  Counter again;
  EXPECT_EQ(build(&CountingProgress, &again), 0u);
  EXPECT_EQ(again.calls, 0u) << "nothing changed: no scan";
  EXPECT_NE(engine->CurrentEngineList(), nullptr);
}

TEST_F(DatabaseProcs, UserFoldersComeFirstAndMayStandAlone) {
  std::string debian = DatabaseSandbox::kDebian;
  if (access((debian + "/sRGB.icc").c_str(), R_OK) != 0) GTEST_SKIP() << "no Debian profiles installed";
  box.Link(debian + "/Gray.icc", "data/icc/gray.icc");
  box.MakeDirs("mine");
  box.Link(debian + "/sRGB.icc", "mine/srgb.icc");
  QORStringRef folder = Text(box.Path("mine").c_str());
  // With the last argument 1 the user folders replace the standard ones, so gray.icc is not
  // listed. With 0, further down, both files are.
  EXPECT_EQ(userPrefs(&folder, 1, 1), 0u);
  EXPECT_EQ(build(nullptr, nullptr), 0u);
  EXPECT_EQ(FilePaths(Db()), std::multiset<std::string>{box.Path("mine/srgb.icc")});
  for (uint32_t i = 0; i < Db()->EntryCount(); ++i) {
    // Built-in entries come from no folder, so the mark is checked on file entries alone.
    if (!Db()->Entry(i).IsBuiltIn()) {
      EXPECT_EQ(Db()->Entry(i).recommended, 1);
    }
  }
  // The list file's name carries the CRC of the user folders as upper-case hex without leading
  // zeros. The lambda is called on the spot to format it; eight digits and the terminator fit in
  // the 16 bytes.
  EXPECT_TRUE(box.Exists("cache/Tolvo/Color/QORCache11_" + [&] {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", engine->UserFoldersCRC());
    return std::string(hex);
  }() + "_1.lst"));

  EXPECT_EQ(userPrefs(&folder, 1, 0), 0u);
  EXPECT_EQ(build(nullptr, nullptr), 0u);
  EXPECT_EQ(FilePaths(Db()).size(), 2u);
  // Clearing the preferences must drop srgb.icc again and bring back the list of the data folder
  // alone.
  EXPECT_EQ(userPrefs(nullptr, 0, 0), 0u);
  EXPECT_EQ(build(nullptr, nullptr), 0u);
  EXPECT_EQ(FilePaths(Db()), std::multiset<std::string>{box.Path("data/icc/gray.icc")});
  unRefString(folder);
}

TEST_F(DatabaseProcs, ProfileFromIDRebuildsOnceWithIDs) {
  std::string debian = DatabaseSandbox::kDebian;
  const std::string large = Bytes(debian + "/ITULab.icc");
  if (large.size() <= 8192) GTEST_SKIP() << "no large Debian profile";
  box.Link(debian + "/ITULab.icc", "data/icc/itulab.icc");
  QORProfileRef out = reinterpret_cast<QORProfileRef>(1);
  const uint8_t zero[16] = {};
  EXPECT_EQ(fromID(&out, zero), QOR_ERR_PARM);
  EXPECT_EQ(engine->CurrentDatabase(), nullptr) << "refused before the database";

  EXPECT_EQ(build(nullptr, nullptr), 0u);
  bool withoutID = false;
  // One file entry without a usable ID is enough. It is the precondition of the test: if all had
  // IDs, a miss would give no reason to rebuild.
  for (uint32_t i = 0; i < Db()->EntryCount(); ++i) withoutID |= !Db()->Entry(i).IsBuiltIn() && !Db()->Entry(i).idUsable;
  ASSERT_TRUE(withoutID) << "a large profile without embedded ID is not hashed at first";
  EXPECT_FALSE(Db()->AllEntriesHaveIDs());

  uint8_t unknown[16];
  std::memset(unknown, 0x5A, sizeof unknown);
  // A non-null dummy, so that the null found afterwards proves the failed lookup wrote to it.
  out = reinterpret_cast<QORProfileRef>(1);
  EXPECT_EQ(fromID(&out, unknown), QOR_ERR_MISP);
  EXPECT_EQ(out, nullptr);
  // The first miss switches the engine to wanting identifiers and rebuilds, after which the large
  // file has its ID as well.
  EXPECT_EQ(engine->IdentifiersWanted(), 1);
  ASSERT_TRUE(Db()->AllEntriesHaveIDs());
  // With IDs on all entries another build could find nothing new, so the second miss must leave
  // this same object current.
  const QORDatabase* rebuilt = Db();
  EXPECT_EQ(fromID(&out, unknown), QOR_ERR_MISP);
  EXPECT_EQ(Db(), rebuilt) << "no second rebuild";

  // The large profile is found by its computed ID, as its own file.
  uint8_t id[16] = {};
  // One file was linked, so the loop ends with that file's ID; with several the last would win.
  for (uint32_t i = 0; i < Db()->EntryCount(); ++i)
    if (!Db()->Entry(i).IsBuiltIn()) std::memcpy(id, Db()->Entry(i).id, 16);
  ASSERT_EQ(fromID(&out, id), 0u);
  QORStringRef name = nullptr;
  ASSERT_EQ(fileName(out, &name), 0u);
  EXPECT_STREQ(reinterpret_cast<QORString*>(name)->ASCII(), box.Path("data/icc/itulab.icc").c_str());
  unRefString(name);
  unRefProfile(out);
}

TEST_F(DatabaseProcs, LargeBufferProfilesBecomeTheirInstalledFile) {
  std::string debian = DatabaseSandbox::kDebian;
  const std::string large = Bytes(debian + "/ITULab.icc");
  if (large.size() <= 8192) GTEST_SKIP() << "no large Debian profile";
  box.Link(debian + "/ITULab.icc", "data/icc/itulab.icc");
  QORProfileRef p = nullptr;
  // No build call comes before this: for a buffer this large the procedure builds the database
  // itself, and the code below relies on it being there.
  ASSERT_EQ(makeBuffer(&p, large.data(), uint32_t(large.size())), 0u);
  QORStringRef name = nullptr;
  ASSERT_EQ(fileName(p, &name), 0u) << "the installed file profile stands for the bytes";
  EXPECT_STREQ(reinterpret_cast<QORString*>(name)->ASCII(), box.Path("data/icc/itulab.icc").c_str());
  unRefString(name);

  // By description; 'misP' and a null out when nothing matches.
  QORProfileRef found = nullptr;
  QORStringRef description = nullptr;
  {
    QOREngineLock hold(engine);
    for (uint32_t i = 0; i < Db()->EntryCount(); ++i)
      if (!Db()->Entry(i).IsBuiltIn()) {
        QORString* text = Db()->Entry(i).description;
        // The entry keeps its own reference. This additional one belongs to the test and is ended
        // by unRefString below.
        text->Reference();
        description = reinterpret_cast<QORStringRef>(static_cast<QORPooled*>(text));
      }
  }
  ASSERT_NE(description, nullptr);
  EXPECT_EQ(fromDescription(&found, description), 0u);
  // The same object, not just equal bytes. Both calls gave out a reference to it, hence the two
  // releases, of found here and of p at the end.
  EXPECT_EQ(found, p);
  unRefProfile(found);
  unRefString(description);
  QORStringRef none = Text("No such profile anywhere");
  found = reinterpret_cast<QORProfileRef>(1);
  EXPECT_EQ(fromDescription(&found, none), QOR_ERR_MISP);
  EXPECT_EQ(found, nullptr);
  unRefString(none);
  unRefProfile(p);
}

}  // namespace
