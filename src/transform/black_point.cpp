/*
 * Estimates the L of the darkest colour a profile reaches by sending probe colours through
 * transforms to Lab, on a scale where L runs from 0 to 32768 and neutral a and b are 16384.
 * BlackPointFromExtremes takes the darker of two probes; FitRoundTripBlack sends a ramp from Lab
 * to the device and back and fits a parabola to its dark part. The source estimate uses the first
 * method alone. The destination estimate uses the second, for relative colorimetric often with a
 * starting black from the first, or falls back on the profile's source black point. An unusable
 * probe or fit gives 0.
 */
#include "transform/black_point.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "icc/color_spaces.h"
#include "icc/matrix3x4.h"
#include "kernels/packing_codes.h"
#include "profile/builtin_profiles.h"
#include "profile/profile_query_probes.h"
#include "profile/qor_profile.h"
#include "qor/fourcc.h"
#include "qor/packing.h"
#include "runtime/qor_exception.h"
#include "transform/composite_transforms.h"
#include "transform/construction.h"
#include "transform/qor_transform.h"

// Arrays of these pixels are passed to transforms as raw PLAB data, four 16-bit words each.
static_assert(sizeof(QORLabPixel) == 8);

namespace {

// The cap on a black from the extremes, just under half the scale. It also keeps the divisor D in
// FitRoundTripBlack at 16429 or more.
constexpr uint16_t kMaxBlackL = 16339;

bool IsNColor(uint32_t space) { return CountedChannels(space) != 0; }

// profile to Lab (toLab) or Lab to profile with one intent, black L 0 on both sides.
QORTransform* ProbePair(QORProfile* profile, bool toLab, uint32_t intent, uint32_t engineKind, uint32_t cmm) {
  QORRef<QORProfile> lab(BuiltInLabProfile(profile->Engine(), 0));
  return toLab ? MakePairTransform(profile, lab.Get(), intent, engineKind, cmm, 0, 0, 0, kQORProbeFlags)
               : MakePairTransform(lab.Get(), profile, intent, engineKind, cmm, 0, 0, 0, kQORProbeFlags);
}

// Lab to profile (perceptual), then the given profile-to-Lab transform.
QORTransform* ThroughDevice(QORProfile* profile, QORTransform* toLab, uint32_t intent, uint32_t engineKind,
                            uint32_t cmm) {
  // The intent governs only this half; toLab keeps the one it was built with.
  QORRef<QORTransform> fromLab(ProbePair(profile, false, intent, engineKind, cmm));
  return MakeConcatTransform(fromLab.Get(), toLab);
}

}  // namespace

uint16_t BlackPointFromExtremes(QORTransform* toLab, QORLabPixel* pixel) {
  // Cleared first, so the early returns leave a defined pixel.
  if (pixel != nullptr) *pixel = QORLabPixel{};
  const uint32_t space = toLab->SourceSpace();
  uint32_t packing = 0;
  // Pixel words of the two probes; three-channel codes carry their pad first.
  uint16_t probes[2][16] = {};
  uint32_t words = 0;
  auto fill = [&](uint32_t code, uint16_t lo, uint16_t hi) {
    packing = code;
    words = static_cast<uint32_t>(BytesPerPixel(code)) / 2;
    for (uint32_t i = 0; i < words; ++i) {
      probes[0][i] = lo;
      probes[1][i] = hi;
    }
  };
  if (space == FourCC("Lab ") || space == FourCC("YCbr")) {
    // Every word is set to neutral, then word 1, the lightness after the pad, gets the two
    // extremes.
    fill(space == FourCC("Lab ") ? QORPacking_PLAB : QORPacking_pABC, 16384, 16384);
    probes[0][1] = 0;
    probes[1][1] = 32768;
  } else if (space == FourCC("RGB ")) {
    fill(QORPacking_PRGB, 0, 32768);
  } else if (space == FourCC("XYZ ")) {
    fill(QORPacking_PXYZ, 0, 32768);
  } else if (space == FourCC("GRAY")) {
    fill(QORPacking_G15K, 0, 32768);
  } else if (space == FourCC("CMYK")) {
    fill(QORPacking_CMYK, 0, 32768);  // the complement of ink: 0 is full ink
  } else if (IsNColor(space)) {
    // For these spaces the space code doubles as the packing code.
    fill(space, 0, 32768);
  } else {
    return 0;
  }
  // Two probes of 16 words take 64 bytes, the size of in.
  if (words == 0 || words > 16) return 0;
  uint8_t in[64] = {};
  std::memcpy(in, probes[0], words * 2);
  std::memcpy(in + words * 2, probes[1], words * 2);
  QORLabPixel out[2];
  ApplyProbe(toLab, in, packing, out, QORPacking_PLAB, 2);
  // Comparing the results decides which end is dark, so ink and light spaces need no separate
  // handling.
  QORLabPixel chosen = out[0].L < out[1].L ? out[0] : out[1];
  // The black of CMYK is treated as neutral whatever tint the probe shows.
  if (space == FourCC("CMYK")) chosen.a = chosen.b = 16384;
  if (chosen.L > kMaxBlackL) chosen.L = kMaxBlackL;
  if (pixel != nullptr) *pixel = chosen;
  return chosen.L;
}

