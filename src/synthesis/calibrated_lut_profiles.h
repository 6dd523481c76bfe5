#pragma once
// Version 2.1 lut-based profiles made from calibration records: a Lab abstract profile that
// clips a* and b*, a CMYK input profile interpolated between measured ink combinations, and a
// CMYK profile whose tables the host's conversions fill while it is written. Callers hold the
// engine lock; every profile is new (one reference). A date as in calibrated_profiles.h.

#include <cstdint>

#include "qor/calibration.h"

class QORGlobals;
class QORProfile;
class QORString;

// 'spac' Lab over Lab: one lut8 tag under 'A2B0' and 'B2A0'.
QORProfile* BuildCalLabProfile(QORGlobals* engine, const CalLabParams& params, uint32_t intent,
                               QORString* description, const uint16_t* date = nullptr);
// 'scnr' CMYK over XYZ: one lut16 'A2B0' of 6^4 nodes. 'parm' for a paper colour without
// Bradford adaptation and for curves a lut16 cannot hold.
QORProfile* BuildCalCMYKProfile(QORGlobals* engine, const CalCMYKParams& params, uint32_t intent,
                                QORString* description, const uint16_t* date = nullptr);
// 'scnr' CMYK over Lab with 'A2B0' alone, or with the Lab-to-CMYK conversion 'prtr' with
// 'A2B0'-'A2B2', 'B2A0'-'B2A2' and 'gamt'. 'parm' for grids outside 2..255 points.
QORProfile* BuildCallbackCMYKProfile(QORGlobals* engine, const CallbackCMYKParams& params, uint32_t intent,
                                     QORString* description, const uint16_t* date = nullptr);
