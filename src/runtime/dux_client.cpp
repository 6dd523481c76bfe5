/*
 * Connects this library to a host's procedure broker and wraps the broker's calls.
 * AcquireHostInterfaces fills the tables in gDUXProcs group by group through the lookup function,
 * then runs the registered hooks; the wrappers at the end call through those tables. gLookup
 * doubles as the acquired flag. ReleaseHostInterfaces ends an acquisition but keeps the fetched
 * tables, which a later one may reuse while the broker's unregister counter stands still.
 * ForgetHostInterfaces swaps the releasing procedures for no-ops.
 */
#include "runtime/dux_client.h"

#include <cstring>
#include <new>

#include "runtime/dux_procs.h"

using DUX_T_MT::CDUXError;
using DUX_T_MT::gDUXProcs;
using DUX_T_MT::gLazyTerminateList;
using DUX_T_MT::LazyTerminate;

namespace {

// Counter value of the broker's unregister counter at a group's last complete fetch.
struct GroupStamp {
  // Kept apart from the counter because 0 is a possible counter value and must not pass for a
  // fetched group.
  bool fetched = false;
  uint32_t counter = 0;
  bool Current(uint32_t now) const { return fetched && counter == now; }
};

DUXLookupFunction gLookup = nullptr;  // null: not acquired
// Points at the broker's own counter, hence volatile; it is read once per acquisition.
const volatile uint32_t* gUnregisterCount = nullptr;
GroupStamp gContainerStamp, gErrorStamp, gStringStamp, gMemoryStamp;
// Byte offset from a container handle to its primary instance record, used by DUXHandleToObject.
int32_t gOffsetToPrimaryInstance = 0;
CDUXError gCoreError0;
CDUXError gCoreError1;

// Leaves a group's fetch function at the first missing procedure; FetchGroup catches it, so it
// does not reach callers.
struct MissingProc {};

// The slot's type is taken on trust: the cast checks nothing, so the names passed must belong to a
// procedure with exactly the signature of that slot.
template <class Proc>
void Fetch(DUXLookupFunction lookup, const char* interfaceName, const char* method, const char* procName, Proc& slot) {
  DUXProcPtr found = lookup(interfaceName, method, procName);
  if (!found) throw MissingProc{};
  slot = reinterpret_cast<Proc>(found);
}

// This group comes first because it supplies the address of the unregister counter that stamps the
// others. It has no stamp itself and is fetched at each acquisition that gets past the early
// returns.
void FetchBase(DUXLookupFunction lookup, DUX_T_MT::DUXBaseProcs& p) {
  Fetch(lookup, "DUX", "DUXRegisterProcAddress", "DUXRegisterProcAddress", p.registerProcAddress);
  Fetch(lookup, "DUX", "DUXReportError", "DUXReportError", p.reportError);
  Fetch(lookup, "DUX", "DUXUnregisterInterface", "DUXUnregisterInterface", p.unregisterInterface);
  Fetch(lookup, "DUX", "DUXGetUnregisterCountAddr", "DUXGetUnregisterCountAddr", p.getUnregisterCountAddr);
  Fetch(lookup, "DUX", "DUXIsMultiThreaded", "DUXIsMultiThreaded", p.isMultiThreaded);
}

// Every group is fetched from the last procedure of its table to the first.
void FetchContainer(DUXLookupFunction lookup, DUX_T_MT::DUXContainerProcs& p) {
  // The last name is part of the lookup key, version suffix included. Asking for another version
  // therefore means changing the slot's type along with the string.
  const char* i = "DUXContainerInterface";
  Fetch(lookup, i, "GetOffsetToPrimaryInstance", "DUXGetOffsetToPrimaryInstProc", p.getOffsetToPrimaryInstance);
  Fetch(lookup, i, "NGetInstance", "DUXNGetInstanceProc", p.nGetInstance);
  Fetch(lookup, i, "DebugGetRefCountAddr", "DUXGetRefCountAddrProc", p.debugGetRefCountAddr);
  Fetch(lookup, i, "GetSignature", "DUXGetSignatureProc", p.getSignature);
  Fetch(lookup, i, "GetInstance", "DUXGetInstanceProc", p.getInstance);
  Fetch(lookup, i, "GetParentMethod", "DUXGetParentMethodV2Proc", p.getParentMethod);
  Fetch(lookup, i, "GetMethod", "DUXGetMethodV3Proc", p.getMethod);
  Fetch(lookup, i, "RegisterInstance", "DUXRegisterInstanceV2Proc", p.registerInstance);
  Fetch(lookup, i, "RegisterInterface", "DUXRegisterInterfaceV2Proc", p.registerInterface);
  Fetch(lookup, i, "DeleteUnownedContainer", "DUXDeleteUnownedContainerProc", p.deleteUnownedContainer);
  Fetch(lookup, i, "DecrementWithoutDelete", "DUXDecrementWithoutDeleteProc", p.decrementWithoutDelete);
  Fetch(lookup, i, "Release", "DUXReleaseContainerProc", p.release);
  Fetch(lookup, i, "AddRef", "DUXAddRefContainerV2Proc", p.addRef);
  Fetch(lookup, i, "CloneContainer", "DUXCloneContainerProc", p.cloneContainer);
  Fetch(lookup, i, "NewContainer", "DUXNewContainerV2Proc", p.newContainer);
  Fetch(lookup, i, "NewFullContainer", "DUXNewFullContainerV5Proc", p.newFullContainer);
}

void FetchError(DUXLookupFunction lookup, DUX_T_MT::DUXErrorProcs& p) {
  const char* i = "DUXErrorInterface";
  Fetch(lookup, i, "GetErrorInfo", "DUXGetErrorInfoProc", p.getErrorInfo);
  Fetch(lookup, i, "GetID", "DUXErrorGetIDProc", p.getID);
  Fetch(lookup, i, "GetComponent", "DUXErrorGetComponentProc", p.getComponent);
  Fetch(lookup, i, "GetErrorMessage", "DUXErrorGetMessageProc", p.getErrorMessage);
  Fetch(lookup, i, "Release", "DUXErrorReleaseProc", p.release);
  Fetch(lookup, i, "AddRef", "DUXErrorAddRefProcV2", p.addRef);
  Fetch(lookup, i, "GetCoreError", "DUXGetCoreErrorProc", p.getCoreError);
  Fetch(lookup, i, "NewError", "DUXNewErrorProc", p.newError);
}

void FetchString(DUXLookupFunction lookup, DUX_T_MT::DUXStringProcs& p) {
  const char* i = "DUXStringInterface";
  Fetch(lookup, i, "AddRef", "DUXAddRefStringAtomProc", p.addRef);
  Fetch(lookup, i, "GetCString", "DUXGetCStringProc", p.getCString);
  Fetch(lookup, i, "DeleteStringAtom", "DUXDeleteStringAtomProc", p.deleteStringAtom);
  Fetch(lookup, i, "NewStringAtom", "DUXNewStringAtomProc", p.newStringAtom);
}

void FetchMemory(DUXLookupFunction lookup, DUX_T_MT::DUXMemoryProcs& p) {
  const char* i = "DUXMemoryInterface";
  Fetch(lookup, i, "Free", "DUXMemFreeProc", p.free);
  Fetch(lookup, i, "GetBlockSize", "DUXMemGetBlockSizeProc", p.getBlockSize);
  Fetch(lookup, i, "Realloc", "DUXMemReallocProc", p.realloc);
  Fetch(lookup, i, "Alloc", "DUXMemAllocProc", p.alloc);
}

// A group is fetched whole into a copy and only then published; when a procedure is
// missing the group's slots go back to their load state, so nothing half-fetched is used.
template <class Group, class FetchFn>
bool FetchGroup(DUXLookupFunction lookup, Group& slots, FetchFn fetch) {
  Group fresh{};
  try {
    fetch(lookup, fresh);
  } catch (const MissingProc&) {
    slots = Group{};
    return false;
  }
  slots = fresh;
  return true;
}

// Fetches a group when it was never fetched or the broker unregistered something since, so
// nothing fetched before the unregistration is used afterwards.
template <class Group, class FetchFn>
bool RefreshGroup(DUXLookupFunction lookup, Group& slots, GroupStamp& stamp, uint32_t counter, FetchFn fetch) {
  // A group stamped at counter 5 is reused while the broker still reports 5 and fetched again once
  // it reports 6.
  if (stamp.Current(counter)) return true;
  if (!FetchGroup(lookup, slots, fetch)) {
    // Clears the stamp along with the slots; otherwise a later call with the old counter value
    // would take the emptied group for a current one.
    stamp = GroupStamp{};
    return false;
  }
  stamp.fetched = true;
  stamp.counter = counter;
  return true;
}

[[noreturn]] void ThrowMissingInterface() { throw CDUXError("Missing Interface", "DUX", 0); }

template <class Fn>
void ForEachHook(Fn fn) {
  for (LazyTerminate* hook = gLazyTerminateList.first; hook; hook = hook->Next()) fn(*hook);
}

// Tells the hooks ahead of the given one, or the whole list for null. An exception from one hook
// is swallowed so that the following hooks still get their call.
void TerminateHooksBefore(LazyTerminate* stop) {
  for (LazyTerminate* hook = gLazyTerminateList.first; hook && hook != stop; hook = hook->Next()) {
    try {
      hook->OnTerminate();
    } catch (...) {
    }
  }
}

// Forgets the lookup function unless acquisition completed.
class AcquireScope {
 public:
  // The lookup is published before acquisition completes, so hooks can already use RegisterProcs
  // and DUXReportError, which test gLookup. Both an early return and an exception run the
  // destructor, which withdraws it.
  explicit AcquireScope(DUXLookupFunction lookup) { gLookup = lookup; }
  ~AcquireScope() {
    if (!done_) gLookup = nullptr;
  }
  uint32_t Succeed() {
    done_ = true;
    return 1;
  }

