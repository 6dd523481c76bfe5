// Black-ink renderings built on a plain engine transform: its samples on a regular grid are
// reworked so that neutrals (RGB to CMYK) or black and single-ink colours (CMYK to CMYK) land
// on the chosen inks with matching lightness, and the result is one table step.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "icc/signatures.h"
#include "profile/builtin_profiles.h"
#include "profile/qor_profile.h"
#include "qor/fourcc.h"
#include "qor/packing.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_ref.h"
#include "runtime/qor_globals.h"
#include "transform/construction.h"
#include "transform/engine/black_ramps.h"
#include "transform/engine/engine_block.h"
#include "transform/engine/engine_builder_services.h"
#include "transform/engine/engine_transform.h"
#include "transform/engine/move_toward_k_only.h"
#include "transform/engine/profile_steps.h"
#include "transform/engine/table_steps.h"
#include "transform/engine/table_tags.h"

namespace {

constexpr uint32_t kRGBGrid = 33;
constexpr uint32_t kRGBPoints = kRGBGrid * kRGBGrid * kRGBGrid;
constexpr uint32_t kCMYKGrid = 16;
constexpr uint32_t kCMYKPoints = kCMYKGrid * kCMYKGrid * kCMYKGrid * kCMYKGrid;
enum : uint32_t { kCyan = 0, kMagenta = 1, kYellow = 2, kBlack = 3 };

QORTransform* Helper(QORProfile* source, QORProfile* destination, uint32_t intentWord, uint8_t compensation,
                     const QORTransformFlags& flags) {
  return MakeTransformFromProfiles(source, destination, intentWord, compensation, flags, 0, 0, kQORColorTransform);
}

uint16_t RoundedStep(uint32_t i, uint32_t last) {
  return static_cast<uint16_t>(std::floor(double(i) * 32768.0 / last + 0.5));
}

// A 15-bit+1 'CMYK' word (the complement of the ink) as an ink fraction.
float InkOf(uint16_t v) { return 1.0f - float(std::min<uint16_t>(v, 32768)) / 32768.0f; }

uint16_t ToNode(double ink, bool round) {
  const double v = std::clamp(ink * 65535.0, 0.0, 65535.0);
  return static_cast<uint16_t>(round ? std::floor(v + 0.5) : v);
}

QORInks NodeInks(const uint16_t* n) {
  return {n[0] / 65535.0f, n[1] / 65535.0f, n[2] / 65535.0f, n[3] / 65535.0f};
}

void StoreNode(uint16_t* n, const QORInks& inks, bool round) {
  n[0] = ToNode(inks.c, round);
  n[1] = ToNode(inks.m, round);
  n[2] = ToNode(inks.y, round);
  n[3] = ToNode(inks.k, round);
}

// The luminance of count 'CMYK' pixels through t ('PXYZ' Y).
void Luminances(QORTransform* t, const uint16_t* cmyk, uint32_t count, int32_t* y) {
  uint16_t xyz[256 * 4];
  ApplyProbe(t, cmyk, QORPacking_CMYK, xyz, QORPacking_PXYZ, count);
  for (uint32_t i = 0; i < count; ++i) y[i] = xyz[i * 4 + 2];
}

// Ramp of count steps of one ink from full ink (step 0) to none, the other inks at none.
void InkRamp(uint32_t ink, uint32_t count, uint16_t* cmyk) {
  for (uint32_t i = 0; i < count; ++i)
    for (uint32_t ch = 0; ch < 4; ++ch) cmyk[i * 4 + ch] = ch == ink ? RoundedStep(i, count - 1) : 32768;
}

// The one-table engine transform of the reworked samples (ink x 65535 per node).
QORTransform* TableTransform(QORGlobals* engine, uint32_t space, uint32_t grid, const uint16_t* nodes,
                             uint64_t count, uint8_t overRange, const QOREngineTransformKey& key) {
  QORRef<QOREngineTransform> t(new (engine) QOREngineTransform(engine, space, kSpaceCMYK, 0, 0, overRange));
  t->key = key;
  t->SetSteps(MakeUniformMDTableStep(engine, nodes, count, grid, space, kSpaceCMYK));
  t->BuildInputTables();
  t->MoveTablesToScratch();
  return t.Release();
}

QOREngineTransform& EnginePlain(QORTransform* plain) {
  auto* t = dynamic_cast<QOREngineTransform*>(plain);
  if (t == nullptr) ThrowQORError(QOR_ERR_PARM);
  return *t;
}

uint32_t RGBIndex(uint32_t r, uint32_t g, uint32_t b) { return (r * kRGBGrid + g) * kRGBGrid + b; }

}  // namespace

