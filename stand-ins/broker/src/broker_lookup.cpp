// The lookup function: the broker's own procedures first, then registered ones.
#include <map>

#include "broker_state.h"
#include "qor_broker/qor_broker.h"

namespace qor_broker {
namespace {

// Brings procedures of different signatures to one pointer type so they fit in one table. A caller
// must cast the result back to the procedure's real signature before calling it.
template <class F>
DUXProcPtr P(F f) {
  return reinterpret_cast<DUXProcPtr>(f);
}

// A procedure is found only if all three names match exactly, so the interface keeps equal method
// names apart: "AddRef" appears under containers, errors and strings with three different targets.
// A new procedure needs a row here before a lookup can return it.
const std::map<Triple, DUXProcPtr>& BrokerProcs() {
  using namespace procs;
  // Built once, on the first lookup, and deliberately kept on the heap without a delete, so that
  // lookups during static destruction still find the table.
  static const auto* table = new std::map<Triple, DUXProcPtr>{
      {{"DUX", "DUXRegisterProcAddress", "DUXRegisterProcAddress"}, P(&RegisterProcAddress)},
      {{"DUX", "DUXReportError", "DUXReportError"}, P(&ReportError)},
      {{"DUX", "DUXUnregisterInterface", "DUXUnregisterInterface"}, P(&UnregisterInterface)},
      {{"DUX", "DUXGetUnregisterCountAddr", "DUXGetUnregisterCountAddr"}, P(&GetUnregisterCountAddr)},
      {{"DUX", "DUXIsMultiThreaded", "DUXIsMultiThreaded"}, P(&IsMultiThreaded)},
      {{"DUXContainerInterface", "NewFullContainer", "DUXNewFullContainerV5Proc"}, P(&NewFullContainer)},
      {{"DUXContainerInterface", "NewContainer", "DUXNewContainerV2Proc"}, P(&NewContainer)},
      {{"DUXContainerInterface", "CloneContainer", "DUXCloneContainerProc"}, P(&CloneContainer)},
      {{"DUXContainerInterface", "AddRef", "DUXAddRefContainerV2Proc"}, P(&AddRefContainer)},
      {{"DUXContainerInterface", "Release", "DUXReleaseContainerProc"}, P(&ReleaseContainer)},
      {{"DUXContainerInterface", "DecrementWithoutDelete", "DUXDecrementWithoutDeleteProc"}, P(&DecrementWithoutDelete)},
      {{"DUXContainerInterface", "DeleteUnownedContainer", "DUXDeleteUnownedContainerProc"}, P(&DeleteUnownedContainer)},
      {{"DUXContainerInterface", "RegisterInterface", "DUXRegisterInterfaceV2Proc"}, P(&RegisterInterface)},
      {{"DUXContainerInterface", "RegisterInstance", "DUXRegisterInstanceV2Proc"}, P(&RegisterInstance)},
      {{"DUXContainerInterface", "GetMethod", "DUXGetMethodV3Proc"}, P(&GetMethod)},
      {{"DUXContainerInterface", "GetParentMethod", "DUXGetParentMethodV2Proc"}, P(&GetParentMethod)},
      {{"DUXContainerInterface", "GetInstance", "DUXGetInstanceProc"}, P(&GetInstance)},
      {{"DUXContainerInterface", "GetSignature", "DUXGetSignatureProc"}, P(&GetSignature)},
      {{"DUXContainerInterface", "DebugGetRefCountAddr", "DUXGetRefCountAddrProc"}, P(&GetRefCountAddr)},
      {{"DUXContainerInterface", "NGetInstance", "DUXNGetInstanceProc"}, P(&NGetInstance)},
      {{"DUXContainerInterface", "GetOffsetToPrimaryInstance", "DUXGetOffsetToPrimaryInstProc"},
       P(&GetOffsetToPrimaryInstance)},
      {{"DUXErrorInterface", "NewError", "DUXNewErrorProc"}, P(&NewError)},
      {{"DUXErrorInterface", "GetCoreError", "DUXGetCoreErrorProc"}, P(&GetCoreError)},
      {{"DUXErrorInterface", "AddRef", "DUXErrorAddRefProcV2"}, P(&ErrorAddRef)},
      {{"DUXErrorInterface", "Release", "DUXErrorReleaseProc"}, P(&ErrorRelease)},
      {{"DUXErrorInterface", "GetErrorMessage", "DUXErrorGetMessageProc"}, P(&ErrorGetMessage)},
      {{"DUXErrorInterface", "GetComponent", "DUXErrorGetComponentProc"}, P(&ErrorGetComponent)},
      {{"DUXErrorInterface", "GetID", "DUXErrorGetIDProc"}, P(&ErrorGetID)},
      {{"DUXErrorInterface", "GetErrorInfo", "DUXGetErrorInfoProc"}, P(&GetErrorInfo)},
      {{"DUXStringInterface", "NewStringAtom", "DUXNewStringAtomProc"}, P(&NewStringAtom)},
      {{"DUXStringInterface", "DeleteStringAtom", "DUXDeleteStringAtomProc"}, P(&DeleteStringAtom)},
      {{"DUXStringInterface", "GetCString", "DUXGetCStringProc"}, P(&GetCString)},
      {{"DUXStringInterface", "AddRef", "DUXAddRefStringAtomProc"}, P(&AddRefStringAtom)},
      {{"DUXMemoryInterface", "Alloc", "DUXMemAllocProc"}, P(&MemAlloc)},
      {{"DUXMemoryInterface", "Realloc", "DUXMemReallocProc"}, P(&MemRealloc)},
      {{"DUXMemoryInterface", "GetBlockSize", "DUXMemGetBlockSizeProc"}, P(&MemGetBlockSize)},
      {{"DUXMemoryInterface", "Free", "DUXMemFreeProc"}, P(&MemFree)},
  };
  return *table;
}

}  // namespace

// Knows nothing of hidden or registered procedures; QORBrokerLookup applies those around it. The
// table does not change after it is built, so this search needs no lock of its own.
DUXProcPtr FindBrokerProc(const std::string& interfaceName, const std::string& methodName,
                          const std::string& procName) {
  const auto& table = BrokerProcs();
  auto it = table.find(Triple(interfaceName, methodName, procName));
  return it == table.end() ? nullptr : it->second;
}

}  // namespace qor_broker

