#pragma once
// The content of one 16-bit lut tag ('mft2') derived from a profile's transform for one intent
// and direction: leading curves, a leading XYZ matrix and trailing curves lifted from the
// classified chain, everything else sampled into the table. Version 4 perceptual and
// saturation transforms also get the version 2 PCS black.

#include <cstdint>

#include "profile/transform_tag.h"

class ICCChainPlan;
class QORProfile;

// A tag record whose curve entries and table are engine blocks it frees.
struct Lut16Params {
  explicit Lut16Params(QORGlobals* engine) noexcept : params(engine) {}
  ~Lut16Params();
  Lut16Params(const Lut16Params&) = delete;
  Lut16Params& operator=(const Lut16Params&) = delete;

  CTransformTagParams params;
};

// False when the chain cannot be derived or classified (resource errors pass on).
bool DeriveLut16Params(QORProfile* profile, uint32_t intent, uint8_t deviceIsInput, Lut16Params& out);

void FitLut16Params(ICCChainPlan& plan, Lut16Params& out, uint8_t deviceIsInput, uint8_t version4Black);
