/*
 * Builds a float device link from a parsed csp table. Each channel gets a curve of three segments:
 * the identity below and above the input range, and samples between. For a 1D table, FillSamples
 * composes the pre-LUT with the table, so the curves carry the whole transform and already give
 * data values. For a 3D table the curves only give grid positions in 0..1, and the CLUT that
 * follows them supplies the data values.
 */
#include "synthesis/lut_csp_device_link.h"

#include "profile/engine_buffer.h"
#include "profile/mpet_tag.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_globals.h"
#include "synthesis/device_link_profile.h"
#include "synthesis/lut_parser_csp.h"

namespace {

constexpr uint32_t kRGB = FourCC("RGB ");
// Formula type 0 with gamma 1, a 1, b 0, c 0: the identity outside the pre-LUT's range.
constexpr float kIdentityFormula[4] = {1.0f, 1.0f, 0.0f, 0.0f};

// The stored samples of channel c. The segment's first sample is implied by its start, so
// the N = count - 1 stored samples cover (minimum, maximum]: resampled values 1 to count - 1.
void FillSamples(const QORLUTParserCsp& csp, uint32_t c, float* samples) {
  const uint32_t count = csp.resampleCount;
  const double range = csp.dataMaximum - csp.dataMinimum;
  for (uint32_t i = 1; i < count; ++i) {
    const uint16_t pre = csp.resampled[3 * i + c];
    if (csp.dimensions == 3) {
      samples[i - 1] = static_cast<float>(pre) / 65535.0f;
      continue;
    }
    // A 1D table lives in the curves: the pre-LUT and the table composed.
    const double p = pre / 65535.0 * (csp.size - 1);
    // With three entries a pre-LUT value of 0.75 gives p = 1.5, so k is 1 and f is 0.5, halfway
    // between the last two entries.
    const uint32_t k = static_cast<uint32_t>(p);
    const double f = p - k;
    double v;
    // The top pre-LUT value lands on the last entry, which has no successor to interpolate with.
    if (k + 1 >= csp.size) {
      v = csp.table[3 * (csp.size - 1) + c];
    } else {
      // The interpolated value is rounded to a whole 16-bit code before it is scaled to the data
      // range.
      v = static_cast<uint32_t>((1.0 - f) * csp.table[3 * k + c] + f * csp.table[3 * (k + 1) + c] + 0.5);
    }
    samples[i - 1] = static_cast<float>(v / 65535.0 * range + csp.dataMinimum);
  }
}

}  // namespace

QORProfile* BuildCspDeviceLink(QORLUTParser& parser, CProfileTag& description) {
  if (parser.format != kLUTFormatCsp) ThrowQORError(QOR_ERR_PARM);
  auto& csp = static_cast<QORLUTParserCsp&>(parser);
  QORGlobals* engine = csp.engine;
  // One resampled value is implied by the segment's start, so fewer than two would leave nothing
  // to store.
  if (csp.resampled == nullptr || csp.resampleCount < 2) ThrowQORError(QOR_ERR_PARM);

  CMpetTag tag(engine, FourCC("D2B0"));
  tag.inputChannels = 3;
  tag.outputChannels = 3;
  auto* curves = new CCvstMpetElement(3, 3);
  tag.AddElement(curves);
  const uint32_t sampleCount = csp.resampleCount - 1;
  EngineBuffer samples(engine, uint64_t(sampleCount) * sizeof(float));
  for (uint16_t c = 0; c < 3; ++c) {
    // Two break points separate the three segments set below, so the sampled one covers exactly
    // this channel's input range.
    const float breakPoints[2] = {csp.inputMinimum[c], csp.inputMaximum[c]};
    auto* curve = new CCurfSubElement(engine, 3, breakPoints);
    curves->SetCurve(c, curve);
    curve->SetSegment(0, new CParfSegment(engine, 0, kIdentityFormula));
    FillSamples(csp, c, reinterpret_cast<float*>(samples.Data()));
    curve->SetSegment(1, new CSamfSegment(engine, sampleCount, reinterpret_cast<const float*>(samples.Data())));
    curve->SetSegment(2, new CParfSegment(engine, 0, kIdentityFormula));
  }

  if (csp.dimensions == 3) {
    uint64_t values = 3;
    for (uint32_t i = 0; i < 3; ++i) {
      // Must precede the narrowing to a byte, which would turn a count of 256 into 0.
      if (csp.grid[i] > QORLUTParserCsp::kMaxGrid) ThrowQORError(QOR_ERR_PARM);
      csp.gridPoints[i] = static_cast<uint8_t>(csp.grid[i]);
      values *= csp.grid[i];
    }
    const double range = csp.dataMaximum - csp.dataMinimum;
    EngineBuffer clut(engine, values * sizeof(float));
    float* out = reinterpret_cast<float*>(clut.Data());
    for (uint64_t i = 0; i < values; ++i) {
      // Code 0 becomes the data minimum and 65535 the maximum; with a range of -0.5 to 1.5, full
      // scale gives 1.5.
      out[i] = static_cast<float>(csp.table3D[i] / 65535.0 * range + csp.dataMinimum);
    }
    tag.AddElement(new CCLUTMpetElement(engine, 3, 3, csp.gridPoints, out, static_cast<uint32_t>(values)));
  }
  return BuildDeviceLinkProfile(engine, kRGB, kRGB, &tag, &description);
}
