// The broker stand-in answers the procedures the engine fetches as a real broker would.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qor/broker.h"
#include "qor_broker/qor_broker.h"

namespace {

// Looks up a procedure by interface, method and procedure name and casts it to Fn. Nothing checks
// the result, so a missing procedure comes back as a null pointer and Fn must match the real
// signature.
template <class Fn>
Fn Get(const char* i, const char* m, const char* p) {
  return reinterpret_cast<Fn>(QORBrokerLookup(i, m, p));
}

class BrokerStandIn : public ::testing::Test {
 protected:
  // The broker's state is global, so it is reset on both sides of a test. The procedure members
  // below are looked up during construction, before this reset, which is why the lookup log starts
  // empty in the test body.
  void SetUp() override { qor_broker::Reset(); }
  void TearDown() override { qor_broker::Reset(); }

  DUXNewStringAtomProc newAtom = Get<DUXNewStringAtomProc>("DUXStringInterface", "NewStringAtom", "DUXNewStringAtomProc");
  DUXDeleteStringAtomProc deleteAtom =
      Get<DUXDeleteStringAtomProc>("DUXStringInterface", "DeleteStringAtom", "DUXDeleteStringAtomProc");
  DUXGetCStringProc cString = Get<DUXGetCStringProc>("DUXStringInterface", "GetCString", "DUXGetCStringProc");
  DUXNewErrorProc newError = Get<DUXNewErrorProc>("DUXErrorInterface", "NewError", "DUXNewErrorProc");
  DUXGetCoreErrorProc coreError = Get<DUXGetCoreErrorProc>("DUXErrorInterface", "GetCoreError", "DUXGetCoreErrorProc");
  DUXErrorAddRefProcV2 errorAddRef = Get<DUXErrorAddRefProcV2>("DUXErrorInterface", "AddRef", "DUXErrorAddRefProcV2");
  DUXErrorReleaseProc errorRelease = Get<DUXErrorReleaseProc>("DUXErrorInterface", "Release", "DUXErrorReleaseProc");
  DUXErrorGetMessageProc errorMessage =
      Get<DUXErrorGetMessageProc>("DUXErrorInterface", "GetErrorMessage", "DUXErrorGetMessageProc");
  DUXErrorGetComponentProc errorComponent =
      Get<DUXErrorGetComponentProc>("DUXErrorInterface", "GetComponent", "DUXErrorGetComponentProc");
  DUXErrorGetIDProc errorID = Get<DUXErrorGetIDProc>("DUXErrorInterface", "GetID", "DUXErrorGetIDProc");

