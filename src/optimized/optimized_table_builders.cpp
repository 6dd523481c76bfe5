/*
 * Fills the pages of the table classes by sending grid colours through a sampling transform. Each
 * builder describes its grid, packings and node writer, and gives Build a step that derives the
 * axis values and, where the class has them, the curves. Build runs that step before the sampling,
 * because the slices are made from the axes and one writer needs the inverse curve. A slice of the
 * first axis is converted at a time and becomes one page of each table.
 */
#include "optimized/optimized_table_builders.h"

#include <cstring>
#include <optional>

#include "kernels/packing_codes.h"
#include "optimized/optimized_curves.h"
#include "qor/packing.h"
#include "runtime/qor_globals.h"
#include "runtime/qor_load_scope.h"
#include "runtime/qor_scratch.h"
#include "runtime/qor_work_buffers.h"
#include "transform/qor_transform.h"

namespace {

// Writes one converted pixel (u16 words of the output packing) as one node.
using NodeWriter = void (*)(const uint16_t* pixel, uint8_t* node, const uint16_t* inverse);

// This packing has no leading word, so the inks start at word 0, unlike the three-component
// writers that start at word 1.
void WriteInk4(const uint16_t* p, uint8_t* node, const uint16_t*) {
  for (int k = 0; k < 4; ++k) node[k] = Quantize8(p[k]);
}
// a and b have their own quantiser, apart from the one L shares with inks and RGB.
void WriteLab3(const uint16_t* p, uint8_t* node, const uint16_t*) {
  node[0] = Quantize8(p[1]);
  node[1] = QuantizeLabAB8(p[2]);
  node[2] = QuantizeLabAB8(p[3]);
}
void WriteRGB3(const uint16_t* p, uint8_t* node, const uint16_t*) {
  for (int k = 0; k < 3; ++k) node[k] = Quantize8(p[k + 1]);
}
// The value on the output curve's input scale, which the kernel's output curve maps back.
void WriteRGB3Inverse(const uint16_t* p, uint8_t* node, const uint16_t* inverse) {
  for (int k = 0; k < 3; ++k) {
    // The inverse curve is defined for inputs up to 32768, so larger words are clamped before the
    // lookup.
    const uint32_t v = p[k + 1] < 32768 ? p[k + 1] : 32768;
    node[k] = Quantize8(InterpolateCurve1025(inverse, v));
  }
}
// Keeps the three 16-bit words unquantised: six bytes from word 1 on, which is the node size of
// the second RGB to RGB table.
void WriteRGB16(const uint16_t* p, uint8_t* node, const uint16_t*) { std::memcpy(node, p + 1, 6); }
void WriteGray1(const uint16_t* p, uint8_t* node, const uint16_t*) { node[0] = Quantize8(p[0]); }

struct TableOut {
  // Points at the record's own slot, so that a block made by Build is stored in the record and
  // stays there after the build.
  QORScratch** scratch;
  uint32_t pageBytes;
  uint32_t nodeBytes;
  NodeWriter write;
};

// Description and working data of one build. It lives on the builder's stack and is read by
// SampleSlices once the derive step has filled the axes.
struct Grid {
  uint32_t inputs;
  uint32_t nodes;
  uint32_t inputPacking;
  uint32_t outputPacking;
  TableOut tables[2];
  uint32_t tableCount;
  bool loadForBuild;  // the CMYK to CMYK and RGB builders leave loading to each conversion
  // Input words by axis and node; 25 is the largest node count used here, and a finer grid would
  // need more room.
  uint16_t axis[4][25] = {};
  // Stays zero for the other builders, whose node writers ignore it.
  uint16_t inverse[1025] = {};  // of the output curve (Lab to RGB)
};

// 'CMYK' pixels have no leading word; the three-component packings have one.
uint32_t FirstComponent(uint32_t packing) { return packing == QORPacking_CMYK ? 0 : 1; }

void UniformAxes(Grid& grid) {
  for (uint32_t a = 0; a < grid.inputs; ++a)
    for (uint32_t k = 0; k < grid.nodes; ++k) grid.axis[a][k] = UniformNode(grid.nodes, k);
}

// Node values of an axis evenly spaced along the smoothed curve.
void AxisFromCurve(const uint16_t curve[256], uint32_t nodes, uint16_t* axis) {
  // Evenly spaced curve outputs are taken back through the inverse, so nodes lie closer together
  // where the curve is steep.
  uint16_t inverse[1025];
  InvertCurve1025(curve, inverse);
  for (uint32_t k = 0; k < nodes; ++k) axis[k] = InterpolateCurve1025(inverse, UniformNode(nodes, k));
}

// A response made monotonic (else the identity) and smoothed.
void FinishCurve(uint16_t curve[256], uint32_t k) {
  // The curve is inverted later, which needs a monotonic one, so this test comes before anything
  // else uses the response.
  if (!IsCurveMonotonic256(curve)) IdentityRamp256(curve);
  SmoothCurve256(curve, k);
}

// Spreads 0..255 over 0..32768 with rounding: 0 gives 0, 128 gives 16448 and 255 gives 65536 >> 1
// = 32768.
uint16_t RampValue(uint32_t i) { return static_cast<uint16_t>((257 * i + 1) >> 1); }

// Converts 256 probe pixels (fill(i, pixel) sets the four input words of pixel i) into out,
// four u16 words per pixel whatever the output packing.
template <class Fill>
void ProbeRamp(QORTransform* sampler, uint32_t inputPacking, uint32_t outputPacking, Fill&& fill,
               QORTempBuffer& buffer) {
  // Input and output share the buffer, so it must hold 256 pixels of 8 bytes and the probe colours
  // are gone after the conversion.
  uint16_t* px = reinterpret_cast<uint16_t*>(buffer.Data());
  for (uint32_t i = 0; i < 256; ++i) fill(i, px + 4 * i);
  sampler->ApplyBuffer(px, px, 256, inputPacking, outputPacking, 0);
}

// Y-like weight of an RGB output.
uint32_t Luminance(const uint16_t* p) { return (4915u * p[1] + 9667u * p[2] + 1802u * p[3] + 8192u) >> 14; }

// One adaptive curve from an R = G = B (or L, neutral a and b) ramp.
template <class Response>
void NeutralCurve(QORTransform* sampler, uint32_t inputPacking, uint32_t outputPacking, bool labInput,
                  Response&& response, uint16_t curve[256]) {
  QORTempBuffer buffer(sampler->Owner(), 256 * 8);
  ProbeRamp(
      sampler, inputPacking, outputPacking,
      [&](uint32_t i, uint16_t* p) {
        const uint16_t v = RampValue(i);
        p[0] = 0;
        p[1] = v;
        // 16384, the middle of 0..32768, is the neutral a and b.
        p[2] = labInput ? 16384 : v;
        p[3] = labInput ? 16384 : v;
      },
      buffer);
  const uint16_t* out = reinterpret_cast<const uint16_t*>(buffer.Data());
  // Results are stepped through at the pixel size of the output packing, which need not be the
  // four words of an input pixel.
  const uint32_t words = static_cast<uint32_t>(BytesPerPixel(outputPacking)) / 2;
  for (uint32_t i = 0; i < 256; ++i) curve[i] = static_cast<uint16_t>(response(out + words * i));
  FinishCurve(curve, 2);
}

// Every slice of the grid through the sampler, quantised into page i0 of each table.
void SampleSlices(QORTransform* sampler, const Grid& grid) {
  // Nodes in one slice: the node count to the power of the remaining axes, so 9 x 9 x 9 = 729 for
  // four inputs of 9 nodes and 625 for three of 25.
  uint32_t perSlice = 1;
  for (uint32_t k = 1; k < grid.inputs; ++k) perSlice *= grid.nodes;
  const uint32_t first = FirstComponent(grid.inputPacking);
  const uint32_t outWords = static_cast<uint32_t>(BytesPerPixel(grid.outputPacking)) / 2;
  // Eight bytes per node, enough for the four input words; the conversion below writes its results
  // over them.
  QORTempBuffer staging(sampler->Owner(), uint64_t(perSlice) * 8);
  uint16_t* px = reinterpret_cast<uint16_t*>(staging.Data());
  for (uint32_t i0 = 0; i0 < grid.nodes; ++i0) {
    // The inputs are set again for each slice because the previous conversion overwrote them.
    for (uint32_t i = 0; i < perSlice; ++i) {
      uint16_t* p = px + 4 * i;
      // Clears the leading word of the three-component packings; for 'CMYK' the next line replaces
      // it with the first ink.
      p[0] = 0;
      p[first] = grid.axis[0][i0];
      uint32_t rest = i;
      // Reads i as a number in base nodes with the last axis as its lowest digit, so that axis
      // varies fastest. With 25 nodes, i = 57 gives node 7 on axis 2 and node 2 on axis 1.
      for (uint32_t a = grid.inputs - 1; a >= 1; --a) {
        p[first + a] = grid.axis[a][rest % grid.nodes];
        rest /= grid.nodes;
      }
    }
    sampler->ApplyBuffer(px, px, perSlice, grid.inputPacking, grid.outputPacking, 0);
    // All tables are written from the same converted slice, so a second table costs no further
    // conversion.
    for (uint32_t t = 0; t < grid.tableCount; ++t) {
      const TableOut& out = grid.tables[t];
      // Page i0 is held only while its nodes are written; the offset is computed in 64 bits.
      QORScratchLock lock(*out.scratch, uint64_t(i0) * out.pageBytes, out.pageBytes, 1);
      uint8_t* page = static_cast<uint8_t*>(lock.Pointer());
      for (uint32_t i = 0; i < perSlice; ++i) out.write(px + outWords * i, page + i * out.nodeBytes, grid.inverse);
    }
  }
}

// The frame every builder shares: stack check, the scratch blocks, the sampler loaded for the
// build, the curves and node lists (derive), then the slices.
template <class Derive>
void Build(QORTransform* sampler, Grid& grid, Derive&& derive) {
  QORGlobals* engine = sampler->Owner();
  CheckStackRoom(&engine->ApplyContext(), 0);
  for (uint32_t t = 0; t < grid.tableCount; ++t) {
    TableOut& out = grid.tables[t];
    // A block the record already has is kept and refilled.
    if (*out.scratch == nullptr)
      *out.scratch = MakeScratch(engine, uint64_t(grid.nodes) * out.pageBytes, out.pageBytes, 0);
  }
  // Stays in scope until Build returns, so one load covers the probes of the derive step as well
  // as the slices.
  std::optional<QORLoadScope> loaded;
  if (grid.loadForBuild) loaded.emplace(sampler);
  derive(grid);
  SampleSlices(sampler, grid);
}

void NoCurves(Grid& grid) { UniformAxes(grid); }

Grid MakeGrid(uint32_t inputs, uint32_t nodes, uint32_t in, uint32_t out, TableOut table, bool loadForBuild) {
  // The second table is left empty and the count is 1; axis and inverse start as zeros.
  Grid grid{inputs, nodes, in, out, {table, {}}, 1, loadForBuild};
  return grid;
}

}  // namespace

