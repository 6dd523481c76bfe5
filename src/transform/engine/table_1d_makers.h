#pragma once
// Makers of per-channel curve tables from scales and sampled curves, and the repairs applied
// to tables: power-law continuation, strictly increasing, smoothing, identity.

#include <cstdint>

#include "transform/engine/table_1d_step.h"

class QORProfile;

// E(i) = (i/2048)·scale; with overRange, variant 5 continuing y = scale·x past the table.
ICCStepSmall1DTable* MakeScaledSmallTable(QORGlobals* engine, uint32_t channel, double scale, bool overRange);
// Curves of u16 samples (65535 = 1.0) at x = j/(count - 1). The small maker reads count 0 as
// the identity and count 1 as a gamma of samples[0]/256.
ICCStep1DTable* MakeSmallTableFromCurve(QORGlobals* engine, uint32_t channel, uint32_t count,
                                        const uint16_t* samples, bool overRange, bool fit);
ICCStep1DTable* MakeLargeTableFromCurve(QORGlobals* engine, uint32_t channel, uint32_t count,
                                        const uint16_t* samples, bool overRange, bool fit);
// count big-endian u16 samples of the profile window (offset, size); a large table above
// 2048 samples, a small one otherwise.
ICCStep1DTable* ReadCurveTagStep(QORProfile* profile, uint32_t offset, uint32_t size, uint32_t channel,
                                 uint32_t count, bool overRange);

// Fits y = (a·x)^g + c to the top of a variant-5 table; findTail starts below a flat tail.
void FitPowerContinuation(ICCStepSmall1DTable& table, bool findTail);
void FitPowerContinuationLarge(ICCStepLarge1DTable& table, bool findTail);

void ResetToIdentity(ICCStepSmall1DTable& table);
// Rises by 16 to 16384 fixed units per entry over the repaired range (variants 0 and 5).
void MakeStrictlyIncreasing(ICCStepSmall1DTable& table, bool keepEnds);
// Moving average of radius r in fixed values, passes times.
void SmoothSmallTable(ICCStepSmall1DTable& table, uint32_t radius, uint32_t passes);
