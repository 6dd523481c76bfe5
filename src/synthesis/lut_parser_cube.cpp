/*
 * Reads size and domain lines in any order, then a table of reals scaled from the range of its own
 * values. ReadTable goes over the numbers twice, first for the range and then to store them. The
 * input curves are built from the domains rather than from the inputCurve table, which Parse
 * allocates but does not fill.
 */
#include "synthesis/lut_parser_cube.h"

#include <algorithm>
#include <cmath>

#include "profile/lut_tag.h"
#include "synthesis/lut_curve_blob.h"
#include "synthesis/lut_scaling.h"
#include "synthesis/lut_text_stream.h"

namespace {

constexpr uint32_t kParaBlobSize = 32;

bool ReadTriple(LUTTextStream& stream, double* v) noexcept {
  return stream.ReadDouble(v[0]) && stream.ReadDouble(v[1]) && stream.ReadDouble(v[2]);
}

}  // namespace

void QORLUTParserCube::Parse(const uint8_t* text, uint64_t length, uint32_t lpo, uint32_t lto) {
  LUTTextStream stream(text, length);
  bool sized = false;
  for (;;) {
    const uint64_t lineStart = stream.Position();
    std::string_view word;
    RequireText(stream.ReadFirstWord(word));
    if (word.empty() || word[0] == '#' || word == "TITLE") {
      stream.SkipLine();
    } else if (word == "LUT_3D_SIZE" || word == "LUT_1D_SIZE") {
      const bool cube = word == "LUT_3D_SIZE";
      uint32_t n = 0;
      RequireText(stream.ReadUnsigned(n));
      RequireText(n >= 2 && n <= (cube ? kMax3DSize : kMaxCurveEntries));
      stream.SkipLine();
      RequireText(!stream.Exhausted());
      dimensions = cube ? 3 : 1;
      size = n;
      // Checked before allocating, so a short text that declares a huge size is refused without
      // claiming the memory.
      CheckValuesFit(stream, TableValueCount());
      AllocateTables();
      sized = true;
    } else if (word == "DOMAIN_MIN" || word == "DOMAIN_MAX") {
      double v[3];
      RequireText(ReadTriple(stream, v));
      std::copy(v, v + 3, word == "DOMAIN_MIN" ? domainMinimum : domainMaximum);
      stream.SkipLine();
    } else {
      RequireText(IsNumberWord(word, true) && sized);
      stream.Seek(lineStart);
      ReadTable(stream, lpo, lto);
      return;
    }
    RequireText(!stream.Exhausted());
  }
}

void QORLUTParserCube::ReadTable(LUTTextStream& stream, uint32_t lpo, uint32_t lto) {
  // Tested here because domain lines may follow the size line. SetInputCurves relies on it for a
  // width above 0.
  for (uint32_t c = 0; c < 3; ++c) RequireText(domainMinimum[c] < domainMaximum[c]);
  const uint32_t count = TableValueCount();
  const uint64_t start = stream.Position();
  // Starting from 0 and 1 keeps tables within 0..1 unstretched and the range at least 1. Values
  // from -0.25 to 1.75 give a range of 2, so 0.75 lies halfway.
  double lo = 0.0, hi = 1.0;
  for (uint32_t i = 0; i < count; ++i) {
    double v;
    RequireText(stream.ReadDouble(v));
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  RequireText((lpo == 0 || lpo == 100) && (lto == 0 || lto == 100));
  const double range = hi - lo;
  RequireText(std::isfinite(range));
  dataMinimum = lo;
  dataMaximum = hi;

  stream.Seek(start);
  const uint32_t nodes = count / 3;
  const bool reorder = dimensions == 3 && lpo == 100;
  const uint64_t s = size;
  for (uint32_t t = 0; t < nodes; ++t) {
    double v[3];
    RequireText(ReadTriple(stream, v));
    if (lto == 100) std::swap(v[0], v[2]);
    // A file whose first component varies fastest lands in node order.
    const uint64_t node = reorder ? (t % s) * s * s + ((t / s) % s) * s + t / (s * s) : t;
    for (uint32_t k = 0; k < 3; ++k) table[3 * node + k] = ScaleFromRange(v[k], lo, range);
  }
}

void QORLUTParserCube::SetInputCurves(CLutTag& tag) {
  for (uint8_t c = 0; c < 3; ++c) {
    const double width = domainMaximum[c] - domainMinimum[c];
    // The curve is a * x + b with an exponent of 1. A domain of 1..5 gives a = 0.25 and b = -0.25,
    // taking 1 to 0 and 5 to 1. A domain too narrow for its slope to fit is refused here, before
    // the blob is made.
    const uint32_t a = ToS15Fixed16(1.0 / width);
    const uint32_t b = ToS15Fixed16(-domainMinimum[c] / width);
    uint8_t* blob = NewCurveBlob(c, kParaBlobSize);
    StoreBE32(blob, 0x70617261u);  // 'para'
    StoreBE16(blob + 8, 3);
    StoreBE32(blob + 12, ToS15Fixed16(1.0));
    StoreBE32(blob + 16, a);
    StoreBE32(blob + 20, b);
    // c and d stay 0.
    tag.SetACurve(c, blob, kParaBlobSize);
  }
}
