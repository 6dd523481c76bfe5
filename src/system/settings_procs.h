#pragma once
// The settings procedures of the procedure table: engine first, then the host's arguments;
// 0 or a four-character code. An out-parameter is cleared when the procedure fails.

#include <cstdint>

#include "qor/interface2.h"

class QORGlobals;

uint32_t MakeSettings(QORGlobals* engine, QORSettingsRef* outSettings, uint32_t kind);
uint32_t GetSettingsProfile(QORGlobals* engine, QORSettingsRef settings, uint32_t key, QORProfileRef* outProfile);
uint32_t SetSettingsProfile(QORGlobals* engine, QORSettingsRef settings, uint32_t key, QORProfileRef profile);
uint32_t GetSettingsString(QORGlobals* engine, QORSettingsRef settings, uint32_t key, QORStringRef* outString);
uint32_t SetSettingsString(QORGlobals* engine, QORSettingsRef settings, uint32_t key, QORStringRef string);
uint32_t GetSettingsUnsigned32(QORGlobals* engine, QORSettingsRef settings, uint32_t key, uint32_t* outValue);
uint32_t SetSettingsUnsigned32(QORGlobals* engine, QORSettingsRef settings, uint32_t key, uint32_t value);
// Paths in the system code page, or as string objects.
uint32_t LoadSettings(QORGlobals* engine, QORSettingsRef settings, const char* path);
uint32_t LoadSettingsU(QORGlobals* engine, QORSettingsRef settings, QORStringRef path);
uint32_t SaveSettings(QORGlobals* engine, QORSettingsRef settings, const char* path);
uint32_t SaveSettingsU(QORGlobals* engine, QORSettingsRef settings, QORStringRef path);
