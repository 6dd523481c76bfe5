#pragma once
// One ICC curve ('curv' samples or gamma, 'para' function types 0 to 4) as a per-channel
// curve step. With the over-range flag the formula curves are evaluated by the kernel for
// any input; the 2049 entries are filled in every case for the table operations.

#include <cstdint>

#include "transform/engine/table_1d_step.h"

class QORProfile;

// bytes: in, the bytes available from offset (the limit of every read); out, bytes used.
ICCStep1DTable* MakeCurveTagStep(QORProfile* profile, uint32_t offset, uint32_t& bytes, uint32_t channel,
                                 bool overRange, bool repair);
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
