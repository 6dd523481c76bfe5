/*
 * Serialises a lookup-table transform as an ICC 'mft1' or 'mft2' tag. SetParams copies the scalars
 * of a parameter record and borrows its curves and table; Size validates the layout and computes
 * the byte count; Write emits header, matrix, input curves, grid and output curves in that order.
 * Grid values come from the given table or, without one, from EvaluateCLUTPoint at each grid
 * point. Size and Write must agree on entry counts and widths, so a change to one needs the same
 * change in the other.
 */
#include "profile/transform_tag.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "icc/lstar.h"
#include "icc/matrix3x4.h"
#include "profile/csa_evaluation_hooks.h"
#include "profile/tag_fixed_point.h"
#include "runtime/checked_multiply.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_stream.h"

namespace {

constexpr double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
// Maps XYZ to its 16-bit encoding: 1.0 becomes 32768 of 65535.
constexpr double kPCSScale = 0.5000076295109483;  // 32768 / 65535
// L* 100 becomes 65280 of 65535 with this factor, and a* or b* 0, offset by 128, becomes 32768
// with the next.
constexpr double kLab16L = 0.009961089494163425;    // 65280 / 65535 / 100
constexpr double kLab16ab = 0.003906309605554284;   // 256 / 65535

// Inputs set at each stored corner (bit i = input i + 1).
constexpr uint8_t kCornerInputs[16] = {0, 8, 1, 2, 4, 3, 5, 9, 6, 10, 12, 7, 11, 13, 14, 15};

bool CurveHasEntries(const CurveRecord& c) noexcept { return c.count != 0 && c.entries != nullptr; }

// Two curves without entries are equal whatever their other fields say; one with and one without
// are not. Otherwise the raw entries are compared, so 256 entries of width 2 mean 512 bytes.
bool SameCurve(const CurveRecord& a, const CurveRecord& b) {
  const bool ha = CurveHasEntries(a), hb = CurveHasEntries(b);
  if (!ha || !hb) return ha == hb;
  if (a.width != b.width || a.count != b.count) return false;
  const uint64_t bytes = uint64_t(a.count) * (a.width == 1 ? 1 : 2);
  return std::memcmp(a.entries, b.entries, bytes) == 0;
}

}  // namespace

CTransformTagParams::CTransformTagParams(QORGlobals* alloc) noexcept
    : allocator(alloc),
      inputSpace(FourCC("RGB ")),
      outputSpace(FourCC("RGB ")),
      inputChannels(0),
      outputChannels(0),
      matrix{1, 0, 0, 0, 1, 0, 0, 0, 1},
      gridPoints(0),
      precision(2),
      clut(nullptr) {
  for (int i = 0; i < 4; ++i) {
    inputCurves[i] = CurveRecord{2, 0, nullptr};
    outputCurves[i] = CurveRecord{2, 0, nullptr};
  }
}

bool CTransformTagParams::operator==(const CTransformTagParams& o) const {
  // Written as a negated equality, so a NaN element makes the records unequal.
  for (int i = 0; i < 9; ++i)
    if (!(matrix[i] == o.matrix[i])) return false;
  for (int i = 0; i < 4; ++i)
    if (!SameCurve(inputCurves[i], o.inputCurves[i]) || !SameCurve(outputCurves[i], o.outputCurves[i]))
      return false;
  if (gridPoints != o.gridPoints || precision != o.precision) return false;
  if ((clut == nullptr) != (o.clut == nullptr)) return false;
  // Without tables the records are equal at this point, and their channel counts are not looked
  // at.
  if (clut == nullptr) return true;
  if (inputChannels != o.inputChannels || outputChannels != o.outputChannels) return false;
  // Counts outputs × grid^inputs: 3 outputs and 3 inputs on a grid of 17 give 14739 entries, or
  // 29478 bytes at precision 2. A product that overflows counts as unequal, so memcmp never gets a
  // wrapped length.
  uint64_t entries = outputChannels;
  for (uint32_t i = 0; i < inputChannels; ++i)
    if (!CheckedMultiply(entries, gridPoints, &entries)) return false;
  uint64_t bytes;
  if (!CheckedMultiply(entries, precision == 1 ? 1 : 2, &bytes)) return false;
  return std::memcmp(clut, o.clut, bytes) == 0;
}

CTransformTag::CTransformTag(uint32_t first, uint32_t second, uint32_t third) noexcept
    : CProfileTag(first, second, third) {
  std::memcpy(matrix, kIdentity, sizeof matrix);
  ClearMatrix3x4(colorSpaceMatrix);
}

