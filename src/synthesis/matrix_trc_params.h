#pragma once
// The record the tone-curve derivations fill: colorant matrix and three curves whose entry
// blocks the record owns.

#include <cstdint>

#include "profile/curve_record.h"
#include "runtime/qor_globals.h"

class QORProfile;

struct MatrixTRCParams {
  explicit MatrixTRCParams(QORGlobals* engine) noexcept : allocator(engine) {}
  ~MatrixTRCParams() {
    for (CurveRecord* c : {&red, &green, &blue}) allocator->Free(const_cast<void*>(c->entries));
  }
  MatrixTRCParams(const MatrixTRCParams&) = delete;
  MatrixTRCParams& operator=(const MatrixTRCParams&) = delete;

  QORGlobals* allocator;
  double matrix[9] = {};  // red X, Y, Z, then green, then blue
  CurveRecord red{2, 0, nullptr};
  CurveRecord green{2, 0, nullptr};
  CurveRecord blue{2, 0, nullptr};
};

// One gray tone curve whose entry block the record owns; it starts as a gamma without entries.
struct GrayTRCParams {
  explicit GrayTRCParams(QORGlobals* engine) noexcept : allocator(engine) {}
  ~GrayTRCParams() { allocator->Free(const_cast<void*>(gray.entries)); }
  GrayTRCParams(const GrayTRCParams&) = delete;
  GrayTRCParams& operator=(const GrayTRCParams&) = delete;

  QORGlobals* allocator;
  CurveRecord gray{2, 1, nullptr};
};

class ICCChainPlan;

// Per RGB channel, the device value that reaches a given progress along the channel's chord,
// as 256 16-bit entries. False when the profile is no RGB profile or its chain cannot be
// classified; resource errors pass on.
bool DeriveRGBCurves(QORProfile* profile, uint32_t intent, MatrixTRCParams& params);
// A matrix/TRC model: black-folded colorants on the chain's PCS scale and one curve per
// channel (a gamma when it reproduces the channel, else 256 entries). False as above and for
// singular primaries.
bool DeriveRGBMatrixTRC(QORProfile* profile, uint32_t intent, MatrixTRCParams& params);
// The gray tone curve along the axis from the PCS origin to the illuminant.
bool DeriveGrayTRC(QORProfile* profile, uint32_t intent, GrayTRCParams& params);

void FitRGBCurves(ICCChainPlan& plan, MatrixTRCParams& params);
void FitRGBMatrixTRC(ICCChainPlan& plan, MatrixTRCParams& params);
void FitGrayTRC(ICCChainPlan& plan, GrayTRCParams& params);
