#pragma once
// Readers of ICC curves as per-channel curve steps: a curve tag ('curv' samples or gamma,
// 'para' function types 0 to 4) and the sampled curves inside table tags. The steps
// themselves come from the makers of table_1d_makers.h.

#include <cstdint>

#include "transform/engine/table_1d_step.h"

class QORProfile;

// bytes: in, the bytes available from offset (the limit of every read); out, bytes used.
ICCStep1DTable* MakeCurveTagStep(QORProfile* profile, uint32_t offset, uint32_t& bytes, uint32_t channel,
                                 bool overRange, bool repair);
// count big-endian u16 samples of the profile window (offset, size); a large table above
// 2048 samples, a small one otherwise.
ICCStep1DTable* ReadCurveTagStep(QORProfile* profile, uint32_t offset, uint32_t size, uint32_t channel,
                                 uint32_t count, bool overRange);