// Absent curves and a null table leave the tag's present pointers alone, and 16-bit entry counts
// can grow but not shrink from their present values.
void CTransformTag::SetParams(const CTransformTagParams& p) {
  outputSpace = p.outputSpace;
  inputSpace = p.inputSpace;
  inputChannels = p.inputChannels;
  outputChannels = p.outputChannels;
  // Unused inputs get one grid point, which keeps them neutral in GridProduct: 3 inputs on 17
  // points give 17 × 17 × 17 × 1 = 4913.
  for (uint32_t i = p.inputChannels; i < 4; ++i) gridPoints[i] = 1;
  bytesPerEntry = p.precision;
  // An 'mft1' tag has no entry-count fields; its curves are fixed at 256 entries.
  if (p.precision == 1) inputEntries = outputEntries = 256;
  for (uint32_t i = 0; i < p.inputChannels && i < 4; ++i) gridPoints[i] = p.gridPoints;
  std::memcpy(matrix, p.matrix, sizeof matrix);
  for (uint32_t i = 0; i < p.inputChannels && i < 4; ++i) {
    if (!CurveHasEntries(p.inputCurves[i])) continue;
    inputCurves[i] = &p.inputCurves[i];
    // One count serves all input curves, so the longest decides and Write resamples the shorter
    // ones.
    if (p.precision == 2) inputEntries = std::max(inputEntries, p.inputCurves[i].count);
  }
  for (uint32_t i = 0; i < p.outputChannels && i < 4; ++i) {
    if (!CurveHasEntries(p.outputCurves[i])) continue;
    outputCurves[i] = &p.outputCurves[i];
    if (p.precision == 2) outputEntries = std::max(outputEntries, p.outputCurves[i].count);
  }
  if (p.clut) clut = p.clut;
}

uint64_t CTransformTag::GridProduct() const noexcept {
  return uint64_t(gridPoints[0]) * gridPoints[1] * gridPoints[2] * gridPoints[3];
}

// These limits match the field widths in Write: channel and grid counts go out as single bytes,
// 16-bit curve lengths as two.
void CTransformTag::CheckLayout() const {
  if (inputChannels < 1 || inputChannels > 4 || outputChannels < 1 || outputChannels > 4 ||
      gridPoints[0] > 255 || gridPoints[1] > 255 || gridPoints[2] > 255 || gridPoints[3] > 255)
    ThrowQORError(QOR_ERR_PARM);
  if (bytesPerEntry != 1 && (inputEntries > 65535 || outputEntries > 65535)) ThrowQORError(QOR_ERR_PARM);
}

uint32_t CTransformTag::Size() {
  CheckLayout();
  // The 16-bit defaults, 3 × 3 channels, grid 2 × 2 × 2 × 1 and 2 entries per curve, give (8 + 2)
  // × 3 + 2 × 3 = 36 values, so 72 + 52 = 124 bytes. The 52 is the 48-byte head plus two curve
  // lengths.
  const uint64_t values =
      (GridProduct() + outputEntries) * outputChannels + uint64_t(inputEntries) * inputChannels;
  const uint64_t size = values * (bytesPerEntry == 1 ? 1 : 2) + (bytesPerEntry == 1 ? 48 : 52);
  if (size > 0xFFFFFFFFull) ThrowQORError(QOR_ERR_BPRO);
  return static_cast<uint32_t>(size);
}

void CTransformTag::WriteValue(QORStream& stream, double y) const {
  if (bytesPerEntry == 1)
    stream.WriteU8(static_cast<uint8_t>(RoundedUnit(y, 255.0)));
  else
    stream.WriteU16(static_cast<uint16_t>(RoundedUnit(y, 65535.0)));
}

void CTransformTag::Write(QORStream& stream) {
  Size();  // layout and size checks before any byte
  const bool lut8 = bytesPerEntry == 1;
  WriteTypeHead(stream, lut8 ? FourCC("mft1") : FourCC("mft2"));
  stream.WriteU8(static_cast<uint8_t>(inputChannels));
  stream.WriteU8(static_cast<uint8_t>(outputChannels));
  stream.WriteU8(static_cast<uint8_t>(gridPoints[0]));
  stream.WriteU8(0);
  for (int i = 0; i < 9; ++i) stream.WriteU32(S15Fixed16Nearest(matrix[i]));
  if (!lut8) {
    stream.WriteU16(static_cast<uint16_t>(inputEntries));
    stream.WriteU16(static_cast<uint16_t>(outputEntries));
  }

  // Spreads the samples so that the last one falls on 1.0; a single entry is sampled at 0 and
  // avoids a division by zero.
  const double inStep = inputEntries > 1 ? 1.0 / (inputEntries - 1) : 0.0;
  for (uint32_t i = 0; i < inputChannels; ++i) {
    for (uint32_t k = 0; k < inputEntries; ++k) {
      double y = EvaluateCurveRecord(inputCurves[i], k * inStep) * inputScale[i];
      y = std::max(y, inputRange[i][0]);
      y = std::min(y, inputRange[i][1]);
      WriteValue(stream, y);
    }
  }

  const uint64_t points = GridProduct();
  // A given table wins over all sampling sources, and its entries are written without scaling or
  // clamping.
  if (clut) {
    const uint64_t n = points * outputChannels;
    if (lut8) {
      stream.Write(n, clut);
    } else {
      const uint16_t* v = static_cast<const uint16_t*>(clut);
      for (uint64_t i = 0; i < n; ++i) stream.WriteU16(v[i]);
    }
  } else {
    double scale[4];
    // Maps the last grid index to 1.0, so 17 points step by 1/16. An axis with one point stays at
    // coordinate 0.
    for (int d = 0; d < 4; ++d) scale[d] = 1.0 / std::max<uint32_t>(gridPoints[d] > 0 ? gridPoints[d] - 1 : 0, 1);
    for (uint32_t i1 = 0; i1 < gridPoints[0]; ++i1)
      for (uint32_t i2 = 0; i2 < gridPoints[1]; ++i2)
        for (uint32_t i3 = 0; i3 < gridPoints[2]; ++i3)
          for (uint32_t i4 = 0; i4 < gridPoints[3]; ++i4) {
            double v[4] = {i1 * scale[0], i2 * scale[1], i3 * scale[2], i4 * scale[3]};
            EvaluateCLUTPoint(v);
            for (uint32_t o = 0; o < outputChannels; ++o) WriteValue(stream, std::clamp(v[o], 0.0, 1.0));
          }
  }

  const double outStep = outputEntries > 1 ? 1.0 / (outputEntries - 1) : 0.0;
  const double cornerGamma = cornerTable ? cornerTable[56] : 1.0;
  for (uint32_t j = 0; j < outputChannels; ++j) {
    // The first three doubles are the XYZ of the corner with no input set; a fourth output reuses
    // Z.
    const double w = cornerTable ? cornerTable[std::min<uint32_t>(j, 2)] : 1.0;
    for (uint32_t k = 0; k < outputEntries; ++k) {
      double y = EvaluateCurveRecord(outputCurves[j], k * outStep);
      // Decodes the value to XYZ, applies the gamma relative to that corner and encodes it again.
      // With w = 1 and gamma 2, XYZ 0.25 becomes 0.0625.
      if (cornerTable && cornerGamma != 1.0)
        y = std::pow(y * 1.999969482421875 / w, cornerGamma) * w * kPCSScale;
      // Makes the mask strictly two-valued after the curve; exactly 0.5 counts as 1.
      if (gamutMask) y = y >= 0.5 ? 1.0 : 0.0;
      WriteValue(stream, y);
    }
  }
}

