#pragma once
// What construction asks of the external CMMs and of the table-driven gamut tests.

#include <cstdint>

class QORGlobals;
class QORProfile;
class QORTransform;

// A transform of an external CMM (engine kind 'icm2' or 'dcmm'), one reference; with
// cmmCompensation the CMM compensates black points itself.
QORTransform* MakeExternalTransform(QORProfile* source, QORProfile* destination, uint32_t intentWord,
                                    uint32_t engineKind, uint32_t cmm, uint8_t cmmCompensation);
// Only the direct external CMM, when its library reports support.
bool CMMSupportsCompensation(QORGlobals* engine, uint32_t engineKind, uint32_t cmm);
// A gamut test of 'Lab ' sampled through a Lab to device to Lab round trip, one reference
// (defined with the table-driven gamut tests in the optimized layer).
QORTransform* MakeLabGamutFromRoundTrip(QORTransform* roundTrip);
