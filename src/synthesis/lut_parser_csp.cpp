#include "synthesis/lut_parser_csp.h"

#include <algorithm>
#include <cmath>

#include "runtime/qor_globals.h"
#include "runtime/qor_work_buffers.h"
#include "synthesis/lut_scaling.h"
#include "synthesis/lut_text_stream.h"

namespace {

// The first segment k (points k and k + 1) whose normalised inputs enclose t, from `from` on;
// count - 1 when none does.
uint32_t EnclosingSegment(const QORLUTParserCsp::PreLUT& lut, float t, uint32_t from) noexcept {
  for (uint32_t k = from; k + 1 < lut.count; ++k) {
    if (lut.points[k].normalised <= t && t <= lut.points[k + 1].normalised) return k;
  }
  return lut.count - 1;
}

// The index of the first of `count` ascending sample positions at or above x (count if none).
uint32_t FirstAtOrAbove(const float* t, uint32_t count, float x) noexcept {
  return static_cast<uint32_t>(std::lower_bound(t, t + count, x) - t);
}

// For every sample, the first segment whose normalised inputs enclose its position, or
// points - 1 when none does: the segments claim, in their order, the samples of their span
// that no earlier segment holds. `next` (count + 1 entries) links each sample to the next one
// still unclaimed, so the work stays linear in points and samples whatever their order.
void FirstEnclosingSegments(const QORLUTParserCsp::PreLUT& lut, const float* t, uint32_t count, uint32_t* segment,
                            uint32_t* next) noexcept {
  for (uint32_t i = 0; i < count; ++i) segment[i] = lut.count - 1;
  for (uint32_t i = 0; i <= count; ++i) next[i] = i;
  auto find = [next](uint32_t i) {
    uint32_t root = i;
    while (next[root] != root) root = next[root];
    while (next[i] != root) {
      const uint32_t up = next[i];
      next[i] = root;
      i = up;
    }
    return root;
  };
  for (uint32_t k = 0; k + 1 < lut.count; ++k) {
    const float lo = lut.points[k].normalised, hi = lut.points[k + 1].normalised;
    if (!(lo <= hi)) continue;
    const uint32_t end = FirstAtOrAbove(t, count, std::nextafter(hi, 2.0f));
    for (uint32_t i = find(FirstAtOrAbove(t, count, lo)); i < end; i = find(i)) {
      segment[i] = k;
      next[i] = i + 1;
    }
  }
}

}  // namespace

QORLUTParserCsp::~QORLUTParserCsp() {
  for (PreLUT& lut : preLUT) FreeEngineBlock(lut.points);
  FreeEngineBlock(resampled);
  FreeEngineBlock(table3D);
}

void QORLUTParserCsp::Parse(const uint8_t* text, uint64_t length, uint32_t, uint32_t) {
  LUTTextStream stream(text, length);
  bool header = false, inBlock = false;
  for (;;) {
    const uint64_t lineStart = stream.Position();
    const int first = stream.Peek();
    if (first == ' ' || first == '\t') {
      stream.SkipLine();
      RequireText(!stream.Exhausted());
      continue;
    }
    std::string_view word;
    RequireText(stream.ReadFirstWord(word));
    if (word.empty()) {
      stream.SkipLine();
    } else if (word == "BEGIN") {
      inBlock = true;
      stream.SkipLine();
    } else if (word == "END") {
      RequireText(inBlock);
      inBlock = false;
      stream.SkipLine();
    } else if (inBlock) {
      stream.SkipLine();
    } else if (word == "CSPLUTV100") {
      header = true;
      stream.SkipLine();
    } else if (word == "3D" || word == "1D") {
      RequireText(header);
      dimensions = word == "3D" ? 3 : 1;
      stream.SkipLine();
    } else {
      RequireText(IsNumberWord(word, false) && dimensions != kUnset);
      stream.Seek(lineStart);
      ReadPreLUTs(stream);
      ReadTable(stream);
      ResamplePreLUTs();
      return;
    }
    RequireText(!stream.Exhausted());
  }
}

void QORLUTParserCsp::ReadPreLUTs(LUTTextStream& stream) {
  for (uint32_t c = 0; c < 3; ++c) {
    PreLUT& lut = preLUT[c];
    uint32_t n = 0;
    RequireText(stream.ReadUnsigned(n));
    // Two points at least make a curve; every input and output is a number in the text.
    RequireText(n >= 2 && uint64_t(n) * 12 < 0x80000000ull);
    CheckValuesFit(stream, uint64_t(n) * 2);
    FreeEngineBlock(lut.points);
    lut.points = nullptr;
    lut.points = static_cast<Point*>(engine->Allocate(uint64_t(n) * sizeof(Point)));
    lut.count = n;
    for (uint32_t i = 0; i < n; ++i) {
      float v;
      RequireText(stream.ReadFloat(v));
      lut.points[i].input = v;
      inputMinimum[c] = std::min(inputMinimum[c], v);
      inputMaximum[c] = std::max(inputMaximum[c], v);
    }
    for (uint32_t i = 0; i < n; ++i) RequireText(stream.ReadFloat(lut.points[i].output));
    const float width = inputMaximum[c] - inputMinimum[c];
    RequireText(width > 0.0f && std::isfinite(width));
    for (uint32_t i = 0; i < n; ++i) lut.points[i].normalised = (lut.points[i].input - inputMinimum[c]) / width;
  }
}