// The first source set wins, in the order tested here. With none, the values stay as they came, so
// the grid holds its own coordinates.
void CTransformTag::EvaluateCLUTPoint(double v[4]) const {
  if (cornerTable) {
    double out[3] = {0, 0, 0};
    for (int c = 0; c < 16; ++c) {
      double w = 1.0;
      // Multilinear weight of one corner. Corner 5 has input bits 3, so its weight is v[0] × v[1]
      // × (1 - v[2]) × (1 - v[3]).
      for (int i = 0; i < 4; ++i) w *= (kCornerInputs[c] >> i & 1) ? v[i] : 1 - v[i];
      for (int k = 0; k < 3; ++k) out[k] += w * cornerTable[3 * c + k];
    }
    for (int k = 0; k < 3; ++k) v[k] = out[k] * kPCSScale;
    return;
  }
  if (deviceToLab) {
    const double device[4] = {v[0], v[1], v[2], v[3]};
    double lab[3] = {0, 0, 0};
    deviceToLab(device, lab);
    v[0] = lab[0] * kLab16L;
    v[1] = (lab[1] + 128) * kLab16ab;
    v[2] = (lab[2] + 128) * kLab16ab;
    return;
  }
  if (labToDevice) {
    const double lab[3] = {v[0] * 100, v[1] * 256 - 128, v[2] * 256 - 128};
    double device[4] = {0, 0, 0, 0};
    uint32_t inGamut = 1;
    labToDevice(lab, device, &inGamut);
    if (gamutMask) {
      // The mask is 0 inside the gamut and 1 outside, and goes to the first channel alone.
      v[0] = inGamut ? 0.0 : 1.0;
    } else {
      for (int i = 0; i < 4; ++i) v[i] = device[i];
    }
    return;
  }
  if (colorSpace) {
    double xyz[3] = {0, 0, 0};
    if (inputSpace == FourCC("Lab "))
      CallEvaluateCSAToXYZ(colorSpace, xyz, 0, v[0] * 100, v[1] * 255 - 128, v[2] * 255 - 128, v[3]);
    else
      CallEvaluateCSAToXYZ(colorSpace, xyz, 1, v[0], v[1], v[2], v[3]);
    ApplyMatrix3x4Vec(colorSpaceMatrix, xyz);
    // Dividing by the D50 white gives relative XYZ. L* is 116 f - 16, so a difference of two L*
    // values over 116 is the difference of f that the a* and b* formulas need. Equal values give
    // 128, the neutral point.
    const double lx = YToLStar(xyz[0] / 0.964202880859375), ly = YToLStar(xyz[1]);
    const double lz = YToLStar(xyz[2] / 0.82489013671875);
    const double a = (lx - ly) * 500 / 116 + 128;
    const double b = (ly - lz) * 200 / 116 + 128;
    // The two widths encode Lab differently: L* 100 is full scale in 8 bits but 65280 in 16 bits.
    if (bytesPerEntry == 1) {
      v[0] = ly * 0.01;
      v[1] = a / 255;
      v[2] = b / 255;
    } else {
      v[0] = ly * 0.009961089494163423;
      v[1] = a * kLab16ab;
      v[2] = b * kLab16ab;
    }
  }
}
