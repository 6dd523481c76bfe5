#pragma once
// The procedures of QORInterface2 that cross between profiles and PostScript: profiles from
// CIE-based colour spaces, and CSA and CRD text from profiles.

#include <cstdint>

#include "qor/interface2.h"

class QORGlobals;

// The record is copied before anything reads it; codes are returned unchanged.
uint32_t MakeCalCSA(QORGlobals* engine, QORProfileRef* outProfile, const CSARecord* record, uint32_t intent,
                    QORStringRef description);
