#pragma once
// The bindings to the two components outside the engine that compute external transforms:
// the system colour engine (reference-counted per engine; each live transform of it holds a
// reference) and the direct external CMM library (each live transform holds the library
// instance that made it, so a reload never sends old handles to a new library).

#include <cstdint>

#include "platform/direct_cmm.h"
#include "qor/buffers.h"

class QORGlobals;
class QORMemoryTracker;
class QORProfile;

// The system colour engine.
bool LoadSystemCMS(QORGlobals* engine);
void ReleaseSystemCMS(QORGlobals* engine);
// A colour system transform holding one load of the colour system: 'uCMS', 'icmE', 'memF'.
// cmmUsed receives 0 when the CMM could not be selected (the default CMM made the transform).
void* MakeICMTransform(QORProfile* source, QORProfile* destination, uint32_t intentWord, uint32_t cmm,
                       QORMemoryTracker& tracker, uint32_t* cmmUsed);
// Records translated in place; 'icmE' on refusal.
void ICMTranslateColors(QORGlobals* engine, void* handle, void* records, uint32_t sourcePacking,
                        uint32_t destinationPacking, uint32_t count);
// False when either descriptor has no bitmap format, the colour system lacks bitmap
// translation, or it refuses.
bool ICMTranslateBitmap(QORGlobals* engine, void* handle, const BufferDescriptor* source,
                        const BufferDescriptor* destination, uint32_t rows, uint32_t columns);
void DeleteICMTransform(QORGlobals* engine, void* handle);

// The direct external CMM: the engine's current library, (re)loaded from its path.
bool LoadDirectCMM(QORGlobals* engine);
void UnloadDirectCMM(QORGlobals* engine);
// 'uCMS' when the library cannot be loaded.
bool DirectCMMIsBPCSupported(QORGlobals* engine);
// A transform of the current library, which *maker receives held once for the transform:
// 'uCMS', 'cmmE', 'memF'.
void* DirectCMMCreateTransform(QORProfile* source, QORProfile* destination, uint32_t intentWord, uint8_t compensation,
                               QORMemoryTracker& tracker, platform::DirectCMMLibrary** maker);
// 'cmmE' on refusal.
void DirectCMMTranslateColors(platform::DirectCMMLibrary* library, void* handle, void* records,
                              uint32_t sourcePacking, uint32_t destinationPacking, uint32_t count);
bool DirectCMMTranslateBitmap(platform::DirectCMMLibrary* library, void* handle, const BufferDescriptor* source,
                              const BufferDescriptor* destination, uint32_t rows, uint32_t columns);
void DirectCMMDeleteTransform(platform::DirectCMMLibrary* library, void* handle);

// The reservation taken while a CMM creates a transform.
uint32_t ExternalReservationBytes(QORProfile* source, QORProfile* destination);