 private:
  bool done_ = false;
};

}  // namespace

// Returns 1 at once when already acquired, even if a different lookup is passed. Failure has two
// forms: a missing base, error or string group returns 0, while a missing container or memory
// group throws, so callers must handle both.
uint32_t AcquireHostInterfaces(DUXLookupFunction lookup) {
  if (gLookup) return 1;
  if (!lookup) return 0;
  AcquireScope scope(lookup);

  if (!FetchGroup(lookup, gDUXProcs.base, FetchBase)) return 0;
  gUnregisterCount = gDUXProcs.base.getUnregisterCountAddr();
  if (!gUnregisterCount) return 0;
  // Read once, before the stamped groups are fetched. If the broker unregisters something
  // meanwhile, the stamps are already behind and the next acquisition fetches again.
  const uint32_t counter = *gUnregisterCount;

  if (!RefreshGroup(lookup, gDUXProcs.container, gContainerStamp, counter, FetchContainer)) ThrowMissingInterface();
  gOffsetToPrimaryInstance = gDUXProcs.container.getOffsetToPrimaryInstance();

  if (!RefreshGroup(lookup, gDUXProcs.error, gErrorStamp, counter, FetchError)) return 0;
  // Built after the error group is in place, since these are the broker's own core errors. A
  // missing generic error fails the acquisition; the out-of-memory one is not tested.
  gCoreError0 = CDUXError(DUX_CORE_ERROR_GENERIC);
  gCoreError1 = CDUXError(DUX_CORE_ERROR_OUT_OF_MEMORY);
  if (!gCoreError0.Error()) return 0;

  if (!RefreshGroup(lookup, gDUXProcs.string, gStringStamp, counter, FetchString)) return 0;
  if (!RefreshGroup(lookup, gDUXProcs.memory, gMemoryStamp, counter, FetchMemory)) ThrowMissingInterface();

  for (LazyTerminate* hook = gLazyTerminateList.first; hook; hook = hook->Next()) {
    bool accepted = false;
    try {
      accepted = hook->OnAcquire();
    } catch (...) {
      accepted = false;
    }
    if (!accepted) {
      // A hook that refuses or throws undoes the acquisition: the hooks accepted before it are
      // terminated, the refusing one is not, and the scope then clears gLookup.
      TerminateHooksBefore(hook);
      return 0;
    }
  }
  return scope.Succeed();
}

