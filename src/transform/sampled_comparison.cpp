/*
 * Decides whether two colour profiles are close enough to stand in for one another. ProfilesMatch
 * tries cheap identity checks first, then a remembered answer, then a test chosen by colour space.
 * The sampling test builds probe transforms from both profiles to Lab and, where possible, back,
 * and SameOnSamples drives a grid through each pair. RunBatch hands the two result buffers to
 * SamplesAgree, so the packing picked by ResultPacking and the layout read there must stay in
 * step. RGB profiles can also match by both resembling the same reference space.
 */
#include "transform/sampled_comparison.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "icc/signatures.h"
#include "profile/builtin_profiles.h"
#include "profile/profile_comparison.h"
#include "profile/qor_profile.h"
#include "qor/fourcc.h"
#include "qor/packing.h"
#include "runtime/profile_id.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_load_scope.h"
#include "transform/construction.h"
#include "transform/qor_transform.h"
#include "transform/sampled_comparison_calibration.h"

namespace {

// The most pixels one batch of any grid holds.
constexpr uint32_t kMaxBatch = 256;
// Words per pixel of the widest packing the grids use (a pad word and three channels, or CMYK).
constexpr uint32_t kMaxWords = 4;

// Just under 2 % of 32768, the full-scale value that Level produces.
constexpr uint32_t kDeviceTolerance = 655;
// This is 256², so with the other differences at zero a* or b* may differ by 256. L* may differ by
// 627, since 627² / 6 truncates to 65521, while 628² / 6 gives 65730 and fails.
constexpr int64_t kLabTolerance = 65536;

// Both transforms of a pair come from here with the same flags and intent, so a difference in
// their results stems from the profiles.
QORTransform* MakeProbe(QORProfile* source, QORProfile* destination, uint32_t intent) {
  return MakeTransformFromProfiles(source, destination, intent, 0, kQORProbeFlags, 0, 0, kQORColorTransform);
}

// The packing of a destination space's results; 0 for a space without a rule.
uint32_t ResultPacking(uint32_t space) {
  // SamplesAgree relies on these layouts: one word per pixel for gray, four for the others. A
  // space added here needs a case there too.
  switch (space) {
    case kSpaceCMYK: return QORPacking_CMYK;
    case kSpaceGray: return QORPacking_G15K;
    case kSpaceLab: return QORPacking_PLAB;
    case kSpaceRGB: return QORPacking_PRGB;
    case kSpaceXYZ: return QORPacking_PXYZ;
    default: return 0;
  }
}

// The count must not exceed kMaxBatch, because the result buffers on the stack are sized for it
// and nothing checks it here.
bool RunBatch(QORTransform* t1, QORTransform* t2, const void* input, uint32_t inputPacking,
              uint32_t outputPacking, uint32_t count) {
  alignas(16) uint16_t results1[kMaxBatch * kMaxWords];
  alignas(16) uint16_t results2[kMaxBatch * kMaxWords];
  // Equal starting contents keep a word that neither transform writes from counting as a
  // difference.
  std::memset(results1, 0, sizeof results1);
  std::memset(results2, 0, sizeof results2);
  t1->ApplyBuffer(input, results1, count, inputPacking, outputPacking, 0);
  t2->ApplyBuffer(input, results2, count, inputPacking, outputPacking, 0);
  return SamplesAgree(results1, results2, t1->DestinationSpace(), count);
}

// trunc(k × 32768 / steps).
uint16_t Level(uint32_t k, uint32_t steps) { return uint16_t(k * 32768u / steps); }

uint32_t Difference(uint16_t a, uint16_t b) { return a > b ? uint32_t(a - b) : uint32_t(b - a); }

// The limit is inclusive: a difference of 655 passes and 656 fails. A first of 1 steps over the
// pad word.
bool ChannelsWithin(const uint16_t* a, const uint16_t* b, uint32_t first, uint32_t count) {
  for (uint32_t c = first; c < first + count; ++c)
    if (Difference(a[c], b[c]) > kDeviceTolerance) return false;
  return true;
}

bool LabWithin(const uint16_t* a, const uint16_t* b) {
  // 64-bit arithmetic is needed because a difference can reach 65535, whose square does not fit a
  // signed 32-bit integer.
  const int64_t dL = int64_t(a[1]) - b[1], da = int64_t(a[2]) - b[2], db = int64_t(a[3]) - b[3];
  return dL * dL / 6 + da * da + db * db <= kLabTolerance;
}

// CIELAB of a 'PXYZ' pixel under the D50 PCS white, on the 'PLAB' scale.
void XYZToLabScale(const uint16_t* p, double lab[3]) {
  constexpr double kWhite[3] = {0.9642, 1.0, 0.8249};
  constexpr double kEpsilon = 216.0 / 24389.0;  // (6/29)³
  double f[3];
  for (int c = 0; c < 3; ++c) {
    // Index 0 is the pad word, so X, Y and Z sit at 1 to 3.
    const double t = p[1 + c] / 32768.0 / kWhite[c];
    // The straight segment avoids the steep cube root near black. Both branches give 6/29 at
    // kEpsilon, so there is no jump between them.
    f[c] = t > kEpsilon ? std::cbrt(t) : t * (841.0 / 108.0) + 4.0 / 29.0;
  }
  // White has f = 1 throughout, giving L* = 100 × 327.68 = 32768 and zero a* and b*. No offset is
  // added to a* or b*, as XYZWithin uses differences only, where it would cancel.
  lab[0] = (116.0 * f[1] - 16.0) * 327.68;
  lab[1] = 500.0 * (f[0] - f[1]) * 128.0;
  lab[2] = 200.0 * (f[1] - f[2]) * 128.0;
}

// Judged in Lab because equal XYZ steps are far more visible in dark colours than in light ones.
// The division by 6 is not truncated here, unlike in LabWithin.
bool XYZWithin(const uint16_t* a, const uint16_t* b) {
  double la[3], lb[3];
  XYZToLabScale(a, la);
  XYZToLabScale(b, lb);
  const double dL = la[0] - lb[0], da = la[1] - lb[1], db = la[2] - lb[2];
  return dL * dL / 6.0 + da * da + db * db <= kXYZLabTolerance;
}

// Both perceptual and relative colorimetric tables present and distinct.
bool HasDistinctPerceptualTable(QORProfile* profile) {
  const uint32_t perceptual = profile->TagOffset(FourCC("B2A0"));
  const uint32_t colorimetric = profile->TagOffset(FourCC("B2A1"));
  // Equal offsets mean that both tags share one table, so the perceptual intent would show nothing
  // that the colorimetric one does not.
  return perceptual != 0 && colorimetric != 0 && perceptual != colorimetric;
}

// The calibration of the profile whenever one could be derived, exact or not; false for
// 'bPro'.
bool ExtractCalibration(QORProfile* profile, CalRGBParams& params) {
  // The null argument declines the exactness answer. Only 'bPro' becomes a plain "no calibration";
  // other error codes are thrown, so they are not mistaken for a mismatch.
  const uint32_t code = ExtractCalRGB(profile->Engine(), static_cast<QORPooled*>(profile), &params, nullptr);
  if (code == QOR_ERR_BPRO) return false;
  if (code != 0) ThrowQORError(code);
  return true;
}

SimpleRGBParams ColorMatchRGBReference(double blueX, double blueY) {
  return {1.8, 0.63, 0.34, 0.295, 0.605, blueX, blueY, 0.3457, 0.3585};
}

// The chromaticities are turned into a matrix first, so the comparison is made on XYZ columns,
// gamma, white and black. A reference that yields no matrix matches nothing.
bool SameAsReference(const CalRGBParams& extracted, const SimpleRGBParams& reference) {
  CalRGBParams expected{};
  if (!RGBMatrixFromChromaticities(reference, expected)) return false;
  return SameRGBColorimetry(extracted, expected);
}

}  // namespace

