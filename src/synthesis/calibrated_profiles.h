#pragma once
// Version 2.1 matrix/TRC display profiles and a black-ink output profile made from the
// calibration records hosts hand in. Callers hold the engine lock; every profile is new
// (one reference). A date is year, month, day, hour, minute, second; null reads the clock.

#include <cstdint>

#include "qor/calibration.h"

class QORGlobals;
class QORProfile;
class QORString;

// 'mntr' RGB over PCS XYZ. 'parm' for a white without Bradford adaptation, singular
// primaries, or a gamma that is negative, not a number or beyond u8Fixed8.
QORProfile* BuildCalRGBProfile(QORGlobals* engine, const CalRGBParams& params, uint32_t intent,
                               QORString* description, const uint16_t* date = nullptr);
// The same from chromaticities; 'parm' when they give no matrix.
QORProfile* BuildSimpleRGBProfile(QORGlobals* engine, const SimpleRGBParams& params, uint32_t intent,
                                  QORString* description, const uint16_t* date = nullptr);
// The source's derived colorimetry with gammas of 1 and no black (intent 1), plus 'ciis'
// 'fpce' for an over-range source. Without a description the source's (cut to 240
// characters) + " (linear)"; 'bPro' when the source has none.
QORProfile* BuildLinearRGBProfile(QORGlobals* engine, QORProfile* source, QORString* description);
// 'mntr' GRAY; 'parm' for a white Y of 0 and for a gamma as above.
QORProfile* BuildCalGrayProfile(QORGlobals* engine, const CalGrayParams& params, uint32_t intent,
                                QORString* description, const uint16_t* date = nullptr);
// 'prtr' GRAY from the ink's tone ramp; 'parm' for a ramp without entries, a white Y of 0, or
// one 8-bit entry (a gamma needs 16 bits).
QORProfile* BuildCalBlackProfile(QORGlobals* engine, const CalBlackParams& params, uint32_t intent,
                                 QORString* description, const uint16_t* date = nullptr);
