#pragma once
// Profile matching, the comparison that builds transforms: beyond equivalence
// (profile/profile_comparison.h) it accepts the same source identifier, two RGB profiles that
// both look like ColorMatch RGB or both like sRGB, and otherwise profiles whose probe
// transforms agree on a fixed grid of samples. The last three matching answers are kept in
// the second profile. Everything runs under the engine lock; errors of construction and
// application pass on.

#include <cstdint>

class QORProfile;
class QORTransform;

// The worker of the procedure of the same name (transform/profile_match_proc.h); keep the two
// headers apart where an address of the procedure is taken.
// Equivalent, same source identifier, both like one reference RGB space, or same on samples.
bool ProfilesMatch(QORProfile* a, QORProfile* b);

// Equal fingerprints, or both profiles to Lab (relative colorimetric) agree on samples and,
// when both are output capable, Lab to both profiles agrees too.
bool CompareProfilesBySampling(QORProfile* a, QORProfile* b);

// Both transforms loaded, the grid of their source space run through both in batches and
// compared by SamplesAgree. False for a source or destination space without a grid or rule,
// and for transforms between different spaces.
bool SameOnSamples(QORTransform* t1, QORTransform* t2);
// Grids: 256 gray levels in 'g8k0'; 11 levels per channel of 'PRGB', 'PLAB' or 'PXYZ' in 11
// batches of 121; 6 levels per channel of 'CMYK' in 6 batches of 216. Each runs its batches
// through both transforms into `outputPacking`; false at the first batch that disagrees.
bool SampleGray(QORTransform* t1, QORTransform* t2, uint32_t outputPacking);
bool SampleThreeChannel(QORTransform* t1, QORTransform* t2, uint32_t inputPacking, uint32_t outputPacking);
bool SampleCMYK(QORTransform* t1, QORTransform* t2, uint32_t outputPacking);

// Tolerance on XYZ results ('PXYZ', 32768 = 1.0): each result is converted to CIELAB under
// the D50 PCS white and held to the Lab rule on the 'PLAB' scale (L* 100 = 32768, one unit
// of a* or b* = 128): dL²/6 + da² + db² at most 65536, about two units of ΔE.
inline constexpr double kXYZLabTolerance = 65536.0;

// Per sample of the destination space's packing ('CMYK', 'G15K', 'PRGB', 'PLAB', 'PXYZ'):
// CMYK, gray and RGB channels within 655; Lab trunc(dL²/6) + da² + db² at most 65536; XYZ as
// above. False for any other space.
bool SamplesAgree(const uint16_t* results1, const uint16_t* results2, uint32_t destinationSpace, uint32_t count);

// RGB profiles only (others false): sampled like the built-in reference, else a calibration
// that matches the reference colorimetry. Cached in the profile by IsLikeColorMatchRGB and
// IsLikeSRGB.
bool LooksLikeColorMatchRGB(QORProfile* profile);
bool LooksLikeSRGB(QORProfile* profile);
bool IsLikeColorMatchRGB(QORProfile* profile);
bool IsLikeSRGB(QORProfile* profile);
