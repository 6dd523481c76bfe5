// Application registration and the shared application cache: the record bytes, the workers'
// answers over hand-built caches, and several processes registering at once.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>

#include "system/qor_application.h"
#include "system_fixture.h"

namespace {

// Drives registration and workflow calls through their C procs against one cache file in the
// sandbox. A test typically writes that file from Rec values, registers an application, makes a
// call, then compares the answer or the file's raw bytes with records built by the same helper.
// Records are judged by the program path they carry: the running test binary plays a program that
// is there, a nonexistent path one that is gone. The cache file is the shared state, so what one
// call writes is read by the next, through another handle or from a forked process as well.
const std::string kCache = "config/Tolvo/Color/QORConfigCache2.lst";

// readlink writes no terminator, so the string is built from the returned length. A failed read
// gives an empty string, and records built with it would then name no program at all.
std::string SelfPath() {
  char buffer[PATH_MAX + 1] = {};
  ssize_t n = readlink("/proc/self/exe", buffer, PATH_MAX);
  return n > 0 ? std::string(buffer, size_t(n)) : std::string();
}

// The fixture's clock as a Windows file time.
uint64_t ClockFileTime() {
  // The fields count years from 1900 and months from 0. timegm reads them as UTC, so the machine's
  // time zone cannot shift the expected bytes.
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 26;
  t.tm_hour = 21;
  t.tm_min = 5;
  t.tm_sec = 7;
  // File times count 100 ns units from 1601. The first constant is the number of seconds between
  // 1601 and 1970, the second the number of units in a second.
  return (uint64_t(timegm(&t)) + 11644473600ull) * 10000000ull;
}

// One cache record in plain form. Tests use it both for the input they write and for the bytes
// they expect back, with time in file-time units or as small numbers where just the order matters.
struct Rec {
  std::string name;
  uint32_t central, v1, v2;
  std::string module, settings;
  uint64_t time;
};

// The field order is the file format: 64 name bytes padded with zeros, three 32-bit words, two
// paths each led by a 16-bit byte count, then the 64-bit time. The fixed parts take 64 + 12 + 2 +
// 2 + 8 = 88 bytes, so a record with paths of 10 and 6 bytes takes 104.
void Record(ByteWriter& w, const Rec& r) {
  // Cutting at 64 keeps the padding count, 64 minus the size, from wrapping below zero. A name of
  // exactly 64 bytes gets no padding and so has no terminator in the file.
  std::string name = r.name.substr(0, 64);
  w.Raw(name.data(), name.size()).Zeros(64 - name.size());
  w.U32(r.central).U32(r.v1).U32(r.v2);
  w.U16(uint16_t(r.module.size())).Raw(r.module.data(), r.module.size());
  w.U16(uint16_t(r.settings.size())).Raw(r.settings.data(), r.settings.size());
  w.LE64(r.time);
}

}  // namespace

// Fixture that resolves the nine procs once per test and offers helpers over them. The proc
// members have no initial value and may be called only after SetUp has passed its check.
class ApplicationProcs : public SystemProcs {
 protected:
  void SetUp() override {
    SystemProcs::SetUp();
    registerApp = Proc<QOR_RegisterApplicationProc>("RegisterApplication", true);
    unRegister = Proc<QOR_UnRegisterApplicationProc>("UnRegisterApplication", true);
    count = Proc<QOR_ApplicationCountProc>("ApplicationCount", true);
    list = Proc<QOR_GetApplicationsProc>("GetApplications", true);
    central = Proc<QOR_GetCentralConfigStateProc>("GetCentralConfigState", true);
    getWorkflow = Proc<QOR_GetColorWorkflowProc>("GetColorWorkflow", true);
    getWorkflowU = Proc<QOR_GetColorWorkflowUProc>("GetColorWorkflowU", true);
    setWorkflow = Proc<QOR_SetColorWorkflowProc>("SetColorWorkflow", true);
    setWorkflowU = Proc<QOR_SetColorWorkflowUProc>("SetColorWorkflowU", true);
    ASSERT_TRUE(registerApp && unRegister && count && list && central && getWorkflow && getWorkflowU &&
                setWorkflow && setWorkflowU);
    self = SelfPath();
    // The folder is made here so that a test can put a hand-built cache in place before the engine
    // has written one.
    std::filesystem::create_directories(box.Path("config/Tolvo/Color"));
  }

