#pragma once
// The procedures of QORInterface2 that give profiles for JPEG 2000 colour declarations. Each
// returns 0 or the failure's code unchanged; the out is null after every failure but a null
// out.

#include <cstdint>

#include "qor/calibration.h"

class QORGlobals;

// A '3CLR' input profile from CIELab bit depths and an optional parameter record.
uint32_t ProfileFromJPXLabParams(QORGlobals* engine, void** outProfile, const uint8_t* bits,
                                 const JPXLabParams* params);
// The built-in Lab D50 profile, whatever the parameters (the first must not be null).
uint32_t ProfileFromJPXJabParams(QORGlobals* engine, void** outProfile, const void* first, const void* second);
