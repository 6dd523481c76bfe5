#pragma once
// Procedures that turn four-character profile codes into profiles.

#include <cstdint>

#include "qor/interface2.h"

class QORGlobals;

uint32_t ProfileFromCode(QORGlobals* engine, QORProfileRef* outProfile, uint32_t code);
uint32_t OutputToInputCode(QORGlobals* engine, uint32_t* code);