 public:
  // The caller owns the returned handle and gives it back with unRegister. A failure is recorded
  // with EXPECT, because ASSERT cannot be used in a function that returns a value, and the test
  // goes on.
  QORApplicationRef Register(const char* name, uint32_t isCentral = 0) {
    QORApplicationRef app = nullptr;
    EXPECT_EQ(registerApp(&app, name, isCentral), 0u);
    return app;
  }
  // Records go into the file in the order given, not sorted by time, so a test can put a newer
  // record ahead of an older one. An empty list yields no bytes.
  void Cache(const std::vector<Rec>& records) {
    ByteWriter w;
    for (const Rec& r : records) Record(w, r);
    // A new file each time, as the engine writes it: never the same file within one tick.
    std::remove(box.Path(kCache).c_str());
    WriteBytes(kCache, w.bytes);
  }
  // The C proc hands out just the state, so the path is read from the object behind the handle.
  // The seed text stays in the result when the method leaves the path alone, which tells "no path"
  // from "empty path".
  std::u16string CentralPath(QORApplicationRef app, uint32_t* state) {
    std::u16string path = u"untouched";
    reinterpret_cast<QORApplication*>(reinterpret_cast<QORPooled*>(app))->ReadCentralConfigState(path, state);
    return path;
  }
  // An existing settings file in the sandbox.
  std::string SettingsFile(const std::string& name) {
    // The content does not matter to the tests; they need the file to exist and to have a
    // modification time.
    box.WriteFile(name, "settings");
    return box.Path(name);
  }

  // Path of the running test binary. A record with this module path counts as belonging to a
  // program that is still there.
  std::string self;
  QOR_RegisterApplicationProc registerApp;
  QOR_UnRegisterApplicationProc unRegister;
  QOR_ApplicationCountProc count;
  QOR_GetApplicationsProc list;
  QOR_GetCentralConfigStateProc central;
  QOR_GetColorWorkflowProc getWorkflow;
  QOR_GetColorWorkflowUProc getWorkflowU;
  QOR_SetColorWorkflowProc setWorkflow;
  QOR_SetColorWorkflowUProc setWorkflowU;
};

// Setting a value rewrites the whole cache. The own record keeps its place, Gone is left out
// because its module path does not exist, and Layout is carried over unchanged, its old time 50
// included, although its settings path is made up too.
TEST_F(ApplicationProcs, WritingReplacesTheOwnRecordAndDropsRecordsOfGonePrograms) {
  Cache({{"Painter", 0, 0, 0, self, "/old/a.csf", 100},
         {"Gone", 0, 0, 0, "/nonexistent/gone", "/b.csf", 200},
         {"Layout", 1, 0, 0, self, "/c.csf", 50}});
  QORApplicationRef app = Register("Painter");
  ASSERT_EQ(setWorkflow(app, "/new/a.csf", 3, 4), 0u);
  ByteWriter expected;
  Record(expected, {"Painter", 0, 3, 4, self, "/new/a.csf", ClockFileTime()});
  Record(expected, {"Layout", 1, 0, 0, self, "/c.csf", 50});
  EXPECT_EQ(ReadBytes(kCache), expected.bytes);
  // A new name goes to the end.
  QORApplicationRef other = Register("Viewer");
  ASSERT_EQ(setWorkflow(other, nullptr, 1, 0), 0u);  // a null path with a value: the empty path
  // Appends to the bytes already expected, so the comparison also proves that the earlier two
  // records were not touched by the second write.
  Record(expected, {"Viewer", 0, 1, 0, self, "", ClockFileTime()});
  EXPECT_EQ(ReadBytes(kCache), expected.bytes);
  // With both values 0 a null path is refused, in the 8-bit and the string form alike; the same
  // null path was accepted above because a value came with it.
  EXPECT_EQ(setWorkflow(other, nullptr, 0, 0), QOR_ERR_PARM);
  EXPECT_EQ(setWorkflowU(other, nullptr, 0, 0), QOR_ERR_PARM);
  // No temporary file is left beside the cache.
  size_t files = 0;
  // rfind with position 0 tests for a prefix, and the comparison adds 0 or 1 to the sum.
  for (const auto& e : std::filesystem::directory_iterator(box.Path("config/Tolvo/Color")))
    files += e.path().filename().string().rfind(".QORTemp.", 0) == 0;
  EXPECT_EQ(files, 0u);
  EXPECT_EQ(unRegister(other), 0u);
  EXPECT_EQ(unRegister(app), 0u);
}

