#include "optimized/optimized_over_range_table.h"

#include "optimized/optimized_classes.h"
#include "qor/packing.h"
#include "runtime/qor_ref.h"

QOROptimizedRGBtoRGBOverRange::QOROptimizedRGBtoRGBOverRange(QORGlobals* engine, uint8_t level)
    : QOROptimizedPagedTable(engine, level) {
  nativeInputs[0] = QORPacking_fRGB;
  nativeOutputs[0] = QORPacking_fRGB;
}

QORTransform* NewOptimizedRGBtoRGBOverRange(QORTransform* exact, uint8_t level) {
  QORGlobals* engine = exact->Owner();
  // A failure destroys the half-built object and the scratch block it already made.
  QORRef<QOROptimizedRGBtoRGBOverRange> t(new (engine) QOROptimizedRGBtoRGBOverRange(engine, level));
  t->Build(exact);
  return t.Release();
}
