// Exports, start-up and shutdown, the callbacks record and engine creation.
#include <cstring>

#include "engine_fixture.h"
#include "host_callbacks.h"
#include "library/qor_startup.h"

namespace {

using StartupTest = EngineTest;

// Feature codes are compared as whole four-character codes, with case and padding: "mon " is known
// while "MON " is not, and "xfr " does not match "xfrm".
TEST_F(StartupTest, VersionAndFeatures) {
  EXPECT_EQ(QORGetVersion(), 0x21402u);
  for (const char* code : {"pres", "dbas", "extn", "mism", "mon ", "sett", "tran", "xfrm"})
    EXPECT_EQ(QORHasFeature(QOR_FOURCC(code[0], code[1], code[2], code[3])), 1) << code;
  for (const char* code : {"prof", "    ", "MON ", "xfr "})
    EXPECT_EQ(QORHasFeature(QOR_FOURCC(code[0], code[1], code[2], code[3])), 0) << code;
}

TEST_F(StartupTest, InitializeCreatesEngineInBrokerMemoryAndTerminateClearsIt) {
  const auto before = qor_broker::LiveBlockCount();
  QORGlobals* engine = Start();
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(GlobalEngine().load(), engine);
  EXPECT_GT(qor_broker::LiveBlockCount(), before);  // the engine lives in host memory
  // Fetched while the engine is alive and kept, so that the calls after QORTerminate go through
  // the same pointer a host would still hold.
  auto getOption = Proc<QOR_GetOptionProc2>("GetOption");
  ASSERT_NE(getOption, nullptr);
  uint32_t value = 0;
  EXPECT_EQ(getOption(QOR_OPT_LCL, &value), 0u);
  EXPECT_EQ(value, 0x80000u);

  QORTerminate();
  EXPECT_EQ(GlobalEngine().load(), nullptr);
  EXPECT_EQ(qor_broker::LiveBlockCount(), before);
  // A value other than 0 is set first, so that the check below proves the failing call writes 0
  // and does not just leave the variable alone.
  value = 7;
  EXPECT_EQ(getOption(QOR_OPT_LCL, &value), QOR_ERR_PARM);  // the table stays registered
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(Proc<QOR_TerminateProc2>("Terminate")(), QOR_ERR_PARM);
}

// Each pass hides one procedure of the base group and expects start-up to stop with nothing left
// over: no engine, no live block, no registration. QORTerminate then runs without an engine.
TEST_F(StartupTest, MissingBaseProcedureFailsCleanly) {
  const char* base[] = {"DUXRegisterProcAddress", "DUXReportError", "DUXUnregisterInterface",
                        "DUXGetUnregisterCountAddr", "DUXIsMultiThreaded"};
  for (const char* name : base) {
    qor_broker::Reset();
    qor_broker::HideProcedure("DUX", name, name);
    // Counted after the broker has been reset and the procedure hidden, so any difference later
    // comes from QORInitialize alone.
    const auto blocks = qor_broker::LiveBlockCount();
    QOREngineRef engine = nullptr;
    EXPECT_EQ(QORInitialize(&QORBrokerLookup, &engine), 0) << name;
    EXPECT_EQ(engine, nullptr) << name;
    EXPECT_EQ(GlobalEngine().load(), nullptr) << name;
    EXPECT_EQ(qor_broker::LiveBlockCount(), blocks) << name;
    EXPECT_EQ(qor_broker::RegistrationCount(), 0u) << name;
    QORTerminate();
  }
}

TEST_F(StartupTest, MissingContainerOrMemoryProcedureFailsWithoutThrowing) {
  struct Hidden {
    const char *interface, *method, *proc;
  } cases[] = {{"DUXContainerInterface", "NGetInstance", "DUXNGetInstanceProc"},
               {"DUXMemoryInterface", "Free", "DUXMemFreeProc"},
               {"DUXStringInterface", "GetCString", "DUXGetCStringProc"}};
  for (const auto& c : cases) {
    qor_broker::Reset();
    qor_broker::HideProcedure(c.interface, c.method, c.proc);
    qor_broker::BumpUnregisterCounter();  // groups are fetched again only after a change
    EXPECT_EQ(QORInitialize(&QORBrokerLookup, nullptr), 0) << c.method;
    EXPECT_EQ(GlobalEngine().load(), nullptr) << c.method;
    QORTerminate();
  }
  qor_broker::Reset();
  qor_broker::BumpUnregisterCounter();
  // With all procedures visible again, the same process can start normally, so the earlier
  // failures left no lasting state.
  EXPECT_NE(Start(), nullptr);
}

TEST_F(StartupTest, BrokerRefusingTheEngineBlockFailsStartUp) {
  ASSERT_EQ(QORInitDelayed(&QORBrokerLookup), 1);  // acquired: the next Alloc is the engine's
  qor_broker::FailAllocation(1);
  // Taken after QORInitDelayed, because the blocks held by the acquired procedure groups stay and
  // must not count as a leak.
  const auto blocks = qor_broker::LiveBlockCount();
  QOREngineRef engine = nullptr;
  EXPECT_EQ(QORInitialize(&QORBrokerLookup, &engine), 0);
  EXPECT_EQ(engine, nullptr);
  EXPECT_EQ(GlobalEngine().load(), nullptr);
  EXPECT_EQ(qor_broker::LiveBlockCount(), blocks);
  EXPECT_NE(Start(), nullptr);  // nothing half-made stands in the way
}

// The engine argument is read as well as written: a live engine passed in becomes the global one,
// and no new one is made. QORTerminate then destroys it, so the caller must not end it again.
TEST_F(StartupTest, AdoptsOnlyALiveEngine) {
  QORGlobals* own = nullptr;
  ASSERT_EQ(CreateGlobals(&own, nullptr, nullptr), 0u);
  const auto allocations = qor_broker::AllocationCount();
  QOREngineRef engine = reinterpret_cast<QOREngineRef>(own);
  EXPECT_EQ(QORInitialize(&QORBrokerLookup, &engine), 1);
  EXPECT_EQ(reinterpret_cast<QORGlobals*>(engine), own);
  EXPECT_EQ(GlobalEngine().load(), own);
  EXPECT_EQ(qor_broker::AllocationCount(), allocations);  // no second engine
  QORTerminate();  // destroys the adopted engine

  // Neither a destroyed engine nor something else is taken for an engine.
  int notAnEngine = 0;
  // The first handle now points to a destroyed engine, the second to an int on the stack. Both are
  // refused, and no new engine is made in their place.
  for (void* bogus : {static_cast<void*>(own), static_cast<void*>(&notAnEngine)}) {
    engine = static_cast<QOREngineRef>(bogus);
    EXPECT_EQ(QORInitialize(&QORBrokerLookup, &engine), 0);
    EXPECT_EQ(GlobalEngine().load(), nullptr);
    QORTerminate();
  }
}

TEST_F(StartupTest, InitializeExAppliesOrRefusesItsOptionList) {
  struct {
    uint32_t count;
    // The count followed directly by the entries mirrors QOROptionList, which is what the casts
    // below rely on.
    QOROptionEntry entries[2];
  } skipUnknown{2, {{QOR_FOURCC('z', 'z', 'z', 'z'), 1}, {QOR_OPT_OPTL, 100}}},
      unknownKind{1, {{QOR_OPT_CMS, QOR_CMS_DIRECT}, {0, 0}}};
  QORGlobals* engine = Start(reinterpret_cast<const QOROptionList*>(&skipUnknown));
  ASSERT_NE(engine, nullptr);
  uint32_t value = 0;
  // The unknown code comes first in the list, so reading 100 here shows that it was passed over
  // and the entries after it still applied.
  EXPECT_EQ(Proc<QOR_GetOptionProc2>("GetOption")(QOR_OPT_OPTL, &value), 0u);
  EXPECT_EQ(value, 100u);
  QORTerminate();

  const auto blocks = qor_broker::LiveBlockCount();
  EXPECT_EQ(Start(reinterpret_cast<const QOROptionList*>(&unknownKind)), nullptr);
  EXPECT_EQ(GlobalEngine().load(), nullptr);
  EXPECT_EQ(qor_broker::LiveBlockCount(), blocks);  // the half-made engine is gone
}

// The version selects how many bytes are cleared: 80, 88 or 136, with the version number itself in
// the first four. An unknown version must leave the record untouched.
TEST_F(StartupTest, DefaultCallbacksClearsByVersion) {
  auto defaults = Proc<QOR_DefaultCallbacksProc2>("DefaultCallbacks");
  ASSERT_EQ(QORInitDelayed(&QORBrokerLookup), 1);
  defaults = Proc<QOR_DefaultCallbacksProc2>("DefaultCallbacks");
  ASSERT_NE(defaults, nullptr);
  struct Case {
    uint32_t version;
    uint32_t result;
    size_t cleared;  // bytes 4..cleared-1 zero, the rest untouched
  } cases[] = {{1, 0, 80}, {2, 0, 88}, {3, 0, 136}, {0, QOR_ERR_VER, 0}, {4, QOR_ERR_VER, 0}};
  for (const auto& c : cases) {
    // Eight bytes longer than the record and filled with 0xA5, so a write past the end shows up as
    // a changed byte.
    uint8_t bytes[sizeof(QORCallbacks) + 8];
    std::memset(bytes, 0xA5, sizeof bytes);
    EXPECT_EQ(defaults(reinterpret_cast<QORCallbacks*>(bytes), c.version), c.result) << c.version;
    uint32_t version;
    std::memcpy(&version, bytes, 4);
    EXPECT_EQ(version, c.result == 0 ? c.version : 0xA5A5A5A5u) << c.version;
    // For the refused versions cleared is 0, so this loop expects 0xA5 in every byte from 4 on.
    for (size_t i = 4; i < sizeof bytes; ++i)
      ASSERT_EQ(bytes[i], i < c.cleared ? 0 : 0xA5) << "version " << c.version << " byte " << i;
  }
  EXPECT_EQ(defaults(nullptr, 3), QOR_ERR_PARM);
}

TEST_F(StartupTest, InitializeProcedureReadsOnlyItsVersionOfTheRecord) {
  ASSERT_EQ(QORInitDelayed(&QORBrokerLookup), 1);
  auto initialize = Proc<QOR_InitializeProc2>("Initialize");
  auto getGlobals = Proc<QOR_GetQORGlobalsProc2>("GetQORGlobals");
  ASSERT_NE(initialize, nullptr);
  // Seeded with its own address, a non-null value, so that the null written by the failing call
  // can be seen.
  QOREngineRef engine = reinterpret_cast<QOREngineRef>(&engine);
  EXPECT_EQ(getGlobals(&engine), QOR_ERR_GEN);  // no engine yet: null written
  EXPECT_EQ(engine, nullptr);
  EXPECT_EQ(getGlobals(nullptr), QOR_ERR_PARM);
  EXPECT_EQ(Proc<QOR_GetOptionProc2>("GetOption")(QOR_OPT_LCL, nullptr), QOR_ERR_PARM);

  // The engines below take their memory from this host, so each one has to be terminated before
  // the host goes out of scope.
  TestHost host;
  host.withReserve = true;
  struct Case {
    uint32_t version;
    bool reserveKept;
  } cases[] = {{1, false}, {2, true}, {3, true}};
  for (const auto& c : cases) {
    QORCallbacks record = host.Record(c.version);
    record.reserveMemory = &TestHost::ReserveMemory;  // beyond a version-1 record: not read
    // Garbage in the reserved bytes must not affect start-up in any of the three versions.
    std::memset(record.unused88, 0xEE, sizeof record.unused88);
    const auto allocations = host.allocator.allocations;
    ASSERT_EQ(initialize(&record), 0u) << c.version;
    QORGlobals* created = GlobalEngine().load();
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(host.allocator.allocations, allocations + 1) << "the engine comes from the host";
    // reserveMemory counts from version 2 on. In a version 1 record it lies past the part that is
    // read, so the pointer set above is ignored.
    EXPECT_EQ(created->ReserveMemory() != nullptr, c.reserveKept) << c.version;
    EXPECT_EQ(getGlobals(&engine), 0u);
    EXPECT_EQ(reinterpret_cast<QORGlobals*>(engine), created);
    EXPECT_EQ(Proc<QOR_TerminateProc2>("Terminate")(), 0u);
    EXPECT_EQ(GlobalEngine().load(), nullptr);
    EXPECT_EQ(host.allocator.liveBlocks, 0u);
  }

  // No alloc: the runtime heap. A refused version: no engine.
  QORCallbacks record = host.Record(3);
  record.alloc = nullptr;
  record.free = nullptr;
  const auto allocations = host.allocator.allocations;
  ASSERT_EQ(initialize(&record), 0u);
  EXPECT_NE(GlobalEngine().load(), nullptr);
  EXPECT_EQ(host.allocator.allocations, allocations);
  EXPECT_EQ(Proc<QOR_TerminateProc2>("Terminate")(), 0u);
  for (uint32_t version : {0u, 4u}) {
    record = host.Record(version);
    EXPECT_EQ(initialize(&record), QOR_ERR_VER);
    EXPECT_EQ(GlobalEngine().load(), nullptr);
  }
  // The engine's own block refused by the host.
  record = host.Record(3);
  // The engine block is the next allocation asked of the host, so failing one is enough to get
  // QOR_ERR_MEMF.
  host.FailAllocation(1);
  EXPECT_EQ(initialize(&record), QOR_ERR_MEMF);
  EXPECT_EQ(GlobalEngine().load(), nullptr);
}

TEST_F(StartupTest, InitializeExProcedureReportsTheOptionCode) {
  ASSERT_EQ(QORInitDelayed(&QORBrokerLookup), 1);
  auto initializeEx = Proc<QOR_InitializeExProc2>("InitializeEx");
  TestHost host;
  QORCallbacks record = host.Record(3);
  struct {
    uint32_t count;
    QOROptionEntry entries[2];
  } list{2, {{QOR_OPT_OPTL, 7}, {QOR_OPT_KPTC, 1}}};
  EXPECT_EQ(initializeEx(&record, reinterpret_cast<const QOROptionList*>(&list)), QOR_ERR_PARM);
  EXPECT_EQ(GlobalEngine().load(), nullptr);
  EXPECT_EQ(host.allocator.liveBlocks, 0u);
  // Only the first entry is replaced and the second stays as it was, yet the code changes from
  // QOR_ERR_PARM to QOR_ERR_UCMS. The caller thus learns which kind of refusal occurred, and the
  // host's memory is back at 0 blocks both times.
  list.entries[0] = {QOR_OPT_CMS, QOR_CMS_ICM};
  EXPECT_EQ(initializeEx(&record, reinterpret_cast<const QOROptionList*>(&list)), QOR_ERR_UCMS);
  EXPECT_EQ(host.allocator.liveBlocks, 0u);
}

// The first engine lives in broker memory and the second in the test host's. The Terminate
// procedure ends only the current global engine, the second, so the first has to be ended through
// its own pointer.
TEST_F(StartupTest, InitializeWhileAnEngineExistsReplacesTheGlobalEngine) {
  QORGlobals* first = Start();
  ASSERT_NE(first, nullptr);
  TestHost host;
  QORCallbacks record = host.Record(3);
  ASSERT_EQ(Proc<QOR_InitializeProc2>("Initialize")(&record), 0u);
  QORGlobals* second = GlobalEngine().load();
  EXPECT_NE(second, first);
  EXPECT_TRUE(QORGlobals::IsLive(first));  // not destroyed: the host may hand it back
  EXPECT_EQ(Proc<QOR_TerminateProc2>("Terminate")(), 0u);
  EXPECT_EQ(Terminate(first), 0u);
  EXPECT_EQ(Terminate(first), QOR_ERR_GEN);  // stale
}

}  // namespace
