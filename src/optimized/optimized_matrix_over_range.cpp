/*
 * Splits each call into alternating runs of out-of-range and in-range pixels, in source order, and
 * sends each run down its own path to the same float destination. HoldTransforms must succeed
 * before any pixels are applied, because the kernel uses both held transforms without checking
 * them. The float record plays no part in the pixel path.
 */
#include "optimized/optimized_matrix_over_range.h"

#include "optimized/optimized_classes.h"
#include "optimized/optimized_over_range_runs.h"
#include "qor/fourcc.h"
#include "qor/packing.h"
#include "runtime/qor_ref.h"
#include "runtime/qor_globals.h"

QOROptimizedMatrixRGBtoRGBOverRange::QOROptimizedMatrixRGBtoRGBOverRange(
    QORGlobals* engine, const QORFloatCurvesMatrixCurvesBlock& record)
    : QORTransform(engine, nullptr, kQORColorTransform, FourCC("RGB "), FourCC("RGB "), 0, 0, 1),
      record_(record),
      toRGB8_(KernelTable().ConvertFloatRGBToRGB8),
      fromRGB8_(KernelTable().ConvertRGB8ToFloatRGB) {
  nativeInputs[0] = QORPacking_fRGB;
  nativeOutputs[0] = QORPacking_fRGB;
}

QOROptimizedMatrixRGBtoRGBOverRange::~QOROptimizedMatrixRGBtoRGBOverRange() {
  // Does nothing if DropReferences has already emptied the holders.
  exact_.Drop();
  inRange_.Drop();
}

void QOROptimizedMatrixRGBtoRGBOverRange::HoldTransforms(QORTransform* exact) {
  // Hold adopts a reference without adding one, so the caller's transform needs this extra count
  // first; the newly built table transform already comes with its own.
  exact->Reference();
  exact_.Hold(exact);
  // The in-range path is always the tetrahedral table, whatever level was asked for.
  inRange_.Hold(NewOptimizedRGBtoRGB(exact, 1));
  // Loading waits until both are held. If the second load throws, only the first is marked loaded,
  // and only that one is unloaded.
  exact_.Load();
  inRange_.Load();
}

void QOROptimizedMatrixRGBtoRGBOverRange::DropReferences() {
  exact_.Drop();
  inRange_.Drop();
}

void QOROptimizedMatrixRGBtoRGBOverRange::ApplyPixelsKernel(const void* source, void* destination, uint32_t count,
                                                            uint32_t, uint32_t) {
  const auto* s = static_cast<const uint8_t*>(source);
  auto* d = static_cast<uint8_t*>(destination);
  // Two 'prgb' runs of the fast path, taken once per call at the first in-range pixel.
  QOROverRangeStaging staging(Owner(), 2 * kOverRangeRunPixels * kRGB8Bytes);
  // Progress relies on the two counters together claiming every pixel: one that neither counted
  // would keep this loop running forever.
  while (count > 0) {
    uint32_t n = CountOutOfRange(s, count);
    if (n > 0) {
      // Needs no staging and so no length cap: source and destination are both 'fRGB'.
      exact_->ApplyPixels(s, d, n, QORPacking_fRGB, QORPacking_fRGB);
      s += uint64_t(n) * kFloatRGBBytes;
      d += uint64_t(n) * kFloatRGBBytes;
      count -= n;
    }
    // Capped because each half of the staging buffer holds one run; a longer in-range stretch
    // takes several passes, with the first counter returning 0 in between.
    n = CountInRange(s, count, kOverRangeRunPixels);
    if (n > 0) {
      uint8_t* in = staging.Get();
      uint8_t* out = in + kOverRangeRunPixels * kRGB8Bytes;
      toRGB8_(s, in, n);
      inRange_->ApplyPixels(in, out, n, QORPacking_prgb, QORPacking_prgb);
      fromRGB8_(out, d, n);
      s += uint64_t(n) * kFloatRGBBytes;
      d += uint64_t(n) * kFloatRGBBytes;
      count -= n;
    }
  }
}

QORTransform* NewOptimizedMatrixRGBtoRGBOverRange(QORTransform* exact, const QORFloatCurvesMatrixCurvesBlock& block) {
  QORGlobals* engine = exact->Owner();
  // A failure destroys the half-built holder, which releases exactly what it already holds.
  QORRef<QOROptimizedMatrixRGBtoRGBOverRange> t(new (engine) QOROptimizedMatrixRGBtoRGBOverRange(engine, block));
  t->HoldTransforms(exact);
  return t.Release();
}
