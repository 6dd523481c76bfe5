// The nine video profiles: version 4.2 scene-referred RGB input profiles whose lut tags are
// a Rec. 709 transfer curve and a primaries matrix, perceptual tags with a black point. The
// header date is fixed, so every request for one code gives the same bytes.

#include <cmath>
#include <cstring>

#include "icc/matrix3x4.h"
#include "profile/basic_tags.h"
#include "profile/builtin_video_profiles.h"
#include "profile/lut_tag.h"
#include "profile/profile_builder.h"
#include "profile/text_tag_writers.h"
#include "runtime/qor_exception.h"
#include "synthesis/identified_profile.h"
#include "synthesis/scene_profile_parts.h"

namespace {


// RGB to PCS XYZ under D50, row by row (rows X, Y, Z; columns R, G, B).
struct Primaries {
  double matrix[9];
};
constexpr Primaries kNTSC{{0.416290283203125, 0.3932037353515625, 0.1547088623046875, 0.2216796875,
                           0.703277587890625, 0.075042724609375, 0.013641357421875, 0.0913238525390625,
                           0.7199249267578125}};
constexpr Primaries kPAL{{0.4552459716796875, 0.3675994873046875, 0.141357421875, 0.2322845458984375,
                          0.70782470703125, 0.0598907470703125, 0.0145263671875, 0.1048736572265625,
                          0.7054901123046875}};
constexpr Primaries kHD{{0.4360504150390625, 0.385101318359375, 0.1430511474609375, 0.2224884033203125,
                         0.7169036865234375, 0.06060791015625, 0.013916015625, 0.097076416015625,
                         0.713897705078125}};

// Codes of black and white as fractions of the full code scale.
struct CodeRange {
  double black, white;
};
constexpr CodeRange kFull{0.0, 1.0};
constexpr CodeRange k8Bit{16.0 / 255.0, 235.0 / 255.0};
// The 10-bit codes 64 and 940 shifted left by six bits, over 65535 and not over 1023: 64 * 64 =
// 4096 and 940 * 64 = 60160.
constexpr CodeRange k10Bit{4096.0 / 65535.0, 60160.0 / 65535.0};

struct VideoProfileEntry {
  uint32_t code;
  const char* description;
  const Primaries* primaries;
  const CodeRange* range;
};
// Some codes differ by case alone: a last letter s is the 16-235 range and S the 64-940 range.
constexpr VideoProfileEntry kVideoProfiles[] = {
    {FourCC("r6nf"), "SDTV NTSC", &kNTSC, &kFull},
    {FourCC("r6ns"), "SDTV NTSC 16-235", &kNTSC, &k8Bit},
    {FourCC("r6nS"), "SDTV NTSC 64-940", &kNTSC, &k10Bit},
    {FourCC("r6pf"), "SDTV PAL", &kPAL, &kFull},
    {FourCC("r6ps"), "SDTV PAL 16-235", &kPAL, &k8Bit},
    {FourCC("r6pS"), "SDTV PAL 64-940", &kPAL, &k10Bit},
    {FourCC("r7hf"), "HDTV (Rec. 709)", &kHD, &kFull},
    {FourCC("r7hs"), "HDTV (Rec. 709) 16-235", &kHD, &k8Bit},
    {FourCC("r7hS"), "HDTV (Rec. 709) 64-940", &kHD, &k10Bit},
};

const VideoProfileEntry* FindVideoProfile(uint32_t code) noexcept {
  for (const VideoProfileEntry& e : kVideoProfiles)
    if (e.code == code) return &e;
  return nullptr;
}

}  // namespace