void ReleaseHostInterfaces() {
  if (!gLookup) return;
  // Hooks run while the lookup is still set, so they can use the interfaces for their own cleanup.
  // The core errors are dropped next, and the acquired flag goes last.
  TerminateHooksBefore(nullptr);
  gCoreError0 = CDUXError();
  gCoreError1 = CDUXError();
  gLookup = nullptr;
}

// Detaches the hooks, then makes the calls that drop references, atoms and memory blocks harmless,
// so objects destroyed later do not call into the broker. gLookup and the other slots stay as they
// are.
void ForgetHostInterfaces() {
  ForEachHook([](LazyTerminate& hook) {
    try {
      hook.OnDetach();
    } catch (...) {
    }
  });
  gDUXProcs.container.release = &DUX_T_MT::NoOpContainerRelease;
  gDUXProcs.string.deleteStringAtom = &DUX_T_MT::NoOpDeleteStringAtom;
  gDUXProcs.error.addRef = &DUX_T_MT::NoOpErrorRef;
  gDUXProcs.error.release = &DUX_T_MT::NoOpErrorRef;
  gDUXProcs.memory.free = &DUX_T_MT::NoOpMemFree;
}

bool DUXIsAcquired() noexcept { return gLookup != nullptr; }

// An empty list succeeds even without an acquisition. Registration stops at the first refusal and
// does not take back earlier entries: if the third of five fails, the first two stay registered
// and the result is 0.
uint32_t RegisterProcs(const DUXProcTriple* triples, uint32_t count, const char* interfaceName) {
  if (count == 0) return 1;
  if (!triples || !gLookup || !gDUXProcs.base.registerProcAddress) return 0;
  for (uint32_t i = 0; i < count; ++i) {
    const DUXProcTriple& t = triples[i];
    if (gDUXProcs.base.registerProcAddress(interfaceName, t.methodName, t.procName, t.proc) == 0) return 0;
  }
  return 1;
}