TEST_F(ApplicationProcs, CentralApplicationsMayNotSetWorkflowValues) {
  QORApplicationRef app = Register("Suite", 1);
  EXPECT_EQ(setWorkflow(app, "/s.csf", 1, 0), QOR_ERR_PARM);
  // The refusal comes before any write: not even an empty cache file has been created. With both
  // values 0 the same path is then accepted and recorded.
  EXPECT_FALSE(box.Exists(kCache));
  EXPECT_EQ(setWorkflow(app, "/s.csf", 0, 0), 0u);
  ByteWriter expected;
  Record(expected, {"Suite", 1, 0, 0, self, "/s.csf", ClockFileTime()});
  EXPECT_EQ(ReadBytes(kCache), expected.bytes);
  EXPECT_EQ(unRegister(app), 0u);
}

TEST_F(ApplicationProcs, CountingSkipsCentralAndGoneRecordsAndReportsBrokenCaches) {
  QORApplicationRef app = Register("Me");
  uint32_t n = 77;
  // Registering alone writes no cache, so there is no file to count yet. The 77 shows that a
  // failed call leaves the out value as it was.
  EXPECT_EQ(count(app, &n), QOR_ERR_FNF);
  EXPECT_EQ(n, 77u);
  // A and B count, B in spite of its value. C is left out as central and D because its module is
  // missing, which gives 2.
  Cache({{"A", 0, 0, 0, self, "/a", 1}, {"B", 0, 1, 0, self, "/b", 2}, {"C", 1, 0, 0, self, "/c", 3},
         {"D", 0, 0, 0, "/nonexistent/d", "/d", 4}});
  ASSERT_EQ(count(app, &n), 0u);
  EXPECT_EQ(n, 2u);
  // A record cut short: the count is 'iCfg', the list passes the reading error on.
  Bytes cut = ReadBytes(kCache);
  // This takes 3 of the 8 time bytes from the last record, D. That record would not have been
  // counted, yet the cut still makes the whole cache unreadable.
  cut.resize(cut.size() - 3);
  WriteBytes(kCache, cut);
  n = 77;
  EXPECT_EQ(count(app, &n), QOR_ERR_ICFG);
  EXPECT_EQ(n, 77u);
  QORApplicationList block{};
  EXPECT_EQ(list(app, &block), QOR_ERR_EOF);
  // A path length beyond the file is refused before it is read.
  ByteWriter w;
  // The record announces a module path of 0xFFFF = 65535 bytes, but only 20 bytes follow the
  // length.
  w.Zeros(64).U32(0).U32(0).U32(0).U16(0xFFFF).Zeros(20);
  WriteBytes(kCache, w.bytes);
  EXPECT_EQ(count(app, &n), QOR_ERR_ICFG);
  EXPECT_EQ(count(app, nullptr), QOR_ERR_PARM);
  EXPECT_EQ(unRegister(app), 0u);
}