// The test behind this builds several transforms, hence the cache field in the profile.
bool IsLikeColorMatchRGB(QORProfile* profile) {
  return TriState(profile->cache.colorMatchRGBLike, [profile] { return LooksLikeColorMatchRGB(profile); });
}

bool IsLikeSRGB(QORProfile* profile) {
  return TriState(profile->cache.sRGBLike, [profile] { return LooksLikeSRGB(profile); });
}

// The checks run from cheap to costly, and sampling is reached only when the others give no
// answer. Argument order matters to the memory: a swapped call looks in the other profile under
// the other key.
bool ProfilesMatch(QORProfile* a, QORProfile* b) {
  if (ProfilesEquivalent(a, b)) return true;
  const uint32_t space = a->Header().colorSpace;
  if (space != b->Header().colorSpace) return false;
  uint8_t idA[16], idB[16];
  a->SourceID(idA);
  b->SourceID(idB);
  if (EqualProfileID(idA, idB)) return true;

  // The memory is keyed by the first profile and kept in the second.
  const uint32_t key = a->Fingerprint();
  uint8_t remembered = 0;
  // RecallMatch tells whether an answer is stored, and `remembered` carries the answer itself, so
  // a stored "no" also ends the search here.
  if (b->RecallMatch(key, remembered)) return remembered != 0;

  bool answer = false;
  switch (space) {
    case kSpaceCMYK:
    case kSpaceLab:
    case kSpaceXYZ: answer = CompareProfilesBySampling(a, b); break;
    case kSpaceGray: {
      const uint32_t ca = a->Header().deviceClass, cb = b->Header().deviceClass;
      const uint32_t mntr = FourCC("mntr"), prtr = FourCC("prtr");
      // A display and a printer gray profile are held to differ without sampling, whichever comes
      // first.
      const bool displayAndPrinter = (ca == mntr && cb == prtr) || (ca == prtr && cb == mntr);
      answer = !displayAndPrinter && CompareProfilesBySampling(a, b);
      break;
    }
    case kSpaceRGB:
      // The likeness tests come first because their answers are cached per profile. Two profiles
      // that each resemble the reference match even if sampling them against each other would
      // fail.
      answer = (IsLikeColorMatchRGB(a) && IsLikeColorMatchRGB(b)) || (IsLikeSRGB(a) && IsLikeSRGB(b)) ||
               CompareProfilesBySampling(a, b);
      break;
    default: answer = false; break;
  }
  // Both outcomes are stored. An exception from sampling skips this line, so a failed comparison
  // leaves no answer behind.
  b->RememberMatch(key, answer ? 1 : 0);
  return answer;
}

