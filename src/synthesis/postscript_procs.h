#pragma once
// The procedures of QORInterface2 that cross between profiles and PostScript: profiles from
// CIE-based colour spaces, and CSA and CRD text from profiles.

#include <cstdint>

#include "qor/interface2.h"

class QORGlobals;

// The record is copied before anything reads it; codes are returned unchanged.
uint32_t MakeCalCSA(QORGlobals* engine, QORProfileRef* outProfile, const CSARecord* record, uint32_t intent,
                    QORStringRef description);

// PostScript text of the profile into the buffer, or only its length without a buffer (the
// capacity is then ignored). The length is stored only on success; codes come back unchanged.
uint32_t ExtractCSA(QORGlobals* engine, QORProfileRef profile, uint32_t intent, char* buffer, uint32_t* outLength,
                    uint32_t capacity);
uint32_t ExtractCRD(QORGlobals* engine, QORProfileRef profile, uint32_t intent, char* buffer, uint32_t* outLength,
                    uint32_t capacity);

// Version 2 and JPEG 2000 replacements of a profile; see the procedure types.
uint32_t RestrictV2Profile(QORGlobals* engine, QORProfileRef profile, QORProfileRef* outProfile,
                           uint32_t* outAcceptable, const QOROptionList* options);
uint32_t RestrictJPEG2000(QORGlobals* engine, QORProfileRef profile, QORProfileRef* outProfile,
                          uint32_t* outAcceptable, const QOROptionList* options);