// Times run from 1 to 20, plus 30 for the long name and 40 for the missing program. The latter is
// the newest but is skipped, so the sixteen are the long name and app20 down to app6; app5 to app1
// fall off the end. "Me" has no record and does not appear.
TEST_F(ApplicationProcs, ListingGivesTheSixteenNewestWithThePathTheyFollow) {
  std::vector<Rec> records;
  for (uint32_t i = 1; i <= 20; ++i) {
    const uint32_t isCentral = i == 12 ? 1 : 0;
    const uint32_t value = i == 18 ? 1 : 0;
    records.push_back({"app" + std::to_string(i), isCentral, value, 0, self, "/p" + std::to_string(i), i});
  }
  records.push_back({std::string(64, 'L'), 0, 0, 0, self, "/long", 30});  // a name without terminator
  records.push_back({"gone", 0, 0, 0, "/nonexistent/x", "/g", 40});
  Cache(records);
  QORApplicationRef app = Register("Me");
  QORApplicationList block;
  // A nonzero fill makes a string without terminator or a field left unwritten show up in the
  // comparisons.
  std::memset(&block, 0xAB, sizeof block);
  ASSERT_EQ(list(app, &block), 0u);
  ASSERT_EQ(block.count, 16u);
  // The file holds 64 bytes of 'L'; the entry keeps 63 of them to leave room for the terminator.
  EXPECT_EQ(std::string(block.entries[0].name), std::string(63, 'L'));
  EXPECT_EQ(std::string(block.entries[0].settingsPath), "/long");
  for (uint32_t k = 1; k < 16; ++k) {
    const uint32_t i = 21 - k;  // app20 ... app6
    SCOPED_TRACE(i);
    EXPECT_EQ(std::string(block.entries[k].name), "app" + std::to_string(i));
    // app18 has a value of its own and lists an empty path. app12 is central, so it and the older
    // ones, app11 to app6, list its path; the other newer ones, such as app13, list their own.
    const std::string path = i == 18 ? "" : i <= 12 ? "/p12" : "/p" + std::to_string(i);
    EXPECT_EQ(std::string(block.entries[k].settingsPath), path);
  }
  EXPECT_EQ(unRegister(app), 0u);
}

TEST_F(ApplicationProcs, CentralStateFromTheRecords) {
  struct Case {
    const char* what;
    std::vector<Rec> records;
    uint32_t state;
    std::u16string path;
  };
  // Without a central record, all records must have values of 0 and share one path. With one,
  // records older than it are ignored, even those with values, and newer ones must name its path:
  // against "/c" at time 5, "/x" at time 1 does not matter, "/c" at 6 keeps state 1, and "/d" at 6
  // gives 0.
  const std::vector<Case> cases = {
      {"two agree", {{"A", 0, 0, 0, self, "/s", 1}, {"B", 0, 0, 0, self, "/s", 2}}, 1, u"/s"},
      {"one has a value", {{"A", 0, 0, 0, self, "/s", 1}, {"B", 0, 1, 0, self, "/s", 2}}, 0, u"untouched"},
      {"paths differ", {{"A", 0, 0, 0, self, "/s", 1}, {"B", 0, 0, 0, self, "/t", 2}}, 0, u"untouched"},
      {"a newer central decides",
       {{"A", 0, 0, 0, self, "/s", 1}, {"B", 0, 1, 0, self, "/t", 2}, {"C", 1, 0, 0, self, "/c", 3}}, 1, u"/c"},
      {"newer records agree with the central",
       {{"C", 1, 0, 0, self, "/c", 5}, {"A", 0, 0, 0, self, "/x", 1}, {"B", 0, 0, 0, self, "/c", 6}}, 1, u"/c"},
      {"newer records leave the central",
       {{"C", 1, 0, 0, self, "/c", 5}, {"A", 0, 0, 0, self, "/x", 1}, {"B", 0, 0, 0, self, "/d", 6}}, 0, u"untouched"},
      {"nothing", {}, 0, u"untouched"},
  };
  QORApplicationRef app = Register("Me");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Cache(c.records);
    uint32_t state = 9;
    EXPECT_EQ(CentralPath(app, &state), c.path);
    EXPECT_EQ(state, c.state);
    // Reset to a value that is neither answer, so the C proc has to write the state itself and
    // cannot pass on what the method left.
    state = 9;
    EXPECT_EQ(central(app, &state), 0u);
    EXPECT_EQ(state, c.state);
  }
  EXPECT_EQ(unRegister(app), 0u);
}

