// Building the table-driven gamut tests: from a Lab round trip by how far each node moves,
// or by sampling any gamut test with graded answers.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "optimized/gamut_tables.h"
#include "optimized/gamut_threshold.h"
#include "optimized/optimized_gamut_tests.h"
#include "qor/packing.h"
#include "runtime/qor_globals.h"
#include "runtime/qor_load_scope.h"
#include "runtime/qor_ref.h"
#include "runtime/qor_scratch.h"
#include "transform/construction_services.h"

namespace {

constexpr uint32_t kLabNodes = 33;

// A row of 'PLAB' pixels over b for one (L, a) node pair.
struct LabRow {
  uint16_t pixels[kLabNodes][4];

  LabRow(uint32_t l, uint32_t a) noexcept {
    for (uint32_t j = 0; j < kLabNodes; ++j) {
      pixels[j][0] = 1;
      pixels[j][1] = static_cast<uint16_t>(1024 * l);
      pixels[j][2] = static_cast<uint16_t>(1024 * a);
      pixels[j][3] = static_cast<uint16_t>(1024 * j);
    }
  }
};

// The CIE 1976 distance of two 'PLAB' pixels.
double LabDistance(const uint16_t* p, const uint16_t* q) noexcept {
  const double dL = (double(p[1]) - double(q[1])) * 100.0 / 32768.0;
  const double da = (double(p[2]) - double(q[2])) / 128.0;
  const double db = (double(p[3]) - double(q[3])) / 128.0;
  return std::sqrt(dL * dL + da * da + db * db);
}

void Through(QORTransform* t, const void* source, void* destination, uint32_t count, uint32_t packing) {
  t->ApplyBuffer(source, destination, count, packing, packing, 0);
}

template <class Gamut>
QORTransform* SampleGamut(QORTransform* exact) {
  QORRef<Gamut> result(new (exact->Owner()) Gamut(exact->Owner()));
  const QORGamutGrid& grid = result->Grid();
  result->MakeTable();
  QORLoadScope use(exact);
  const QORGradedGamutScope graded;
  const uint32_t n = grid.nodes;
  const uint32_t rows = grid.pageBytes / n;  // rows per page, each over the last axis
  uint16_t pixels[33][4];
  for (uint32_t i0 = 0; i0 < n; ++i0) {
    QORScratchLock page(result->Table(), uint64_t(i0) * grid.pageBytes, grid.pageBytes, 1);
    uint8_t* out = static_cast<uint8_t*>(page.Pointer());
    for (uint32_t row = 0; row < rows; ++row) {
      // The row's indices on the middle axes, the last one slowest of them.
      const uint32_t i1 = grid.inputs == 4 ? row / n : row;
      const uint32_t i2 = row % n;
      for (uint32_t k = 0; k < n; ++k) {
        uint16_t* p = pixels[k];
        if (grid.inputs == 4) {
          p[0] = grid.nodeValue(i0);
          p[1] = grid.nodeValue(i1);
          p[2] = grid.nodeValue(i2);
          p[3] = grid.nodeValue(k);
        } else {
          p[0] = 1;
          p[1] = grid.nodeValue(i0);
          p[2] = grid.nodeValue(i1);
          p[3] = grid.nodeValue(k);
        }
      }
      exact->ApplyBuffer(pixels, out + uint64_t(row) * n, n, grid.samplePacking, QORPacking_g8k0, 0);
    }
  }
  return result.Release();
}

}  // namespace

QORTransform* MakeLabGamutFromRoundTrip(QORTransform* roundTrip) {
  QORRef<QOROptimizedLabGamut> result(new (roundTrip->Owner()) QOROptimizedLabGamut(roundTrip->Owner()));
  result->MakeTable();
  QORLoadScope use(roundTrip);

  // The noise of the round trip: how far a colour still moves on its second and third trips.
  double noise = 0;
  for (uint32_t l = 0; l < kLabNodes; ++l)
    for (uint32_t a = 0; a < kLabNodes; ++a) {
      LabRow row(l, a), again(l, a);
      Through(roundTrip, row.pixels, row.pixels, kLabNodes, QORPacking_PLAB);
      Through(roundTrip, row.pixels, row.pixels, kLabNodes, QORPacking_PLAB);
      Through(roundTrip, row.pixels, again.pixels, kLabNodes, QORPacking_PLAB);
      for (uint32_t j = 0; j < kLabNodes; ++j) noise = std::max(noise, LabDistance(row.pixels[j], again.pixels[j]));
    }

  // A node is in gamut (128 and above) when its first trip moves it by at most noise + 2.
  for (uint32_t l = 0; l < kLabNodes; ++l) {
    QORScratchLock page(result->Table(), uint64_t(l) * 1089, 1089, 1);
    uint8_t* out = static_cast<uint8_t*>(page.Pointer());
    for (uint32_t a = 0; a < kLabNodes; ++a) {
      LabRow row(l, a), moved(l, a);
      Through(roundTrip, row.pixels, moved.pixels, kLabNodes, QORPacking_PLAB);
      for (uint32_t j = 0; j < kLabNodes; ++j) {
        const double v = std::clamp((noise + 2 - LabDistance(row.pixels[j], moved.pixels[j])) * 32 + 128, 0.0, 255.0);
        out[kLabNodes * a + j] = static_cast<uint8_t>(v + 0.5);
      }
    }
  }
  return result.Release();
}

QORTransform* MakeOptimizedLabGamut(QORTransform* exact) { return SampleGamut<QOROptimizedLabGamut>(exact); }
QORTransform* MakeOptimizedRGBGamut(QORTransform* exact) { return SampleGamut<QOROptimizedRGBGamut>(exact); }
QORTransform* MakeOptimizedCMYKGamut(QORTransform* exact) { return SampleGamut<QOROptimizedCMYKGamut>(exact); }
