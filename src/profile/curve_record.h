#pragma once
// A one-dimensional table handed to the curve and lut writers by building code.

#include <cstdint>

#include "qor/calibration.h"

// Entry i of a record as a fraction: u8 / 255 or u16 / 65535.
inline double CurveRecordEntry(const CurveRecord& record, uint32_t i) noexcept {
  if (record.width == 1) return static_cast<const uint8_t*>(record.entries)[i] / 255.0;
  return static_cast<const uint16_t*>(record.entries)[i] / 65535.0;
}

// Linear interpolation in the record at x in [0, 1]; x unchanged for a null record, one with
// fewer than 2 entries or without entries.
double EvaluateCurveRecord(const CurveRecord* record, double x);