void BuildCMYKtoCMYKTable(CMYKtoCMYKRecord& record, QORTransform* sampler) {
  Grid grid = MakeGrid(4, 16, QORPacking_CMYK, QORPacking_CMYK,
                       {&record.scratch[0], PageBytes(16, 4, 4), 4, WriteInk4}, false);
  Build(sampler, grid, NoCurves);
}

void BuildCMYKtoLabTable(CMYKtoLabRecord& record, QORTransform* sampler) {
  Grid grid = MakeGrid(4, 9, QORPacking_CMYK, QORPacking_PLAB, {&record.scratch[0], PageBytes(9, 4, 3), 3, WriteLab3},
                       true);
  Build(sampler, grid, [&](Grid& g) {
    QORTempBuffer buffer(sampler->Owner(), 256 * 8);
    // One curve per ink, probed with the other three inks held at 32768, which is no ink; the ramp
    // runs from full ink at 0 to none at 255.
    for (uint32_t c = 0; c < 4; ++c) {
      ProbeRamp(
          sampler, QORPacking_CMYK, QORPacking_PLAB,
          [&](uint32_t i, uint16_t* p) {
            for (uint32_t k = 0; k < 4; ++k) p[k] = k == c ? RampValue(i) : 32768;
          },
          buffer);
      const uint16_t* out = reinterpret_cast<const uint16_t*>(buffer.Data());
      // Colour distance to the ramp's end (no ink), normalised by the distance at full ink.
      auto distance = [&](uint32_t i) {
        uint32_t d = 0;
        for (uint32_t k = 1; k < 4; ++k) {
          // Both operands are widened to signed before subtracting, since the difference may be
          // negative. Word 0 is skipped.
          const int32_t delta = int32_t{out[4 * i + k]} - int32_t{out[4 * 255 + k]};
          d += static_cast<uint32_t>(delta < 0 ? -delta : delta);
        }
        return d;
      };
      uint16_t* curve = record.block.curves[c];
      const uint32_t full = distance(0);
      // An ink that changes nothing has no distance to divide by, so it takes the identity.
      bool identity = full == 0;
      for (uint32_t i = 0; i < 256 && !identity; ++i) {
        const uint32_t d = distance(i);
        // A point farther from the end than full ink cannot be normalised into 0..32768, so the
        // whole curve is given up. Otherwise, with full = 40000 and d = 10000, the entry is 32768
        // - 8192 = 24576.
        if (d > full) identity = true;
        else curve[i] = static_cast<uint16_t>(32768 - uint64_t{32768} * d / full);
      }
      // Also overwrites the entries stored before the loop gave up.
      if (identity) IdentityRamp256(curve);
      FinishCurve(curve, 8);
      // Uses the finished curve, the same one the record keeps, so nodes and curve stay matched.
      AxisFromCurve(curve, 9, g.axis[c]);
    }
  });
}

