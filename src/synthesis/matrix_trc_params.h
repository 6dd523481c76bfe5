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

// Per RGB channel, the device value that reaches a given progress along the channel's chord,
// as 256 16-bit entries. False when the profile is no RGB profile or its chain cannot be
// classified; resource errors pass on.
bool DeriveRGBCurves(QORProfile* profile, uint32_t intent, MatrixTRCParams& params);
