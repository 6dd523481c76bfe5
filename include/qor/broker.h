/* The host's interface broker, as the engine and its hosts see it.
 *
 * A host hands the engine one lookup function; everything else the engine needs from the
 * broker (registration, error reports, containers, errors, string atoms, memory) is fetched
 * through it by (interface name, method name, procedure name). The procedure types below
 * are the shapes those procedures are called with. */
#ifndef QOR_BROKER_H
#define QOR_BROKER_H

#include <stddef.h>
#include <stdint.h>

#include "qor/static_assert.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Opaque broker objects. Null is "none"; a null error reference means success. */
typedef struct DUXContainerOpaque* DUXContainerRef;
typedef struct DUXErrorOpaque* DUXErrorRef;
typedef struct DUXAtomOpaque* DUXAtomRef;

/* Any procedure, as the lookup function returns it; callers cast it to its own type. */
typedef void (*DUXProcPtr)(void);

/* The lookup function: (interface name, method name, procedure name) -> procedure or null. */
typedef DUXProcPtr (*DUXLookupFunction)(const char* interfaceName, const char* methodName,
                                        const char* procName);

/* Destroys the object of a container when its last reference goes; null objects are ignored. */
typedef void (*DUXDeleteProc)(void* object);

/* ---- interface "DUX" (method name = procedure name) ---- */
/* Publishes one procedure; non-zero when accepted. */
typedef uint32_t (*DUXRegisterProcAddressProc)(const char* interfaceName, const char* methodName,
                                               const char* procName, DUXProcPtr proc);
typedef void (*DUXReportErrorProc)(const char* text);
/* Withdraws every procedure of an interface; non-zero when something was withdrawn. */
typedef uint32_t (*DUXUnregisterInterfaceProc)(const char* interfaceName);
/* The counter the broker advances whenever an interface is unregistered. */
typedef const volatile uint32_t* (*DUXGetUnregisterCountAddrProc)(void);
typedef uint32_t (*DUXIsMultiThreadedProc)(void);

/* ---- interface "DUXContainerInterface" ---- */
/* (out container, object, implementation-name atom, deleter, interface-name atom, 0, 0, 0). */
typedef DUXErrorRef (*DUXNewFullContainerV5Proc)(DUXContainerRef* outContainer, void* object,
                                                 DUXAtomRef implementationName,
                                                 DUXDeleteProc deleter, DUXAtomRef interfaceName,
                                                 void* reserved1, void* reserved2,
                                                 void* reserved3);
typedef DUXErrorRef (*DUXNewContainerV2Proc)(DUXContainerRef* outContainer, void* object,
                                             DUXAtomRef implementationName,
                                             DUXDeleteProc deleter);
typedef DUXErrorRef (*DUXCloneContainerProc)(DUXContainerRef* outContainer,
                                             DUXContainerRef container);
typedef void (*DUXAddRefContainerV2Proc)(DUXContainerRef container);
typedef void (*DUXReleaseContainerProc)(DUXContainerRef container);
/* Drops one reference without running the deleter; the count left. */
typedef uint32_t (*DUXDecrementWithoutDeleteProc)(DUXContainerRef container);
/* Frees a container whose count is zero, without running the deleter. */
typedef void (*DUXDeleteUnownedContainerProc)(DUXContainerRef container);
typedef DUXErrorRef (*DUXRegisterInterfaceV2Proc)(DUXContainerRef container,
                                                  DUXAtomRef interfaceName);
typedef DUXErrorRef (*DUXRegisterInstanceV2Proc)(DUXContainerRef container, void* object,
                                                 DUXAtomRef implementationName);
/* The procedure registered as (interface, method) of the container's interfaces. */
typedef DUXErrorRef (*DUXGetMethodV3Proc)(DUXProcPtr* outProc, DUXContainerRef container,
                                          DUXAtomRef interfaceName, DUXAtomRef methodName);
typedef DUXErrorRef (*DUXGetParentMethodV2Proc)(DUXProcPtr* outProc, DUXContainerRef container,
                                                DUXAtomRef interfaceName, DUXAtomRef methodName);