void BuildCMYKtoRGBTable(CMYKtoRGBRecord& record, QORTransform* sampler) {
  // Nodes are four bytes apart while WriteRGB3 sets only the first three.
  Grid grid = MakeGrid(4, 9, QORPacking_CMYK, QORPacking_PRGB, {&record.scratch[0], PageBytes(9, 4, 4), 4, WriteRGB3},
                       false);
  Build(sampler, grid, NoCurves);
}

void BuildLabToCMYKTable(LabGridRecord& record, QORTransform* sampler) {
  Grid grid = MakeGrid(3, 25, QORPacking_PLAB, QORPacking_CMYK, {&record.scratch[0], PageBytes(25, 3, 4), 4, WriteInk4},
                       true);
  Build(sampler, grid, NoCurves);
}

void BuildLabToLabTable(LabGridRecord& record, QORTransform* sampler) {
  Grid grid = MakeGrid(3, 25, QORPacking_PLAB, QORPacking_PLAB, {&record.scratch[0], PageBytes(25, 3, 3), 3, WriteLab3},
                       true);
  Build(sampler, grid, NoCurves);
}

void BuildLabToRGBTable(LabToRGBRecord& record, QORTransform* sampler) {
  Grid grid = MakeGrid(3, 25, QORPacking_PLAB, QORPacking_PRGB,
                       {&record.scratch[0], PageBytes(25, 3, 3), 3, WriteRGB3Inverse}, true);
  Build(sampler, grid, [&](Grid& g) {
    uint16_t curve[256];
    // The Luminance weights add up to 16384, matching its shift by 14, so a neutral output of
    // 20000 stays 20000.
    NeutralCurve(sampler, QORPacking_PLAB, QORPacking_PRGB, true, Luminance, curve);
    // The three channels share one curve, stored in 8 bits, while the inverse below is taken from
    // the 16-bit values.
    for (uint32_t k = 0; k < 3; ++k)
      for (uint32_t i = 0; i < 256; ++i) record.block.outputCurves[k][i] = Quantize8(curve[i]);
    // Must be in place before the slices are sampled, because WriteRGB3Inverse looks up each node
    // value in it.
    InvertCurve1025(curve, g.inverse);
    UniformAxes(g);
  });
}

