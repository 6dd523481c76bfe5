/*
 * Samples a profile's device-to-PCS chain, or reads its curves, and fits a small calibration model
 * to what it finds. A Derive function admits the profile by colour space, builds its relative
 * colorimetric chain and hands the plan to the Fit function of the same name. A flag of 0 does not
 * stop a fit: the record is filled all the same. Colours are taken to the media white before they
 * are stored. The CalRGB, CalGray and CalLab results share one cache slot on the profile, told
 * apart by kind.
 */
#include "synthesis/calibration_extraction.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "icc/matrix3x4.h"
#include "icc/signatures.h"
#include "profile/media_white_adaptation.h"
#include "profile/qor_profile.h"
#include "runtime/qor_exception.h"
#include "synthesis/classified_chain.h"
#include "synthesis/tone_curve_fit.h"
#include "transform/engine/table_1d_step.h"
#include "transform/sampled_comparison_calibration.h"

namespace {

constexpr uint32_t kRelativeColorimetric = 1;
constexpr uint32_t kRampPoints = 256;

enum : uint32_t { kCacheCalRGB = 1, kCacheCalGray = 2, kCacheCalLab = 3 };

bool IsPCS(uint32_t space) { return space == kSpaceXYZ || space == kSpaceLab; }

bool IsThreeChannelRGB(uint32_t space) {
  return space == kSpaceRGB || space == kSpaceXYZ || space == FourCC("YCbr") || space == FourCC("3CLR");
}

void Admit(QORProfile* profile, bool (*space)(uint32_t)) {
  const ProfileHeaderRecord& h = profile->Header();
  if (!space(h.colorSpace) || !IsPCS(h.pcs)) ThrowQORError(QOR_ERR_BPRO);
}

// The record from the profile's extraction cache, or computed, stored there and returned.
template <class Record, class Compute>
uint8_t CachedExtraction(QORProfile* profile, uint32_t kind, Record& out, Compute compute) {
  ProfileQueryCache& cache = profile->cache;
  static_assert(sizeof(Record) <= sizeof(cache.calibrationParameters));
  // The three kinds compete for one slot: a CalGray result replaces a stored CalRGB one, and the
  // next CalRGB request computes again.
  if (cache.calibrationKind == kind) {
    std::memcpy(&out, cache.calibrationParameters, sizeof out);
    return cache.calibrationResult;
  }
  // The work goes into a local record, so an error thrown by compute leaves both the cache and the
  // caller's record as they were.
  Record computed{};
  const uint8_t flag = compute(computed);
  std::memcpy(cache.calibrationParameters, &computed, sizeof computed);
  cache.calibrationKind = kind;
  cache.calibrationResult = flag;
  out = computed;
  return flag;
}

bool HasLaterSlots(const ICCChainPlan& plan) {
  const ICCChainPlan::CurveSet& s2 = plan.S2();
  return s2[0] != nullptr || s2[1] != nullptr || s2[2] != nullptr || plan.Table() != nullptr || plan.M2() != nullptr;
}

// Fitted gamma of one channel's ramp, progress measured along its chord.
double ChannelGamma(ICCChainPlan& plan, uint32_t channel, uint8_t& exact) {
  // The channel's 256 colours become one number each, their position between the ramp's two ends,
  // so that a single gamma can be fitted to three-component data.
  double points[kRampPoints][3], progress[kRampPoints];
  EvaluateRamp(plan, channel, points);
  ProjectOntoChord(points, kRampPoints, progress);
  return FitToneCurve(progress, kRampPoints, exact);
}

// White and black taken to the media white and stored.
void StoreMediaRelative(const ICCChainPlan& plan, QORProfile* profile, double w[3], double k[3], double white[3],
                        double black[3]) {
  // w and k are changed in place, so a caller that still needs the unadapted values must use them
  // before this call.
  double m[12];
  BuildMediaWhiteAdaptation(plan.White(), profile, m);
  ApplyMatrix3x4Vec(m, w);
  ApplyMatrix3x4Vec(m, k);
  std::copy(w, w + 3, white);
  std::copy(k, k + 3, black);
}

}  // namespace

