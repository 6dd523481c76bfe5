#pragma once
// Loads and stores of packed samples at any address: host buffers carry no
// alignment promise, and memcpy compiles to a single move on every target we build.

#include <cstdint>
#include <cstring>

inline uint16_t LoadU16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void StoreU16(uint8_t* p, uint32_t v) {
  const uint16_t w = static_cast<uint16_t>(v);
  std::memcpy(p, &w, sizeof w);
}

inline float LoadF32(const uint8_t* p) {
  float v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void StoreF32(uint8_t* p, float v) { std::memcpy(p, &v, sizeof v); }

// An 8-bit padded pixel (pad byte 0 first) written as one 32-bit store.
inline void StorePadded8(uint8_t* p, uint32_t a, uint32_t b, uint32_t c) {
  const uint8_t px[4] = {0, static_cast<uint8_t>(a), static_cast<uint8_t>(b), static_cast<uint8_t>(c)};
  std::memcpy(p, px, sizeof px);
}
