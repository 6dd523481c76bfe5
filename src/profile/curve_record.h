#pragma once
// A one-dimensional table handed to the curve and lut writers by building code.

#include <cstdint>

struct CurveRecord {
  uint32_t width;       // bytes per entry: 1 (u8) or 2 (u16, host order)
  uint32_t count;       // entries
  const void* entries;  // the building code's
};
static_assert(sizeof(CurveRecord) == 16);

// Entry i of a record as a fraction: u8 / 255 or u16 / 65535.
inline double CurveRecordEntry(const CurveRecord& record, uint32_t i) noexcept {
  if (record.width == 1) return static_cast<const uint8_t*>(record.entries)[i] / 255.0;
  return static_cast<const uint16_t*>(record.entries)[i] / 65535.0;
}

// Linear interpolation in the record at x in [0, 1]; x unchanged for a null record, one with
// fewer than 2 entries or without entries.
double EvaluateCurveRecord(const CurveRecord* record, double x);
