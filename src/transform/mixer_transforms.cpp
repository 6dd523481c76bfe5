/*
 * Prepares fixed-point blending weights, with 32768 standing for 1.0, and passes them with mask
 * and image to the routines of the kernel table. Each constructor copies its colours or table into
 * the object, so applying only reads members and picks a kernel. The spot mixer needs one step
 * more: its ramp is measured first by sending all 256 gray levels through the profile. The
 * checkerboard takes whole rectangles instead of pixel runs, because its result depends on
 * position.
 */
#include "transform/mixer_transforms.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "icc/signatures.h"
#include "kernels/kernel_table.h"
#include "profile/builtin_profiles.h"
#include "profile/qor_profile.h"
#include "qor/packing.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_ref.h"
#include "transform/construction.h"
#include "transform/transform_procs_seams.h"

namespace {

// Puts the pad word first, the same word order as a PXYZ pixel, where Y is at index 2.
void StoreColour(uint16_t to[4], const QORColorXYZ& c) {
  to[0] = c.pad;
  to[1] = c.X;
  to[2] = c.Y;
  to[3] = c.Z;
}

}  // namespace

// 1.0 gives 32768, which needs the unsigned type; 0.3 gives 9830.4 and so 9830. The range is not
// checked here.
uint16_t MixerOpacity(double opacity) { return static_cast<uint16_t>(std::floor(opacity * 32768.0 + 0.5)); }

QORMixerXYZ::QORMixerXYZ(QORGlobals* engine, uint8_t is8Bit)
    : QORTransform(engine, nullptr, kQORMixer, kSpaceGray, kSpaceXYZ, 0, 1, is8Bit) {
  // PXYZ is the XYZ default at either depth, so among the packings is8Bit decides just the mask's:
  // g8k0 when set, G15K otherwise.
  nativeOutputs[0] = QORPacking_PXYZ;
}

// ---- spot colour

void SpotMixerRamp(QORProfile* profile, uint16_t ramp[256]) {
  QORRef<QORProfile> flat(BuiltInFlatXYZProfile(profile->Engine()));
  QORRef<QORTransform> t(
      MakeTransformFromProfiles(profile, flat.Get(), 1, 0, kQORProbeFlags, 0, 0, kQORColorTransform));
  uint8_t gray[256];
  for (int i = 0; i < 256; ++i) gray[i] = static_cast<uint8_t>(i);
  uint16_t xyz[256 * 4];
  ApplyProbe(t.Get(), gray, QORPacking_g8k0, xyz, QORPacking_PXYZ, 256);
  const int32_t y0 = xyz[0 * 4 + 2];
  const int32_t y255 = xyz[255 * 4 + 2];
  // Guarantees a positive range for the division below.
  if (y255 <= y0) ThrowQORError(QOR_ERR_BPRO);
  const int32_t range = y255 - y0;
  for (int i = 0; i < 256; ++i) {
    const int32_t y = xyz[i * 4 + 2];
    // Levels outside the two ends are pinned, as a profile's luminance need not rise steadily.
    // With y0 = 1000 and y255 = 31000, y = 16000 gives 16384, one half. The shifted difference
    // plus rounding stays below 2^31 even for the widest 16-bit range.
    if (y <= y0)
      ramp[i] = 0;
    else if (y >= y255)
      ramp[i] = 32768;
    else
      ramp[i] = static_cast<uint16_t>((((y - y0) << 15) + range / 2) / range);
  }
}

QORSpotMixerXYZ::QORSpotMixerXYZ(QORGlobals* engine, const QORColorXYZ& colour, double opacity,
                                 const uint16_t ramp[256])
    : QORMixerXYZ(engine, 0), opacity_(MixerOpacity(opacity)) {
  StoreColour(colour_, colour);
  std::memcpy(ramp_, ramp, sizeof ramp_);
  // Both mask depths are native, so ApplyPixels must look at the packing to choose the kernel;
  // whatever is not g8k0 is read as 16-bit words.
  nativeInputs[0] = QORPacking_G15K;
  nativeInputs[1] = QORPacking_g8k0;
}

