#pragma once
// The procedures of QORInterface2 that make profiles from calibration records. Each returns 0
// or the failure's code unchanged; the new profile (one reference) goes to the out, which is
// null after every failure found once the out is known to be there.

#include <cstdint>

#include "qor/calibration.h"

class QORGlobals;

uint32_t MakeCalRGB(QORGlobals* engine, void** outProfile, const CalRGBParams* params, uint32_t intent,
                    void* description);
uint32_t MakeSimpleRGB(QORGlobals* engine, void** outProfile, const SimpleRGBParams* params, uint32_t intent,
                       void* description);
uint32_t MakeCalGray(QORGlobals* engine, void** outProfile, const CalGrayParams* params, uint32_t intent,
                     void* description);
uint32_t MakeCalBlack(QORGlobals* engine, void** outProfile, const CalBlackParams* params, uint32_t intent,
                      void* description);
