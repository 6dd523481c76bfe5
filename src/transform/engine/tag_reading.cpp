/*
 * Range checks for sizes, positions and grid counts that tag decoders read from a profile; a
 * failed check throws instead of returning a status.
 */
#include "transform/engine/tag_reading.h"

#include "runtime/checked_multiply.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_stream.h"

void BadProfile() { ThrowQORError(QOR_ERR_BPRO); }

uint32_t CheckedProduct(uint64_t a, uint64_t b) {
  uint64_t p = 0;
  if (!CheckedMultiply(a, b, &p) || p > UINT32_MAX) BadProfile();
  return static_cast<uint32_t>(p);
}

void SkipBytes(QORStream& stream, uint64_t count) {
  const uint64_t to = stream.Position() + count;
  // Unsigned addition wraps, so a sum below count means overflow; the stream's length is not
  // tested.
  if (to < count) ThrowQORError(QOR_ERR_EOF);
  stream.SetPosition(to);
}

void ReadGridPoints(QORStream& stream, uint32_t inputs, uint32_t grid[16]) {
  uint8_t points[16];
  stream.Read(16, points);
  for (uint32_t i = 0; i < inputs; ++i) {
    if (points[i] < 2) BadProfile();
    grid[i] = points[i];
  }
}
