#pragma once
// The main monitor's profile, which the code 'mRGB' names.

#include <cstdint>

#include "qor/interface2.h"

class QORGlobals;

// Writes the profile (one reference) or null; returns 0 or an error code. Monitor discovery
// belongs to the system-integration work; until it exists the answer is 'nImp'.
uint32_t MainMonitorProfile(QORGlobals* engine, QORProfileRef* outProfile);
