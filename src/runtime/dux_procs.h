#pragma once
// Process-wide slots of the broker procedures the engine fetches, and the broker state.

#include <cstdint>

#include "qor/broker.h"

namespace DUX_T_MT {

// No-op stand-ins for the host's release procedures, used before acquisition and after
// process detach so that static destruction never calls into the host.
void NoOpContainerRelease(DUXContainerRef);
void NoOpErrorRef(DUXErrorRef);
void NoOpDeleteStringAtom(DUXAtomRef);
void NoOpMemFree(void*);

struct DUXBaseProcs {
  DUXRegisterProcAddressProc registerProcAddress = nullptr;
  DUXReportErrorProc reportError = nullptr;
  DUXUnregisterInterfaceProc unregisterInterface = nullptr;
  DUXGetUnregisterCountAddrProc getUnregisterCountAddr = nullptr;
  DUXIsMultiThreadedProc isMultiThreaded = nullptr;
};

// Container group: 16 procedures.
struct DUXContainerProcs {
  DUXNewFullContainerV5Proc newFullContainer = nullptr;
  DUXNewContainerV2Proc newContainer = nullptr;
  DUXCloneContainerProc cloneContainer = nullptr;
  DUXAddRefContainerV2Proc addRef = nullptr;
  DUXReleaseContainerProc release = &NoOpContainerRelease;
  DUXDecrementWithoutDeleteProc decrementWithoutDelete = nullptr;
  DUXDeleteUnownedContainerProc deleteUnownedContainer = nullptr;
  DUXRegisterInterfaceV2Proc registerInterface = nullptr;
  DUXRegisterInstanceV2Proc registerInstance = nullptr;
  DUXGetMethodV3Proc getMethod = nullptr;
  DUXGetParentMethodV2Proc getParentMethod = nullptr;
  DUXGetInstanceProc getInstance = nullptr;
  DUXGetSignatureProc getSignature = nullptr;
  DUXGetRefCountAddrProc debugGetRefCountAddr = nullptr;
  DUXNGetInstanceProc nGetInstance = nullptr;
  DUXGetOffsetToPrimaryInstProc getOffsetToPrimaryInstance = nullptr;
};

// Error group: 8 procedures.
struct DUXErrorProcs {
  DUXNewErrorProc newError = nullptr;
  DUXGetCoreErrorProc getCoreError = nullptr;
  DUXErrorAddRefProcV2 addRef = &NoOpErrorRef;
  DUXErrorReleaseProc release = &NoOpErrorRef;
  DUXErrorGetMessageProc getErrorMessage = nullptr;
  DUXErrorGetComponentProc getComponent = nullptr;
  DUXErrorGetIDProc getID = nullptr;
  DUXGetErrorInfoProc getErrorInfo = nullptr;
};

// String group: 4 procedures.
struct DUXStringProcs {
  DUXNewStringAtomProc newStringAtom = nullptr;
  DUXDeleteStringAtomProc deleteStringAtom = &NoOpDeleteStringAtom;
  DUXGetCStringProc getCString = nullptr;
  DUXAddRefStringAtomProc addRef = nullptr;
};

// Memory group: 4 procedures.
struct DUXMemoryProcs {
  DUXMemAllocProc alloc = nullptr;
  DUXMemReallocProc realloc = nullptr;
  DUXMemGetBlockSizeProc getBlockSize = nullptr;
  DUXMemFreeProc free = &NoOpMemFree;
};

struct DUXProcSlots {
  DUXBaseProcs base;
  DUXContainerProcs container;
  DUXErrorProcs error;
  DUXStringProcs string;
  DUXMemoryProcs memory;
};

// Constant-initialised, so usable by static objects in any order.
extern constinit DUXProcSlots gDUXProcs;

}  // namespace DUX_T_MT
