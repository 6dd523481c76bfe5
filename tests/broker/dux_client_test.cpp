// The broker client: acquisition, its failure paths and retries, registration, errors,
// atoms, reports and the container fast path, against the broker stand-in.
#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "qor_broker/qor_broker.h"
#include "runtime/dux_client.h"
#include "runtime/dux_procs.h"

using DUX_T_MT::CDUXError;
using DUX_T_MT::gDUXProcs;

namespace {

constexpr size_t kBaseProcs = 5, kContainerProcs = 16, kErrorProcs = 8, kStringProcs = 4, kMemoryProcs = 4;
// The sum is 37, the length of the lookup log after a full fetch. These numbers must follow the
// client's tables when procedures are added or removed.
constexpr size_t kAllProcs = kBaseProcs + kContainerProcs + kErrorProcs + kStringProcs + kMemoryProcs;

size_t CountLookups(const char* interfaceName) {
  // The slash ends the interface name. Without it, "DUX" would also match entries of
  // "DUXContainerInterface".
  std::string prefix = std::string(interfaceName) + "/";
  auto log = qor_broker::LookupLog();
  return std::count_if(log.begin(), log.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
}

// Every test starts released, with a fresh broker whose counter forces a full fetch.
class DUXClient : public ::testing::Test {
 protected:
  void SetUp() override { Fresh(); }
  void TearDown() override {
    ReleaseHostInterfaces();
    qor_broker::Reset();
  }
  // The client's state is global and outlives a test. Release makes the next acquisition do its
  // work again, and the changed counter keeps it from reusing groups fetched earlier.
  static void Fresh() {
    ReleaseHostInterfaces();
    qor_broker::Reset();
    qor_broker::BumpUnregisterCounter();
  }
};

TEST_F(DUXClient, AcquiresEveryGroupAndRefetchesOnlyWhatTheCounterInvalidated) {
  ASSERT_EQ(AcquireHostInterfaces(&QORBrokerLookup), 1u);
  EXPECT_TRUE(DUXIsAcquired());
  EXPECT_EQ(qor_broker::LookupLog().size(), kAllProcs);
  // The container group is fetched from its last procedure to its first.
  auto log = qor_broker::LookupLog();
  // Entries 0 to 4 are the base procedures, so the container group fills entries 5 to 20.
  EXPECT_EQ(log[kBaseProcs], "DUXContainerInterface/GetOffsetToPrimaryInstance/DUXGetOffsetToPrimaryInstProc");
  EXPECT_EQ(log[kBaseProcs + kContainerProcs - 1], "DUXContainerInterface/NewFullContainer/DUXNewFullContainerV5Proc");

  qor_broker::ClearLookupLog();
  EXPECT_EQ(AcquireHostInterfaces(&QORBrokerLookup), 1u);  // already acquired
  EXPECT_TRUE(qor_broker::LookupLog().empty());

  ReleaseHostInterfaces();
  EXPECT_FALSE(DUXIsAcquired());
  ASSERT_EQ(AcquireHostInterfaces(&QORBrokerLookup), 1u);
  // The log was cleared before this acquisition, so it holds the five base lookups alone. They are
  // needed each time because the counter's address is among what the base group supplies.
  EXPECT_EQ(qor_broker::LookupLog().size(), kBaseProcs);  // counter unchanged: groups reused
  EXPECT_EQ(CountLookups("DUX"), kBaseProcs);

  ReleaseHostInterfaces();
  qor_broker::ClearLookupLog();
  // With the counter changed, the next acquisition may not trust any stored group and fetches all
  // 37 procedures.
  qor_broker::BumpUnregisterCounter();
  ASSERT_EQ(AcquireHostInterfaces(&QORBrokerLookup), 1u);
  EXPECT_EQ(qor_broker::LookupLog().size(), kAllProcs);
  EXPECT_EQ(AcquireHostInterfaces(nullptr), 1u);  // acquired wins over a null lookup
  // Once released, a null lookup can no longer be covered by an existing acquisition and fails.
  ReleaseHostInterfaces();
  EXPECT_EQ(AcquireHostInterfaces(nullptr), 0u);
}

// One procedure to hide, and how acquisition is expected to report its absence.
struct HiddenCase {
  const char* interfaceName;
  const char* method;
  const char* proc;
  bool raises;  // "Missing Interface" instead of a result of 0
};

class DUXClientHidden : public DUXClient, public ::testing::WithParamInterface<HiddenCase> {};

// A missing procedure fails acquisition, leaves it unacquired, and a retry after the
// procedure reappears fetches that group again instead of trusting a partial fetch.
TEST_P(DUXClientHidden, FailsThenRetrySucceedsWithFreshProcedures) {
  const HiddenCase& c = GetParam();
  // An earlier complete acquisition, so that the error group exists when the failure is raised.
  ASSERT_EQ(AcquireHostInterfaces(&QORBrokerLookup), 1u);
  ReleaseHostInterfaces();
  // Without this the groups would be reused from the first acquisition, and a hidden procedure
  // outside the base group would go unnoticed.
  qor_broker::BumpUnregisterCounter();

  qor_broker::HideProcedure(c.interfaceName, c.method, c.proc);
  if (c.raises) {
    try {
      AcquireHostInterfaces(&QORBrokerLookup);
      // Reached only when the acquisition returns normally. The macro records a failure without
      // throwing, so the handler below does not swallow it.
      ADD_FAILURE() << "no exception";
    } catch (const CDUXError& e) {
      EXPECT_STREQ(e.what(), "Missing Interface");
    }
  } else {
    EXPECT_EQ(AcquireHostInterfaces(&QORBrokerLookup), 0u);
  }
  EXPECT_FALSE(DUXIsAcquired());

  // Not acquired: nothing is reported or registered.
  DUXReportError("lost");
  EXPECT_TRUE(qor_broker::ErrorReports().empty());
  const DUXProcTriple triple{"M", "P", reinterpret_cast<DUXProcPtr>(&QORBrokerReset)};
  EXPECT_EQ(RegisterProcs(&triple, 1, "I"), 0u);
  // The client itself refuses, so the broker does not even see an attempt.
  EXPECT_EQ(qor_broker::RegistrationAttempts(), 0u);

  qor_broker::ShowAllProcedures();
  qor_broker::ClearLookupLog();
  ASSERT_EQ(AcquireHostInterfaces(&QORBrokerLookup), 1u);  // the counter did not change since the failure
  const std::string failed = c.interfaceName;
  // The expected number is the whole group, not just the procedures still outstanding. Hiding one
  // error procedure, for example, must lead to all 8 being looked up again.
  EXPECT_EQ(CountLookups(c.interfaceName), failed == "DUX" ? kBaseProcs
                                           : failed == "DUXContainerInterface" ? kContainerProcs
                                           : failed == "DUXErrorInterface"     ? kErrorProcs
                                           : failed == "DUXStringInterface"    ? kStringProcs
                                                                               : kMemoryProcs);
  // Asked of the broker directly and after the count above, because this lookup is logged as well.
  EXPECT_NE(QORBrokerLookup(c.interfaceName, c.method, c.proc), nullptr);
  EXPECT_EQ(RegisterProcs(&triple, 1, "I"), 1u);
  DUXReportError("kept");
  EXPECT_EQ(qor_broker::ErrorReports(), std::vector<std::string>{"kept"});
}

// Covers each group at least once. The method names serve as test name suffixes, so they have to
// be unique in this list and made of characters a test name allows.
INSTANTIATE_TEST_SUITE_P(
    Procedures, DUXClientHidden,
    ::testing::Values(HiddenCase{"DUX", "DUXIsMultiThreaded", "DUXIsMultiThreaded", false},
                      HiddenCase{"DUX", "DUXRegisterProcAddress", "DUXRegisterProcAddress", false},
                      HiddenCase{"DUXContainerInterface", "NewFullContainer", "DUXNewFullContainerV5Proc", true},
                      HiddenCase{"DUXErrorInterface", "GetID", "DUXErrorGetIDProc", false},
                      HiddenCase{"DUXStringInterface", "GetCString", "DUXGetCStringProc", false},
                      HiddenCase{"DUXMemoryInterface", "Alloc", "DUXMemAllocProc", true}),
    [](const ::testing::TestParamInfo<HiddenCase>& info) { return std::string(info.param.method); });

TEST_F(DUXClient, AFailedGroupLeavesNoProcedureOfThatGroupBehind) {
  qor_broker::HideProcedure("DUXErrorInterface", "NewError", "DUXNewErrorProc");  // fetched last of its group
  EXPECT_EQ(AcquireHostInterfaces(&QORBrokerLookup), 0u);
  // These were found before the missing one, so the null values show that a failed fetch clears
  // what it had already stored.
  EXPECT_EQ(gDUXProcs.error.getID, nullptr);
  EXPECT_EQ(gDUXProcs.error.getComponent, nullptr);
  // The release slot falls back to a function that does nothing instead of null, so code holding
  // an error can call it without a check.
  EXPECT_EQ(gDUXProcs.error.release, &DUX_T_MT::NoOpErrorRef);
  // What was raised with a half-fetched error group would hold no broker error.
  CDUXError e("text", "QOR", 1);
  EXPECT_EQ(e.Error(), nullptr);
  EXPECT_STREQ(e.what(), "Invalid CDUXError");
}

// Records each callback under its name, so that the order across several hooks can be compared.
// The log is held by reference and must outlive the hook.
struct Hook : DUX_T_MT::LazyTerminate {
  explicit Hook(std::vector<std::string>& log, const char* name, bool accept = true)
      : log_(log), name_(name), accept_(accept) {}
  bool OnAcquire() override {
    log_.push_back(name_ + ".acquire");
    // An exception from a hook must not leave AcquireHostInterfaces; the test expects it to become
    // a result of 0.
    if (!accept_) throw std::runtime_error("refused");
    return true;
  }
  void OnTerminate() override { log_.push_back(name_ + ".terminate"); }
  void OnDetach() override { log_.push_back(name_ + ".detach"); }
  std::vector<std::string>& log_;
  std::string name_;
  bool accept_;
};

TEST_F(DUXClient, ARefusingHookFailsAcquisitionAfterTheHooksBeforeItTerminate) {
  std::vector<std::string> log;
  {
    // Each new hook goes to the front of the list, so construction runs opposite to the order of
    // the callbacks.
    Hook refusing(log, "c", false);
    Hook second(log, "b");
    Hook first(log, "a");  // constructed last: first in the list
    EXPECT_EQ(AcquireHostInterfaces(&QORBrokerLookup), 0u);
    EXPECT_FALSE(DUXIsAcquired());
    // The refusing hook gets no terminate call, since it did not finish acquiring. The others are
    // terminated in list order, not in reverse.
    EXPECT_EQ(log, (std::vector<std::string>{"a.acquire", "b.acquire", "c.acquire", "a.terminate", "b.terminate"}));
  }
  log.clear();
  {
    Hook only(log, "a");
    ASSERT_EQ(AcquireHostInterfaces(&QORBrokerLookup), 1u);
    ReleaseHostInterfaces();
    // A single hook is acquired once and terminated once, and an ordinary release does not call
    // its detach.
    EXPECT_EQ(log, (std::vector<std::string>{"a.acquire", "a.terminate"}));
  }
}

TEST_F(DUXClient, RegisterProcsStopsAtTheFirstRefusal) {
  ASSERT_EQ(AcquireHostInterfaces(&QORBrokerLookup), 1u);
  const DUXProcPtr f = reinterpret_cast<DUXProcPtr>(&QORBrokerReset);
  const DUXProcTriple triples[] = {{"A", "QOR_AProc2", f}, {"B", "QOR_BProc2", f}, {"C", "QOR_CProc2", f},
                                   {"D", "QOR_DProc2", f}, {"E", "QOR_EProc2", f}};
  // A and B are accepted, the third attempt, C, is refused.
  qor_broker::RefuseRegistration(3);
  EXPECT_EQ(RegisterProcs(triples, 5, "QORInterface2"), 0u);
  EXPECT_EQ(qor_broker::RegistrationAttempts(), 3u);  // D and E were not offered
  // What was accepted before the refusal stays registered; RegisterProcs does not undo it.
  EXPECT_EQ(qor_broker::RegistrationCount("QORInterface2"), 2u);
  EXPECT_EQ(qor_broker::RegisteredProc("QORInterface2", "B", "QOR_BProc2"), f);
  EXPECT_EQ(qor_broker::RegisteredProc("QORInterface2", "C", "QOR_CProc2"), nullptr);
  EXPECT_EQ(RegisterProcs(triples, 5, "QORInterface2"), 1u);
  // A and B are offered a second time, yet the count is 5 and not 7, so registering the same names
  // again replaces the entry.
  EXPECT_EQ(qor_broker::RegistrationCount("QORInterface2"), 5u);
  // An empty list succeeds, and the null pointer is not read.
  EXPECT_EQ(RegisterProcs(nullptr, 0, "QORInterface2"), 1u);
}

TEST_F(DUXClient, CDUXErrorHoldsOneReferencePerCopy) {
  ASSERT_EQ(AcquireHostInterfaces(&QORBrokerLookup), 1u);
  const size_t errors = qor_broker::LiveErrorCount();
  const size_t atoms = qor_broker::LiveAtomCount();
  {
    CDUXError e("QORBitDepthConv::Convert", "QOR", 0x7061726Du);
    DUXErrorRef ref = e.Error();
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(qor_broker::ErrorRefCount(ref), 1u);
    {
      CDUXError copy(e);
      // A default-constructed error has no text of its own and answers with the fixed one until
      // something is assigned.
      CDUXError assigned;
      EXPECT_STREQ(assigned.what(), "Invalid CDUXError");
      assigned = copy;
      // The three references belong to e, copy and assigned. Leaving the scope drops two of them.
      EXPECT_EQ(qor_broker::ErrorRefCount(ref), 3u);
      EXPECT_STREQ(assigned.what(), "QORBitDepthConv::Convert");
      CDUXError& alias = assigned;
      // The count has to stay at 3: an extra reference would leak the error, and one too few would
      // free it while still in use.
      assigned = alias;  // self-assignment keeps the one reference
      EXPECT_EQ(qor_broker::ErrorRefCount(ref), 3u);
    }
    EXPECT_EQ(qor_broker::ErrorRefCount(ref), 1u);
    // The added reference belongs to the receiver, which has to release it independently of e. The
    // next lines play that part.
    DUXErrorRef forHost = e.AddRefForHost();
    EXPECT_EQ(qor_broker::ErrorRefCount(ref), 2u);
    gDUXProcs.error.release(forHost);
    CDUXError core(DUX_CORE_ERROR_GENERIC);
    EXPECT_NE(core.Error(), nullptr);
  }
  // Checked after the scope has ended, when every CDUXError has given its reference back. The atom
  // count shows that reading the text left no atom behind.
  EXPECT_EQ(qor_broker::LiveErrorCount(), errors);
  EXPECT_EQ(qor_broker::LiveAtomCount(), atoms);
}

TEST_F(DUXClient, ThrowDUXErrorMapsTAV1ToOutOfMemoryAndReleasesWhatItTook) {
  ASSERT_EQ(AcquireHostInterfaces(&QORBrokerLookup), 1u);
  const size_t errors = qor_broker::LiveErrorCount();
  const size_t atoms = qor_broker::LiveAtomCount();
  struct Case {
    const char* component;
    uint32_t id;
    // Both parts must match exactly. "DUX" with 1 rules out a test of the ID alone, "TAV" with 2 a
    // test of the component alone, and "TAVX" a comparison by prefix.
    bool outOfMemory;
  } cases[] = {{"TAV", 1, true}, {"TAV", 2, false}, {"DUX", 1, false}, {"TAVX", 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.component) + "/" + std::to_string(c.id));
    DUXErrorRef ref = gDUXProcs.error.newError("msg", c.component, c.id, nullptr, nullptr);
    if (c.outOfMemory) {
      // The error is released on this path too, although std::bad_alloc cannot carry it; the live
      // counts below check that.
      EXPECT_THROW(ThrowDUXError(ref), std::bad_alloc);
    } else {
      try {
        ThrowDUXError(ref);
      } catch (const CDUXError& e) {
        EXPECT_STREQ(e.what(), "msg");
        // The exception holds the same error that was passed in. ThrowDUXError takes over the
        // caller's reference, so this test does not release ref itself.
        EXPECT_EQ(e.Error(), ref);
      }
    }
    // By now the exception has been destroyed, so a surplus reference would show as a live error.
    EXPECT_EQ(qor_broker::LiveErrorCount(), errors);
    EXPECT_EQ(qor_broker::LiveAtomCount(), atoms);
  }
  // The broker's own out-of-memory core error.
  EXPECT_THROW(ThrowDUXError(gDUXProcs.error.getCoreError(DUX_CORE_ERROR_OUT_OF_MEMORY)), std::bad_alloc);
  // Without an error to wrap, the call still throws, so callers can rely on it not returning.
  EXPECT_THROW(ThrowDUXError(nullptr), CDUXError);
}

TEST_F(DUXClient, StringAtomsShareTextAndANullAtomIsOutOfMemory) {
  ASSERT_EQ(AcquireHostInterfaces(&QORBrokerLookup), 1u);
  const size_t atoms = qor_broker::LiveAtomCount();
  {
    std::string copy = "QORShaderImpl";
    DUXStringAtom a("QORShaderImpl");
    DUXStringAtom b(copy.c_str());
    DUXStringAtom c("QORBitDepthConverterImpl");
    // Pointer equality is meant: the two atoms come from different buffers and must share one
    // text.
    EXPECT_EQ(a.Text(), b.Text());
    EXPECT_NE(a.Text(), c.Text());
    EXPECT_STREQ(c.Text(), "QORBitDepthConverterImpl");
  }
  EXPECT_EQ(qor_broker::LiveAtomCount(), atoms);
  qor_broker::FailStringAtom(1);
  // The broker signals failure with a null atom, which the constructor turns into an exception, so
  // a constructed DUXStringAtom holds a real one.
  EXPECT_THROW(DUXStringAtom("x"), std::bad_alloc);
}

TEST_F(DUXClient, ReportErrorReachesTheBrokerOnlyWhileAcquired) {
  DUXReportError("before");
  ASSERT_EQ(AcquireHostInterfaces(&QORBrokerLookup), 1u);
  DUXReportError("unknown DUX error");
  DUXReportError(nullptr);
  ReleaseHostInterfaces();
  DUXReportError("after");
  // Messages sent outside the acquired period are dropped, not kept for later. The null message
  // arrives as an empty string.
  EXPECT_EQ(qor_broker::ErrorReports(), (std::vector<std::string>{"unknown DUX error", ""}));
}

// Counts its destructions through a pointer, so the count can still be read when the object is
// gone. Its memory comes from the broker by way of DUXObject.
struct Contained : DUXObject {
  explicit Contained(int* destroyed) : destroyed_(destroyed) {}
  ~Contained() override { ++*destroyed_; }
  int* destroyed_;
};

TEST_F(DUXClient, HandleToObjectUsesThePrimaryInstanceOrAsksTheBroker) {
  ASSERT_EQ(AcquireHostInterfaces(&QORBrokerLookup), 1u);
  const size_t blocks = qor_broker::LiveBlockCount();
  int destroyed = 0;
  auto* object = new Contained(&destroyed);
  EXPECT_EQ(qor_broker::LiveBlockCount(), blocks + 1);  // broker memory
  DUXContainerRef handle = nullptr;
  {
    DUXStringAtom impl("QORShaderImpl");
    DUXStringAtom iface("QORShaderInterface");
    ASSERT_EQ(DUXNewFullContainer(&handle, static_cast<DUXObject*>(object), impl, &DUXContainerDeleter, iface),
              nullptr);
    int second = 0;
    DUXStringAtom secondImpl("QORBitDepthConverterImpl");
    // A second implementation, so that the lookups below cover both the primary record and one
    // that needs the broker's search.
    ASSERT_EQ(gDUXProcs.container.registerInstance(handle, &second, secondImpl.Atom()), nullptr);

    // Shows that later calls use the stored pointer: a new lookup of this procedure would now
    // fail.
    qor_broker::HideProcedure("DUXContainerInterface", "NGetInstance", "DUXNGetInstanceProc");  // fetched already
    EXPECT_EQ(DUXHandleToObject(handle, "QORShaderImpl"), object);
    EXPECT_EQ(DUXHandleToObject(handle, "QORBitDepthConverterImpl"), &second);
    EXPECT_EQ(DUXGetInstance(handle, impl), object);
    // An unknown implementation and a null handle both end in an exception and not in a null
    // object.
    EXPECT_THROW(DUXHandleToObject(handle, "NoSuchImpl"), CDUXError);
    EXPECT_THROW(DUXHandleToObject(nullptr, "QORShaderImpl"), CDUXError);
  }
  // Drops the last reference, so the broker runs DUXContainerDeleter, which destroys the object
  // and returns its memory.
  gDUXProcs.container.release(handle);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(qor_broker::LiveBlockCount(), blocks);
  DUXContainerDeleter(nullptr);

  qor_broker::FailAllocation(1);
  // The allocation fails before the constructor runs, so nothing needs to be destroyed. The
  // failure is used up by this call and has to be armed again for the next one.
  EXPECT_THROW(new Contained(&destroyed), std::bad_alloc);
  qor_broker::FailAllocation(1);
  // Unlike operator new above, this function reports failure by returning null.
  EXPECT_EQ(DUXMemAlloc(16), nullptr);
  void* block = DUXMemAlloc(16);
  ASSERT_NE(block, nullptr);
  DUXMemFree(block);
  DUXMemFree(nullptr);
  EXPECT_EQ(qor_broker::LiveBlockCount(), blocks);
}

// Last in this suite: detach makes the host-release slots no-ops for good (until a later
// acquisition with a changed counter fetches the groups again).
TEST_F(DUXClient, AfterDetachReleasingAnErrorCallsNothingInTheHost) {
  ASSERT_EQ(AcquireHostInterfaces(&QORBrokerLookup), 1u);
  std::vector<std::string> log;
  Hook hook(log, "a");
  DUXErrorRef ref;
  {
    CDUXError e("held", "QOR", 1);
    ref = e.Error();
    // Called while e still holds a reference. When e is destroyed at the end of the scope, its
    // release goes to the no-op, which is why the count below stays at 1.
    ForgetHostInterfaces();
    // Detaching calls the detach callback alone; terminate does not run.
    EXPECT_EQ(log, std::vector<std::string>{"a.detach"});
  }
  EXPECT_EQ(qor_broker::ErrorRefCount(ref), 1u);  // the host was not called
  ReleaseHostInterfaces();
  // Changes the counter, so the acquisition that follows fetches the error group again and
  // replaces the no-op with the broker's release.
  Fresh();
  ASSERT_EQ(AcquireHostInterfaces(&QORBrokerLookup), 1u);
  EXPECT_NE(gDUXProcs.error.release, &DUX_T_MT::NoOpErrorRef);
  // Gives back the reference that was left over from the detach, this time through the broker.
  gDUXProcs.error.release(ref);
  EXPECT_EQ(qor_broker::ErrorRefCount(ref), 0u);
}

}  // namespace
