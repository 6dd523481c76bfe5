#pragma once
// The procedures of QORInterface2 that give preset profiles: JPEG 2000 colour declarations
// and motion-picture film. Each
// returns 0 or the failure's code unchanged; the out is null after every failure but a null
// out.

#include <cstdint>

#include "qor/interface2.h"

class QORGlobals;

// A '3CLR' input profile from CIELab bit depths and an optional parameter record.
uint32_t ProfileFromJPXLabParams(QORGlobals* engine, QORProfileRef* outProfile, const uint8_t* bits,
                                 const JPXLabParams* params);
// The built-in Lab D50 profile, whatever the parameters (the first must not be null).
uint32_t ProfileFromJPXJabParams(QORGlobals* engine, QORProfileRef* outProfile, const void* first, const void* second);

// The film profile of a code ('ginp', 'gtht'); 'parm' for another code.
uint32_t MakeDPX(QORGlobals* engine, QORProfileRef* outProfile, uint32_t code);
