/*
 * Builds RGB display, gray display and black output profiles from calibration numbers. Each
 * function rejects values it could not divide by, invert or store, reduces the measurements to
 * tone curves with a black offset, and hands its tags to the builder by address, keeping them in
 * scope until MakeProfile returns. The simple RGB form derives a full record from chromaticities
 * and passes it to BuildCalRGBProfile, whose checks then apply to it too.
 */
#include "synthesis/calibrated_profiles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "icc/bradford.h"
#include "icc/matrix3x4.h"
#include "profile/basic_tags.h"
#include "profile/curve_tag_writers.h"
#include "profile/profile_builder.h"
#include "profile/text_tag_writers.h"
#include "runtime/qor_exception.h"
#include "synthesis/colorant_tags.h"
#include "synthesis/calibrated_profile_tags.h"
#include "transform/sampled_comparison_calibration.h"

namespace {

constexpr double kD50[3] = {0.964202880859375, 1.0, 0.82489013671875};

// A gamma the 'curv' writers store without saturating: u8Fixed8 holds 0 to 65535 / 256.
void CheckGamma(double gamma) {
  // The negated comparison makes NaN fail as well. A gamma of 256 gives 65536 and is refused;
  // 255.998 rounds to 65535 and passes.
  if (!(gamma >= 0.0) || std::round(gamma * 256.0) > 65535.0) ThrowQORError(QOR_ERR_PARM);
}

}  // namespace

QORProfile* BuildCalRGBProfile(QORGlobals* engine, const CalRGBParams& params, uint32_t intent,
                               QORString* description, const uint16_t* date) {
  for (double g : params.gamma) CheckGamma(g);
  CProfileBuilder builder(engine, FourCC("mntr"), FourCC("RGB "), FourCC("XYZ "), intent, date);
  CommonTags common(builder, description, "RGB Display Profile", params.white);

  double adapt[12];
  // The matrix takes the record's white to D50; primaries and black go through the same one so
  // that they keep their relation to that white.
  if (!MakeBradfordAdaptation(adapt, params.white, kD50)) ThrowQORError(QOR_ERR_PARM);
  double columns[3][3] = {{params.red[0], params.red[1], params.red[2]},
                          {params.green[0], params.green[1], params.green[2]},
                          {params.blue[0], params.blue[1], params.blue[2]}};
  double black[3] = {params.black[0], params.black[1], params.black[2]};
  for (auto& c : columns) ApplyMatrix3x4Vec(adapt, c);
  ApplyMatrix3x4Vec(adapt, black);

  double m[12];
  Matrix3x3To3x4(m, &columns[0][0]);
  double inverse[12];
  // Inversion works in place, hence the copy. It is made before m is quantized, so the offsets
  // come from the unrounded matrix. Linearly dependent primaries have no inverse and end in
  // 'parm'.
  CopyMatrix3x4(inverse, m);
  if (!InvertMatrix3x4(inverse)) ThrowQORError(QOR_ERR_PARM);
  double offset[3] = {black[0], black[1], black[2]};
  // Expresses the black's XYZ as linear amounts of the three primaries. A black at 1% of their sum
  // gives 0.01 in each channel, which the rounding turns into 655 / 65535.
  ApplyMatrix3x4Vec(inverse, offset);
  for (double& b : offset) b = RoundTo(b, 65535.0);

  QuantizeMatrix3x4(m, 65536.0);
  ColorantTags colorants(builder, m);

  const double* g = params.gamma;
  // One step of the rounded offsets is 1 / 65535, about 0.0000153 and so above the tolerance: only
  // offsets on the same step count as equal. The gamma tolerance is likewise far below the 1 / 256
  // step of the stored gamma.
  const bool shared = std::fabs(g[0] - g[1]) <= 0.0001 && std::fabs(g[0] - g[2]) <= 0.0001 &&
                      std::fabs(offset[0] - offset[1]) <= 0.00001 && std::fabs(offset[1] - offset[2]) <= 0.00001;
  // Both forms are declared here so that whichever is added outlives the branch that adds it.
  CTRCTag one(FourCC("rTRC"), FourCC("gTRC"), FourCC("bTRC"));
  CTRCTag three[3] = {CTRCTag(FourCC("rTRC")), CTRCTag(FourCC("gTRC")), CTRCTag(FourCC("bTRC"))};
  if (shared) {
    one.gamma = g[0];
    one.blackOffset = offset[0];
    builder.AddTag(&one);
  } else {
    for (int c = 0; c < 3; ++c) {
      three[c].gamma = g[c];
      three[c].blackOffset = offset[c];
      builder.AddTag(&three[c]);
    }
  }
  return builder.MakeProfile();
}

