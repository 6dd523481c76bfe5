#pragma once
// Steps that join a source chain ending in its profile's connection space to a destination
// chain starting in its own: Lab/XYZ conversion, white scaling between illuminants and media
// whites, and black-point scaling in an XYZ encoding relative to the white that keeps room
// below 0 and above 1:
//   white-relative     r = 0.125 + 0.25·X/Xwhite (white at 0.375)
//   L*-companded       c = 0.25 + L*(r)/400
//   scaled companded   c = L*(t)/160, reached from t·0.375
// Whites are s15Fixed16 XYZ; black L values are u16 with 0x8000 = L* 100. Every maker takes
// the over-range flag: the matrices' unclamped flag and the over-range form of the curves.

#include <cstdint>

#include "transform/engine/engine_step.h"

class QORGlobals;
class QORProfile;
class ICCStepMDTable;

// Working XYZ to white-relative; 'bPro' for a zero white component.
StepChainPtr MakeXYZToRelativeStep(QORGlobals* engine, const int32_t white[3], uint8_t overRange);
StepChainPtr MakeRelativeToXYZStep(QORGlobals* engine, const int32_t white[3], uint8_t overRange);
// Working Lab to white-relative (a matrix into L*-companded values, then three curves), and back.
StepChainPtr MakeLabToRelativeSteps(QORGlobals* engine, uint8_t overRange);
StepChainPtr MakeRelativeToLabSteps(QORGlobals* engine, uint8_t overRange);
// Maps the source black onto the destination black about the white, in white-relative values.
// 'bPro' when the source black is not darker than the white (L* 100 or above).
StepChainPtr MakeBlackScalingStep(QORGlobals* engine, uint16_t sourceBlackL, uint16_t destinationBlackL,
                                  uint8_t overRange);
// Per channel to/from; 'bPro' unless every component of both whites is above 0.
StepChainPtr MakeWhiteScalingStep(QORGlobals* engine, const int32_t from[3], const int32_t to[3],
                                  uint8_t overRange);
// Working Lab and working XYZ relative to white; 'bPro' unless every white component lies
// in 1..0x1FFFF.
StepChainPtr MakeLabToXYZSteps(QORGlobals* engine, const int32_t white[3], uint8_t overRange);
StepChainPtr MakeXYZToLabSteps(QORGlobals* engine, const int32_t white[3], uint8_t overRange);

// A u16 identity table of n points per input (3 inputs, 3 outputs) between the two spaces,
// owned by the caller. n = 0 gives an empty table; n of 1 or 2 cannot hold the identity
// ('parm').
ICCStepMDTable* MakeIdentity3DTableStep(QORGlobals* engine, uint32_t n, uint32_t inputSpace, uint32_t outputSpace);

// The destination half of a gray to CMYK transform that prints only black ink: from working
// Lab, L is copied to all four channels, cyan, magenta and yellow become 0 and black follows
// the inverse of the CMYK profile's lightness of black ink. Writes the connection space
// ('Lab '), the CMYK profile's illuminant and the L of solid black (0x8000 = L* 100).
StepChainPtr MakeGrayToCMYKKOnlySteps(QORProfile* gray, QORProfile* cmyk, uint32_t intent, uint32_t& pcs,
                                      int32_t white[3], uint16_t& blackL, uint8_t overRange);
