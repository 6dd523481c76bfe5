#pragma once
// The procedures of QORInterface2 that make device links from LUT files. Each returns 0 or
// the failure's code; the new profile (one reference) goes to the out, null on failure.

#include <cstdint>

#include "qor/interface2.h"

class QORGlobals;

uint32_t MakeDeviceLinkFromLUT(QORGlobals* engine, QORProfileRef* outProfile, void* path, uint32_t format,
                               void* description, const QOROptionList* options);
uint32_t MakeDeviceLinkFromLUTBuffer(QORGlobals* engine, QORProfileRef* outProfile, const void* buffer, uint32_t count,
                                     void* name, void* description, const QOROptionList* options);
