#pragma once
// The procedures of the engine list (EngineCount, EngineInfo, SetEngine) and of the direct
// external CMM's path.

#include <cstdint>

#include "qor/interface2.h"

class QORGlobals;

// 'parm' for a null out; the count is 0 after a failure.
uint32_t EngineCount(QORGlobals* engine, uint32_t* outCount);
// 'parm' for an index at or beyond the count; every given out is cleared after a failure.
uint32_t EngineInfo(QORGlobals* engine, uint32_t index, QORStringRef* outName, uint32_t* outKind, uint32_t* outCMM);
// 'uCMS' for a kind the list lacks; 'abrt' from the progress procedure, with the choice set.
uint32_t SetEngine(QORGlobals* engine, uint32_t kind, uint32_t cmm, QOREngineProgressProc progress, void* refcon);

uint32_t SetPathToDirectCallExternalCMM(QORGlobals* engine, QORStringRef path);
// The out is written only when a path was set.
uint32_t GetDirectExternalCMMPath(QORGlobals* engine, QORStringRef* outPath);
