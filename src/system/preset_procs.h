#pragma once
// The preset procedures of the procedure table: engine first, then the host's arguments;
// 0 or a four-character code. Path buffers hold 260 bytes and are zero-filled on failure;
// object outs are cleared.

#include <cstdint>

#include "qor/interface2.h"

class QORGlobals;

uint32_t MakePresetList(QORGlobals* engine, QORPresetListRef* outList, uint32_t kind);
uint32_t PresetListCount(QORGlobals* engine, QORPresetListRef list, uint32_t* outCount);
uint32_t PresetListItemFile(QORGlobals* engine, QORPresetListRef list, uint32_t index, char* path);
uint32_t PresetListItemFileAndNameU(QORGlobals* engine, QORPresetListRef list, uint32_t index, QORStringRef* outPath,
                                    QORStringRef* outName);
uint32_t PresetFileToName(QORGlobals* engine, const char* path, QORStringRef* outName);
uint32_t PresetDirectory(QORGlobals* engine, char* path, uint32_t kind);