void QORSpotMixerXYZ::ApplyPixels(const void* source, void* destination, uint32_t count, uint32_t sourcePacking,
                                  uint32_t) {
  auto* image = static_cast<uint16_t*>(destination);
  if (sourcePacking == QORPacking_g8k0)
    KernelTable().SpotMixKernel8(static_cast<const uint8_t*>(source), image, count, colour_, opacity_, ramp_);
  else
    KernelTable().SpotMixKernel15(static_cast<const uint16_t*>(source), image, count, colour_, opacity_, ramp_);
}

// ---- tint

QORTintMixerXYZ::QORTintMixerXYZ(QORGlobals* engine, const QORTintEntry table[256], double opacity)
    : QORMixerXYZ(engine, 0), opacity_(MixerOpacity(opacity)) {
  // The copy below treats an entry as exactly four 16-bit words, which this enforces.
  static_assert(sizeof table_ == 256 * sizeof(QORTintEntry));
  std::memcpy(table_, table, sizeof table_);
  nativeInputs[0] = QORPacking_g8k0;
  uint16_t* e = table_;
  // The rounded value is tested, so an opacity below 1/65536 also takes this branch. The colours
  // stay as given; only the weight word is replaced.
  if (opacity_ == 0) {
    // Ink products only: each entry is either white (no change) or a full tint.
    for (int i = 0; i < 256; ++i, e += 4)
      e[0] = (e[1] == 32768 && e[2] == 32768 && e[3] == 32768) ? 0 : 32768;
    return;
  }
  // Normalise against white: the entry farthest from white gets the full weight, the others
  // a share of it with the colour pushed out so that the blend lands where the entry was.
  int32_t farthest = 0;
  for (int i = 0; i < 256; ++i, e += 4) {
    int32_t d = 0;
    // The largest channel difference from white counts as the distance. It is parked in the weight
    // word until the second pass.
    for (int ch = 1; ch <= 3; ++ch) d = std::max(d, std::abs(32768 - int32_t(e[ch])));
    e[0] = static_cast<uint16_t>(d);
    farthest = std::max(farthest, d);
  }
  e = table_;
  for (int i = 0; i < 256; ++i, e += 4) {
    const int32_t d = e[0];
    // White entries keep weight 0 and their colour. If the whole table is white, farthest is 0 and
    // this also avoids dividing by it.
    if (d == 0) continue;
    // With farthest = 20000, a distance of 5000 gives w = 8192, a quarter. As farthest is at most
    // 32768, w is at least 1 and can be divided by.
    const int32_t w = ((d << 15) + farthest / 2) / farthest;
    for (int ch = 1; ch <= 3; ++ch) {
      // Continuing with w = 8192, a channel of 27768 is 5000 below white and becomes 32768 - 20000
      // = 12768; a quarter of that plus three quarters of white is 27768 again.
      const int32_t v = 32768 - ((w / 2 + (32768 - int32_t(e[ch])) * 32768) / w);
      // A channel one step above white with w = 1 comes out as 65536, which would wrap to 0
      // without the limit.
      e[ch] = static_cast<uint16_t>(std::clamp(v, 0, 65535));
    }
    e[0] = static_cast<uint16_t>(w);
  }
}

void QORTintMixerXYZ::ApplyPixelsKernel(const void* source, void* destination, uint32_t count, uint32_t,
                                        uint32_t) {
  KernelTable().TintMixKernel(static_cast<const uint8_t*>(source), static_cast<uint16_t*>(destination), count,
                              table_, opacity_);
}

// ---- flat colour