  // Takes over the caller's reference: the text is copied before the atom is deleted, since the
  // characters belong to the atom. A null atom gives an empty string.
  std::string Text(DUXAtomRef atom) {
    std::string t = atom ? cString(atom) : "";
    deleteAtom(atom);
    return t;
  }
};

TEST_F(BrokerStandIn, LookupFindsBrokerAndRegisteredProceduresUnlessHidden) {
  EXPECT_NE(QORBrokerLookup("DUX", "DUXRegisterProcAddress", "DUXRegisterProcAddress"), nullptr);
  EXPECT_NE(QORBrokerLookup("DUXMemoryInterface", "Free", "DUXMemFreeProc"), nullptr);
  EXPECT_EQ(QORBrokerLookup("DUXMemoryInterface", "Free", "DUXMemFree"), nullptr);  // wrong procedure name
  EXPECT_EQ(QORBrokerLookup(nullptr, "Free", "DUXMemFreeProc"), nullptr);

  auto reg = Get<DUXRegisterProcAddressProc>("DUX", "DUXRegisterProcAddress", "DUXRegisterProcAddress");
  // Any function address would do here. It is only stored and compared, not called through this
  // pointer.
  DUXProcPtr proc = reinterpret_cast<DUXProcPtr>(&QORBrokerReset);
  ASSERT_EQ(reg("QORInterface2", "GetOption", "QOR_GetOptionProc2", proc), 1u);
  EXPECT_EQ(QORBrokerLookup("QORInterface2", "GetOption", "QOR_GetOptionProc2"), proc);
  // The third name is part of the key, so asking for another version of a registered procedure
  // finds nothing.
  EXPECT_EQ(QORBrokerLookup("QORInterface2", "GetOption", "QOR_GetOptionProc"), nullptr);
  EXPECT_EQ(qor_broker::RegisteredProc("QORInterface2", "GetOption", "QOR_GetOptionProc2"), proc);

  // Hiding has to work both for a procedure registered by a client and for one the broker provides
  // itself.
  qor_broker::HideProcedure("QORInterface2", "GetOption", "QOR_GetOptionProc2");
  qor_broker::HideProcedure("DUX", "DUXReportError", "DUXReportError");
  EXPECT_EQ(QORBrokerLookup("QORInterface2", "GetOption", "QOR_GetOptionProc2"), nullptr);
  EXPECT_EQ(QORBrokerLookup("DUX", "DUXReportError", "DUXReportError"), nullptr);
  qor_broker::ShowAllProcedures();
  EXPECT_NE(QORBrokerLookup("DUX", "DUXReportError", "DUXReportError"), nullptr);
  // The body makes ten lookups and nine are logged. The direct calls to RegisteredProc add none.
  EXPECT_EQ(qor_broker::LookupLog().size(), 9u);
}

TEST_F(BrokerStandIn, RefusesTheNthRegistrationAndUnregistersByInterface) {
  auto reg = Get<DUXRegisterProcAddressProc>("DUX", "DUXRegisterProcAddress", "DUXRegisterProcAddress");
  auto unreg = Get<DUXUnregisterInterfaceProc>("DUX", "DUXUnregisterInterface", "DUXUnregisterInterface");
  // The trailing call runs the fetched getter at once. The result is the counter's address, so
  // each later read through it sees the current value.
  auto counter = Get<DUXGetUnregisterCountAddrProc>("DUX", "DUXGetUnregisterCountAddr", "DUXGetUnregisterCountAddr")();
  DUXProcPtr proc = reinterpret_cast<DUXProcPtr>(&QORBrokerReset);

  // The number counts attempts from here on, so the second call is refused and the same triple is
  // accepted on the third.
  qor_broker::RefuseRegistration(2);
  EXPECT_EQ(reg("A", "m1", "p1", proc), 1u);
  EXPECT_EQ(reg("A", "m2", "p2", proc), 0u);
  EXPECT_EQ(reg("A", "m2", "p2", proc), 1u);  // only the n-th is refused
  EXPECT_EQ(reg("B", "m1", "p1", proc), 1u);
  EXPECT_EQ(reg("B", "m1", nullptr, proc), 0u);
  // Accepted are A/m1, A/m2 and B/m1. The five attempts also include the refused one and the one
  // without a procedure name.
  EXPECT_EQ(qor_broker::RegistrationCount(), 3u);
  EXPECT_EQ(qor_broker::RegistrationAttempts(), 5u);
  EXPECT_EQ(qor_broker::RegistrationCount("A"), 2u);

  const uint32_t before = *counter;
  // Removing an interface raises the counter once, not once per procedure: A had two registrations
  // and the counter moves by 1. Clients compare this value to learn that fetched procedures may be
  // outdated.
  EXPECT_EQ(unreg("A"), 1u);
  EXPECT_EQ(*counter, before + 1);
  EXPECT_EQ(qor_broker::RegistrationCount("A"), 0u);
  EXPECT_EQ(qor_broker::RegistrationCount("B"), 1u);
  EXPECT_EQ(unreg("A"), 0u);  // nothing left: the counter stays
  EXPECT_EQ(*counter, before + 1);
  qor_broker::BumpUnregisterCounter();
  EXPECT_EQ(*counter, before + 2);
}

TEST_F(BrokerStandIn, ErrorsCountReferencesAndCarryMessageComponentAndID) {
  // Live counts are compared with a starting value, so the test does not depend on how many errors
  // the broker already holds.
  const size_t live = qor_broker::LiveErrorCount();
  DUXErrorRef e = newError("disk on fire", "QOR", 0x70617266u, nullptr, nullptr);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(qor_broker::ErrorRefCount(e), 1u);
  errorAddRef(e);
  EXPECT_EQ(qor_broker::ErrorRefCount(e), 2u);
  EXPECT_EQ(Text(errorMessage(e)), "disk on fire");
  EXPECT_EQ(Text(errorComponent(e)), "QOR");
  EXPECT_EQ(errorID(e), 0x70617266u);
  errorRelease(e);
  EXPECT_EQ(qor_broker::LiveErrorCount(), live + 1);
  errorRelease(e);
  EXPECT_EQ(qor_broker::LiveErrorCount(), live);
  // The reference is used after its last release on purpose. The broker has to recognise a dead
  // reference and answer 0 without touching freed memory.
  EXPECT_EQ(qor_broker::ErrorRefCount(e), 0u);
  errorRelease(e);  // stale: ignored
  EXPECT_EQ(errorID(e), 0u);

  DUXErrorRef generic = coreError(0);
  DUXErrorRef oom = coreError(1);
  ASSERT_NE(generic, nullptr);
  ASSERT_NE(oom, nullptr);
  // Codes 0 and 1 have core errors, a code without one gives null.
  EXPECT_EQ(coreError(7), nullptr);
  EXPECT_EQ(Text(errorComponent(oom)), "TAV");
  EXPECT_EQ(errorID(oom), 1u);
  EXPECT_NE(Text(errorComponent(generic)), "TAV");
  errorRelease(generic);
  errorRelease(oom);
  // One release more than was taken. The error must still answer afterwards, and core errors do
  // not appear in the live count.
  errorRelease(oom);  // core errors outlive their users
  EXPECT_EQ(errorID(oom), 1u);
  EXPECT_EQ(qor_broker::LiveErrorCount(), live);
}

TEST_F(BrokerStandIn, StringAtomsAreInternedAndCounted) {
  const size_t live = qor_broker::LiveAtomCount();
  std::string a1Text = "QORShaderImpl";
  std::string a2Text = "QORShaderImpl";  // a different buffer, the same text
  DUXAtomRef a1 = newAtom(a1Text.c_str());
  DUXAtomRef a2 = newAtom(a2Text.c_str());
  DUXAtomRef b = newAtom("QORBitDepthConverterImpl");
  ASSERT_TRUE(a1 && a2 && b);
  // Compares addresses, not text. Equal text must yield the same character pointer, since clients
  // compare names by pointer.
  EXPECT_EQ(cString(a1), cString(a2));
  EXPECT_NE(cString(a1), cString(b));
  EXPECT_STREQ(cString(b), "QORBitDepthConverterImpl");
  // Both creations share one atom and each added a reference, so each needs its own deletion
  // below.
  EXPECT_EQ(qor_broker::AtomRefCount(a1), 2u);
  deleteAtom(a1);
  deleteAtom(a2);
  deleteAtom(b);
  EXPECT_EQ(qor_broker::LiveAtomCount(), live);
  EXPECT_EQ(cString(b), nullptr);  // stale

  // The second creation from here fails even though its text is already interned, so the failure
  // applies to the call and not only to new text.
  qor_broker::FailStringAtom(2);
  DUXAtomRef first = newAtom("x");
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(newAtom("x"), nullptr);
  deleteAtom(first);
}

int gDeleted = 0;
// Counts only calls with an object, so a value of 1 shows that the container passed its object on.
void CountingDeleter(void* object) {
  if (object) ++gDeleted;
}

TEST_F(BrokerStandIn, ContainersExposeThePrimaryInstanceAndDeleteTheirObject) {
  auto newFull = Get<DUXNewFullContainerV5Proc>("DUXContainerInterface", "NewFullContainer", "DUXNewFullContainerV5Proc");
  auto addRef = Get<DUXAddRefContainerV2Proc>("DUXContainerInterface", "AddRef", "DUXAddRefContainerV2Proc");
  auto release = Get<DUXReleaseContainerProc>("DUXContainerInterface", "Release", "DUXReleaseContainerProc");
  auto nGet = Get<DUXNGetInstanceProc>("DUXContainerInterface", "NGetInstance", "DUXNGetInstanceProc");
  auto regInstance =
      Get<DUXRegisterInstanceV2Proc>("DUXContainerInterface", "RegisterInstance", "DUXRegisterInstanceV2Proc");
  // The getter is called right away, leaving the byte offset from the container's address to its
  // primary instance record.
  auto offset = Get<DUXGetOffsetToPrimaryInstProc>("DUXContainerInterface", "GetOffsetToPrimaryInstance",
                                                   "DUXGetOffsetToPrimaryInstProc")();
  const size_t liveAtoms = qor_broker::LiveAtomCount();
  const size_t liveContainers = qor_broker::LiveContainerCount();

  int object = 0, other = 0;
  DUXAtomRef impl = newAtom("QORShaderImpl");
  DUXAtomRef iface = newAtom("QORShaderInterface");
  DUXAtomRef second = newAtom("SecondImpl");
  DUXContainerRef c = nullptr;
  // Container calls return an error reference, so null means success.
  ASSERT_EQ(newFull(&c, &object, impl, &CountingDeleter, iface, nullptr, nullptr, nullptr), nullptr);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(regInstance(c, &other, second), nullptr);

  // The fast path of a client: implementation text at the offset, object 16 bytes on.
  DUXInstanceRecord record;
  // Copying the bytes avoids reading the opaque container through a pointer of another type.
  std::memcpy(&record, reinterpret_cast<const char*>(c) + offset, sizeof record);
  EXPECT_EQ(record.implementationName, cString(impl));
  EXPECT_EQ(record.object, &object);

  void* found = nullptr;
  EXPECT_EQ(nGet(&found, c, second), nullptr);
  EXPECT_EQ(found, &other);
  DUXAtomRef unknown = newAtom("NoSuchImpl");
  // found still holds the address of other from the call before, so the null below proves that a
  // failed query clears its output.
  DUXErrorRef err = nGet(&found, c, unknown);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(found, nullptr);
  errorRelease(err);
  err = nGet(&found, nullptr, impl);
  ASSERT_NE(err, nullptr);
  errorRelease(err);

  gDeleted = 0;
  // The extra reference makes the first release a plain decrement. Only the release that drops the
  // last reference runs the deleter.
  addRef(c);
  release(c);
  EXPECT_EQ(gDeleted, 0);
  release(c);
  EXPECT_EQ(gDeleted, 1);
  EXPECT_EQ(qor_broker::LiveContainerCount(), liveContainers);
  release(c);  // stale: ignored
  EXPECT_EQ(gDeleted, 1);
  // The container is gone by now, so deleting the test's own references must bring the atom count
  // back. Any reference kept by the container would show here.
  for (DUXAtomRef a : {impl, iface, second, unknown}) deleteAtom(a);
  EXPECT_EQ(qor_broker::LiveAtomCount(), liveAtoms);
}

TEST_F(BrokerStandIn, MemoryFailsTheNthAllocation) {
  auto alloc = Get<DUXMemAllocProc>("DUXMemoryInterface", "Alloc", "DUXMemAllocProc");
  auto size = Get<DUXMemGetBlockSizeProc>("DUXMemoryInterface", "GetBlockSize", "DUXMemGetBlockSizeProc");
  auto realloc = Get<DUXMemReallocProc>("DUXMemoryInterface", "Realloc", "DUXMemReallocProc");
  auto free = Get<DUXMemFreeProc>("DUXMemoryInterface", "Free", "DUXMemFreeProc");
  const size_t live = qor_broker::LiveBlockCount();
  qor_broker::FailAllocation(2);
  void* a = alloc(24);
  void* b = alloc(24);
  // A request for zero bytes still yields a distinct block that must be freed, which is why two
  // blocks are live later on.
  void* c = alloc(0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(b, nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(size(a), 24u);
  // Resizing replaces the block, so the live count stays at two, and it is not counted as an
  // allocation. The final count of 3 includes the failed request.
  a = realloc(a, 100);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(size(a), 100u);
  EXPECT_EQ(qor_broker::LiveBlockCount(), live + 2);
  int local = 0;
  free(&local);  // not the broker's: ignored
  free(a);
  free(c);
  EXPECT_EQ(qor_broker::LiveBlockCount(), live);
  EXPECT_EQ(qor_broker::AllocationCount(), 3u);
}

TEST_F(BrokerStandIn, CapturesErrorReports) {
  auto report = Get<DUXReportErrorProc>("DUX", "DUXReportError", "DUXReportError");
  report("first");
  // A null message is recorded as an empty string, so the report is still counted.
  report(nullptr);
  EXPECT_EQ(qor_broker::ErrorReports(), (std::vector<std::string>{"first", ""}));
  EXPECT_EQ(QORBrokerErrorReportCount(), 2u);
  qor_broker::ClearErrorReports();
  EXPECT_TRUE(qor_broker::ErrorReports().empty());
}

}  // namespace
