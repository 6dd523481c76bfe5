/*
 * Predicts the Lab colour of four ink amounts and inverts that prediction numerically. The forward
 * direction multiplies per-channel reflectances of the inks and converts the result to Lab against
 * D50. The inverse has no closed form here, so it repeatedly evaluates the forward model, first
 * without black, then again with a black amount derived from the first answer. Both directions
 * must therefore use the same model object.
 */
#include "printer_model.h"

#include <algorithm>
#include <cmath>

namespace builtin_models {

namespace {

// Solid inks as Lab on the paper, turned into reflectance factors below.
PrinterModel MakeModel(double dotGain, double floor, const double inkLab[4][3], Vec3 paper,
                       double gcrStart, double gcrAmount) {
  PrinterModel m{};
  m.dotGain = dotGain;
  m.floor = floor;
  for (int i = 0; i < 4; ++i) {
    const Vec3 xyz = LabToXYZ({inkLab[i][0], inkLab[i][1], inkLab[i][2]});
    for (int c = 0; c < 3; ++c) m.solid[i][c] = xyz[c] / kD50[c];
  }
  m.paper = paper;
  m.gcrStart = gcrStart;
  m.gcrAmount = gcrAmount;
  return m;
}

double Distance(const Vec3& a, const Vec3& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Gauss-Newton on the first three inks with black fixed; returns the miss.
double SolveCMY(const PrinterModel& model, const Vec3& target, double cmyk[4]) {
  for (int iteration = 0; iteration < 40; ++iteration) {
    const Vec3 at = PrinterInkToLab(model, cmyk);
    const Vec3 r = {at[0] - target[0], at[1] - target[1], at[2] - target[2]};
    if (Distance(at, target) < 1e-4) break;
    Mat3 jacobian{};
    for (int i = 0; i < 3; ++i) {
      double probe[4] = {cmyk[0], cmyk[1], cmyk[2], cmyk[3]};
      // Probe towards the inside of the range: the forward model clamps inks to 0..1, so a forward
      // step from 1.0 would give a zero derivative.
      const double h = probe[i] > 0.5 ? -1e-4 : 1e-4;
      probe[i] += h;
      const Vec3 moved = PrinterInkToLab(model, probe);
      for (int c = 0; c < 3; ++c) jacobian[3 * c + i] = (moved[c] - at[c]) / h;
    }
    // Normal equations keep the step defined when an ink saturates.
    Mat3 jtj{};
    Vec3 jtr{};
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j)
        for (int c = 0; c < 3; ++c) jtj[3 * i + j] += jacobian[3 * c + i] * jacobian[3 * c + j];
      jtj[4 * i] += 1e-6;
      for (int c = 0; c < 3; ++c) jtr[i] += jacobian[3 * c + i] * r[c];
    }
    const Vec3 step = Mul(Inverse(jtj), jtr);
    double moved = 0;
    for (int i = 0; i < 3; ++i) {
      // Each ink moves at most 0.25 per iteration, which limits overshoot where the linear
      // estimate is poor.
      const double next = std::clamp(cmyk[i] - std::clamp(step[i], -0.25, 0.25), 0.0, 1.0);
      moved += std::fabs(next - cmyk[i]);
      cmyk[i] = next;
    }
    // Colours out of reach end here, with inks pinned at their limits; the remaining distance is
    // returned.
    if (moved < 1e-9) break;
  }
  return Distance(PrinterInkToLab(model, cmyk), target);
}

}  // namespace

const PrinterModel& Pelorin5Model() {
  static const double inks[4][3] = {{55, -37, -50}, {48, 74, -3}, {89, -5, 93}, {12, 0, 0}};
  static const PrinterModel model = MakeModel(0.12, 0.0075, inks, {0.8884, 0.9213, 0.7565}, 0.30, 0.85);
  return model;
}

const PrinterModel& Lumen9Model() {
  static const double inks[4][3] = {{60, -28, -42}, {56, 58, -2}, {88, -3, 78}, {24, 0, 0}};
  static const PrinterModel model = MakeModel(0.20, 0.0180, inks, {0.8596, 0.8905, 0.7263}, 0.20, 0.95);
  return model;
}

Vec3 PrinterInkToLab(const PrinterModel& model, const double cmyk[4]) {
  Vec3 reflectance = {1, 1, 1};
  for (int i = 0; i < 4; ++i) {
    const double t = std::clamp(cmyk[i], 0.0, 1.0);
    // Dot gain peaks at half coverage and vanishes at 0 and 1: with 0.12, t = 0.5 prints as 0.62.
    const double a = t + 4.0 * model.dotGain * t * (1.0 - t);
    for (int c = 0; c < 3; ++c) reflectance[c] *= 1.0 - a * (1.0 - model.solid[i][c]);
  }
  Vec3 xyz;
  // The floor limits the darkest result, while zero ink still gives exactly Lab 100, 0, 0.
  for (int c = 0; c < 3; ++c) xyz[c] = kD50[c] * (model.floor + (1.0 - model.floor) * reflectance[c]);
  return XYZToLab(xyz);
}

double PrinterLabToInk(const PrinterModel& model, const Vec3& lab, double cmyk[4]) {
  cmyk[0] = cmyk[1] = cmyk[2] = 0.3;
  cmyk[3] = 0;
  SolveCMY(model, lab, cmyk);
  const double gray = std::min({cmyk[0], cmyk[1], cmyk[2]});
  // With start 0.30 and amount 0.85, a common gray of 0.65 gives share 0.5 and black 0.425.
  const double share = std::clamp((gray - model.gcrStart) / (1.0 - model.gcrStart), 0.0, 1.0);
  cmyk[3] = model.gcrAmount * share;
  // Subtracting black is only a starting guess; the second solve corrects the colour with black
  // held.
  for (int i = 0; i < 3; ++i) cmyk[i] = std::clamp(cmyk[i] - cmyk[3], 0.0, 1.0);
  return SolveCMY(model, lab, cmyk);
}

}  // namespace builtin_models
