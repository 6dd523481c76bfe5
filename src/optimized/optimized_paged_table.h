#pragma once
// One template for every paged-table optimized class: the record (scratch blocks, then the
// kernel's table block), the pages acquired on load and released on unload, the kernel chosen
// by the level when the object is built, and the scratch blocks destroyed with the object.
// A traits type per class (optimized_table_classes.h) supplies spaces, grid, pages, kernel
// slots, the builder and how the exact transform is sampled.

#include <cstdint>

#include "kernels/kernel_table.h"
#include "optimized/class_shader_parameters.h"
#include "optimized/optimized_table_record.h"
#include "runtime/qor_scratch.h"
#include "transform/qor_transform.h"

// How a class samples its exact transform.
enum class Sampling : uint8_t {
  kExact,          // the exact transform itself
  kThenXYZToLab,   // the exact transform, then flat XYZ to Lab (XYZ outputs sampled as Lab)
  kLabToXYZFirst,  // Lab to flat XYZ, then the exact transform (XYZ inputs sampled over Lab)
};

// The slabs of table b of a record: one pointer per node of the first input axis.
template <class Block>
const uint8_t** PagePointers(Block& block, uint32_t) noexcept {
  return block.slabs;
}
inline const uint8_t** PagePointers(RGBtoRGBTableBlock& block, uint32_t table) noexcept {
  return table == 0 ? block.kernel.slabs : block.slabs16;
}

template <class TraitsT>
class QOROptimizedPagedTable : public QORTransform {
 public:
  using Traits = TraitsT;
  using Record = typename Traits::Record;

  // Unbuilt: no scratch blocks yet. The level picks the kernel of the classes that have two.
  QOROptimizedPagedTable(QORGlobals* engine, uint8_t level)
      : QORTransform(engine, nullptr, kQORColorTransform, Traits::kSource, Traits::kDestination,
                     Traits::kSampling == Sampling::kLabToXYZFirst, Traits::kSampling == Sampling::kThenXYZToLab, 1),
        level_(Traits::kLevelSlot != nullptr ? level : 0),
        kernel_(level_ != 0 ? KernelTable().*Traits::kLevelSlot : KernelTable().*Traits::kSlot) {}

  ~QOROptimizedPagedTable() override {
    for (QORScratch* block : record_.scratch) delete block;
  }

  // Every page of every table in order (page k of each table before page k + 1); on a failure
  // the pages already acquired are released before the failure goes on.
  void OnLoad() override {
    uint32_t acquired = 0;
    try {
      for (; acquired < kPages * Record::kBlocks; ++acquired) Acquire(acquired);
    } catch (...) {
      while (acquired > 0) Release(--acquired);
      throw;
    }
  }
  void OnUnload() override {
    for (uint32_t n = 0; n < kPages * Record::kBlocks; ++n) Release(n);
  }

  void ApplyPixelsKernel(const void* source, void* destination, uint32_t count, uint32_t, uint32_t) override {
    kernel_(source, destination, count, &record_.block);
  }

  QOR_CLASS_SHADER_OPERATIONS(PagedTableShaderClass(Traits::kSource, Traits::kDestination),
                              ShaderTablesOfBlock(record_.block))

  // Samples the tables; the constructor's caller destroys the object when this fails.
  void Build(QORTransform* sampler) { Traits::kBuild(record_, sampler); }

  uint8_t Level() const noexcept { return level_; }
  OptimizedKernelFn Kernel() const noexcept { return kernel_; }
  const Record& TableRecord() const noexcept { return record_; }

  static constexpr uint32_t kPages = Traits::kPages;

 private:
  // Acquire order n: page n / blocks of table n % blocks.
  void Acquire(uint32_t n) {
    const uint32_t page = n / Record::kBlocks, table = n % Record::kBlocks;
    const uint64_t bytes = Traits::kPageBytes[table];
    PagePointers(record_.block, table)[page] =
        static_cast<const uint8_t*>(record_.scratch[table]->Acquire(page * bytes, bytes, 0));
  }
  void Release(uint32_t n) {
    const uint32_t page = n / Record::kBlocks, table = n % Record::kBlocks;
    const uint64_t bytes = Traits::kPageBytes[table];
    record_.scratch[table]->Release(page * bytes, bytes, 0,
                                    const_cast<uint8_t*>(PagePointers(record_.block, table)[page]));
  }

  uint8_t level_;
  OptimizedKernelFn kernel_;
  Record record_;
};
