#pragma once
// Parts shared by the fixed-date version 4 input profiles (video and JPEG 2000 Lab): the PCS
// XYZ encoding of lut tags, the perceptual black point their perceptual tags lift black to,
// lut matrices in s15Fixed16, curve blobs and the header.

#include <cstdint>

struct ProfileHeaderRecord;

constexpr double kSceneD50[3] = {0.964202880859375, 1.0, 0.82489013671875};
// PCS XYZ in lut tags: XYZ × 32768 / 65535.
constexpr double kLutXYZScale = 32768.0 / 65535.0;
constexpr uint32_t kIdentityCurveBlobSize = 12;
constexpr uint32_t kParaType4BlobSize = 40;

// The perceptual black point (0.00336, 0.0034731, 0.00287) against the white
// (0.9642, 1.0, 0.8249): the per-component factor 1 - black / white and the black itself.
struct PerceptualBlack {
  double scale[3];
  double black[3];
};
PerceptualBlack ScenePerceptualBlack() noexcept;

// Whether floor(v × 65536 + 0.5) is an s15Fixed16 number.
bool FitsS15Fixed16(double v) noexcept;

// Twelve s15Fixed16 words (floor(v × 65536 + 0.5)): m[r][c] × rowScale[r] × columnScale[c]
// row by row, then the three offsets. False, with 0 for such values, when one does not fit.
bool EncodeLutMatrix(uint32_t out[12], const double m[9], const double rowScale[3], const double columnScale[3],
                     const double offsets[3]) noexcept;

// A 'curv' of no entries.
void WriteIdentityCurveBlob(uint8_t blob[kIdentityCurveBlobSize]);
// A 'para' of function type 4 from its seven parameters g, a, b, c, d, e, f.
void WriteParaType4Blob(uint8_t blob[kParaType4BlobSize], const double parameters[7]);

// A header of the given version, class, spaces and fixed date: CMM and creator 'TLVO',
// intent 1, D50 illuminant with Z 0x0000D32D; platform 0 unless given.
ProfileHeaderRecord SceneProfileHeader(uint32_t version, uint32_t colorSpace, uint16_t year, uint16_t month,
                                       uint16_t day, uint32_t platform) noexcept;
