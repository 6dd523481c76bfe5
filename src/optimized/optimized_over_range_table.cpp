#include "optimized/optimized_over_range_table.h"

#include "optimized/optimized_classes.h"
#include "optimized/optimized_over_range_pages.h"
#include "qor/fourcc.h"
#include "qor/packing.h"
#include "runtime/qor_scratch.h"

QOROptimizedRGBtoRGBOverRange::QOROptimizedRGBtoRGBOverRange(QORGlobals* engine, uint8_t level)
    : QORTransform(engine, nullptr, kQORColorTransform, FourCC("RGB "), FourCC("RGB "), 0, 0, 1),
      level_(level),
      record_{},
      kernel_(level == 0 ? KernelTable().RGBtoRGBOverRangeKernel : KernelTable().RGBtoRGBOverRangeTetraKernel) {
  nativeInputs[0] = QORPacking_fRGB;
  nativeOutputs[0] = QORPacking_fRGB;
}

QOROptimizedRGBtoRGBOverRange::~QOROptimizedRGBtoRGBOverRange() { delete record_.scratch; }

void QOROptimizedRGBtoRGBOverRange::OnLoad() {
  AcquireTablePages(record_.scratch, kOverRangePageBytes, record_.block.slabs, kOverRangeNodes);
}

void QOROptimizedRGBtoRGBOverRange::OnUnload() {
  ReleaseTablePages(record_.scratch, kOverRangePageBytes, record_.block.slabs, kOverRangeNodes);
}

void QOROptimizedRGBtoRGBOverRange::ApplyPixelsKernel(const void* source, void* destination, uint32_t count,
                                                      uint32_t, uint32_t) {
  kernel_(source, destination, count, &record_.block);
}

QORTransform* NewOptimizedRGBtoRGBOverRange(QORTransform* exact, uint8_t level) {
  QORGlobals* engine = exact->Owner();
  auto* t = new (engine) QOROptimizedRGBtoRGBOverRange(engine, level);
  try {
    BuildRGBtoRGBOverRangeTable(t->Record(), exact);
  } catch (...) {
    t->UnReference();  // destroys the scratch block already made
    throw;
  }
  return t;
}