QORTransform* MakeRGBToCMYKKOnlyTransform(QORTransform* plain, QORProfile* source, QORProfile* destination,
                                          uint32_t intentWord) {
  if (source->Header().colorSpace != kSpaceRGB || destination->Header().colorSpace != kSpaceCMYK) {
    plain->Reference();
    return plain;
  }
  const QOREngineTransform& ordinary = EnginePlain(plain);
  QORGlobals* engine = source->Engine();
  QORRef<QORProfile> flat(BuiltInFlatXYZProfile(engine));

  // The luminance of black ink alone, from full ink (j = 0) to none.
  uint16_t ramp[256 * 4];
  InkRamp(kBlack, 256, ramp);
  int32_t ky[256];
  {
    QORRef<QORTransform> b(Helper(destination, flat.Get(), intentWord, 0, kQORProbeFlags));
    Luminances(b.Get(), ramp, 256, ky);
  }
  if (ky[0] >= ky[255]) {
    plain->Reference();
    return plain;
  }

  EngineBlock<uint16_t> rgb(engine, uint64_t(kRGBPoints) * 4), xyz(engine, uint64_t(kRGBPoints) * 4),
      nodes(engine, uint64_t(kRGBPoints) * 4);
  for (uint32_t r = 0; r < kRGBGrid; ++r)
    for (uint32_t g = 0; g < kRGBGrid; ++g)
      for (uint32_t b = 0; b < kRGBGrid; ++b) {
        uint16_t* p = &rgb[uint64_t(RGBIndex(r, g, b)) * 4];
        p[0] = 0;
        p[1] = static_cast<uint16_t>(r * 1024);
        p[2] = static_cast<uint16_t>(g * 1024);
        p[3] = static_cast<uint16_t>(b * 1024);
      }
  {
    QORRef<QORTransform> a(Helper(source, flat.Get(), intentWord, 0, QORTransformFlags{}));
    ApplyProbe(a.Get(), rgb.Get(), QORPacking_PRGB, xyz.Get(), QORPacking_PXYZ, kRGBPoints);
  }

  // Scale toward white so that the RGB black gets the luminance of full black ink. An RGB
  // black at or above white cannot be scaled; clamping keeps X or Z below a near-black Y
  // from wrapping.
  const double s = BlackRescaleFactor(ky[0], xyz[2]);
  for (uint64_t i = 0; i < uint64_t(kRGBPoints) * 4; ++i)
    if (i % 4 != 0) xyz[i] = RescaleTowardWhite(xyz[i], s);
  {
    QORRef<QORTransform> t3(Helper(flat.Get(), destination, intentWord, 0, kQORProbeFlags));
    ApplyProbe(t3.Get(), xyz.Get(), QORPacking_PXYZ, nodes.Get(), QORPacking_CMYK, kRGBPoints);
  }
  for (uint64_t i = 0; i < uint64_t(kRGBPoints) * 4; ++i) {
    const uint32_t v = std::min<uint32_t>(nodes[i], 32768);
    nodes[i] = static_cast<uint16_t>(65535 - ((v * 65535) >> 15));
  }

  // The neutral axis on black ink alone, lightness matched on the black ramp.
  QORInks axis[kRGBGrid];
  uint16_t black[kRGBGrid];
  for (uint32_t k = 0; k < kRGBGrid; ++k) {
    uint16_t* n = &nodes[uint64_t(RGBIndex(k, k, k)) * 4];
    axis[k] = NodeInks(n);
    black[k] = BlackInkForLuminance(xyz[uint64_t(RGBIndex(k, k, k)) * 4 + 2], ky);
    n[0] = n[1] = n[2] = 0;
    n[3] = black[k];
  }

  // How fast colour grows away from the axis, measured toward yellow. The neutral point
  // itself (k = 16) has no distance to divide by.
  double f = 1.0;
  for (uint32_t k = 17; k <= 32; ++k) {
    const uint16_t yellow = nodes[uint64_t(RGBIndex(k, k, 32 - k)) * 4 + kYellow];
    if (yellow >= 58981) {
      f = (yellow / 65535.0) / ((2.0 * k - 32.0) / 32.0);
      break;
    }
  }

  for (uint32_t r = 0; r < kRGBGrid; ++r)
    for (uint32_t g = 0; g < kRGBGrid; ++g)
      for (uint32_t b = 0; b < kRGBGrid; ++b) {
        if (r == g && g == b) continue;
        const uint32_t mx = std::max({r, g, b}), mn = std::min({r, g, b});
        const float t = float((mx - mn) / 32.0 * f);
        uint16_t* n = &nodes[uint64_t(RGBIndex(r, g, b)) * 4];
        const QORInks kOnly{0.0f, 0.0f, 0.0f, black[mx] / 65535.0f};
        StoreNode(n, MoveTowardKOnly(NodeInks(n), t, axis[mx], kOnly), false);
      }

  QOREngineTransformKey key;
  key.absoluteWhite = ordinary.key.absoluteWhite;
  key.blackDiffers = ordinary.key.blackDiffers;
  key.flags = QORTransformFlags{};
  key.flags.gr2k = 1;
  key.flags.fppf = 1;
  key.flags.rndr = 1;
  key.flags.ovrn = ordinary.key.flags.ovrn;
  key.flags.rle = ordinary.key.flags.rle;
  key.sourceBlackL = ordinary.key.sourceBlackL;
  key.destinationBlackL = ordinary.key.destinationBlackL;
  key.sourceFingerprint = 0;
  key.destinationFingerprint = 0;
  return TableTransform(engine, kSpaceRGB, kRGBGrid, nodes.Get(), uint64_t(kRGBPoints) * 4, ordinary.overRange,
                        key);
}

