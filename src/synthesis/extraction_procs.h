#pragma once
// The procedures of QORInterface2 that extract calibration parameters from a profile. A null
// record is 'parm' (after the profile is validated); 'memF', 'stkF' and 'scrF' pass on and
// every other engine failure, a failed validation included, is 'bPro'.

#include <cstdint>

#include "qor/interface2.h"

class QORGlobals;

uint32_t ExtractCalRGBProcedure(QORGlobals* engine, QORProfileRef profile, CalRGBParams* params, uint8_t* exact);
uint32_t ExtractSimpleRGB(QORGlobals* engine, QORProfileRef profile, SimpleRGBParams* params, uint8_t* exact);
uint32_t ExtractCalGray(QORGlobals* engine, QORProfileRef profile, CalGrayParams* params, uint8_t* exact);
uint32_t ExtractCalLab(QORGlobals* engine, QORProfileRef profile, CalLabParams* params, uint8_t* exact);
uint32_t ExtractCalBlack(QORGlobals* engine, QORProfileRef profile, CalBlackParams* params, uint32_t* straight);
uint32_t ExtractGamma(QORGlobals* engine, QORProfileRef profile, double* gamma, uint32_t mode);