void QORLUTParserCsp::ReadTable(LUTTextStream& stream) {
  double lo = 1.0, hi = 0.0;
  uint64_t nodes = 1;
  if (dimensions == 3) {
    for (uint32_t& g : grid) {
      RequireText(stream.ReadUnsigned(g) && g >= 2 && g <= kMaxGrid);
      nodes *= g;
    }
  } else {
    uint32_t n = 0;
    RequireText(stream.ReadUnsigned(n) && n >= 2);
    nodes = n;
  }
  const uint64_t count = nodes * 3;
  RequireText(count <= 0xFFFFFFFFull && count * 6 <= 0xFFFFFFFFull);
  CheckValuesFit(stream, count);
  if (dimensions == 3) {
    FreeEngineBlock(table3D);
    table3D = nullptr;
    table3D = static_cast<uint16_t*>(engine->Allocate(count * 2));
  } else {
    size = static_cast<uint32_t>(nodes);
    AllocateTables();
  }

  const uint64_t start = stream.Position();
  for (uint64_t i = 0; i < count; ++i) {
    double v;
    RequireText(stream.ReadDouble(v));
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  // A csp table is scaled from the range of its own values; one value alone has none.
  const double range = hi - lo;
  RequireText(range > 0.0 && std::isfinite(range));
  dataMinimum = lo;
  dataMaximum = hi;

  stream.Seek(start);
  const uint64_t g0 = grid[0], g1 = grid[1], g2 = grid[2];
  for (uint64_t t = 0; t < nodes; ++t) {
    float v[3];
    RequireText(stream.ReadFloat(v[0]) && stream.ReadFloat(v[1]) && stream.ReadFloat(v[2]));
    uint16_t* out;
    if (dimensions == 3) {
      // The file's first component varies fastest.
      const uint64_t r = t % g0, g = (t / g0) % g1, b = t / (g0 * g1);
      out = table3D + 3 * ((r * g1 + g) * g2 + b);
    } else {
      out = table + 3 * t;
    }
    for (uint32_t k = 0; k < 3; ++k) out[k] = ScaleFromRange(v[k], lo, range);
  }
}

void QORLUTParserCsp::ChooseResampleCount() {
  const PreLUT& lut = preLUT[0];
  uint32_t count = resampleCount;
  for (;;) {
    count *= 2;
    if (count > 32768) break;
    const float step = 1.0f / static_cast<float>(count - 1);
    RequireText(lut.points[0].normalised <= step && lut.points[lut.count - 1].normalised >= step);
    // Grow until the first step falls within the first 101 segments.
    if (EnclosingSegment(lut, step, 0) <= 100) break;
  }
  resampleCount = count;
}

void QORLUTParserCsp::ResamplePreLUTs() {
  ChooseResampleCount();
  const uint32_t count = resampleCount;
  const float step = 1.0f / static_cast<float>(count - 1);
  FreeEngineBlock(resampled);
  resampled = nullptr;
  resampled = static_cast<uint16_t*>(engine->Allocate(uint64_t(count) * 3 * 2));
  QORTempBuffer work(engine, uint64_t(count) * 4 * 3 + 4);
  float* t = reinterpret_cast<float*>(work.Data());
  uint32_t* segment = reinterpret_cast<uint32_t*>(t + count);
  uint32_t* next = segment + count;
  for (uint32_t i = 0; i < count; ++i) t[i] = i + 1 == count ? 1.0f : static_cast<float>(i) * step;
  for (uint32_t c = 0; c < 3; ++c) {
    const PreLUT& lut = preLUT[c];
    // The first point must hold the smallest input and the last the largest.
    RequireText(lut.points[0].normalised <= 0.0f && 1.0f <= lut.points[lut.count - 1].normalised);
    FirstEnclosingSegments(lut, t, count, segment, next);
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t k = segment[i];
      float out = 0.0f;
      if (k + 1 < lut.count) {
        const Point& a = lut.points[k];
        const Point& b = lut.points[k + 1];
        const float span = b.normalised - a.normalised;
        const float f = span > 0.0f ? (t[i] - a.normalised) / span : 0.0f;
        out = (1.0f - f) * a.output + f * b.output;
      }
      // Outputs beyond 0..1 saturate.
      const double v = static_cast<double>(out) * 65535.0 + 0.5;
      resampled[3 * i + c] = !(v > 0.0) ? 0 : v >= 65535.0 ? 65535 : static_cast<uint16_t>(v);
    }
  }
}