TEST_F(ApplicationProcs, WorkflowReportsEachChangeOnce) {
  const std::string settings = SettingsFile("mine.csf");
  QORApplicationRef app = Register("Painter");
  char path[260];
  uint32_t v1 = 9, v2 = 9, changed = 9;
  EXPECT_EQ(getWorkflow(app, path, &v1, &v2, &changed), QOR_ERR_FNF);
  EXPECT_EQ(v1, 9u);
  ASSERT_EQ(setWorkflow(app, settings.c_str(), 0, 0), 0u);
  // The first successful read sets the baseline for the settings file and reports no change.
  ASSERT_EQ(getWorkflow(app, path, &v1, &v2, &changed), 0u);
  EXPECT_EQ(std::string(path), settings);
  EXPECT_EQ(v1, 0u);
  EXPECT_EQ(changed, 0u);
  ASSERT_EQ(getWorkflow(app, path, &v1, &v2, &changed), 0u);
  EXPECT_EQ(changed, 0u);
  // The settings file is written again: reported once.
  struct timespec later[2] = {{0, UTIME_OMIT}, {time(nullptr) + 100, 0}};
  // The access time is left as it is, and the modification time moves 100 seconds ahead, so the
  // difference cannot vanish in the clock's granularity.
  ASSERT_EQ(utimensat(AT_FDCWD, settings.c_str(), later, 0), 0);
  ASSERT_EQ(getWorkflow(app, path, &v1, &v2, &changed), 0u);
  EXPECT_EQ(changed, 1u);
  ASSERT_EQ(getWorkflow(app, path, &v1, &v2, &changed), 0u);
  EXPECT_EQ(changed, 0u);
  QORStringRef p = nullptr;
  // The string form hands out a reference that the caller must release.
  ASSERT_EQ(getWorkflowU(app, &p, &v1, &v2, &changed), 0u);
  EXPECT_EQ(ASCII(p), settings);
  unReferenceString(p);
  EXPECT_EQ(getWorkflow(app, nullptr, &v1, &v2, &changed), QOR_ERR_PARM);
  // The settings file gone: 'fnf ', the outs as they were.
  std::remove(settings.c_str());
  v1 = 9;
  EXPECT_EQ(getWorkflow(app, path, &v1, &v2, &changed), QOR_ERR_FNF);
  EXPECT_EQ(v1, 9u);
  EXPECT_EQ(unRegister(app), 0u);
}