void BuildRGBtoCMYKTable(LabGridRecord& record, QORTransform* sampler) {
  Grid grid = MakeGrid(3, 25, QORPacking_PRGB, QORPacking_CMYK, {&record.scratch[0], PageBytes(25, 3, 4), 4, WriteInk4},
                       true);
  Build(sampler, grid, NoCurves);
}

namespace {

// The RGB-input builders: one neutral curve for all three channels and axes.
template <class Record, class Response>
void RGBCurves(Record& record, Grid& g, QORTransform* sampler, Response&& response) {
  // Binds to whatever block.curves the argument offers, so the array must be exactly three curves
  // of 256 entries.
  uint16_t(&curves)[3][256] = record.block.curves;
  NeutralCurve(sampler, QORPacking_PRGB, g.outputPacking, false, response, curves[0]);
  // One neutral response serves all channels, so the curve and its axis are computed once and
  // copied.
  std::memcpy(curves[1], curves[0], sizeof curves[0]);
  std::memcpy(curves[2], curves[0], sizeof curves[0]);
  AxisFromCurve(curves[0], g.nodes, g.axis[0]);
  std::memcpy(g.axis[1], g.axis[0], sizeof g.axis[0]);
  std::memcpy(g.axis[2], g.axis[0], sizeof g.axis[0]);
}

}  // namespace

