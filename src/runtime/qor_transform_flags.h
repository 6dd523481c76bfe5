#pragma once
// The eight option flags that shape a transform's construction ('kprs', 'ppok', 'pall',
// 'gr2k', 'ovrn', 'fppf', 'rndr', 'RLE '): held so in the engine's options, carried whole
// through construction and the engine's build request, and kept in the engine's key.

#include <cstdint>

struct QORTransformFlags {
  uint8_t kprs = 0;
  uint8_t ppok = 0;
  uint8_t pall = 0;
  uint8_t gr2k = 0;
  uint8_t ovrn = 0;
  uint8_t fppf = 0;
  uint8_t rndr = 0;
  uint8_t rle = 0;
  bool operator==(const QORTransformFlags&) const = default;
};
