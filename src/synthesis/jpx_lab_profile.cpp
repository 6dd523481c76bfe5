/*
 * Builds a profile for encoded CIELAB whose ranges, offsets and illuminant are declared by
 * parameters. EffectiveParameters checks them and reduces them to fractions of the code range.
 * BuildJPXLabProfile then splits the Lab-to-XYZ formula over the parts of a lut: the CLUT mixes L,
 * a and b into f-values, the M curves apply the inverse Lab function, and the matrix brings in the
 * white, the adaptation to D50 and, for one of the two luts, the perceptual black.
 */
#include "synthesis/jpx_lab_profile.h"

#include <cstdio>
#include <cstring>

#include "icc/bradford.h"
#include "profile/basic_tags.h"
#include "profile/lut_tag.h"
#include "profile/profile_builder.h"
#include "profile/text_tag_writers.h"
#include "runtime/qor_exception.h"
#include "synthesis/color_temperature.h"
#include "synthesis/identified_profile.h"
#include "synthesis/scene_profile_parts.h"

namespace {

// For the D and F entries the code is the name in ASCII, with the last character in the low byte;
// A and C have an S in front. The adaptation is a 3x3 matrix by rows that takes colours from this
// white to D50.
struct NamedIlluminant {
  uint32_t code;
  const char* name;
  double white[3];
  double adaptation[9];
};
constexpr NamedIlluminant kIlluminants[] = {
    {0x00443530, "D50", {0.9642, 1.0, 0.8249}, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
    {0x00443635, "D65", {0.9505, 1.0, 1.0891},
     {1.04785668, 0.022902, -0.0502155, 0.02955598, 0.9905058, -0.0170772, -0.00925367, 0.0150768, 0.7516471}},
    {0x00443735, "D75", {0.9496, 1.0, 1.2261},
     {1.07006, 0.0321351, -0.0685624, 0.0416884, 0.989088, -0.0233875, -0.0125358, 0.0202574, 0.665889}},
    {0x00463131, "F11", {1.0096, 1.0, 0.6437},
     {0.948494, -0.0309002, 0.0582586, -0.0409618, 1.02837, 0.0201674, 0.0102416, -0.0163516, 1.29084}},
    {0x00004632, "F2", {0.992, 1.0, 0.674},
     {0.96277, -0.0216189, 0.0456252, -0.028103, 1.01738, 0.0155825, 0.00831523, -0.0134852, 1.23166}},
    {0x00004637, "F7", {0.9505, 1.0, 1.0872},
     {1.04757, 0.02278, -0.0499386, 0.0293996, 0.99052, -0.0169833, -0.00920214, 0.0149925, 0.752993}},
    {0x00005341, "A", {1.0985, 1.0, 0.3558},
     {0.877969, -0.0915185, 0.25652, -0.111733, 1.09244, 0.0851482, 0.0501791, -0.083725, 2.39883}},
    {0x00005343, "C", {0.9807, 1.0, 1.1823},
     {1.03775, 0.0154206, -0.0583156, 0.0171036, 1.00559, -0.0189156, -0.0120221, 0.0204513, 0.690382}},
};
constexpr uint32_t kD50Code = 0x00443530;
constexpr uint32_t kColorTemperatureTag = 0x4354;  // 'CT' in the high 16 bits

const NamedIlluminant* FindIlluminant(uint32_t code) noexcept {
  for (const NamedIlluminant& i : kIlluminants)
    if (i.code == code) return &i;
  return nullptr;
}

// A code outside the table is named by its low 16 bits, so 0x43541964 gives "6500K". Whether such
// a code is valid is only checked in IlluminantWhiteAndAdaptation.
void IlluminantName(uint32_t code, char* name, size_t capacity) {
  if (const NamedIlluminant* i = FindIlluminant(code)) {
    std::snprintf(name, capacity, "%s", i->name);
    return;
  }
  std::snprintf(name, capacity, "%.0lfK", double(code & 0xFFFF));
}

// The parameters in force, as fractions of each channel's code range.
struct Effective {
  double rangeL, offsetL, rangeA, offsetA, rangeB, offsetB;
  uint32_t illuminant;
};

// All arithmetic in 64 bits: no range check wraps, no shift reaches 32.
Effective EffectiveParameters(const uint8_t bits[3], const JPXLabParams* p) {
  for (int c = 0; c < 3; ++c)
    if (bits[c] < 1 || bits[c] > 31) ThrowQORError(QOR_ERR_PARM);
  const uint64_t maxL = (uint64_t(1) << bits[0]) - 1, maxA = (uint64_t(1) << bits[1]) - 1,
                 maxB = (uint64_t(1) << bits[2]) - 1;
  // One zero range is enough to put all the defaults in force, the illuminant included.
  if (p != nullptr && p->rangeL != 0 && p->rangeA != 0 && p->rangeB != 0) {
    // The limits grow with the bit depth. With 8 bits and a range of 170, the a offset may go up
    // to 255 + 127500 / 170 = 1005 codes.
    if (p->rangeL > 100 * maxL || p->offsetL > maxL || p->rangeA > 1000 * maxA ||
        p->offsetA > maxA + (500 * maxA) / p->rangeA || p->rangeB > 400 * maxB ||
        p->offsetB > maxB + (200 * maxB) / p->rangeB)
      ThrowQORError(QOR_ERR_PARM);
    return {double(p->rangeL), p->offsetL / double(maxL), double(p->rangeA), p->offsetA / double(maxA),
            double(p->rangeB), p->offsetB / double(maxB), p->illuminant};
  }
  // The default b offset is 2^(bits - 3) + 2^(bits - 2) codes.
  if (bits[2] < 3) ThrowQORError(QOR_ERR_PARM);
  // With 8 bits the a offset is 128 / 255 and the b offset (32 + 64) / 255, about 0.376.
  return {100.0, 0.0, 170.0, double(uint64_t(1) << (bits[1] - 1)) / double(maxA), 200.0,
          double((uint64_t(1) << (bits[2] - 3)) + (uint64_t(1) << (bits[2] - 2))) / double(maxB), kD50Code};
}

}  // namespace

void IlluminantWhiteAndAdaptation(double adaptation[9], double& X, double& Y, double& Z, uint32_t illuminant) {
  if (const NamedIlluminant* i = FindIlluminant(illuminant)) {
    std::memcpy(adaptation, i->adaptation, sizeof i->adaptation);
    X = i->white[0];
    Y = i->white[1];
    Z = i->white[2];
    return;
  }
  // Beyond the named illuminants only a colour temperature is accepted, with the kelvins in the
  // low 16 bits.
  if (illuminant >> 16 != kColorTemperatureTag) ThrowQORError(QOR_ERR_PARM);
  ChromaticityFromColorTemperature(double(illuminant & 0xFFFF), X, Y, Z);
  const double white[3] = {X, Y, Z};
  double m[12];
  if (!MakeBradfordAdaptation(m, white, kSceneD50)) ThrowQORError(QOR_ERR_PARM);
  // The fourth column is dropped, since callers expect nine values.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) adaptation[3 * r + c] = m[4 * r + c];
}

QORProfile* BuildJPXLabProfile(QORGlobals* engine, const uint8_t bits[3], const JPXLabParams* params) {
  const Effective e = EffectiveParameters(bits, params);
  // These are the steps of the f-values over a full code range: f(Y) is (L* + 16) / 116, f(X) adds
  // a* / 500 and f(Z) subtracts b* / 200. To keep every weight positive the third channel uses 1 -
  // b, and so its offset uses 1 - offsetB. Each f-value is then span · t - offset + 4/29 for a
  // fraction t in 0..1.
  const double sL = e.rangeL / 116, sa = e.rangeA / 500, sb = e.rangeB / 200;
  const double span[3] = {sL + sa, sL, sL + sb};
  const double offset[3] = {sL * e.offsetL + sa * e.offsetA, sL * e.offsetL, sL * e.offsetL + sb * (1 - e.offsetB)};
  double top[3], top3[3];
  for (int c = 0; c < 3; ++c) {
    // This is the f-value at t = 1. For Y with the default parameters it is 100/116 + 4/29 = 1,
    // which is the white.
    top[c] = span[c] + 4.0 / 29 - offset[c];
    // The curves divide by the top f-value.
    if (!(top[c] > 0)) ThrowQORError(QOR_ERR_PARM);
    top3[c] = top[c] * top[c] * top[c];
  }

  CProfileBuilder builder(engine, SceneProfileHeader(0x04000000, FourCC("3CLR"), 2002, 9, 1, FourCC("APPL")));
  CCopyrightMLUCTag copyright(engine, uint16_t(2002));
  builder.AddTag(&copyright);
  char name[32], text[256];
  IlluminantName(e.illuminant, name, sizeof name);
  if (params != nullptr)
    std::snprintf(text, sizeof text, "JPX CIELAB bits/ch:(%u,%u,%u) RL:%u OL:%u Ra:%u Oa:%u Rb:%u Ob:%u IL:%s",
                  unsigned(bits[0]), unsigned(bits[1]), unsigned(bits[2]), params->rangeL, params->offsetL,
                  params->rangeA, params->offsetA, params->rangeB, params->offsetB, name);
  else
    std::snprintf(text, sizeof text, "JPX CIELAB bits/ch:(%u,%u,%u) default parameters", unsigned(bits[0]),
                  unsigned(bits[1]), unsigned(bits[2]));
  CDescriptionMLUCTag description(engine, text);
  builder.AddTag(&description);
  // The media white is D50 whatever illuminant was declared; the change from that illuminant is
  // recorded in 'chad'.
  CXYZTag wtpt(FourCC("wtpt"));
  wtpt.X = 0.9642;
  wtpt.Y = 1.0;
  wtpt.Z = 0.8249;
  builder.AddTag(&wtpt);

  double adaptation[9], white[3];
  IlluminantWhiteAndAdaptation(adaptation, white[0], white[1], white[2], e.illuminant);
  CChromaticAdaptationTag chad(FourCC("chad"));
  chad.matrix = adaptation;
  builder.AddTag(&chad);

  // The CLUT turns the normalised L, a, b into the three f-value fractions; being linear in
  // each input, two nodes per input hold it exactly.
  uint16_t clut[24];
  for (int L = 0; L < 2; ++L)
    for (int a = 0; a < 2; ++a)
      for (int b = 0; b < 2; ++b) {
        // The node order makes L the slowest input and b the fastest, so L = 1, a = 0, b = 1
        // starts at entry 15. Dividing by the span keeps the values within 0..1: with the default
        // ranges, L = 1 and a = 0 give 0.862 / 1.202 = 0.717, stored as 46999.
        const double t[3] = {(sL * L + sa * a) / (sL + sa), double(L), (sL * L + sb * (1 - b)) / (sL + sb)};
        uint16_t* node = &clut[3 * ((L * 2 + a) * 2 + b)];
        for (int c = 0; c < 3; ++c) node[c] = static_cast<uint16_t>(65535 * t[c] + 0.5);
      }
  static constexpr uint8_t kGrid[3] = {2, 2, 2};

  // Each M curve gives X/Xn, Y/Yn or Z/Zn scaled by 1 / F³; the matrices undo the scale.
  uint8_t identity[kIdentityCurveBlobSize], curves[3][kParaType4BlobSize];
  WriteIdentityCurveBlob(identity);
  for (int c = 0; c < 3; ++c) {
    // In order these are g, a, b, c, d, e and f of the parametric curve: (aX + b)^g + e from d
    // upwards and cX + f below. The switch at d is where the f-value reaches 6/29; for Y with the
    // default parameters that is 0.08, or L* = 8. Both pieces give 216 / 24389 there before the
    // scaling, so they meet. Dividing by top or top³ makes the curve end at 1.
    const double p[7] = {3.0,
                         span[c] / top[c],
                         (4.0 / 29 - offset[c]) / top[c],
                         span[c] * 108 / 841 / top3[c],
                         (offset[c] + 2.0 / 29) / span[c],
                         0.0,
                         -offset[c] * 108 / 841 / top3[c]};
    // Declarations of very wide ranges give parameters beyond s15Fixed16.
    for (double v : p)
      if (!FitsS15Fixed16(v)) ThrowQORError(QOR_ERR_PARM);
    WriteParaType4Blob(curves[c], p);
  }
  const PerceptualBlack pb = ScenePerceptualBlack();
  double columns[3], ones[3] = {1, 1, 1}, zeros[3] = {0, 0, 0}, blackOffsets[3];
  for (int c = 0; c < 3; ++c) {
    // Multiplying by top³ takes back the division in the curves, and the white turns the ratios
    // X/Xn, Y/Yn, Z/Zn into XYZ.
    columns[c] = white[c] * top3[c] * kLutXYZScale;
    blackOffsets[c] = pb.black[c] * kLutXYZScale;
  }
  uint32_t perceptual[12], colorimetric[12];
  // Both matrices share adaptation and columns; only the perceptual one adds the black scale and
  // offset. Entries that cannot be encoded are refused.
  if (!EncodeLutMatrix(perceptual, adaptation, pb.scale, columns, blackOffsets) ||
      !EncodeLutMatrix(colorimetric, adaptation, ones, columns, zeros))
    ThrowQORError(QOR_ERR_PARM);

  CLutTag a2b0(engine, FourCC("mAB "), FourCC("A2B0"), FourCC("A2B2"));
  CLutTag a2b1(engine, FourCC("mAB "), FourCC("A2B1"));
  struct Lut {
    CLutTag& tag;
    const uint32_t* matrix;
  } luts[] = {{a2b0, perceptual}, {a2b1, colorimetric}};
  for (Lut& l : luts) {
    l.tag.SetInputChannels(3);
    l.tag.SetOutputChannels(3);
    // The size counts the 20 bytes of the CLUT's own header and the 48 bytes of its 24 two-byte
    // values.
    l.tag.SetCLUT(kGrid, 2, clut, 20 + sizeof clut);
    l.tag.SetMatrix(l.matrix);
    for (uint8_t c = 0; c < 3; ++c) {
      // The A and B curves change nothing; the M curves sit between the CLUT and the matrix.
      l.tag.SetACurve(c, identity, kIdentityCurveBlobSize);
      l.tag.SetMCurve(c, curves[c], kParaType4BlobSize);
      l.tag.SetBCurve(c, identity, kIdentityCurveBlobSize);
    }
    builder.AddTag(&l.tag);
  }
  return MakeIdentifiedProfile(engine, builder);
}
