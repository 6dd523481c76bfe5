#include "optimized/optimized_over_range_table.h"

#include "optimized/optimized_classes.h"
#include "qor/packing.h"

QOROptimizedRGBtoRGBOverRange::QOROptimizedRGBtoRGBOverRange(QORGlobals* engine, uint8_t level)
    : QOROptimizedPagedTable(engine, level) {
  nativeInputs[0] = QORPacking_fRGB;
  nativeOutputs[0] = QORPacking_fRGB;
}

QORTransform* NewOptimizedRGBtoRGBOverRange(QORTransform* exact, uint8_t level) {
  QORGlobals* engine = exact->Owner();
  auto* t = new (engine) QOROptimizedRGBtoRGBOverRange(engine, level);
  try {
    t->Build(exact);
  } catch (...) {
    t->UnReference();  // destroys the scratch block already made
    throw;
  }
  return t;
}
