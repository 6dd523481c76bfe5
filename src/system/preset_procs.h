#pragma once
// The preset procedures of the procedure table: engine first, then the host's arguments;
// 0 or a four-character code. Path buffers hold 260 bytes and are zero-filled on failure;
// object outs are cleared.

#include <cstdint>

class QORGlobals;

uint32_t MakePresetList(QORGlobals* engine, void** outList, uint32_t kind);
uint32_t PresetListCount(QORGlobals* engine, void* list, uint32_t* outCount);
uint32_t PresetListItemFile(QORGlobals* engine, void* list, uint32_t index, char* path);
uint32_t PresetListItemFileAndNameU(QORGlobals* engine, void* list, uint32_t index, void** outPath, void** outName);
uint32_t PresetFileToName(QORGlobals* engine, const char* path, void** outName);
uint32_t PresetDirectory(QORGlobals* engine, char* path, uint32_t kind);