uint8_t FitCalRGBParams(ICCChainPlan& plan, QORProfile* profile, CalRGBParams& out) {
  // The model is device curves followed by one matrix. Another input space, a Lab PCS or a filled
  // later slot rules out an exact match before any sampling.
  uint8_t exact = plan.InputSpace() == kSpaceRGB && plan.OutputSpace() != kSpaceLab && !HasLaterSlots(plan) ? 1 : 0;
  double w[3], k[3], p[3][3];
  plan.Evaluate(w, 1, 1, 1);
  plan.Evaluate(k, 0, 0, 0);
  plan.Evaluate(p[0], 1, 0, 0);
  plan.Evaluate(p[1], 0, 1, 0);
  plan.Evaluate(p[2], 0, 0, 1);
  for (uint32_t c = 0; c < 3; ++c) out.gamma[c] = ChannelGamma(plan, c, exact);

  double m[12];
  BuildMediaWhiteAdaptation(plan.White(), profile, m);
  // White, black and primaries go through the same matrix before the division by the white's Y, so
  // they stay on one scale. A white of (0.48, 0.5, 0.41) is stored as (0.96, 1, 0.82), and a black
  // Y of 0.005 as 0.01.
  for (double* v : {w, k, p[0], p[1], p[2]}) ApplyMatrix3x4Vec(m, v);
  const double y = w[1];
  if (y == 0.0) ThrowQORError(QOR_ERR_BPRO);  // no scale puts this white at Y = 1
  double* primaries[3] = {out.red, out.green, out.blue};
  for (int c = 0; c < 3; ++c) {
    out.white[c] = w[c] / y;
    out.black[c] = std::max(k[c] / y, 0.0);
    for (int j = 0; j < 3; ++j) primaries[j][c] = p[j][c] / y;
  }

  // Black folding: with P the primaries less the black, k = P⁻¹·black, and each primary j is
  // scaled by (1 + k_j) so that the black-free model reaches the same colours.
  double folded[12] = {};
  // The columns are the primaries less the black; the fourth column stays 0, so the inverse is
  // purely linear.
  for (int j = 0; j < 3; ++j)
    for (int c = 0; c < 3; ++c) folded[4 * c + j] = primaries[j][c] - out.black[c];
  // With singular primaries the record keeps its gammas, white, black and unfolded primaries, and
  // the flag is 0.
  if (!InvertMatrix3x4(folded)) return 0;
  double kj[3] = {out.black[0], out.black[1], out.black[2]};
  ApplyMatrix3x4Vec(folded, kj);
  // For additive primaries the scaled columns sum to the white again. With a black of 0.01 times
  // the white, the columns sum to 0.99 of the white, each k_j is 0.01 / 0.99, and the factor
  // 1.0101 brings the sum back to 1.
  for (int j = 0; j < 3; ++j)
    for (int c = 0; c < 3; ++c) primaries[j][c] = (primaries[j][c] - out.black[c]) * (1.0 + kj[j]);
  return exact;
}

uint8_t FitCalGrayParams(ICCChainPlan& plan, QORProfile* profile, CalGrayParams& out) {
  uint8_t exact = profile->Header().deviceClass == FourCC("mntr") ? 1 : 0;
  double w[3], k[3];
  plan.Evaluate(w, 1, 0, 0);
  plan.Evaluate(k, 0, 0, 0);
  out.gamma = ChannelGamma(plan, 0, exact);
  // The axis is sampled again only while the fit still counts as exact. The white and black stored
  // below keep their own Y, unlike those of the RGB fit.
  const uint8_t result = exact != 0 && GrayAxisIsStraight(plan) ? 1 : 0;
  StoreMediaRelative(plan, profile, w, k, out.white, out.black);
  return result;
}

