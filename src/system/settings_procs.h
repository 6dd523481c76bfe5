#pragma once
// The settings procedures of the procedure table: engine first, then the host's arguments;
// 0 or a four-character code. An out-parameter is cleared when the procedure fails.

#include <cstdint>

class QORGlobals;

uint32_t MakeSettings(QORGlobals* engine, void** outSettings, uint32_t kind);
uint32_t GetSettingsProfile(QORGlobals* engine, void* settings, uint32_t key, void** outProfile);
uint32_t SetSettingsProfile(QORGlobals* engine, void* settings, uint32_t key, void* profile);
uint32_t GetSettingsString(QORGlobals* engine, void* settings, uint32_t key, void** outString);
uint32_t SetSettingsString(QORGlobals* engine, void* settings, uint32_t key, void* string);
uint32_t GetSettingsUnsigned32(QORGlobals* engine, void* settings, uint32_t key, uint32_t* outValue);
uint32_t SetSettingsUnsigned32(QORGlobals* engine, void* settings, uint32_t key, uint32_t value);
// Paths in the system code page, or as string objects.
uint32_t LoadSettings(QORGlobals* engine, void* settings, const char* path);
uint32_t LoadSettingsU(QORGlobals* engine, void* settings, void* path);
uint32_t SaveSettings(QORGlobals* engine, void* settings, const char* path);
uint32_t SaveSettingsU(QORGlobals* engine, void* settings, void* path);
