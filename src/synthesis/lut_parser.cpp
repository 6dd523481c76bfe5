/*
 * Holds the table storage and size arithmetic that the format parsers share. A derived Parse
 * typically sets dimensions and size, checks that the remaining text can hold the values, calls
 * AllocateTables and then fills the tables. SetInputCurves afterwards wraps the input curve in a
 * blob for the tag. The parser owns tables and blobs alike, and its destructor returns them to the
 * engine.
 */
#include "synthesis/lut_parser.h"

#include <cmath>
#include <cstring>

#include "profile/lut_tag.h"
#include "profile/tag_fixed_point.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_globals.h"
#include "synthesis/lut_curve_blob.h"
#include "synthesis/lut_text_stream.h"

QORLUTParser::~QORLUTParser() {
  FreeEngineBlock(inputCurve);
  FreeEngineBlock(table);
  for (uint8_t* blob : curveBlobs) FreeEngineBlock(blob);
}

void QORLUTParser::FreeEngineBlock(void* block) const noexcept {
  if (block != nullptr) engine->Free(block);
}

void QORLUTParser::Parse(const uint8_t*, uint64_t, uint32_t, uint32_t) {}

uint32_t QORLUTParser::TableValueCount() const {
  if (dimensions == kUnset || size == kUnset) ThrowQORError(QOR_ERR_PARM);
  uint64_t nodes = 1;
  for (uint32_t d = 0; d < dimensions; ++d) {
    nodes *= size;
    // Checking after each factor keeps the 64-bit product from wrapping, since both operands stay
    // below 2^32. For size 33 and 3 dimensions the result is 35937 nodes and 107811 values.
    if (nodes > 0xFFFFFFFFull) ThrowQORError(QOR_ERR_PARM);
  }
  if (nodes * 3 > 0xFFFFFFFFull) ThrowQORError(QOR_ERR_PARM);
  return static_cast<uint32_t>(nodes * 3);
}

uint32_t QORLUTParser::TableByteSize() const {
  const uint64_t bytes = uint64_t(TableValueCount()) * 2;
  if (bytes > 0xFFFFFFFFull) ThrowQORError(QOR_ERR_PARM);
  return static_cast<uint32_t>(bytes);
}

void QORLUTParser::AllocateTables() {
  if (dimensions == kUnset || size == kUnset) ThrowQORError(QOR_ERR_PARM);
  const uint64_t curveBytes = uint64_t(size) * dimensions * 2;
  if (curveBytes > 0xFFFFFFFFull) ThrowQORError(QOR_ERR_PARM);
  // Both sizes are settled before anything is freed, so a refused size leaves the earlier tables
  // in place.
  const uint32_t tableBytes = TableByteSize();
  // A size line that comes again replaces the tables of the earlier one.
  FreeEngineBlock(inputCurve);
  // Cleared before the allocation below, which may raise; the destructor would otherwise free the
  // old block twice.
  inputCurve = nullptr;
  FreeEngineBlock(table);
  table = nullptr;
  inputCurve = static_cast<uint16_t*>(engine->Allocate(curveBytes));
  table = static_cast<uint16_t*>(engine->Allocate(tableBytes));
}

void QORLUTParser::FillIdentityRamp() noexcept {
  // Needs a size of at least 2, as the divisor is size - 1. Size 3 gives a step of 32767.5 and the
  // entries 0, 32768 and 65535.
  const float step = 65535.0f / static_cast<float>(size - 1);
  uint8_t* out = reinterpret_cast<uint8_t*>(inputCurve);
  for (uint32_t i = 0; i < size; ++i) {
    const double v = static_cast<double>(step * static_cast<float>(i)) + 0.5;
    const uint16_t e = v >= 65535.0 ? 65535 : static_cast<uint16_t>(v);
    out[2 * i] = static_cast<uint8_t>(e >> 8);
    out[2 * i + 1] = static_cast<uint8_t>(e);
  }
}

void QORLUTParser::CheckValuesFit(const LUTTextStream& stream, uint64_t values) {
  if (values > 0 && stream.Remaining() < 2 * values - 1) ThrowQORError(QOR_ERR_PARM);
}

uint8_t* QORLUTParser::NewCurveBlob(uint32_t slot, uint32_t bytes) {
  if (slot >= 9) ThrowQORError(QOR_ERR_PARM);
  FreeEngineBlock(curveBlobs[slot]);
  curveBlobs[slot] = nullptr;
  curveBlobs[slot] = static_cast<uint8_t*>(engine->Allocate(bytes));
  std::memset(curveBlobs[slot], 0, bytes);
  return curveBlobs[slot];
}

void QORLUTParser::SetInputCurves(CLutTag& tag) {
  if (inputCurve == nullptr || size == kUnset || size > kMaxCurveEntries) ThrowQORError(QOR_ERR_PARM);
  const uint32_t bytes = CurveBlobSize(size);
  uint8_t* blob = NewCurveBlob(0, bytes);
  WriteCurveBlobHead(blob, size);
  // The entries are already big-endian, so they are copied as bytes.
  std::memcpy(blob + kCurveBlobHead, inputCurve, size_t(size) * 2);
  for (uint8_t c = 0; c < 3; ++c) tag.SetACurve(c, blob, bytes);
}

uint32_t ToS15Fixed16(double x) {
  const double scaled = std::floor(x * 65536.0 + 0.5);
  // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
  if (!(scaled >= -2147483648.0 && scaled <= 2147483647.0)) ThrowQORError(QOR_ERR_PARM);
  return S15Fixed16HalfUp(x);
}
