#pragma once
// Procedure implementations over pooled objects: reference counting, the purge cache and
// the leading word of profiles and profile lists.

#include <cstdint>

class QORGlobals;

// Serve the six Reference methods; any pooled object of the engine is accepted.
uint32_t ReferenceObject(QORGlobals* engine, void* object);
// Serve the six UnReference methods and UnRegisterApplication.
uint32_t UnReferenceObject(QORGlobals* engine, void* object);
// Unloads kept objects, oldest first, until bytes (0: all) are freed; out may be null.
uint32_t PurgeCaches(QORGlobals* engine, uint32_t bytes, uint32_t* outFreed);
// Serves ProfileSize and ProfileListCount; 'gen ' for objects of other kinds.
uint32_t ProfileSize(QORGlobals* engine, void* object, uint32_t* outValue);
