/* The host callbacks record handed to engine creation (versions 1, 2 and 3).
 *
 * Version 1 is 80 bytes, version 2 adds the reserve-memory callback (88 bytes), version 3
 * adds 48 bytes the engine does not read (136 bytes). A null callback means the engine does
 * without it; a null alloc means the runtime heap. */
#ifndef QOR_CALLBACKS_H
#define QOR_CALLBACKS_H

#include <stddef.h>
#include <stdint.h>

#include "qor/static_assert.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A string handle of the engine (the same type as in qor/interface2.h). */
typedef struct QORStringOpaque* QORStringRef;

#define QOR_CALLBACKS_VERSION_1 1u
#define QOR_CALLBACKS_VERSION_2 2u
#define QOR_CALLBACKS_VERSION_3 3u
#define QOR_CALLBACKS_V1_SIZE 80u
#define QOR_CALLBACKS_V2_SIZE 88u
#define QOR_CALLBACKS_V3_SIZE 136u

/* Host allocator: size in bytes (32-bit) -> block or null. */
typedef void* (*QORAllocProc)(uint32_t size, void* refcon);
typedef void (*QORFreeProc)(void* block, void* refcon);
/* (out string, whole localisation literal, always 1) -> 0 or a four-character code. */
typedef int32_t (*QORLocalizeProc)(QORStringRef* outString, const char* literal, uint32_t flags);
/* (string a, string b, out order) -> 0 or a four-character code. */
typedef int32_t (*QORCollateProc)(QORStringRef a, QORStringRef b, int32_t* outOrder);
/* (out handle, size, granule, in/out chunk size) -> 0 or a code; a null handle declines. */
typedef int32_t (*QORScratchNewProc)(void** outHandle, uint32_t size, uint32_t granule,
                                     uint32_t* ioChunkSize);
typedef void (*QORScratchDisposeProc)(void* handle);
/* (handle, offset, length, forWrite, out pointer) -> 0 or a code. */
typedef int32_t (*QORScratchAccessProc)(void* handle, uint64_t offset, uint64_t length,
                                        uint8_t forWrite, void** outPointer);
/* Ends an access of the same range; the result is ignored. */
typedef int32_t (*QORScratchReleaseProc)(void* handle, uint64_t offset, uint64_t length,
                                         uint8_t forWrite, void* pointer);
/* (delta bytes, negative to give back) -> non-zero when granted. */
typedef uint32_t (*QORReserveMemoryProc)(int32_t deltaBytes);

/* The fields every version shares; bytes 4 to 7 are not read. */
#define QOR_CALLBACKS_V1_FIELDS               \
  uint32_t version;                           \
  uint32_t unused4;                           \
  QORAllocProc alloc;                         \
  QORFreeProc free;                           \
  void* refcon;                               \
  QORLocalizeProc localize;                   \
  QORCollateProc collate;                     \
  QORScratchNewProc scratchNew;               \
  QORScratchDisposeProc scratchDispose;       \
  QORScratchAccessProc scratchAccess;         \
  QORScratchReleaseProc scratchRelease;

typedef struct QORCallbacksV1 {
  QOR_CALLBACKS_V1_FIELDS
} QORCallbacksV1;

typedef struct QORCallbacksV2 {
  QOR_CALLBACKS_V1_FIELDS
  QORReserveMemoryProc reserveMemory;
} QORCallbacksV2;

/* Version 3, the form the engine keeps. */
typedef struct QORCallbacks {
  QOR_CALLBACKS_V1_FIELDS
  QORReserveMemoryProc reserveMemory;
  uint8_t unused88[48];
} QORCallbacks;

#define QOR_CHECK_CALLBACKS_V1(T)                                                   \
  QOR_STATIC_ASSERT(offsetof(T, version) == 0, #T ".version");                      \
  QOR_STATIC_ASSERT(offsetof(T, alloc) == 8, #T ".alloc");                          \
  QOR_STATIC_ASSERT(offsetof(T, free) == 16, #T ".free");                           \
  QOR_STATIC_ASSERT(offsetof(T, refcon) == 24, #T ".refcon");                       \
  QOR_STATIC_ASSERT(offsetof(T, localize) == 32, #T ".localize");                   \
  QOR_STATIC_ASSERT(offsetof(T, collate) == 40, #T ".collate");                     \
  QOR_STATIC_ASSERT(offsetof(T, scratchNew) == 48, #T ".scratchNew");               \
  QOR_STATIC_ASSERT(offsetof(T, scratchDispose) == 56, #T ".scratchDispose");       \
  QOR_STATIC_ASSERT(offsetof(T, scratchAccess) == 64, #T ".scratchAccess");         \
  QOR_STATIC_ASSERT(offsetof(T, scratchRelease) == 72, #T ".scratchRelease")

QOR_CHECK_CALLBACKS_V1(QORCallbacksV1);
QOR_CHECK_CALLBACKS_V1(QORCallbacksV2);
QOR_CHECK_CALLBACKS_V1(QORCallbacks);
QOR_STATIC_ASSERT(sizeof(QORCallbacksV1) == QOR_CALLBACKS_V1_SIZE, "QORCallbacksV1 size");
QOR_STATIC_ASSERT(offsetof(QORCallbacksV2, reserveMemory) == 80, "QORCallbacksV2.reserveMemory");
QOR_STATIC_ASSERT(sizeof(QORCallbacksV2) == QOR_CALLBACKS_V2_SIZE, "QORCallbacksV2 size");
QOR_STATIC_ASSERT(offsetof(QORCallbacks, reserveMemory) == 80, "QORCallbacks.reserveMemory");
QOR_STATIC_ASSERT(offsetof(QORCallbacks, unused88) == 88, "QORCallbacks.unused88");
QOR_STATIC_ASSERT(sizeof(QORCallbacks) == QOR_CALLBACKS_V3_SIZE, "QORCallbacks size");

#undef QOR_CHECK_CALLBACKS_V1

#ifdef __cplusplus
}
#endif

#endif