TEST_F(ApplicationProcs, WithoutAgreementTheNewerOfOwnAndCentralRecordDecides) {
  const std::string mine = SettingsFile("mine.csf");
  QORApplicationRef app = Register("Painter");
  char path[260];
  uint32_t v1 = 0, v2 = 0, changed = 0;
  struct Case {
    const char* what;
    std::vector<Rec> records;
    uint32_t code;
    std::string path;
    uint32_t v1, v2;
  };
  // "Other" names a different path in each case, so the records never agree and the own record has
  // to answer. Nonzero values are returned even though "/p" does not exist; with both values 0 the
  // settings file must be there, or the answer is 'fnf '. Of two own records the one with the
  // later time counts, 8 over 1, whatever their order in the file.
  const std::vector<Case> cases = {
      {"own values", {{"Other", 0, 0, 0, self, "/o", 9}, {"Painter", 0, 5, 6, self, "/p", 8}}, 0, "/p", 5, 6},
      {"the newest own record",
       {{"Painter", 0, 1, 1, self, "/old", 1}, {"Other", 0, 0, 0, self, "/o", 9}, {"Painter", 0, 7, 8, self, "/p", 8}},
       0, "/p", 7, 8},
      {"an older central record", {{"Suite", 1, 0, 0, self, "/c", 2}, {"Painter", 0, 3, 0, self, "/p", 8}, {"Other", 0, 0, 0, self, "/o", 9}},
       0, "/p", 3, 0},
      {"own values 0 with the file there", {{"Other", 0, 0, 0, self, "/o", 9}, {"Painter", 0, 0, 0, self, mine, 8}}, 0, mine, 0, 0},
      {"own values 0 and the file gone", {{"Other", 0, 0, 0, self, "/o", 9}, {"Painter", 0, 0, 0, self, "/gone.csf", 8}},
       QOR_ERR_FNF, "", 0, 0},
      {"neither own nor central", {{"Other", 0, 0, 0, self, "/o", 9}, {"Else", 0, 1, 0, self, "/e", 8}}, QOR_ERR_FNF, "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Cache(c.records);
    std::memset(path, 0, sizeof path);
    ASSERT_EQ(getWorkflow(app, path, &v1, &v2, &changed), c.code);
    // After a refusal the values may still be those of the previous case, so they are not
    // compared.
    if (c.code != 0) continue;
    EXPECT_EQ(std::string(path), c.path);
    EXPECT_EQ(v1, c.v1);
    EXPECT_EQ(v2, c.v2);
  }
  EXPECT_EQ(unRegister(app), 0u);
}

TEST_F(ApplicationProcs, AnotherWriterWithinOneClockTickIsSeen) {
  // Two objects of one application: the second rewrites the cache with a file of the same
  // size within the same tick of the file system's clock. The first must not answer from
  // what it saw before.
  QORApplicationRef first = Register("Painter");
  QORApplicationRef second = Register("Painter");
  ASSERT_EQ(setWorkflow(first, "/w.csf", 1, 0), 0u);
  char path[260];
  uint32_t v1 = 0, v2 = 0, changed = 0;
  ASSERT_EQ(getWorkflow(first, path, &v1, &v2, &changed), 0u);
  EXPECT_EQ(v1, 1u);
  struct stat before {};
  ASSERT_EQ(stat(box.Path(kCache).c_str(), &before), 0);
  ASSERT_EQ(setWorkflow(second, "/w.csf", 2, 0), 0u);
  const struct timespec sameTick[2] = {before.st_atim, before.st_mtim};
  // Both times are put back to those taken before the second write. As the size is equal too,
  // neither size nor modification time tells the two files apart.
  ASSERT_EQ(utimensat(AT_FDCWD, box.Path(kCache).c_str(), sameTick, 0), 0);
  ASSERT_EQ(getWorkflow(first, path, &v1, &v2, &changed), 0u);
  EXPECT_EQ(v1, 2u);
  EXPECT_EQ(std::string(path), "/w.csf");
  EXPECT_EQ(unRegister(first), 0u);
  EXPECT_EQ(unRegister(second), 0u);
}

TEST_F(ApplicationProcs, NamesAreCutToSixtyThreeBytesWithoutSplittingACharacter) {
  struct Case {
    std::string name;
    std::string registered;
  };
  // The limit is 63 bytes and the cut backs up to a character's start. After 62 letters a two-byte
  // character would end at byte 64, so it is dropped whole; after 61 it ends at 63 and stays. A
  // three-byte character fits after 60 letters but not after 61.
  const std::vector<Case> cases = {
      {std::string(70, 'n'), std::string(63, 'n')},
      {std::string(62, 'a') + "\xC3\xA9" + "x", std::string(62, 'a')},  // the cut falls inside the e-acute
      {std::string(61, 'a') + "\xC3\xA9" + "x", std::string(61, 'a') + "\xC3\xA9"},
      {std::string(60, 'a') + "\xE2\x82\xAC" + "x", std::string(60, 'a') + "\xE2\x82\xAC"},
      {std::string(61, 'a') + "\xE2\x82\xAC", std::string(61, 'a')},
  };
  for (const Case& c : cases) {
    QORApplicationRef app = Register(c.name.c_str());
    EXPECT_EQ(std::string(reinterpret_cast<QORApplication*>(reinterpret_cast<QORPooled*>(app))->Name()), c.registered);
    EXPECT_EQ(unRegister(app), 0u);
  }
  QORApplicationRef app = nullptr;
  EXPECT_EQ(registerApp(&app, "", 0), QOR_ERR_PARM);
  EXPECT_EQ(registerApp(&app, nullptr, 0), QOR_ERR_PARM);
  EXPECT_EQ(registerApp(nullptr, "x", 0), QOR_ERR_PARM);
}

TEST_F(ApplicationProcs, ProcessesRegisteringAtOnceLoseNothing) {
  QORApplicationRef me = Register("parent");
  ASSERT_EQ(setWorkflow(me, "/parent.csf", 1, 0), 0u);
  constexpr int kChildren = 4;
  pid_t children[kChildren];
  for (int c = 0; c < kChildren; ++c) {
    children[c] = fork();
    ASSERT_GE(children[c], 0);
    if (children[c] == 0) {
      // The child leaves through _exit on every path, so it does not run the fixture's teardown on
      // the sandbox it shares with the parent. Codes 2 and 3 tell a failed registration from a
      // failed write.
      QORApplicationRef app = nullptr;
      const std::string name = "child" + std::to_string(c);
      if (registerApp(&app, name.c_str(), 0) != 0) _exit(2);
      for (uint32_t round = 1; round <= 25; ++round)
        if (setWorkflow(app, "/child.csf", uint32_t(c + 1), round) != 0) _exit(3);
      _exit(0);
    }
  }
  // Meanwhile the cache is always there and whole.
  uint32_t failures = 0;
  // Each count reads the file while the children are replacing it, so a moment with a missing or
  // half-written cache would show up as a failure.
  for (int i = 0; i < 200; ++i) {
    uint32_t n = 0;
    if (count(me, &n) != 0) ++failures;
  }
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(failures, 0u);
  // Every child's last round is in the file: no read-modify-write was overtaken.
  ApplicationCacheContents contents;
  ReadApplicationCache(ResolveApplicationCachePaths(), contents);
  for (const ApplicationRecord& r : contents.records) {
    if (std::string(r.name) != "parent") {
      // If a child wrote back a stale copy, another's record would fall behind: read at round 24
      // and written after that child's round 25, it would leave 24 here. A record missing
      // altogether is caught by the list below.
      EXPECT_EQ(r.value2, 25u) << r.name;
    }
  }
  QORApplicationList block{};
  ASSERT_EQ(list(me, &block), 0u);
  // The children have exited, but their records remain, because a record depends on its program
  // file and that is this same test binary.
  ASSERT_EQ(block.count, uint32_t(kChildren + 1));
  std::set<std::string> names;
  for (uint32_t i = 0; i < block.count; ++i) names.insert(block.entries[i].name);
  EXPECT_EQ(names, (std::set<std::string>{"parent", "child0", "child1", "child2", "child3"}));
  EXPECT_EQ(unRegister(me), 0u);
}

// A settings path longer than the 260-byte buffers is refused ('strO'), never handed out cut
// or empty; the string form still gives it.
TEST_F(ApplicationProcs, PathsLongerThanTheBuffersAreRefused) {
  // The length is spread over a folder and a file because Linux limits a single name to 255 bytes.
  // The two parts and the slash make 200 + 1 + 104 = 305 bytes, even before the sandbox's own
  // path.
  const std::string folder = std::string(200, 'd');
  std::filesystem::create_directories(box.Path(folder));
  const std::string settings = SettingsFile(folder + "/" + std::string(100, 'f') + ".csf");
  ASSERT_GT(settings.size(), 259u);
  QORApplicationRef app = Register("Painter");
  // The 8-bit form takes no more than its buffers hold; the string form does.
  EXPECT_EQ(setWorkflow(app, settings.c_str(), 0, 0), QOR_ERR_PARM);
  const std::u16string wide = Sandbox::ToWide(settings);
  void* longPath = String(nullptr, wide.c_str());
  ASSERT_EQ(setWorkflowU(app, static_cast<QORStringRef>(longPath), 0, 0), 0u);
  unReferenceString(longPath);
  char path[260];
  std::memset(path, 'x', sizeof path);
  uint32_t v1 = 9, v2 = 9, changed = 9;
  EXPECT_EQ(getWorkflow(app, path, &v1, &v2, &changed), QOR_ERR_STRO);
  // The buffer is filled without a terminator, so it is compared by length. Not one byte may
  // change on refusal.
  EXPECT_EQ(std::string(path, 260), std::string(260, 'x'));
  QORStringRef p = nullptr;
  ASSERT_EQ(getWorkflowU(app, &p, &v1, &v2, &changed), 0u);
  EXPECT_EQ(Unicode(p), Sandbox::ToWide(settings));
  unReferenceString(p);
  QORApplicationList block;
  block.count = 77;
  // One path that does not fit refuses the whole list, and the count stays at 77.
  EXPECT_EQ(list(app, &block), QOR_ERR_STRO);
  EXPECT_EQ(block.count, 77u);
  EXPECT_EQ(unRegister(app), 0u);
}