// A chain with later slots gets its gamma from the full RGB fit, reduced to simple colorimetry.
// Otherwise the green input curve stands for all three channels and its own entries are fitted,
// without evaluating the chain.
double FitGamma(ICCChainPlan& plan, QORProfile* profile) {
  if (HasLaterSlots(plan)) {
    CalRGBParams scratch{};
    FitCalRGBParams(plan, profile, scratch);
    SimpleRGBParams simple{};
    uint8_t same = 0;
    if (!RGBColorimetryFromMatrix(scratch, simple, same)) ThrowQORError(QOR_ERR_BPRO);
    return simple.gamma;
  }
  const ICCStep1DTable* green = plan.S1()[1];
  if (green == nullptr) return 1.0;
  const uint64_t n = uint64_t(green->EndIndex()) + 1;
  // The count is held in 64 bits so that adding 1 cannot wrap, and the limit keeps the buffer of
  // 8-byte doubles within 32 bits.
  if (n * 8 > UINT32_MAX) ThrowQORError(QOR_ERR_BPRO);
  std::vector<double> entries(n);
  for (uint32_t i = 0; i < n; ++i) entries[i] = std::clamp(green->GetEntry(i), 0.0, 1.0);
  // The flat ends shrink to their innermost entries. A constant curve has no sloped part: its
  // leading run reaches the end, so the slice would start after it ends.
  size_t first = 0, last = n - 1;
  while (first + 1 < n && entries[first + 1] == entries[0]) ++first;
  while (last > 0 && entries[last - 1] == entries[n - 1]) --last;
  // Entries 0, 0, 0, 0.5, 1, 1 give first = 2 and last = 4, so 0, 0.5, 1 are fitted. A constant
  // curve gives first = n - 1 and last = 0. Fewer than three remaining entries count as linear.
  if (first >= last || last - first + 1 < 3) return 1.0;
  uint8_t unused = 1;
  return FitToneCurve(entries.data() + first, uint32_t(last - first + 1), unused);
}

uint8_t DeriveCalRGBParams(QORProfile* profile, CalRGBParams& out) {
  // The admission test runs inside the computation, so a cache hit skips it; a result of this kind
  // is stored only after the test has passed.
  return CachedExtraction(profile, kCacheCalRGB, out, [&](CalRGBParams& r) {
    Admit(profile, IsThreeChannelRGB);
    ClassifiedChain chain(profile, kRelativeColorimetric, false);
    return FitCalRGBParams(*chain.plan, profile, r);
  });
}

uint8_t DeriveCalGrayParams(QORProfile* profile, CalGrayParams& out) {
  return CachedExtraction(profile, kCacheCalGray, out, [&](CalGrayParams& r) {
    Admit(profile, [](uint32_t s) { return s == kSpaceGray; });
    // The inverted gray step puts black at device 0, which the fit relies on when it takes device
    // 1 as white.
    ClassifiedChain chain(profile, kRelativeColorimetric, true);
    return FitCalGrayParams(*chain.plan, profile, r);
  });
}

double DeriveGamma(QORProfile* profile) {
  Admit(profile, IsThreeChannelRGB);
  ClassifiedChain chain(profile, kRelativeColorimetric, false);
  return FitGamma(*chain.plan, profile);
}

uint8_t FitCalLabParams(ICCChainPlan& plan, QORProfile* profile, CalLabParams& out) {
  if (plan.S1()[0] != nullptr || plan.M1() != nullptr || plan.Table() != nullptr || plan.M2() != nullptr)
    ThrowQORError(QOR_ERR_BPRO);
  // A channel without a curve keeps this full range.
  out.aMin = out.bMin = -128;
  out.aMax = out.bMax = 127;
  uint8_t exact = 1;
  int32_t* ranges[2][2] = {{&out.aMin, &out.aMax}, {&out.bMin, &out.bMax}};
  for (uint32_t c = 1; c <= 2; ++c) {
    const ICCStep1DTable* curve = plan.S1()[c];
    if (curve == nullptr) continue;
    double v[257];
    for (uint32_t j = 0; j <= 256; ++j) v[j] = curve->Evaluate(j / 256.0);
    // Curve values are encoded a* or b*: 0.25 gives -64 and 0.75 gives 64. A value of 1 would give
    // 128 and is held at 127.
    auto end = [](double x) { return int32_t(std::clamp(std::round(x * 256.0 - 128.0), -128.0, 127.0)); };
    const int32_t lo = end(v[0]), hi = end(v[256]);
    if (lo >= 0 || hi <= 0) ThrowQORError(QOR_ERR_BPRO);  // the range must hold a* or b* = 0
    *ranges[c - 1][0] = lo;
    *ranges[c - 1][1] = hi;
    // The model is the identity cut off at the curve's two end values. A deviation above 0.01,
    // about 2.56 units of a* or b*, clears the flag but keeps the range.
    for (uint32_t j = 0; j <= 256; ++j)
      if (std::fabs(std::min(v[256], std::max(j / 256.0, v[0])) - v[j]) > 0.01) exact = 0;
  }
  double m[12];
  BuildMediaWhiteAdaptation(plan.White(), profile, m);
  std::copy(plan.WhiteXYZ(), plan.WhiteXYZ() + 3, out.white);
  ApplyMatrix3x4Vec(m, out.white);
  // The matrix takes XYZ 0 to its offset column, which is therefore the black.
  for (int c = 0; c < 3; ++c) out.black[c] = m[4 * c + 3];
  return exact;
}

