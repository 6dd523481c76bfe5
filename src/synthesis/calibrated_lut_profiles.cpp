/*
 * Builds lut-based ICC profiles. Each builder function opens a CProfileBuilder, adds the common
 * tags, lets Shape set a transform tag's channels, precision and grid, fills in the fields
 * particular to its profile and ends with MakeProfile. Tags reach the builder by address, and some
 * point on to curves or corner values, so all of these are kept in scope until MakeProfile
 * returns.
 */
#include "synthesis/calibrated_lut_profiles.h"

#include <cstddef>

#include "icc/bradford.h"
#include "icc/matrix3x4.h"
#include "profile/transform_tag.h"
#include "runtime/qor_exception.h"
#include "synthesis/calibrated_profile_tags.h"

namespace {

// The D50 white in steps of 1/65536: 63190, 65536 and 54060.
constexpr double kD50[3] = {0.964202880859375, 1.0, 0.82489013671875};

// A Lab limit as an 8-bit a* or b* input of the table.
double LabRangeEnd(int32_t v) noexcept { return (double(v) + 128.0) / 255.0; }

// Interpolation needs two points to span an axis, and a lut tag stores the grid size in one byte,
// hence the 255.
void CheckGrid(uint32_t points) {
  if (points < 2 || points > 255) ThrowQORError(QOR_ERR_PARM);
}

// The tag's shape, curves and grid from one record of parameters.
void Shape(CTransformTag& tag, QORGlobals* engine, uint32_t inputs, uint32_t outputs, uint32_t precision,
           uint32_t grid, const CurveRecord* inputCurves, const CurveRecord* outputCurves) {
  CTransformTagParams p(engine);
  p.inputChannels = inputs;
  p.outputChannels = outputs;
  p.precision = precision;
  p.gridPoints = grid;
  for (uint32_t i = 0; i < inputs && inputCurves != nullptr; ++i) p.inputCurves[i] = inputCurves[i];
  for (uint32_t i = 0; i < outputs && outputCurves != nullptr; ++i) p.outputCurves[i] = outputCurves[i];
  // From here the tag may point at curves inside p. Entries that are null stay null below; the
  // others move to the same index of the caller's arrays, which must therefore outlive the tag's
  // use.
  tag.SetParams(p);
  // The record lives on the stack of this call: keep only the host's curves.
  for (uint32_t i = 0; i < inputs; ++i)
    if (tag.inputCurves[i] != nullptr) tag.inputCurves[i] = &inputCurves[i];
  for (uint32_t i = 0; i < outputs; ++i)
    if (tag.outputCurves[i] != nullptr) tag.outputCurves[i] = &outputCurves[i];
}

}  // namespace

QORProfile* BuildCalLabProfile(QORGlobals* engine, const CalLabParams& params, uint32_t intent,
                               QORString* description, const uint16_t* date) {
  CProfileBuilder builder(engine, FourCC("spac"), FourCC("Lab "), FourCC("Lab "), intent, date);
  CommonTags common(builder, description, "Lab Profile", params.white);
  // An identity table whose input tables clip a* and b* to the record's range.
  CTransformTag lut(FourCC("A2B0"), FourCC("B2A0"));
  // Two grid points per axis are enough for an identity, since interpolation between the ends is
  // linear.
  Shape(lut, engine, 3, 3, 1, 2, nullptr, nullptr);
  // -128 becomes 0 and 127 becomes 1, so the full range clips nothing; -64 becomes 64 / 255, about
  // 0.251. Index 0, L*, is left as it was.
  lut.inputRange[1][0] = LabRangeEnd(params.aMin);
  lut.inputRange[1][1] = LabRangeEnd(params.aMax);
  lut.inputRange[2][0] = LabRangeEnd(params.bMin);
  lut.inputRange[2][1] = LabRangeEnd(params.bMax);
  builder.AddTag(&lut);
  return builder.MakeProfile();
}