QORProfile* BuildVideoProfile(QORGlobals* engine, uint32_t code) {
  const VideoProfileEntry* entry = FindVideoProfile(code);
  if (entry == nullptr) ThrowQORError(QOR_ERR_PARM);
  const double black = entry->range->black;
  // r is the span from black to white, 219 / 255 for the 16-235 range.
  const double r = entry->range->white - black;
  const double* m = entry->primaries->matrix;

  CProfileBuilder builder(engine, SceneProfileHeader(0x04200000, FourCC("RGB "), 2007, 10, 24, 0));
  CCopyrightMLUCTag copyright(engine, uint16_t(2007));
  CDescriptionMLUCTag description(engine, entry->description);
  CXYZTag white(FourCC("wtpt"));
  white.X = kSceneD50[0];
  white.Y = kSceneD50[1];
  white.Z = kSceneD50[2];
  builder.AddTag(&copyright);
  builder.AddTag(&description);
  builder.AddTag(&white);

  // The curve blobs: identity ('curv' of no entries), decoding and encoding ('para' type 4).
  uint8_t identity[kIdentityCurveBlobSize], decoding[kParaType4BlobSize], encoding[kParaType4BlobSize];
  WriteIdentityCurveBlob(identity);
  // Type 4 is (a * x + b)^g + e from d upward and c * x + f below. Black cancels against f and
  // gives 0, and white makes a * x + b equal 1. The switch at 0.081 of the span moves with the
  // range: for 16-235 it is 0.081 * 0.8588 + 0.0627 = 0.1323.
  const double decode[7] = {1 / 0.45, 1 / r / 1.099, (0.099 - black / r) / 1.099, 1 / r / 4.5, 0.081 * r + black,
                            0.0, -black / r / 4.5};
  // Type 4 has no factor outside the power, so 1.099 * r goes inside, raised to 1 / 0.45. At x = 1
  // the sum 1.099 * r + black - 0.099 * r is the white code.
  const double encode[7] = {0.45, std::pow(1.099 * r, 1 / 0.45), 0.0, 4.5 * r, 0.018, black - 0.099 * r, black};
  WriteParaType4Blob(decoding, decode);
  WriteParaType4Blob(encoding, encode);

  // Perceptual tags lift black to the perceptual black point.
  const PerceptualBlack pb = ScenePerceptualBlack();
  constexpr double k = kLutXYZScale;
  const double* kBlack = pb.black;
  const double* s = pb.scale;
  double kS[3], kOnly[3], ones[3] = {1, 1, 1}, zeros[3] = {0, 0, 0}, blackOffsets[3];
  for (int i = 0; i < 3; ++i) {
    kS[i] = k * s[i];
    kOnly[i] = k;
    // The offsets are added after the matrix, in lut encoding, so they carry k as the rows do.
    blackOffsets[i] = kBlack[i] * k;
  }
  uint32_t perceptual[12], colorimetric[12], inversePerceptual[12], inverseColorimetric[12];
  // The fixed primaries matrices always fit s15Fixed16.
  EncodeLutMatrix(perceptual, m, kS, ones, blackOffsets);
  EncodeLutMatrix(colorimetric, m, kOnly, ones, zeros);

  double rows[12];
  for (int rr = 0; rr < 3; ++rr) {
    for (int c = 0; c < 3; ++c) rows[4 * rr + c] = m[3 * rr + c];
    rows[4 * rr + 3] = 0;
  }
  InvertMatrix3x4(rows);  // the three primaries matrices are invertible
  double mi[9], unscale[3], inverseOffsets[3];
  for (int rr = 0; rr < 3; ++rr) {
    inverseOffsets[rr] = 0;
    for (int c = 0; c < 3; ++c) {
      mi[3 * rr + c] = rows[4 * rr + c];
      // The inverse must undo (x * s + black) * k. Dividing by k and s goes into the columns, and
      // what remains of the black is the constant -(inverse * black / s), which takes no factor k
      // because it is added in RGB.
      inverseOffsets[rr] -= rows[4 * rr + c] * kBlack[c] / s[c];
    }
  }
  double perColumn[3], inverseK[3];
  for (int c = 0; c < 3; ++c) {
    perColumn[c] = (65535.0 / 32768.0) / s[c];
    inverseK[c] = 65535.0 / 32768.0;
    unscale[c] = 1.0;
  }
  EncodeLutMatrix(inversePerceptual, mi, unscale, perColumn, inverseOffsets);
  EncodeLutMatrix(inverseColorimetric, mi, unscale, inverseK, zeros);

  // The perceptual tables also serve saturation, A2B2 and B2A2; only A2B1 and B2A1 are without the
  // black lift.
  CLutTag a2b0(engine, FourCC("mAB "), FourCC("A2B0"), FourCC("A2B2"));
  CLutTag a2b1(engine, FourCC("mAB "), FourCC("A2B1"));
  CLutTag b2a0(engine, FourCC("mBA "), FourCC("B2A0"), FourCC("B2A2"));
  CLutTag b2a1(engine, FourCC("mBA "), FourCC("B2A1"));
  struct Lut {
    CLutTag& tag;
    const uint32_t* matrix;
    const uint8_t* curve;
  } luts[] = {{a2b0, perceptual, decoding}, {a2b1, colorimetric, decoding},
              {b2a0, inversePerceptual, encoding}, {b2a1, inverseColorimetric, encoding}};
  // One setup serves both directions: an mAB tag applies the M curves before the matrix and an mBA
  // tag applies the matrix first, so decoding precedes the primaries and encoding follows their
  // inverse.
  for (Lut& l : luts) {
    l.tag.SetInputChannels(3);
    l.tag.SetOutputChannels(3);
    l.tag.SetMatrix(l.matrix);
    for (uint8_t c = 0; c < 3; ++c) {
      l.tag.SetMCurve(c, l.curve, kParaType4BlobSize);
      l.tag.SetBCurve(c, identity, kIdentityCurveBlobSize);
    }
    builder.AddTag(&l.tag);
  }

  // The Bradford adaptation from D65 to D50, row by row: D65 (0.95047, 1, 1.0888) gives X =
  // 0.9642.
  static constexpr double kAdaptation[9] = {1.047886,    0.02291877, -0.0502161,  0.02958178, 0.99048352,
                                            -0.01707871, -0.00925188, 0.01507261, 0.75167813};
  CChromaticAdaptationTag chad(FourCC("chad"));
  chad.matrix = kAdaptation;
  CTechnologyTag tech(FourCC("tech"));
  tech.value = FourCC("vidc");
  CImageStateTag ciis(FourCC("ciis"));
  ciis.value = FourCC("fpce");
  builder.AddTag(&chad);
  builder.AddTag(&tech);
  builder.AddTag(&ciis);

  // The blobs, matrices and tags above are locals, so the profile has to be made before they go
  // out of scope.
  return MakeIdentifiedProfile(engine, builder);
}