uint16_t FitRoundTripBlack(QORTransform* roundTrip, const QORLabPixel& initial, uint32_t intent) {
  // 1. Slopes of the line from the initial black to the neutral white (L0 is at most 16339).
  const int32_t L0 = initial.L, a0 = initial.a, b0 = initial.b;
  const int32_t D = 32768 - L0;
  if (D <= 0) return 0;
  auto clampSlope = [](int32_t v) { return v < -16384 ? -16384 : (v > 16384 ? 16384 : v); };
  // The slope leads from the initial tint to neutral at white. With L0 = 8192 and a0 = 16984, D is
  // 24576 and sa is 800; at L = 8192 the ramp then gives 24576 * 800 >> 15 = 600 above neutral,
  // which is a0 again. The clamp keeps a and b within 0 to 32768.
  const int32_t sa = clampSlope((a0 - 16384) * 32768 / D);
  const int32_t sb = clampSlope((b0 - 16384) * 32768 / D);

  // 2-3. The ramp through the round trip.
  QORLabPixel ramp[256];
  int32_t Li[256];
  for (int32_t i = 0; i < 256; ++i) {
    // Spreads 0 to 255 over the full scale: 0 gives 0, 128 gives 16448 and 255 gives 32768.
    Li[i] = (i * 257 + 1) >> 1;
    const int32_t t = 32768 - Li[i];
    ramp[i].pad = 0;
    ramp[i].L = static_cast<uint16_t>(Li[i]);
    ramp[i].a = static_cast<uint16_t>(((t * sa) >> 15) + 16384);
    ramp[i].b = static_cast<uint16_t>(((t * sb) >> 15) + 16384);
  }
  QORLabPixel result[256];
  ApplyProbe(roundTrip, ramp, QORPacking_PLAB, result, QORPacking_PLAB, 256);
  int32_t out[256];
  for (int i = 0; i < 256; ++i) out[i] = result[i].L;

  // 4-6. A rising, non-decreasing curve.
  if (out[255] <= out[0]) return 0;
  // Going down from the light end, each value is held to its lighter neighbour: 500, 700, 600, 900
  // becomes 500, 600, 600, 900. The top stays put and the bottom can only sink, so range remains
  // above 0.
  for (int i = 254; i >= 0; --i) out[i] = out[i] < out[i + 1] ? out[i] : out[i + 1];
  const int32_t lo = out[0];
  const int32_t range = out[255] - lo;

  // 7. Relative colorimetric: a round trip close to the identity keeps the initial black.
  if (intent == 1) {
    // Ramp steps in the lowest fifth of the range are ignored. Above it, a difference over 1310,
    // about 4% of the scale, counts as a departure.
    const int32_t threshold = lo + static_cast<int32_t>(0.2 * range);
    bool departs = false;
    for (int i = 0; i < 256 && !departs; ++i) departs = Li[i] > threshold && std::abs(Li[i] - out[i]) > 1310;
    if (!departs) return static_cast<uint16_t>(L0);
  }

  // 8-9. Least squares fit of y = q2 x^2 + q1 x + q0 over the dark part.
  const double ylo = intent == 1 ? 0.1 : 0.03, yhi = intent == 1 ? 0.5 : 0.25;
  double n = 0, sx = 0, sx2 = 0, sx3 = 0, sx4 = 0, sy = 0, sxy = 0, sx2y = 0;
  for (int i = 1; i <= 254; ++i) {
    const double x = 0.00392156862745098 * i;
    const double y = static_cast<double>(out[i] - lo) / static_cast<double>(range);
    if (!(y >= ylo && y < yhi)) continue;
    n += 1;
    sx += x;
    sx2 += x * x;
    sx3 += x * x * x;
    sx4 += x * x * x * x;
    sy += y;
    sxy += x * y;
    sx2y += x * x * y;
  }
  // Three coefficients need at least three points.
  if (n < 3) return 0;
  double m[12];
  ClearMatrix3x4(m);
  // The normal equations fill the left 3x3 part of the 3x4 matrix. Multiplying its inverse by the
  // sums with y gives the coefficients.
  m[0] = sx4, m[1] = sx3, m[2] = sx2;
  m[4] = sx3, m[5] = sx2, m[6] = sx;
  m[8] = sx2, m[9] = sx, m[10] = n;
  if (!InvertMatrix3x4(m)) return 0;
  const double q2 = m[0] * sx2y + m[1] * sxy + m[2] * sy;
  const double q1 = m[4] * sx2y + m[5] * sxy + m[6] * sy;
  const double q0 = m[8] * sx2y + m[9] * sxy + m[10] * sy;

  // 10-11. Where the fit reaches zero, within [0, 0.5].
  double x0;
  // Practically a straight line, where the quadratic formula would divide by almost 0.
  if (std::fabs(q2) <= 1e-6) {
    if (q1 <= 1e-6) return 0;
    x0 = -q0 / q1;
  } else {
    const double disc = q1 * q1 - 4 * q2 * q0;
    if (!(disc > 0)) return 0;
    // Of the two roots this is the one where the curve rises, as its slope there is the square
    // root of disc, whatever the sign of q2.
    x0 = (std::sqrt(disc) - q1) / (2 * q2);
  }
  // Written as a negation so that a NaN becomes 0 too.
  if (!(x0 > 0)) x0 = 0;
  if (x0 > 0.5) x0 = 0.5;
  return static_cast<uint16_t>(std::floor(x0 * 32768 + 0.5));
}