/* The instance of that implementation name, or null. */
typedef void* (*DUXGetInstanceProc)(DUXContainerRef container, DUXAtomRef implementationName);
/* The implementation name of the primary instance (no reference added). */
typedef DUXAtomRef (*DUXGetSignatureProc)(DUXContainerRef container);
typedef const uint32_t* (*DUXGetRefCountAddrProc)(DUXContainerRef container);
typedef DUXErrorRef (*DUXNGetInstanceProc)(void** outObject, DUXContainerRef container,
                                           DUXAtomRef implementationName);
typedef int32_t (*DUXGetOffsetToPrimaryInstProc)(void);

/* The primary instance of a container, at the offset GetOffsetToPrimaryInstance reports.
 * The engine's fast path compares the first field with an atom's text pointer and then
 * takes the object 16 bytes further on. */
typedef struct DUXInstanceRecord {
  const char* implementationName; /* text of the implementation-name atom */
  const char* interfaceName;      /* text of the interface-name atom, or null */
  void* object;
} DUXInstanceRecord;
QOR_STATIC_ASSERT(sizeof(void*) == 8, "64-bit hosts only");
QOR_STATIC_ASSERT(offsetof(DUXInstanceRecord, implementationName) == 0, "DUXInstanceRecord");
QOR_STATIC_ASSERT(offsetof(DUXInstanceRecord, interfaceName) == 8, "DUXInstanceRecord");
QOR_STATIC_ASSERT(offsetof(DUXInstanceRecord, object) == 16, "DUXInstanceRecord");
QOR_STATIC_ASSERT(sizeof(DUXInstanceRecord) == 24, "DUXInstanceRecord");

/* ---- interface "DUXErrorInterface" ---- */
/* (message, component, code, 0, 0); the new error holds one reference for the caller. */
typedef DUXErrorRef (*DUXNewErrorProc)(const char* message, const char* component, uint32_t code,
                                       const void* reserved1, const void* reserved2);
/* The broker's core error of that index (0: the generic error), one reference added. */
typedef DUXErrorRef (*DUXGetCoreErrorProc)(uint32_t index);
typedef void (*DUXErrorAddRefProcV2)(DUXErrorRef error);
typedef void (*DUXErrorReleaseProc)(DUXErrorRef error);
/* Message and component come back as atoms holding one reference for the caller. */
typedef DUXAtomRef (*DUXErrorGetMessageProc)(DUXErrorRef error);
typedef DUXAtomRef (*DUXErrorGetComponentProc)(DUXErrorRef error);
typedef uint32_t (*DUXErrorGetIDProc)(DUXErrorRef error);
/* (error, out message text, out component text, out ID) -> non-zero for a valid error. */
typedef uint32_t (*DUXGetErrorInfoProc)(DUXErrorRef error, const char** outMessage,
                                        const char** outComponent, uint32_t* outID);

/* ---- interface "DUXStringInterface" ---- */
/* An atom of the text with one reference for the caller; null when out of memory. */
typedef DUXAtomRef (*DUXNewStringAtomProc)(const char* text);
typedef void (*DUXDeleteStringAtomProc)(DUXAtomRef atom);
/* The atom's text: the same pointer for equal texts. */
typedef const char* (*DUXGetCStringProc)(DUXAtomRef atom);
typedef void (*DUXAddRefStringAtomProc)(DUXAtomRef atom);

/* ---- interface "DUXMemoryInterface" ---- */
typedef void* (*DUXMemAllocProc)(uint64_t size);
typedef void* (*DUXMemReallocProc)(void* block, uint64_t size);
typedef uint64_t (*DUXMemGetBlockSizeProc)(const void* block);
typedef void (*DUXMemFreeProc)(void* block);

/* Core error indices. */
#define DUX_CORE_ERROR_GENERIC 0u
#define DUX_CORE_ERROR_OUT_OF_MEMORY 1u

#ifdef __cplusplus
}
#endif

#endif