uint8_t DeriveCalLabParams(QORProfile* profile, CalLabParams& out) {
  return CachedExtraction(profile, kCacheCalLab, out, [&](CalLabParams& r) {
    Admit(profile, [](uint32_t s) { return s == kSpaceLab; });
    // The general test also lets an XYZ PCS through, but the ranges are read as encoded Lab.
    if (profile->Header().pcs != kSpaceLab) ThrowQORError(QOR_ERR_BPRO);
    ClassifiedChain chain(profile, kRelativeColorimetric, false);
    return FitCalLabParams(*chain.plan, profile, r);
  });
}

uint8_t FitCalBlackParams(ICCChainPlan& plan, QORProfile* profile, CalBlackParams& params) {
  const bool monitor = profile->Header().deviceClass == FourCC("mntr");
  double w[3], k[3];
  plan.Evaluate(w, 1, 0, 0);
  plan.Evaluate(k, 0, 0, 0);
  const double d[3] = {w[0] - k[0], w[1] - k[1], w[2] - k[2]};
  // This is the squared length, so dividing the dot product by it gives 0 at the black and 1 at
  // the white.
  const double length = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  const uint32_t count = params.toneRamp.count;
  const bool bytes = params.toneRamp.width == 1;
  // The ramp is written through the record's const pointer, so the caller's buffer must be
  // writable and hold count entries of the stated width.
  void* entries = const_cast<void*>(params.toneRamp.entries);
  if (count < 2 || entries == nullptr) ThrowQORError(QOR_ERR_PARM);  // a ramp has two ends
  for (uint32_t i = 0; i < count; ++i) {
    double p[3];
    plan.Evaluate(p, double(i) / (count - 1), 0, 0);
    double t = 0.0;
    // When white and black coincide there is no direction to measure along, and the entries become
    // 0. A point halfway gives 0.5, stored as 128 in 8 bits or 32768 in 16.
    if (length != 0.0) t = ((p[0] - k[0]) * d[0] + (p[1] - k[1]) * d[1] + (p[2] - k[2]) * d[2]) / length;
    t = t > 0.0 ? (t < 1.0 ? t : 1.0) : 0.0;  // a NaN becomes 0
    if (bytes)
      static_cast<uint8_t*>(entries)[i] = uint8_t(t * 255.0 + 0.5);
    else
      static_cast<uint16_t*>(entries)[i] = uint16_t(t * 65535.0 + 0.5);
  }
  const uint8_t flag = !monitor && GrayAxisIsStraight(plan) ? 1 : 0;
  // This comes after the loop, which measures against the unadapted k.
  StoreMediaRelative(plan, profile, w, k, params.white, params.black);
  return flag;
}

uint8_t DeriveCalBlackParams(QORProfile* profile, CalBlackParams& params) {
  Admit(profile, [](uint32_t s) { return s == kSpaceGray; });
  ClassifiedChain chain(profile, kRelativeColorimetric, true);
  return FitCalBlackParams(*chain.plan, profile, params);
}
