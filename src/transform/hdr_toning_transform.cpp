/*
 * Tone-maps float RGB one pixel at a time, either through a curve per channel or by scaling all
 * three channels with one factor taken from the pixel's luminance, and writes the same mapping as
 * GLSL text. The parameters are settled at construction, where curve values are copied into memory
 * the object owns; the pixel loop, the texel table and the shader text all work from them. The
 * shader's curve coordinates assume the table CurveTexels fills, so those two must change
 * together. The closing factory puts the toning in front of two profile-based transforms.
 */
#include "transform/hdr_toning_transform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "icc/signatures.h"
#include "profile/qor_profile.h"
#include "qor/packing.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_globals.h"
#include "runtime/qor_ref.h"
#include "runtime/qor_string.h"
#include "transform/composite_transforms.h"
#include "transform/construction.h"
#include "transform/engine_list.h"
#include "transform/shader_text.h"
#include "transform/synthesis_services.h"
#include "transform/transform_procs_frame.h"

namespace {

constexpr uint32_t kCurves = FourCC("curv");
constexpr uint32_t kExposureGamma = FourCC("exga");
constexpr uint32_t kHighlights = FourCC("hico");

// A NaN becomes 0.
float Clamp01(float v) {
  v = v > 0.0f ? v : 0.0f;
  return v < 1.0f ? v : 1.0f;
}

// A pixel is four floats with the colour in words 1 to 3. The weights add up to 1, so a gray's
// luminance equals its value.
float Luminance(const float* p) { return 0.3f * p[1] + 0.59f * p[2] + 0.11f * p[3]; }

// x ≤ lo (or not a number) gives the first value, x ≥ hi the last; between, the two values
// around it, the index kept inside the curve.
float LookUp(const QORHDRCurve& c, const float* t, float x) {
  if (!(x > c.inputMinimum)) return t[0];
  if (x >= c.inputMaximum) return t[c.count - 1];
  // Position counted in table steps: for a range of 0 to 2 and 5 values, x = 0.75 gives f = 1.5,
  // halfway between t[1] and t[2].
  const float f = (x - c.inputMinimum) * static_cast<float>(c.count - 1) / (c.inputMaximum - c.inputMinimum);
  if (!(f > 0.0f)) return t[0];
  // The limit is applied in float before the cast, because converting an out-of-range float to an
  // integer is undefined. The integer minimum follows because count - 2 may round up as a float.
  const uint32_t i = std::min(static_cast<uint32_t>(std::fmin(f, float(c.count - 2))), c.count - 2);
  const float w = std::fmin(f - static_cast<float>(i), 1.0f);
  return (1.0f - w) * t[i] + w * t[i + 1];
}

void AppendFormat(QORShaderText& text, const char* format, double a, double b, double c) {
  // A float printed with %.6f takes at most 47 characters, so three of them with brackets and
  // separators need 147 plus the terminator.
  char buffer[151];
  std::snprintf(buffer, sizeof buffer, format, a, b, c);
  text.Append(buffer);
}

}  // namespace

QORHDRToningTransform::QORHDRToningTransform(QORGlobals* engine, const QORHDRParameters& p)
    : QORTransform(engine, nullptr, kQORColorTransform, kSpaceRGB, kSpaceRGB, 0, 0, 0), parameters_(p) {
  nativeInputs[0] = QORPacking_fRGB;
  nativeInputs[1] = nativeInputs[2] = kQORNoPacking;
  nativeOutputs[0] = QORPacking_fRGB;
  nativeOutputs[1] = kQORNoPacking;
  if (p.mode == kExposureGamma) {
    parameters_.exposure = std::clamp(p.exposure, -20.0f, 20.0f);
    parameters_.gamma = std::clamp(p.gamma, 0.1f, 9.99f);
  }
  if (p.mode != kCurves) return;
  // All three curves are checked before the first allocation, so a bad one is refused with nothing
  // yet to free.
  for (const QORHDRCurve& c : p.curves)
    if (c.count < 2 || c.values == nullptr) ThrowQORError(QOR_ERR_PARM);
  for (int i = 0; i < 3; ++i) {
    // Taken in 64 bits: 2^30 values make 2^32 bytes, which 32 bits would hold as 0.
    const uint64_t bytes = uint64_t(p.curves[i].count) * sizeof(float);
    if (bytes > UINT32_MAX) ThrowQORError(QOR_ERR_PARM);
    curves_[i] = static_cast<float*>(engine->Allocate(bytes));
    std::memcpy(curves_[i], p.curves[i].values, bytes);
    // The stored parameters now point at the owned copy, so the caller's arrays need not outlive
    // the constructor.
    parameters_.curves[i].values = curves_[i];
  }
}

QORHDRToningTransform::~QORHDRToningTransform() {
  for (float* c : curves_) Owner()->Free(c);
}

