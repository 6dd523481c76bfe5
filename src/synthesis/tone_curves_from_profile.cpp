// Tone curves and matrix/TRC parameters fitted to a profile's chain, for restricted profiles
// and the RGB curves device link.
#include <algorithm>
#include <cmath>

#include "icc/matrix3x4.h"
#include "icc/signatures.h"
#include "profile/qor_profile.h"
#include "runtime/qor_exception.h"
#include "synthesis/classified_chain.h"
#include "synthesis/matrix_trc_params.h"
#include "synthesis/tone_curve_fit.h"

namespace {

constexpr uint32_t kRampPoints = 256;

// Rounded half away from zero into [0, 65535]; a NaN becomes 0.
uint16_t Entry16(double v) {
  const double r = std::round(v * 65535.0);
  return static_cast<uint16_t>(r > 0.0 ? (r < 65535.0 ? r : 65535.0) : 0.0);
}

// Replaces the record's entries by a new block of count u16 values (the record owns it).
uint16_t* NewEntries(QORGlobals* allocator, CurveRecord& curve, uint32_t count) {
  auto* block = static_cast<uint16_t*>(allocator->Allocate(count * sizeof(uint16_t)));
  allocator->Free(const_cast<void*>(curve.entries));
  curve.width = 2;
  curve.count = count;
  curve.entries = block;
  return block;
}

// A gamma when the run is reproduced by one, else the run itself.
void WriteCurve(QORGlobals* allocator, CurveRecord& curve, const double* t) {
  uint8_t exact = 1;
  const double g = FitToneCurve(t, kRampPoints, exact);
  if (exact != 0) {
    NewEntries(allocator, curve, 1)[0] = static_cast<uint16_t>(std::clamp(std::round(g * 256.0), 0.0, 65535.0));
    return;
  }
  uint16_t* e = NewEntries(allocator, curve, kRampPoints);
  for (uint32_t i = 0; i < kRampPoints; ++i) e[i] = Entry16(t[i]);
}

void ChannelProgress(ICCChainPlan& plan, uint32_t channel, double* t) {
  double points[kRampPoints][3];
  EvaluateRamp(plan, channel, points);
  ProjectOntoChord(points, kRampPoints, t);
}

// The derivation's frame: false for another colour space and for every engine failure that
// is not a resource error.
template <class Fit>
bool Derive(QORProfile* profile, uint32_t space, uint32_t intent, bool invertedGrayStep, Fit&& fit) {
  if (profile->Header().colorSpace != space) return false;
  try {
    ClassifiedChain chain(profile, intent, invertedGrayStep);
    fit(*chain.plan);
    return true;
  } catch (const QORException& e) {
    if (IsResourceError(e.Code())) throw;
    return false;
  }
}

}  // namespace

void FitRGBMatrixTRC(ICCChainPlan& plan, MatrixTRCParams& params) {
  double p[3][3], k[3];
  plan.Evaluate(p[0], 1, 0, 0);
  plan.Evaluate(p[1], 0, 1, 0);
  plan.Evaluate(p[2], 0, 0, 1);
  plan.Evaluate(k, 0, 0, 0);
  double m[12] = {};
  for (int j = 0; j < 3; ++j)
    for (int c = 0; c < 3; ++c) m[4 * c + j] = p[j][c] - k[c];
  if (!InvertMatrix3x4(m)) ThrowQORError(QOR_ERR_BPRO);
  double kj[3] = {k[0], k[1], k[2]};
  ApplyMatrix3x4Vec(m, kj);
  // Primary j carries the black share kj of its channel, as the curve below does.
  for (int j = 0; j < 3; ++j)
    for (int c = 0; c < 3; ++c) params.matrix[3 * j + c] = (p[j][c] - k[c]) * (1.0 + kj[j]);
  CurveRecord* curves[3] = {&params.red, &params.green, &params.blue};
  for (uint32_t c = 0; c < 3; ++c) {
    double t[kRampPoints];
    ChannelProgress(plan, c, t);
    for (double& v : t) v = (1.0 - kj[c]) * v + kj[c];
    WriteCurve(params.allocator, *curves[c], t);
  }
}

void FitGrayTRC(ICCChainPlan& plan, GrayTRCParams& params) {
  const double* white = plan.WhiteXYZ();
  const double length = white[0] * white[0] + white[1] * white[1] + white[2] * white[2];
  double t[kRampPoints];
  for (uint32_t i = 0; i < kRampPoints; ++i) {
    double p[3];
    plan.Evaluate(p, i / 255.0, 0, 0);
    t[i] = length == 0.0 ? 0.0 : std::clamp((p[0] * white[0] + p[1] * white[1] + p[2] * white[2]) / length, 0.0, 1.0);
  }
  WriteCurve(params.allocator, params.gray, t);
}

void FitRGBCurves(ICCChainPlan& plan, MatrixTRCParams& params) {
  CurveRecord* curves[3] = {&params.red, &params.green, &params.blue};
  for (uint32_t c = 0; c < 3; ++c) {
    double t[kRampPoints];
    ChannelProgress(plan, c, t);
    uint16_t* e = NewEntries(params.allocator, *curves[c], kRampPoints);
    const bool flat = t[kRampPoints - 1] == 0.0;  // the primary sits on the black: no response
    for (uint32_t i = 0; i < kRampPoints; ++i) {
      const double x = i / 255.0;
      if (flat) {
        e[i] = Entry16(x);
        continue;
      }
      uint32_t k = 0;
      if (x > t[1]) {
        k = 1;
        while (k < kRampPoints - 2 && x > t[k + 1]) ++k;  // the last segment ends the search
      }
      const double span = t[k + 1] - t[k];
      const double f = span != 0.0 ? (x - t[k]) / span : 0.0;
      e[i] = Entry16(((1.0 - f) * k + (k + 1) * f) / 255.0);
    }
    e[0] = 0;
  }
}

bool DeriveRGBCurves(QORProfile* profile, uint32_t intent, MatrixTRCParams& params) {
  return Derive(profile, kSpaceRGB, intent, false, [&](ICCChainPlan& plan) { FitRGBCurves(plan, params); });
}

bool DeriveRGBMatrixTRC(QORProfile* profile, uint32_t intent, MatrixTRCParams& params) {
  return Derive(profile, kSpaceRGB, intent, false, [&](ICCChainPlan& plan) { FitRGBMatrixTRC(plan, params); });
}

bool DeriveGrayTRC(QORProfile* profile, uint32_t intent, GrayTRCParams& params) {
  return Derive(profile, kSpaceGray, intent, true, [&](ICCChainPlan& plan) { FitGrayTRC(plan, params); });
}