// The order of the steps decides the result: log, hidden set, own procedures, registrations. With
// the triple for Alloc hidden, a request appends "DUXMemoryInterface/Alloc/DUXMemAllocProc" to the
// log and returns null; after ShowProcedure the same request returns MemAlloc.
extern "C" DUXProcPtr QORBrokerLookup(const char* interfaceName, const char* methodName, const char* procName) {
  using namespace qor_broker;
  // A std::string cannot be built from a null pointer, so this check must come before the key.
  // Such calls are not logged.
  if (!interfaceName || !methodName || !procName) return nullptr;
  State& s = S();
  std::lock_guard lock(s.mutex);
  Triple key(interfaceName, methodName, procName);
  // Logged before anything is decided, so hidden and unknown procedures appear in the log too,
  // once for each request.
  s.lookupLog.push_back(std::get<0>(key) + "/" + std::get<1>(key) + "/" + std::get<2>(key));
  // Checked ahead of both tables, so hiding works equally on the broker's own procedures and on
  // registered ones.
  if (s.hidden.count(key)) return nullptr;
  // The broker's own procedure wins: a registration under the same triple stays in the map but is
  // not returned here.
  if (DUXProcPtr own = FindBrokerProc(interfaceName, methodName, procName)) return own;
  auto it = s.registrations.find(key);
  return it == s.registrations.end() ? nullptr : it->second;
}