QORProfile* BuildSimpleRGBProfile(QORGlobals* engine, const SimpleRGBParams& params, uint32_t intent,
                                  QORString* description, const uint16_t* date) {
  // Zeroed first, so a field that the conversion does not set reaches BuildCalRGBProfile as 0.
  CalRGBParams c{};
  if (!RGBMatrixFromChromaticities(params, c)) ThrowQORError(QOR_ERR_PARM);
  return BuildCalRGBProfile(engine, c, intent, description, date);
}

QORProfile* BuildCalGrayProfile(QORGlobals* engine, const CalGrayParams& params, uint32_t intent,
                                QORString* description, const uint16_t* date) {
  CheckGamma(params.gamma);
  // The black offset divides by the white's Y.
  if (params.white[1] == 0.0) ThrowQORError(QOR_ERR_PARM);
  CProfileBuilder builder(engine, FourCC("mntr"), FourCC("GRAY"), FourCC("XYZ "), intent, date);
  CommonTags common(builder, description, "Gray Display Profile", params.white);
  CTRCTag trc(FourCC("kTRC"));
  trc.gamma = params.gamma;
  // Only the Y values matter for gray: a black of 0.005 under a white of 1.0 becomes 328 / 65535.
  trc.blackOffset = RoundTo(params.black[1] / params.white[1], 65535.0);
  builder.AddTag(&trc);
  return builder.MakeProfile();
}

QORProfile* BuildCalBlackProfile(QORGlobals* engine, const CalBlackParams& params, uint32_t intent,
                                 QORString* description, const uint16_t* date) {
  const CurveRecord& ramp = params.toneRamp;
  // The first and last entries are read below; a lone gamma entry is 16 bits wide.
  if (ramp.count == 0 || ramp.entries == nullptr || (ramp.count == 1 && ramp.width == 1) ||
      params.white[1] == 0.0)
    ThrowQORError(QOR_ERR_PARM);
  CProfileBuilder builder(engine, FourCC("prtr"), FourCC("GRAY"), FourCC("XYZ "), intent, date);
  CommonTags common(builder, description, "Black Output Profile", params.white);

  // Takes the smaller end, so the ramp may run in either direction.
  const double t = std::min(CurveRecordEntry(ramp, 0), CurveRecordEntry(ramp, ramp.count - 1));
  // The cap keeps the divisor 1 - k at 0.01 or more, even for a ramp whose ends are both full
  // scale.
  const double k = std::min(t, 0.99);
  // The part of the measured black that the ramp does not already contain, rescaled to the range
  // above k. With a black ratio of 0.1 and k 0.04 it is 0.06 / 0.96 = 0.0625; a ratio at or below
  // k gives 0.
  const double offset = (std::max(params.black[1] / params.white[1], k) - k) / (1.0 - k);
  CTRCTag trc(FourCC("kTRC"));
  if (ramp.count == 1) {
    // A single entry is a gamma in 1/256 steps: 563 stands for 2.19921875.
    trc.gamma = static_cast<const uint16_t*>(ramp.entries)[0] / 256.0;
    trc.blackOffset = RoundTo(offset, 65535.0);
  } else {
    // Points at the caller's record, so params must stay alive until the profile is made. The
    // offset is passed on unrounded here.
    trc.table = &ramp;
    trc.blackOffset = offset;
  }
  builder.AddTag(&trc);
  return builder.MakeProfile();
}
