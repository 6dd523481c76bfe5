/*
 * Interpolates curve records and writes curves as parametric or sampled tags. CTRCTag tests its
 * sources in the same order in Size and Write, so the two must change together, and the fields
 * must not change between the calls.
 */
#include "profile/curve_tag_writers.h"

#include <algorithm>
#include <cmath>

#include "profile/csa_evaluation_hooks.h"
#include "profile/tag_fixed_point.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_stream.h"

double EvaluateCurveRecord(const CurveRecord* record, double x) {
  if (record == nullptr || record->count < 2 || record->entries == nullptr) return x;
  const uint32_t n = record->count;
  // With 5 entries x = 0.3 gives t = 1.2, so the result lies 0.2 of the way from entry 1 to entry
  // 2.
  const double t = x * (n - 1);
  // Truncated toward zero, then limited to the last cell (NaN takes the first).
  int64_t i = 0;
  // The cap at n - 2 keeps i + 1 inside the table: with 5 entries x = 1 gives t = 4, i = 3 and a
  // fraction of 1, which is the last entry.
  if (t >= 0) i = t >= double(n - 2) ? int64_t(n - 2) : int64_t(t);
  const double e0 = CurveRecordEntry(*record, uint32_t(i));
  const double e1 = CurveRecordEntry(*record, uint32_t(i + 1));
  return e0 + (t - double(i)) * (e1 - e0);
}

// --- CParametricCurveTag ---

uint32_t CParametricCurveTag::ParameterCount(uint16_t type) noexcept {
  static constexpr uint32_t kCounts[5] = {1, 3, 4, 5, 7};
  return type < 5 ? kCounts[type] : 0;
}

uint32_t CParametricCurveTag::Size() { return 12 + 4 * ParameterCount(functionType_); }

void CParametricCurveTag::Write(QORStream& stream) {
  WriteTypeHead(stream, FourCC("para"));
  stream.WriteU16(functionType_);
  stream.WriteU16(0);
  const uint32_t n = ParameterCount(functionType_);
  // Null parameters are written as zeros, so the length still matches Size.
  for (uint32_t i = 0; i < n; ++i) stream.WriteU32(parameters_ ? S15Fixed16HalfUp(parameters_[i]) : 0);
}

// --- CTRCTag ---

uint32_t CTRCTag::Size() {
  if (table) {
    // Summed in 64 bits so that a huge count raises an error instead of wrapping to a small size.
    const uint64_t size = 12 + 2ull * table->count;
    if (size > 0xFFFFFFFFull) ThrowQORError(QOR_ERR_PARM);
    return static_cast<uint32_t>(size);
  }
  if (decode || colorSpace || !PlainGamma()) return 524;
  return 14;
}

void CTRCTag::Write(QORStream& stream) {
  WriteTypeHead(stream, FourCC("curv"));
  if (table) {
    if (table->count != 0 && table->entries == nullptr) ThrowQORError(QOR_ERR_PARM);
    stream.WriteU32(table->count);
    for (uint32_t i = 0; i < table->count; ++i) {
      const double e = CurveRecordEntry(*table, i);
      // Squeezes the entry into [blackOffset, 1]: with an offset of 0.1, 0 becomes 0.1, 0.5
      // becomes 0.55 and 1 stays 1.
      stream.WriteU16(U16TableValue((1 - blackOffset) * e + blackOffset));
    }
    return;
  }
  if (decode) {
    stream.WriteU32(256);
    for (int i = 0; i < 256; ++i) {
      const double y = CallEvaluateCSADecode(decode, 0.0, 1.0, i / 255.0) / decodeScale;
      stream.WriteU16(U16TableValue(std::clamp(y, 0.0, 1.0)));
    }
    return;
  }
  if (colorSpace) {
    const double whiteY = CallCSAWhiteY(colorSpace);
    stream.WriteU32(256);
    for (int i = 0; i < 256; ++i) {
      double xyz[3] = {0, 0, 0};
      CallEvaluateCSAToXYZ(colorSpace, xyz, 1, i / 255.0, 0, 0, 0);
      double y = xyz[1];
      // A white Y that is zero, negative or NaN leaves y unscaled.
      if (whiteY > 0) y /= whiteY;
      stream.WriteU16(U16TableValue(std::clamp(y, 0.0, 1.0)));
    }
    return;
  }
  if (PlainGamma()) {
    stream.WriteU32(1);
    stream.WriteU16(U8Fixed8(gamma));
    return;
  }
  stream.WriteU32(256);
  for (int i = 0; i < 256; ++i)
    stream.WriteU16(U16TableValue(std::pow(i / 255.0, gamma) * (1 - blackOffset) + blackOffset));
}