QORAlphaMixerXYZ::QORAlphaMixerXYZ(QORGlobals* engine, const QORColorXYZ& colour, double opacity)
    : QORMixerXYZ(engine, 1) {
  StoreColour(colour_, colour);
  for (int i = 0; i < 256; ++i) {
    // Mask 255 leaves the weight at 32768 and mask 0 lowers it by the full opacity. At opacity
    // 0.5, mask 127 gives 128 * 0.5 * 128.502 = 8224 and a weight of 24544.
    const double mix = (255 - i) * opacity * 128.50196078431372;  // 32768 / 255
    const uint32_t rounded = static_cast<uint32_t>(std::floor(mix + 0.5)) & 0xFFFF;
    weights_[i] = static_cast<uint16_t>(32768 - rounded);
  }
}

void QORAlphaMixerXYZ::ApplyPixelsKernel(const void* source, void* destination, uint32_t count, uint32_t,
                                         uint32_t) {
  KernelTable().AlphaMixKernel(static_cast<const uint8_t*>(source), static_cast<uint16_t*>(destination), count,
                               colour_, weights_);
}

// ---- checkerboard

QORCheckerMixerXYZ::QORCheckerMixerXYZ(QORGlobals* engine, uint32_t squareSize, const QORColorXYZ& colour1,
                                       const QORColorXYZ& colour2)
    : QORMixerXYZ(engine, 1), squareSize_(squareSize) {
  StoreColour(colour1_, colour1);
  StoreColour(colour2_, colour2);
}

// Overrides the rectangle call because the base version reduces it to a pixel count, losing the
// rows and columns the pattern needs.
void QORCheckerMixerXYZ::ApplyRect(const BufferDescriptor* source, const BufferDescriptor* destination,
                                   uint32_t rows, uint32_t columns) {
  const auto* alpha = static_cast<const uint8_t*>(source->data);
  auto* image = static_cast<uint16_t*>(destination->data);
  if (rows <= INT32_MAX && columns <= INT32_MAX) {
    KernelTable().CheckerMixKernel(alpha, image, int32_t(rows), int32_t(columns), destination->originRow,
                                   destination->originColumn, squareSize_, colour1_, colour2_);
    return;
  }
  // The kernel counts in 32-bit signed rows and columns: larger requests go row by row, in
  // pieces of a row.
  for (uint64_t r = 0; r < rows; ++r)
    for (uint64_t c = 0; c < columns; c += INT32_MAX) {
      const uint64_t n = std::min<uint64_t>(INT32_MAX, columns - c);
      // Rows follow each other without gaps: one mask byte and four image words per pixel.
      const uint64_t at = r * columns + c;
      // The origin moves with each piece, so the squares continue unbroken across the cuts.
      KernelTable().CheckerMixKernel(alpha + at, image + at * 4, 1, int32_t(n),
                                     destination->originRow + uint32_t(r), destination->originColumn + uint32_t(c),
                                     squareSize_, colour1_, colour2_);
    }
}

// ---- what the procedures ask for

QORTransform* NewSpotMixerXYZ(QORGlobals* engine, const QORColorXYZ& color, double opacity, QORProfile* profile) {
  uint16_t ramp[256];
  // Runs before the mixer is allocated, so an unsuitable profile throws first. The mixer copies
  // the ramp, which may therefore live on the stack.
  SpotMixerRamp(profile, ramp);
  return new (engine) QORSpotMixerXYZ(engine, color, opacity, ramp);
}

QORTransform* NewTintMixerXYZ(QORGlobals* engine, const QORTintEntry* table, double opacity) {
  // The constructor reads 256 entries, so the table must hold that many.
  return new (engine) QORTintMixerXYZ(engine, table, opacity);
}

QORTransform* NewAlphaMixerXYZ(QORGlobals* engine, const QORColorXYZ& color, double opacity) {
  return new (engine) QORAlphaMixerXYZ(engine, color, opacity);
}

QORTransform* NewCheckerMixerXYZ(QORGlobals* engine, uint32_t squareSize, const QORColorXYZ& color1,
                                 const QORColorXYZ& color2) {
  return new (engine) QORCheckerMixerXYZ(engine, squareSize, color1, color2);
}