// Does nothing outside an acquisition; a null text is reported as an empty one.
void DUXReportError(const char* text) noexcept {
  if (gLookup && gDUXProcs.base.reportError) gDUXProcs.base.reportError(text ? text : "");
}

void* DUXGetInstance(DUXContainerRef handle, const DUXStringAtom& implementationName) {
  if (!gDUXProcs.container.nGetInstance) throw CDUXError(DUX_CORE_ERROR_GENERIC);
  void* object = nullptr;
  // The broker reports failure through a returned error reference, which is turned into an
  // exception here; null means success.
  DUXErrorRef error = gDUXProcs.container.nGetInstance(&object, handle, implementationName.Atom());
  if (error) ThrowDUXError(error);
  return object;
}

// Reads the object straight from the container when its primary instance has the wanted name, and
// asks the broker otherwise. A null handle also goes to the broker.
void* DUXHandleToObject(DUXContainerRef handle, const char* implementationName) {
  DUXStringAtom atom(implementationName);
  if (handle) {
    const char* base = reinterpret_cast<const char*>(handle) + gOffsetToPrimaryInstance;
    const char* name = nullptr;
    std::memcpy(&name, base, sizeof name);
    // Compares addresses, not characters, which relies on the broker keeping one copy of each
    // atom's text. The record holds the name pointer at its start and the object pointer 16 bytes
    // in.
    if (name == atom.Text()) {
      void* object = nullptr;
      std::memcpy(&object, base + 16, sizeof object);
      return object;
    }
  }
  return DUXGetInstance(handle, atom);
}

void* DUXMemAlloc(uint64_t size) noexcept {
  return gDUXProcs.memory.alloc ? gDUXProcs.memory.alloc(size) : nullptr;
}

// Null is ignored. Other blocks must come from DUXMemAlloc, as they go back through the same group
// of procedures.
void DUXMemFree(void* block) noexcept {
  if (block) gDUXProcs.memory.free(block);
}

// Hands the broker's error reference back to the caller instead of throwing it, unlike
// DUXGetInstance; it throws only when the procedure has not been fetched.
DUXErrorRef DUXNewFullContainer(DUXContainerRef* outContainer, void* object, const DUXStringAtom& implementationName,
                                DUXDeleteProc deleter, const DUXStringAtom& interfaceName) {
  if (!gDUXProcs.container.newFullContainer) throw CDUXError(DUX_CORE_ERROR_GENERIC);
  return gDUXProcs.container.newFullContainer(outContainer, object, implementationName.Atom(), deleter,
                                              interfaceName.Atom(), nullptr, nullptr, nullptr);
}

// Accepts null, and has no effect once ForgetHostInterfaces has installed the no-op.
void DUXErrorAddRef(DUXErrorRef error) noexcept {
  if (error) gDUXProcs.error.addRef(error);
}
