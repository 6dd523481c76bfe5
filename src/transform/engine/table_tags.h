#pragma once
// Table-based transform tags (lut8 'mft1', lut16 'mft2', lutAtoB 'mAB ', lutBtoA 'mBA ') as
// chains of engine steps: matrices, per-channel curves and an interpolation table in the
// element order of the tag type, with the Lab values that enter or leave the table rescaled
// between the engine's Lab encoding and the encodings the tag types were built for.
//
// Tag bytes are untrusted: every read goes through a stream over the tag, and a read past
// its end or a size sum past 2^32 - 1 is 'bPro'. A failure deletes the partial chain.

#include <cstdint>

#include "transform/engine/engine_step.h"

class QORGlobals;
class QORProfile;
class ICCStepMDTable;

// One table-based tag as a chain (never empty). Offsets are those of the profile's tag
// directory. outputSide: the tag reads the PCS; inputSide: the tag writes it. 'kprs' and
// blackL (u16, 0x8000 = L* 100) serve the device-to-PCS (A2Bx) side and are 0 otherwise.
StepChainPtr MakeLutTagSteps(QORProfile* profile, uint32_t tagOffset, uint32_t tagSize,
                             uint32_t inputSpace, uint32_t outputSpace, const int32_t illuminant[3],
                             uint8_t outputSide, uint8_t inputSide, uint8_t kprs,
                             uint8_t overRange, uint16_t blackL);

// One lut8 curve from 256 bytes at profile offset `offset`, of which `available` bytes
// belong to the tag; 'bPro' when fewer than 256 are available.
StepChainPtr MakeLut8CurveStep(QORProfile* profile, uint32_t offset, uint32_t available,
                               uint32_t channel, uint8_t overRange);

// The CLUT of a table tag whose values start at profile offset `offset` (`available` bytes of
// the tag from there): a copy step and one curve per output for one input, else one
// interpolation table. precision is 1 (bytes) or 2 (big-endian u16); gridPoints has one
// entry per input. The table steps made here and below are owned by the caller.
StepChainPtr MakeLutCLUTSteps(QORProfile* profile, uint32_t offset, uint32_t available,
                              uint32_t precision, const uint32_t* gridPoints, uint32_t inputs,
                              uint32_t outputs, uint32_t inputSpace, uint32_t outputSpace,
                              uint8_t kprs, uint8_t overRange, uint16_t blackL);
ICCStepMDTable* MakeLutCLUTTableStep(QORProfile* profile, uint32_t offset, uint32_t available,
                                     uint32_t precision, const uint32_t* gridPoints,
                                     uint32_t inputs, uint32_t outputs, uint32_t inputSpace,
                                     uint32_t outputSpace, uint8_t kprs, uint8_t overRange,
                                     uint16_t blackL);

// A u16 table with gridPoints on every input of inputSpace and the outputs of outputSpace,
// filled from values (valueCount u16: 'parm' when that is not the table's size).
ICCStepMDTable* MakeUniformMDTableStep(QORGlobals* engine, const uint16_t* values,
                                       uint64_t valueCount, uint32_t gridPoints,
                                       uint32_t inputSpace, uint32_t outputSpace);

// A u16 table of n points per input sampling `table` (same inputs, outputs and spaces) at
// every node; the first three outputs are stored. n = 0 gives an empty table, n = 1 one
// node at the origin.
ICCStepMDTable* ResampleMDTableStep(QORGlobals* engine, const ICCStepMDTable& table, uint32_t n);
