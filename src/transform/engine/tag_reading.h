#pragma once
// Checks shared by the decoders of curve, table and multi-process-element tags.

#include <cstdint>

class QORStream;

// 'bPro': the tag's contents are malformed.
[[noreturn]] void BadProfile();

// a × b (runtime/checked_multiply.h); 'bPro' when the product passes 2^32 - 1.
uint32_t CheckedProduct(uint64_t a, uint64_t b);

// Moves the stream forward by count bytes; 'eof ' when the position would wrap.
void SkipBytes(QORStream& stream, uint64_t count);

// The 16 grid-point bytes of a table, of which the first `inputs` go into grid; 'bPro' for
// an axis of fewer than two points, which leaves no interpolation cell.
void ReadGridPoints(QORStream& stream, uint32_t inputs, uint32_t grid[16]);