void BuildRGBtoGrayTable(RGBtoGrayRecord& record, QORTransform* sampler) {
  Grid grid = MakeGrid(3, 16, QORPacking_PRGB, QORPacking_G15K,
                       {&record.scratch[0], PageBytes(16, 3, 1), 1, WriteGray1}, true);
  Build(sampler, grid, [&](Grid& g) { RGBCurves(record, g, sampler, [](const uint16_t* p) { return p[0]; }); });
}

void BuildRGBtoLabTable(RGBtoLabRecord& record, QORTransform* sampler) {
  Grid grid = MakeGrid(3, 25, QORPacking_PRGB, QORPacking_PLAB, {&record.scratch[0], PageBytes(25, 3, 3), 3, WriteLab3},
                       true);
  Build(sampler, grid, [&](Grid& g) { RGBCurves(record, g, sampler, [](const uint16_t* p) { return p[1]; }); });
}

void BuildRGBtoRGBTable(RGBtoRGBRecord& record, QORTransform* sampler) {
  Grid grid = MakeGrid(3, 16, QORPacking_PRGB, QORPacking_PRGB, {&record.scratch[0], PageBytes(16, 3, 3), 3, WriteRGB3},
                       true);
  // A second table on the same 16-node grid, with the unquantised 16-bit nodes.
  grid.tables[1] = {&record.scratch[1], PageBytes(16, 3, 6), 6, WriteRGB16};
  grid.tableCount = 2;
  // RGBCurves expects the curves at block.curves, but this record keeps them one level deeper; the
  // view refers to the kernel block, so the curves land in the record itself.
  struct View {
    RGBtoRGBBlock& block;
  } view{record.block.kernel};
  Build(sampler, grid, [&](Grid& g) { RGBCurves(view, g, sampler, Luminance); });
}