QORProfile* BuildCalCMYKProfile(QORGlobals* engine, const CalCMYKParams& params, uint32_t intent,
                                QORString* description, const uint16_t* date) {
  CProfileBuilder builder(engine, FourCC("scnr"), FourCC("CMYK"), FourCC("XYZ "), intent, date);
  CommonTags common(builder, description, "CMYK Input Profile", params.white);

  // The corners adapted from the paper's colour to D50; the tag reads them while it is written.
  CalCMYKParams copy = params;
  double adapt[12];
  // The matrix carries corner 0, the paper, to D50. Applying it to every corner, the paper
  // included, keeps the inks in proportion to the paper.
  if (!MakeBradfordAdaptation(adapt, copy.corners[0], kD50)) ThrowQORError(QOR_ERR_PARM);
  for (auto& corner : copy.corners) ApplyMatrix3x4Vec(adapt, corner);
  // A first input curve of fewer than three entries switches the output gamma off, which also
  // selects the short output table below.
  if (copy.inputCurves[0].count < 3) copy.outputGamma = 1.0;

  CTransformTag lut(FourCC("A2B0"));
  Shape(lut, engine, 4, 3, 2, 6, copy.inputCurves, nullptr);
  static_assert(offsetof(CalCMYKParams, outputGamma) == 56 * sizeof(double), "the tag reads the gamma there");
  // Points into the copy, so the tag sees the adapted corners and the gamma as possibly reset,
  // while the caller's record stays unchanged.
  lut.cornerTable = &copy.corners[0][0];
  // Two entries describe a straight line exactly; any other gamma needs a sampled curve.
  lut.outputEntries = copy.outputGamma != 1.0 ? 256 : 2;
  builder.AddTag(&lut);
  return builder.MakeProfile();
}

QORProfile* BuildCallbackCMYKProfile(QORGlobals* engine, const CallbackCMYKParams& params, uint32_t intent,
                                     QORString* description, const uint16_t* date) {
  const bool output = params.labToCMYK != nullptr;
  CheckGrid(params.cmykToLabGridPoints);
  if (output) CheckGrid(params.labToCMYKGridPoints);
  CProfileBuilder builder(engine, FourCC(output ? "prtr" : "scnr"), FourCC("CMYK"), FourCC("Lab "), intent, date);
  CommonTags common(builder, description, output ? "CMYK Output Profile" : "CMYK Input Profile", params.white);

  // For an input profile the second and third signatures are 0, which leaves 'A2B0' alone;
  // otherwise one table serves all three.
  CTransformTag toLab(FourCC("A2B0"), output ? FourCC("A2B1") : 0, output ? FourCC("A2B2") : 0);
  Shape(toLab, engine, 4, 3, 2, params.cmykToLabGridPoints, params.cmykInputCurves, params.labOutputCurves);
  toLab.deviceToLab = params.cmykToLab;
  builder.AddTag(&toLab);

  // Declared outside the block below because the builder is given their addresses and they must
  // still exist at MakeProfile.
  CTransformTag toCMYK(FourCC("B2A0"), FourCC("B2A1"), FourCC("B2A2"));
  CTransformTag gamut(FourCC("gamt"));
  if (output) {
    const CurveRecord& firstLab = params.labInputCurves[0];
    // The first Lab curve decides for all three channels.
    const bool labCurves = firstLab.count != 0 && firstLab.entries != nullptr;
    Shape(toCMYK, engine, 3, 4, 2, params.labToCMYKGridPoints, labCurves ? params.labInputCurves : nullptr,
          params.cmykOutputCurves);
    if (!labCurves) {
      // The lut16 Lab encoding: 258 entries, L scaled by 257 / 256, a and b by 65535 / 65536.
      toCMYK.inputEntries = 258;
      // L* 100 is encoded as 0xFF00, and 65280 * 257 / 256 is 65535, the full scale. For a* and
      // b*, zero is 0x8000, and 32768 * 65535 / 65536 is 32767.5, exactly half of it.
      toCMYK.inputScale[0] = 1.00390625;
      toCMYK.inputScale[1] = toCMYK.inputScale[2] = 0.9999847412109375;
    }
    toCMYK.labToDevice = params.labToCMYK;
    builder.AddTag(&toCMYK);

    // One output channel at 8 bits, on the same grid and from the same conversion as toCMYK;
    // gamutMask marks the difference in use.
    Shape(gamut, engine, 3, 1, 1, params.labToCMYKGridPoints, params.labInputCurves, nullptr);
    gamut.labToDevice = params.labToCMYK;
    gamut.gamutMask = 1;
    builder.AddTag(&gamut);
  }
  return builder.MakeProfile();
}