uint16_t EstimateSourceBlackPoint(QORProfile* profile, uint32_t intent, uint32_t engineKind, uint32_t cmm) {
  QORRef<QORTransform> toLab(ProbePair(profile, true, intent, engineKind, cmm));
  const uint32_t space = profile->Header().colorSpace;
  // The round trip starts in Lab, so the probes are neutral L 0 and 32768 and the profile itself
  // chooses the inks for black, instead of every ink at full.
  if (profile->OutputCapable() && (space == FourCC("CMYK") || IsNColor(space))) {
    QORRef<QORTransform> roundTrip(ThroughDevice(profile, toLab.Get(), 0, engineKind, cmm));
    return BlackPointFromExtremes(roundTrip.Get());
  }
  return BlackPointFromExtremes(toLab.Get());
}

uint16_t EstimateDestinationBlackPoint(QORProfile* profile, uint32_t intent, uint32_t engineKind, uint32_t cmm) {
  const uint32_t space = profile->Header().colorSpace;
  const bool cmykLike = space == FourCC("CMYK") || IsNColor(space);
  const bool estimated = (space == FourCC("GRAY") && !profile->IsSimpleGray()) ||
                         (space == FourCC("RGB ") && !profile->IsMatrixRGB()) || cmykLike;
  // Simple gray, matrix RGB and the remaining spaces need no ramp.
  if (!estimated) return profile->SourceBlackPoint(intent, engineKind, cmm);

  // The way back to Lab is relative colorimetric for every intent, so results are measured alike.
  QORRef<QORTransform> toLab(ProbePair(profile, true, 1, engineKind, cmm));
  QORLabPixel initial;
  if (intent == 1) {
    if (cmykLike) {
      // The starting black goes through the device with intent 0, while the ramp below uses the
      // caller's intent.
      QORRef<QORTransform> roundTrip(ThroughDevice(profile, toLab.Get(), 0, engineKind, cmm));
      BlackPointFromExtremes(roundTrip.Get(), &initial);
    } else if (space == FourCC("RGB ")) {
      BlackPointFromExtremes(toLab.Get(), &initial);
    }
  }
  QORRef<QORTransform> roundTrip(ThroughDevice(profile, toLab.Get(), intent, engineKind, cmm));
  return FitRoundTripBlack(roundTrip.Get(), initial, intent);
}
