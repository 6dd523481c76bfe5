#pragma once
// The ink model of the two built-in CMYK printer profiles and its inversion.
//
// Forward: each ink filters the light per tristimulus channel. With dot gain g the effective
// coverage of a nominal amount t is a = t + 4 g t (1 - t); the inks multiply:
//   R_c = floor + (1 - floor) * prod_i (1 - a_i (1 - s_ic))
// where s_ic is the solid ink's reflectance factor in channel c (X, Y, Z relative to the paper)
// and floor the first-surface reflection that limits the darkest black. Lab is taken against
// the paper white (media-relative, as the connection space of a printer profile is).
// Inverse: Gauss-Newton on CMY for a fixed black, black taken from the gray component of the
// three-colour solution (grey-component replacement).

#include "colorimetry.h"

namespace builtin_models {

struct PrinterModel {
  double dotGain;
  double floor;
  double solid[4][3];  // C, M, Y, K reflectance factors in X, Y, Z
  Vec3 paper;          // absolute paper white (the profile's media white)
  double gcrStart;     // gray component where black begins
  double gcrAmount;    // share of the gray component that black replaces at full gray
};

// Pelorin 5 on coated stock: modest dot gain, deep black. Lumen 9 on uncoated stock.
const PrinterModel& Pelorin5Model();
const PrinterModel& Lumen9Model();

Vec3 PrinterInkToLab(const PrinterModel& model, const double cmyk[4]);

// The ink amounts for a target Lab and the colour difference (CIE 1976) the model misses it by.
double PrinterLabToInk(const PrinterModel& model, const Vec3& lab, double cmyk[4]);

}  // namespace builtin_models
