#pragma once
// The classes built from a matrix-and-curves decomposition of the exact transform: they copy
// the record whole and run one integer matrix kernel over it. Nothing is sampled, paged or
// loaded; the exact transform is not held.

#include <cstdint>

#include "kernels/kernel_table.h"
#include "optimized/class_shader_parameters.h"
#include "transform/qor_transform.h"

// One decomposition class: Record is the block the kernel reads.
template <class Record>
class QOROptimizedMatrixTransform : public QORTransform {
 public:
  QOROptimizedMatrixTransform(QORGlobals* engine, uint32_t sourceSpace, uint32_t destinationSpace,
                              uint8_t sourceIsXYZ, uint8_t destinationIsXYZ, const Record& record,
                              OptimizedKernelFn kernel)
      : QORTransform(engine, nullptr, kQORColorTransform, sourceSpace, destinationSpace, sourceIsXYZ,
                     destinationIsXYZ, 1),
        record_(record),
        kernel_(kernel) {}

  void ApplyPixelsKernel(const void* source, void* destination, uint32_t count, uint32_t, uint32_t) override {
    kernel_(source, destination, count, &record_);
  }

  QOR_CLASS_SHADER_OPERATIONS(DecompositionShaderClass<Record>(), ShaderTablesOfRecord(record_))

  const Record& Block() const noexcept { return record_; }

 private:
  Record record_;
  OptimizedKernelFn kernel_;  // chosen when built
};

using QOROptimizedMatrixRGBtoRGB = QOROptimizedMatrixTransform<QORCurvesMatrixCurvesBlock>;  // slot 149
using QOROptimizedMatrixRGBtoXYZ = QOROptimizedMatrixTransform<QORCurvesMatrixBlock>;        // slot 148
using QOROptimizedXYZtoMatrixRGB = QOROptimizedMatrixTransform<QORMatrixCurvesBlock>;        // slot 147
