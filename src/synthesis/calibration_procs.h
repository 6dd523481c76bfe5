#pragma once
// The procedures of QORInterface2 that make profiles from calibration records. Each returns 0
// or the failure's code unchanged; the new profile (one reference) goes to the out, which is
// null after every failure found once the out is known to be there.

#include <cstdint>

#include "qor/interface2.h"

class QORGlobals;

uint32_t MakeCalRGB(QORGlobals* engine, QORProfileRef* outProfile, const CalRGBParams* params, uint32_t intent,
                    QORStringRef description);
uint32_t MakeSimpleRGB(QORGlobals* engine, QORProfileRef* outProfile, const SimpleRGBParams* params, uint32_t intent,
                       QORStringRef description);
uint32_t MakeCalGray(QORGlobals* engine, QORProfileRef* outProfile, const CalGrayParams* params, uint32_t intent,
                     QORStringRef description);
uint32_t MakeCalBlack(QORGlobals* engine, QORProfileRef* outProfile, const CalBlackParams* params, uint32_t intent,
                      QORStringRef description);
uint32_t MakeLinearRGB(QORGlobals* engine, QORProfileRef source, QORProfileRef* outProfile,
                       QORStringRef description);
uint32_t MakeCalLab(QORGlobals* engine, QORProfileRef* outProfile, const CalLabParams* params, uint32_t intent,
                    QORStringRef description);
// 'parm' also when reserved is not 0.
uint32_t MakeCalCMYK(QORGlobals* engine, QORProfileRef* outProfile, const CalCMYKParams* params, uint32_t intent,
                     QORStringRef description, uint32_t reserved);
uint32_t MakeCallbackCMYK(QORGlobals* engine, QORProfileRef* outProfile, const CallbackCMYKParams* params,
                          uint32_t intent, QORStringRef description);
// The path is UTF-8 (the system code page); 'parm' for a null path.
uint32_t MakeCDMP(QORGlobals* engine, QORProfileRef* outProfile, const char* path);
