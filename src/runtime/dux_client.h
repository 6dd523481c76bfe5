#pragma once
// Client of the host's interface broker.
//
// What the rest of the engine calls:
//   AcquireHostInterfaces(lookup)   1 or 0; throws DUX_T_MT::CDUXError "Missing Interface"
//                                   (component "DUX") when a container or memory procedure is
//                                   missing. Start-up exports catch everything and return 0.
//   ReleaseHostInterfaces()         at QORTerminate (hooks' OnTerminate, core errors dropped,
//                                   lookup forgotten; registrations stay).
//   ForgetHostInterfaces()          at process detach (host release slots become no-ops).
//   RegisterProcs(triples, n, name) publishes {method, procedure name, function} triples; 1 when
//                                   all accepted, 0 at the first refusal; n == 0 gives 1.
//   DUXReportError(text)            reports an escaped exception's text; nothing when not acquired.
//   ThrowDUXError(error)            raises a broker error (dux_error.h).
//   DUXGetInstance(handle, atom)    object of a container via NGetInstance.
//   DUXHandleToObject(handle, name) object behind a container handle ("QORShaderImpl",
//                                   "QORBitDepthConverterImpl"), fast path first.
//   DUXMemAlloc(size)/DUXMemFree(p) the broker's memory interface (HostMemAlloc/HostMemFree).
//   DUXNewFullContainer(...)        wraps an object in a container (shader, bit-depth converter).
//   DUXErrorAddRef(error)           one more reference, for errors handed back to the host.
// Types: DUXProcTriple (below), DUX_T_MT::CDUXError and TAVException (dux_error.h),
// DUXStringAtom (dux_string_atom.h), DUX_T_MT::LazyTerminate (dux_lazy_terminate.h),
// DUXObject and DUXContainerDeleter (dux_object.h).

#include <cstdint>

#include "qor/broker.h"
#include "runtime/dux_error.h"
#include "runtime/dux_lazy_terminate.h"
#include "runtime/dux_object.h"
#include "runtime/dux_string_atom.h"

// One procedure to publish under an interface name.
struct DUXProcTriple {
  const char* methodName;
  const char* procName;
  DUXProcPtr proc;
};

uint32_t AcquireHostInterfaces(DUXLookupFunction lookup);
void ReleaseHostInterfaces();
void ForgetHostInterfaces();
bool DUXIsAcquired() noexcept;

uint32_t RegisterProcs(const DUXProcTriple* triples, uint32_t count, const char* interfaceName);

void DUXReportError(const char* text) noexcept;

// NGetInstance; a broker error is raised with ThrowDUXError.
void* DUXGetInstance(DUXContainerRef handle, const DUXStringAtom& implementationName);
// The object behind a host container handle: the primary instance when its implementation
// name is this one, else DUXGetInstance.
void* DUXHandleToObject(DUXContainerRef handle, const char* implementationName);

// Null when refused or when the broker has no memory interface.
void* DUXMemAlloc(uint64_t size) noexcept;
void DUXMemFree(void* block) noexcept;

// NewFullContainer (out, object, implementation name, deleter, interface name, 0, 0, 0);
// null on success, else the broker's error (one reference for the caller).
DUXErrorRef DUXNewFullContainer(DUXContainerRef* outContainer, void* object,
                                const DUXStringAtom& implementationName, DUXDeleteProc deleter,
                                const DUXStringAtom& interfaceName);
void DUXErrorAddRef(DUXErrorRef error) noexcept;