bool CompareProfilesBySampling(QORProfile* a, QORProfile* b) {
  if (a->Fingerprint() == b->Fingerprint()) return true;
  QORRef<QORProfile> lab(BuiltInLabProfile(a->Engine(), 0));
  {
    // The inner block drops the first pair of transforms before the second pair is built, while
    // the Lab profile serves both.
    QORRef<QORTransform> ta(MakeProbe(a, lab.Get(), 1));
    QORRef<QORTransform> tb(MakeProbe(b, lab.Get(), 1));
    if (!SameOnSamples(ta.Get(), tb.Get())) return false;
  }
  // If either profile cannot serve as a destination, the agreement towards Lab decides alone.
  if (!a->OutputCapable() || !b->OutputCapable()) return true;
  // Intent 0 (perceptual) is used only when both profiles have a table of their own for it;
  // otherwise both are probed with intent 1, so that like is compared with like.
  const uint32_t intent = HasDistinctPerceptualTable(a) && HasDistinctPerceptualTable(b) ? 0 : 1;
  QORRef<QORTransform> ta(MakeProbe(lab.Get(), a, intent));
  QORRef<QORTransform> tb(MakeProbe(lab.Get(), b, intent));
  return SameOnSamples(ta.Get(), tb.Get());
}

bool SameOnSamples(QORTransform* t1, QORTransform* t2) {
  // Results of different spaces never agree, and are of different layouts.
  if (t1->SourceSpace() != t2->SourceSpace() || t1->DestinationSpace() != t2->DestinationSpace()) return false;
  const uint32_t output = ResultPacking(t1->DestinationSpace());
  if (output == 0) return false;
  // The scopes last until the return, so all batches run while both transforms are loaded.
  QORLoadScope loaded1(t1);
  QORLoadScope loaded2(t2);
  switch (t1->SourceSpace()) {
    case kSpaceGray: return SampleGray(t1, t2, output);
    case kSpaceRGB: return SampleThreeChannel(t1, t2, QORPacking_PRGB, output);
    case kSpaceLab: return SampleThreeChannel(t1, t2, QORPacking_PLAB, output);
    case kSpaceXYZ: return SampleThreeChannel(t1, t2, QORPacking_PXYZ, output);
    case kSpaceCMYK: return SampleCMYK(t1, t2, output);
    default: return false;
  }
}

// Covers every 8-bit gray value in one batch, which fills kMaxBatch exactly.
bool SampleGray(QORTransform* t1, QORTransform* t2, uint32_t outputPacking) {
  uint8_t input[256];
  for (uint32_t v = 0; v < 256; ++v) input[v] = uint8_t(v);
  return RunBatch(t1, t2, input, QORPacking_g8k0, outputPacking, 256);
}

