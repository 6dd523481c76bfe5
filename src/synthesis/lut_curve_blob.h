#pragma once
// Serialised curve tag data that lut tags take as blobs: 'curv' (a count and big-endian u16
// entries; count 0 is the identity) and 'para'.

#include <cstdint>

constexpr uint32_t kCurveBlobHead = 12;
constexpr uint32_t kEmptyCurveBlobSize = kCurveBlobHead;

inline void StoreBE16(uint8_t* p, uint16_t v) noexcept {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

inline void StoreBE32(uint8_t* p, uint32_t v) noexcept {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// Bytes of a 'curv' blob of n entries (the caller keeps n at most QORLUTParser::kMaxCurveEntries).
constexpr uint32_t CurveBlobSize(uint32_t entries) noexcept { return kCurveBlobHead + 2 * entries; }

// "curv", four zero bytes and the count; the entries follow at kCurveBlobHead.
inline void WriteCurveBlobHead(uint8_t* blob, uint32_t entries) noexcept {
  StoreBE32(blob, 0x63757276u);
  StoreBE32(blob + 4, 0);
  StoreBE32(blob + 8, entries);
}
