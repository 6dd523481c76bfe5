#pragma once
// Monitor profiles: the profile of the main or a named display, else the registry's fallback
// setting, a device-model profile converted on the way, and the built-in sRGB profile when
// nothing usable is known. The entries take the engine lock themselves (re-entrant).

#include <cstdint>
#include <string>

#include "qor/interface2.h"

class QORGlobals;
class QORProfile;

// The main display's RGB profile (one reference), or the built-in sRGB profile; resource
// errors and a failed engine validation come back as their codes with the out null.
uint32_t MainMonitorProfile(QORGlobals* engine, QORProfileRef* outProfile);
// The same for a named display (null, "DISPLAY", "display" and "Display" name the main one);
// any colour space is taken.
uint32_t MonitorProfileN(QORGlobals* engine, QORProfileRef* outProfile, const char* deviceName);
// The built-in sRGB profile.
uint32_t DefaultMonitorProfile(QORGlobals* engine, QORProfileRef* outProfile);

// The display's profile or the fallback's (one reference); null when neither names one.
// Throws 'parm' for a named display that cannot be opened, and the profile loaders' codes.
QORProfile* GetMonitorProfile(QORGlobals* engine, const char* deviceName);
// The registry fallback: "Monitor Profile" of key "Monitor<n>" for the "Primary Monitor" n.
bool ReadMonitorProfileSetting(std::u16string& path);