void QORHDRToningTransform::ApplyPixels(const void* source, void* destination, uint32_t count, uint32_t, uint32_t) {
  const auto* in = static_cast<const float*>(source);
  auto* out = static_cast<float*>(destination);
  const uint32_t mode = parameters_.mode;
  if (mode != kCurves && mode != kExposureGamma && mode != kHighlights) return;
  const float gain = std::exp2(parameters_.exposure);
  for (uint32_t n = 0; n < count; ++n, in += 4, out += 4) {
    float rgb[3] = {in[1], in[2], in[3]};
    if (mode == kCurves) {
      for (int c = 0; c < 3; ++c) rgb[c] = LookUp(parameters_.curves[c], curves_[c], rgb[c]);
    } else {
      const float y = Luminance(in);
      // Zero luminance counts as dark only for 'exga', which divides by y below; for 'hico' the
      // divisor y + 1 is at least 1 once negatives are out.
      const bool dark = mode == kExposureGamma ? y <= 0.0f : y < 0.0f;
      float s = 0.0f;
      if (!dark && mode == kExposureGamma) {
        // From y = 1 / gain upwards the toned luminance is held at 1. Below that, with exposure 1
        // (gain 2) and gamma 0.5, y = 0.125 gives 0.25^0.5 = 0.5; dividing by y makes the factor
        // 4.
        s = y >= 1.0f / gain ? 1.0f : std::pow(y * gain, parameters_.gamma);
        s /= y;
      } else if (!dark) {
        // A gray of 3 is scaled by 1/4 and lands on 0.75, so large values approach 1 without
        // reaching it.
        s = 1.0f / (y + 1.0f);
      }
      // One factor for all channels keeps their ratios, but a saturated channel can still pass 1:
      // pure blue of 1 has y = 0.11, and a factor of 1 / 0.11 gives about 9.
      for (float& v : rgb) v = dark ? 0.0f : Clamp01(s * v);
    }
    // The output is written only after the whole pixel has been read, so converting in place
    // works.
    out[0] = 0.0f;
    out[1] = rgb[0];
    out[2] = rgb[1];
    out[3] = rgb[2];
  }
}

void QORHDRToningTransform::ShaderFunctionName(uint32_t language, uint32_t serial, char* name, uint32_t capacity,
                                               uint8_t, uint8_t) {
  if (language != kQORShaderGLSL || name == nullptr || capacity == 0) ThrowQORError(QOR_ERR_PARM);
  std::snprintf(name, capacity, "%s%d", "QORHDRToning", static_cast<int>(serial));
}

uint32_t QORHDRToningTransform::ShaderFamily(uint32_t) { return 0; }

uint32_t QORHDRToningTransform::ShaderParameterCount(uint32_t) { return parameters_.mode == kCurves ? 1 : 0; }

uint32_t QORHDRToningTransform::ShaderParameterSize(uint32_t, uint32_t) {
  if (parameters_.mode != kCurves) ThrowQORError(QOR_ERR_PARM);
  // 2048 texels of four 4-byte floats, 32768 bytes: exactly what CurveTexels writes.
  return kTexels * 4 * sizeof(float);
}

// The texture description record is not part of this build yet: the texels are ready
// (CurveTexels) but the description cannot be filled.
void QORHDRToningTransform::ShaderParameterData(uint32_t, const char*, uint32_t, QORShaderParameterDesc* desc) {
  if (parameters_.mode != kCurves || desc == nullptr) ThrowQORError(QOR_ERR_PARM);
  ThrowQORError(QOR_ERR_NIMP);
}

void QORHDRToningTransform::CurveTexels(float* texels) const {
  for (uint32_t j = 0; j < kTexels; ++j) {
    float* texel = texels + 4 * j;
    for (int c = 0; c < 3; ++c) {
      const uint32_t n = parameters_.curves[c].count;
      const float* t = curves_[c];
      // The last texel is taken directly, since interpolating there would read t[n], one past the
      // end.
      if (j == kTexels - 1) {
        texel[c] = t[n - 1];
        continue;
      }
      // With 5 curve values, texel 1000 falls at 4 * 1000 / 2047 = 1.954, so it takes about 5% of
      // t[1] and 95% of t[2].
      const double x = double(n - 1) * j / (kTexels - 1);
      const uint32_t i = static_cast<uint32_t>(x);
      texel[c] = static_cast<float>(t[i] * (1.0 - (x - i)) + t[i + 1] * (x - i));
    }
    texel[3] = 0.0f;
  }
}

