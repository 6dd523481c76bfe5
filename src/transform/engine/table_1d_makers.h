#pragma once
// Makers of per-channel curve tables from scales, sampled curves and the ICC curve formulas,
// and the repairs applied to tables: power-law continuation, strictly increasing, smoothing,
// identity. With the over-range flag the formula curves are evaluated by the kernel for any
// input; the 2049 entries are filled in every case for the table operations.

#include <cstdint>

#include "transform/engine/table_1d_step.h"

// E(i) = (i/2048)·scale; with overRange, variant 5 continuing y = scale·x past the table.
ICCStepSmall1DTable* MakeScaledSmallTable(QORGlobals* engine, uint32_t channel, double scale, bool overRange);
// Curves of u16 samples (65535 = 1.0) at x = j/(count - 1). The small maker reads count 0 as
// the identity and count 1 as a gamma of samples[0]/256.
ICCStep1DTable* MakeSmallTableFromCurve(QORGlobals* engine, uint32_t channel, uint32_t count,
                                        const uint16_t* samples, bool overRange, bool fit);
ICCStep1DTable* MakeLargeTableFromCurve(QORGlobals* engine, uint32_t channel, uint32_t count,
                                        const uint16_t* samples, bool overRange, bool fit);
// Fits y = (a·x)^g + c to the top of a variant-5 table; findTail starts below a flat tail.
void FitPowerContinuation(ICCStepSmall1DTable& table, bool findTail);
void FitPowerContinuationLarge(ICCStepLarge1DTable& table, bool findTail);

void ResetToIdentity(ICCStepSmall1DTable& table);
// Rises by 16 to 16384 fixed units per entry over the repaired range (variants 0 and 5).
void MakeStrictlyIncreasing(ICCStepSmall1DTable& table, bool keepEnds);
// Moving average of radius r in fixed values, passes times.
void SmoothSmallTable(ICCStepSmall1DTable& table, uint32_t radius, uint32_t passes);

// y = x^g.
ICCStepSmall1DTable* MakeGammaCurveStep(QORGlobals* engine, uint32_t channel, double g, bool overRange,
                                        bool repair);
// Types 1 and 2: (a·x + b)^g + c from x = -b/a on, c below.
ICCStepSmall1DTable* MakeParametricCurveStep(QORGlobals* engine, uint32_t channel, double g, double a,
                                             double b, double c, bool overRange, bool repair);
// Types 3 and 4: c·x + f below d; (a·x + b)^g + e from d on (e where a·x + b is not positive).
ICCStepSmall1DTable* MakeSegmentedParametricCurveStep(QORGlobals* engine, uint32_t channel, double g, double a,
                                                      double b, double c, double d, double e, double f,
                                                      bool overRange, bool repair);
