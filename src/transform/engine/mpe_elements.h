#pragma once
// multiProcessElements tags ('mpet': D2Bx, B2Dx) as chains of engine steps: curve sets as
// segmented-curve steps, matrices as matrix steps, tables as float interpolation tables. The
// elements work on float PCS values (XYZ with 1.0 for the white, L* 0..100, a*/b* around 0),
// so conversions from and to the engine's PCS encodings are put around them.
//
// Tag bytes are untrusted: every read goes through a stream over the tag; a read past its
// end is 'bPro'. A failure deletes the partial chain.

#include <cstdint>

#include "transform/engine/engine_step.h"

class QORGlobals;
class QORProfile;
class QORProfileTagStream;
class ICCStepMDTable;

// One 'mpet' tag as a chain (never empty). outputSide: the tag reads the PCS (B2Dx,
// abstract); inputSide: it writes the PCS (D2Bx, abstract).
StepChainPtr MakeMPETagSteps(QORProfile* profile, uint32_t tagOffset, uint32_t tagSize,
                             uint32_t inputSpace, uint32_t outputSpace, uint8_t outputSide,
                             uint8_t inputSide);

// A 'clut' element as a float table; stream positioned after the element's channel counts.
// 'uPro' above 4 inputs or outputs, 'bPro' when the size disagrees or a grid has fewer than
// 2 points. Owned by the caller.
ICCStepMDTable* MakeMPECLUTStep(QORGlobals* engine, QORProfileTagStream& stream, uint32_t inputs,
                                uint32_t outputs, uint32_t elementSize);
