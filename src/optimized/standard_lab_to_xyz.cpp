/*
 * Converts Lab to XYZ with a fixed formula kernel instead of tables, and decides whether an
 * existing transform may be replaced by it. The check runs both over the same grid of 8-bit Lab
 * colours and compares their 16-bit results.
 */
#include "optimized/standard_lab_to_xyz.h"

#include <cstdlib>

#include "kernels/unaligned.h"
#include "optimized/optimized_classes.h"
#include "qor/fourcc.h"
#include "qor/packing.h"
#include "runtime/qor_load_scope.h"

QORStandardLabToXYZ::QORStandardLabToXYZ(QORGlobals* engine)
    : QORTransform(engine, nullptr, kQORColorTransform, FourCC("Lab "), FourCC("XYZ "), 0, 1, 1),
      kernel_(KernelTable().StandardLabToXYZKernel) {}

void QORStandardLabToXYZ::ApplyPixelsKernel(const void* source, void* destination, uint32_t count, uint32_t,
                                            uint32_t) {
  kernel_(source, destination, count, nullptr);
}

QORTransform* NewStandardLabToXYZ(QORTransform* exact) {
  QORGlobals* engine = exact->Owner();
  return new (engine) QORStandardLabToXYZ(engine);
}

bool IsStandardLabToXYZ(QORTransform* exact) {
  constexpr uint32_t kCodes = 16, kStep = 17, kBatch = kCodes * kCodes;
  QORLoadScope loaded(exact);
  alignas(8) uint8_t lab[kBatch * 4];
  alignas(8) uint8_t got[kBatch * 8];
  alignas(8) uint8_t formula[kBatch * 8];
  uint32_t largest = 0;
  // Steps of 17 over 16 codes reach 0 and 255 exactly. Each pass holds one L and covers 256 a, b
  // pairs, 4096 colours in all.
  for (uint32_t l = 0; l < kCodes; ++l) {
    for (uint32_t i = 0; i < kBatch; ++i) {
      uint8_t* p = lab + 4 * i;
      p[0] = 0;
      p[1] = static_cast<uint8_t>(l * kStep);
      p[2] = static_cast<uint8_t>((i / kCodes) * kStep);
      p[3] = static_cast<uint8_t>((i % kCodes) * kStep);
    }
    exact->ApplyBuffer(lab, got, kBatch, QORPacking_plab, QORPacking_PXYZ, 0);
    KernelTable().StandardLabToXYZKernel(lab, formula, kBatch, nullptr);
    for (uint32_t i = 0; i < kBatch; ++i)
      for (uint32_t k = 1; k <= 3; ++k) {
        // Word 0 of each four-word pixel is skipped; only the three colour words count.
        const int32_t a = LoadU16(got + 8 * i + 2 * k), b = LoadU16(formula + 8 * i + 2 * k);
        const uint32_t diff = static_cast<uint32_t>(std::abs(a - b));
        if (diff > largest) largest = diff;
      }
    // Tested after each L, so a poor match ends early.
    if (largest > kStandardLabToXYZTolerance) return false;
  }
  return true;
}