void QORHDRToningTransform::ShaderSource(uint32_t, const char* name, QORString** outText, uint32_t* outCount) {
  if (outText == nullptr) ThrowQORError(QOR_ERR_PARM);
  char buffer[4096];
  QORShaderText text(buffer, sizeof buffer);
  const uint32_t mode = parameters_.mode;
  // The declaration and the three lookups must spell the sampler alike, so both use this helper.
  auto curvesName = [&] {
    text.Append(name, kQORShaderNameLimit);
    text.Append("Curves");
  };
  if (mode == kCurves) {
    text.Append("uniform sampler1D ");
    curvesName();
    text.Append(";\n");
  }
  text.Append("void ");
  text.Append(name, kQORShaderNameLimit);
  text.Append(" (inout vec4 color)\n{\n");
  if (mode == kHighlights || mode == kExposureGamma) {
    text.Append("\tvec3 rgb = vec3 (0.3, 0.59, 0.11);\n");
    text.Append("\tfloat lum = dot (color.rgb, rgb);\n");
    // A scalar does not convert to a vec3 in GLSL: the black is written as a vector.
    text.Append(mode == kHighlights ? "\tif (lum < 0.0)\n" : "\tif (lum <= 0.0)\n");
    text.Append("\t\tcolor.rgb = vec3 (0.0);\n");
    text.Append("\telse\n");
  }
  if (mode == kHighlights) text.Append("\t\tcolor.rgb = clamp (color.rgb / (1.0 + lum), 0.0, 1.0);\n");
  if (mode == kExposureGamma) {
    char line[160];
    // The min does the work of the 1 / gain test in ApplyPixels. Exposure 1 and gamma 0.5 print as
    // 2.000000 and 0.500000.
    std::snprintf(line, sizeof line, "\t\tfloat res = pow (min (lum * %.6f, 1.0), %.6f) / lum;\n",
                  std::exp2(double(parameters_.exposure)), double(parameters_.gamma));
    // The else written above has two statements to govern here, hence the braces.
    text.Append("\t{\n");
    text.Append(line);
    text.Append("\t\tcolor.rgb = clamp (color.rgb * res, 0.0, 1.0);\n");
    text.Append("\t}\n");
  }
  if (mode == kCurves) {
    const QORHDRCurve* c = parameters_.curves;
    text.Append("\tvec3 minInput = vec3 ");
    AppendFormat(text, "(%.6f, %.6f, %.6f)", c[0].inputMinimum, c[1].inputMinimum, c[2].inputMinimum);
    text.Append(";\n\tvec3 maxInput = vec3 ");
    AppendFormat(text, "(%.6f, %.6f, %.6f)", c[0].inputMaximum, c[1].inputMaximum, c[2].inputMaximum);
    text.Append(";\n");
    // Clamping first gives inputs outside the range the end values of the curve, as LookUp does.
    text.Append("\tcolor.rgb = clamp (color.rgb, minInput, maxInput);\n");
    text.Append("\tcolor.rgb = (color.rgb - minInput) / (maxInput - minInput);\n");
    // Moves 0 and 1 to the centres of the first and last texel, 0.5 / 2048 and 2047.5 / 2048. Both
    // constants follow from kTexels and must change with it.
    text.Append("\tcolor.rgb = (0.5 + 2047.0 * color.rgb) / 2048.0;\n");
    // Each channel is overwritten from its own coordinate alone, so the order of the three does
    // not matter.
    for (const char* channel : {"r", "g", "b"}) {
      text.Append("\tcolor.");
      text.Append(channel);
      text.Append(" = texture1D (");
      curvesName();
      text.Append(", color.");
      text.Append(channel);
      text.Append(").");
      text.Append(channel);
      text.Append(";\n");
    }
  }
  text.Append("}\n");
  // Both outputs are set after the string exists, so a throw here leaves them untouched.
  QORString* result = QORString::Make(Owner(), text.Text(), nullptr);
  if (outCount != nullptr) *outCount = 1;
  *outText = result;
}

QORTransform* NewHDRToningTransform(QORProfile* profile, QORProfile* destination, uint32_t intent,
                                    const QORHDRParameters& parameters, const QOROptionList* list) {
  QORGlobals* engine = profile->Engine();
  if (profile->Header().colorSpace != kSpaceRGB) ThrowQORError(QOR_ERR_USPC);
  QORRef<QORTransform> toning(new (engine) QORHDRToningTransform(engine, parameters));
  QORRef<QORProfile> link(BuildRGBCurvesDeviceLink(engine, profile, intent));
  QORRef<QORTransform> curves(MakeTransformFromProfiles(link.Get(), nullptr, 1, 0, kQORProbeFlags, 0, 0, kQORColorTransform));
  const QOROptions options = CallOptions(engine, list);
  // Intent 4 selects the profile's own intent, from the low three bits of its header field. The
  // device link above was built with the caller's value.
  if (intent == 4) intent = profile->Header().intent & 7;
  QORTransformFlags flags = kQORProbeFlags;
  // Of the caller's flags only rle is carried over; the rest stay at the probe settings.
  flags.rle = options.flags.rle;
  uint32_t kind = options.cms, cmm = options.cmm;
  EngineList(engine)->ValidateChoice(kind, cmm);
  // Tested after 4 has been resolved, so an intent of 3 that comes from the header also switches
  // this off.
  const uint8_t compensation = intent == 3 ? 0 : options.kptc;
  QORRef<QORTransform> onward(
      MakeTransformFromProfiles(profile, destination, intent, compensation, flags, kind, cmm, kQORColorTransform));
  // Joined from the back because each concatenation takes two parts: pixels pass toning, then
  // curves, then onward.
  QORRef<QORTransform> rest(MakeConcatTransform(curves.Get(), onward.Get()));
  return MakeConcatTransform(toning.Get(), rest.Get());
}