QORTransform* MakeCMYKBlackPreservingTransform(QORTransform* plain, QORProfile* source, QORProfile* destination,
                                               uint32_t intentWord, uint16_t sourceBlackL,
                                               uint16_t destinationBlackL, uint8_t rle, uint8_t pall) {
  // Only CMYK to CMYK has inks to preserve; anything else keeps the plain transform.
  if (destination == nullptr || source->Header().colorSpace != kSpaceCMYK ||
      destination->Header().colorSpace != kSpaceCMYK)
    ThrowQORError(QOR_ERR_USPC);
  QORGlobals* engine = source->Engine();

  // 1. The key.
  const uint32_t s = intentWord & 7;
  const uint32_t d = ((intentWord & 0x8000) ? intentWord >> 8 : intentWord) & 7;
  QOREngineTransformKey key;
  key.absoluteWhite = 0;
  if (d == 3) {
    auto white = [](QORProfile* p, int32_t out[3]) {
      p->MediaWhitePoint(out);
      if (p->Header().deviceClass == FourCC("mntr") && out[1] <= 0x10000)
        std::memcpy(out, p->Header().illuminant, 3 * sizeof(int32_t));
    };
    white(source, key.sourceWhite);
    white(destination, key.destinationWhite);
    key.absoluteWhite = std::memcmp(key.sourceWhite, key.destinationWhite, sizeof key.sourceWhite) != 0 ? 1 : 0;
  }
  const uint8_t compensation = sourceBlackL != destinationBlackL ? 1 : 0;
  key.blackDiffers = compensation;
  key.flags = QORTransformFlags{};
  key.flags.ppok = pall ? 0 : 1;
  key.flags.pall = pall ? 1 : 0;
  key.flags.fppf = 1;
  key.flags.rndr = 1;
  key.flags.rle = rle;
  key.sourceBlackL = sourceBlackL;
  key.destinationBlackL = destinationBlackL;
  key.sourceFingerprint = EngineProfileFingerprint(source, kProfileDeviceToPCS, s, 0);
  key.destinationFingerprint = EngineProfileFingerprint(destination, kProfilePCSToDevice, d, 0);

  // 2-4. Lightness ramps of the inks on both sides and the maps between them.
  uint16_t map[4][16] = {};
  {
    QORRef<QORProfile> pcs(BuiltInPCSXYZProfile(engine));
    QORRef<QORTransform> ts(Helper(source, pcs.Get(), intentWord, compensation, kQORProbeFlags));
    QORRef<QORTransform> td(Helper(destination, pcs.Get(), intentWord, compensation, kQORProbeFlags));
    for (uint32_t ink = 0; ink < 4; ++ink) {
      if (ink != kBlack && !pall) continue;
      uint16_t ramp[256 * 4];
      int32_t ys[16], yd[256];
      InkRamp(ink, 16, ramp);
      Luminances(ts.Get(), ramp, 16, ys);
      InkRamp(ink, 256, ramp);
      Luminances(td.Get(), ramp, 256, yd);
      RemoveRampBlack(ys, 16);
      RemoveRampBlack(yd, 256);
      MatchInkRamps(ys, yd, map[ink]);
    }
  }

  // 5. The ordinary rendering of the grid.
  EngineBlock<uint16_t> nodes(engine, uint64_t(kCMYKPoints) * 4);
  uint16_t level[kCMYKGrid];
  for (uint32_t i = 0; i < kCMYKGrid; ++i) level[i] = static_cast<uint16_t>(32768 - RoundedStep(i, 15));
  for (uint32_t i = 0; i < kCMYKPoints; ++i)
    for (uint32_t ch = 0; ch < 4; ++ch) nodes[uint64_t(i) * 4 + ch] = level[(i >> (4 * (3 - ch))) & 15];
  plain->ApplyBuffer(nodes.Get(), nodes.Get(), kCMYKPoints, QORPacking_CMYK, QORPacking_CMYK, 0);

  // 6. Rework each point, cyan outermost, black innermost.
  QORInks rk[16], rc[16], rm[16], ry[16];
  for (uint32_t i = 0; i < kCMYKPoints; ++i) {
    const uint32_t c = i >> 12, m = (i >> 8) & 15, y = (i >> 4) & 15, k = i & 15;
    uint16_t* n = &nodes[uint64_t(i) * 4];
    QORInks p{InkOf(n[0]), InkOf(n[1]), InkOf(n[2]), InkOf(n[3])};
    if (c == 0 && m == 0 && y == 0) rk[k] = p;
    if (pall) {
      if (m == 0 && y == 0 && k == 0) rc[c] = p;
      if (c == 0 && y == 0 && k == 0) rm[m] = p;
      if (c == 0 && m == 0 && k == 0) ry[y] = p;
      // Pull points near a single-ink reference onto that ink alone.
      struct Pull {
        const QORInks* reference;
        uint32_t ink;
        uint32_t index;
      } const pulls[3] = {{rc, kCyan, c}, {rm, kMagenta, m}, {ry, kYellow, y}};
      for (const Pull& pull : pulls) {
        const QORInks& r = pull.reference[pull.index];
        float apart = 0.0f;
        for (uint32_t ch = 0; ch < 4; ++ch) apart = std::max(apart, std::fabs(p[ch] - r[ch]));
        const float w = std::max(1.0f - 4.0f * apart, 0.0f);
        const float target = 1.0f - map[pull.ink][15 - pull.index] / 32768.0f;
        for (uint32_t ch = 0; ch < 4; ++ch) {
          p[ch] += ch == pull.ink ? (target - r[ch]) * w : -r[ch] * w;
          p[ch] = std::clamp(p[ch], 0.0f, 1.0f);
        }
      }
    }
    const float t = float(std::pow(double(c) * c * c * c + double(m) * m * m * m + double(y) * y * y * y, 0.25) / 15.0);
    const QORInks kOnly{0.0f, 0.0f, 0.0f, 1.0f - map[kBlack][15 - k] / 32768.0f};
    StoreNode(n, MoveTowardKOnly(p, t, rk[k], kOnly), true);
  }

  // 7. One table of the reworked grid.
  return TableTransform(engine, kSpaceCMYK, kCMYKGrid, nodes.Get(), uint64_t(kCMYKPoints) * 4, 0, key);
}