// Runs 11³ = 1331 colours. The first channel is fixed within a batch, and one input buffer is
// refilled for each, so an early mismatch saves the remaining batches.
bool SampleThreeChannel(QORTransform* t1, QORTransform* t2, uint32_t inputPacking, uint32_t outputPacking) {
  alignas(16) uint16_t input[121 * 4];
  for (uint32_t first = 0; first <= 10; ++first) {
    uint16_t* p = input;
    for (uint32_t second = 0; second <= 10; ++second) {
      for (uint32_t third = 0; third <= 10; ++third, p += 4) {
        p[0] = 0;
        // Level(3, 10) is 98304 / 10 = 9830, and Level(10, 10) is exactly 32768.
        p[1] = Level(first, 10);
        p[2] = Level(second, 10);
        p[3] = Level(third, 10);
      }
    }
    if (!RunBatch(t1, t2, input, inputPacking, outputPacking, 121)) return false;
  }
  return true;
}

// Runs 6⁴ = 1296 colours with the fourth channel fixed per batch. The steps are 0, 6553, 13107,
// 19660, 26214 and 32768.
bool SampleCMYK(QORTransform* t1, QORTransform* t2, uint32_t outputPacking) {
  alignas(16) uint16_t input[216 * 4];
  for (uint32_t fourth = 0; fourth <= 5; ++fourth) {
    uint16_t* p = input;
    for (uint32_t first = 0; first <= 5; ++first) {
      for (uint32_t second = 0; second <= 5; ++second) {
        for (uint32_t third = 0; third <= 5; ++third, p += 4) {
          // CMYK has no pad word, so the channels start at index 0.
          p[0] = Level(first, 5);
          p[1] = Level(second, 5);
          p[2] = Level(third, 5);
          p[3] = Level(fourth, 5);
        }
      }
    }
    if (!RunBatch(t1, t2, input, QORPacking_CMYK, outputPacking, 216)) return false;
  }
  return true;
}

// Stops at the first pixel out of tolerance; a count of 0 agrees.
bool SamplesAgree(const uint16_t* results1, const uint16_t* results2, uint32_t destinationSpace, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    bool within = false;
    switch (destinationSpace) {
      case kSpaceCMYK: within = ChannelsWithin(results1 + 4 * i, results2 + 4 * i, 0, 4); break;
      // Gray pixels are single words, hence the offset i instead of 4 * i.
      case kSpaceGray: within = ChannelsWithin(results1 + i, results2 + i, 0, 1); break;
      case kSpaceRGB: within = ChannelsWithin(results1 + 4 * i, results2 + 4 * i, 1, 3); break;
      case kSpaceLab: within = LabWithin(results1 + 4 * i, results2 + 4 * i); break;
      case kSpaceXYZ: within = XYZWithin(results1 + 4 * i, results2 + 4 * i); break;
      default: return false;
    }
    if (!within) return false;
  }
  return true;
}

bool LooksLikeColorMatchRGB(QORProfile* profile) {
  if (profile->Header().colorSpace != kSpaceRGB) return false;
  {
    QORRef<QORProfile> reference(BuiltInColorMatchRGBProfile(profile->Engine()));
    // Samples directly instead of calling ProfilesMatch, which itself asks this likeness question
    // for RGB profiles and could recurse.
    if (CompareProfilesBySampling(profile, reference.Get())) return true;
  }
  CalRGBParams extracted{};
  if (!ExtractCalibration(profile, extracted)) return false;
  // Two references are accepted that differ only in the blue primary.
  if (SameAsReference(extracted, ColorMatchRGBReference(0.15, 0.075))) return true;
  return SameAsReference(extracted, ColorMatchRGBReference(0.155, 0.077));
}

bool LooksLikeSRGB(QORProfile* profile) {
  if (profile->Header().colorSpace != kSpaceRGB) return false;
  {
    QORRef<QORProfile> reference(BuiltInSRGBProfile(profile->Engine()));
    if (CompareProfilesBySampling(profile, reference.Get())) return true;
  }
  CalRGBParams extracted{};
  if (!ExtractCalibration(profile, extracted)) return false;
  // Gammas are rounded to 2.2 only if all three lie within 2.1 to 2.3. A gamma of 2.15 would
  // otherwise fail the 0.005 tolerance of SameRGBColorimetry; with one channel at 2.4 nothing is
  // changed and the comparison fails.
  bool nearTwoPointTwo = true;
  for (double g : extracted.gamma) nearTwoPointTwo = nearTwoPointTwo && g >= 2.1 && g <= 2.3;
  if (nearTwoPointTwo)
    for (double& g : extracted.gamma) g = 2.2;
  return SameAsReference(extracted, {2.2, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.329});
}
