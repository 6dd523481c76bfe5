/*
 * Fills a 3 × 4 matrix from the per-axis ratios of the profile's media white to the given white. A
 * 'chad' tag of the expected size and type takes precedence over the version, which otherwise
 * chooses between the bare ratios and a Bradford adaptation.
 */
#include "profile/media_white_adaptation.h"

#include "icc/bradford.h"
#include "icc/matrix3x4.h"
#include "profile/qor_profile.h"
#include "qor/fourcc.h"
#include "runtime/qor_exception.h"

void BuildMediaWhiteAdaptation(const int32_t white[3], QORProfile* profile, double out[12]) {
  int32_t media[3];
  profile->MediaWhitePoint(media);
  for (int k = 0; k < 3; ++k)
    if (white[k] <= 0 || media[k] <= 0) ThrowQORError(QOR_ERR_BPRO);
  double diagonal[12] = {};
  // Index 5 * k walks the diagonal of a row-major 3 × 4 matrix: 0, 5, 10.
  for (int k = 0; k < 3; ++k) diagonal[5 * k] = static_cast<double>(media[k]) / white[k];

  const uint32_t chad = FourCC("chad");
  // 44 bytes are an 8-byte type head and nine 4-byte numbers.
  if (profile->TagOffset(chad) != 0 && profile->TagSize(chad) == 44 && profile->TagType(chad) == FourCC("sf32")) {
    uint8_t bytes[36];
    profile->ReadData(profile->TagOffset(chad) + 8, 36, bytes);
    double k[12] = {};
    for (int i = 0; i < 9; ++i) {
      const uint32_t u = uint32_t(bytes[4 * i]) << 24 | uint32_t(bytes[4 * i + 1]) << 16 |
                         uint32_t(bytes[4 * i + 2]) << 8 | bytes[4 * i + 3];
      // Nine packed entries go into rows of four, leaving the offset column 0: entry 5 lands at
      // index 6, row 1, column 2. The bytes 00 01 80 00 give 1.5.
      k[4 * (i / 3) + i % 3] = static_cast<int32_t>(u) / 65536.0;
    }
    if (!InvertMatrix3x4(k)) ThrowQORError(QOR_ERR_BPRO);
    MultiplyMatrix3x4(out, k, diagonal);
    return;
  }
  if (ProfileMajorVersion(profile->Header()) != 2) {
    CopyMatrix3x4(out, diagonal);
    return;
  }
  const double w[3] = {white[0] / 65536.0, white[1] / 65536.0, white[2] / 65536.0};
  const double m[3] = {media[0] / 65536.0, media[1] / 65536.0, media[2] / 65536.0};
  if (!MakeBradfordAdaptation(out, w, m)) ThrowQORError(QOR_ERR_BPRO);
}
