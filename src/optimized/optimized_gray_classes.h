#pragma once
// The gray-input optimized classes: the 256 gray codes sampled once into a table of whole
// destination pixels, looked up per pixel without a kernel.

#include <cstdint>
#include <cstring>

#include "optimized/class_shader_parameters.h"
#include "qor/fourcc.h"
#include "transform/qor_transform.h"

template <uint32_t kEntryBytes, uint32_t kFixedDestination>
class QOROptimizedGrayLookup : public QORTransform {
 public:
  // kFixedDestination 0: the exact transform's destination space. Only XYZ keeps the exact
  // transform's destination-side flag.
  explicit QOROptimizedGrayLookup(QORTransform* exact)
      : QORTransform(exact->Owner(), nullptr, kQORColorTransform, FourCC("GRAY"),
                     kFixedDestination != 0 ? kFixedDestination : exact->DestinationSpace(), 0,
                     kFixedDestination == FourCC("XYZ ") ? exact->DestinationIsXYZ() : 0, 1),
        destinationSpace_(DestinationSpace()) {}

  // The gray codes 0..255 through the exact transform into the table, in this class's
  // native output packing.
  void Build(QORTransform* exact) {
    uint8_t codes[256];
    for (uint32_t i = 0; i < 256; ++i) codes[i] = static_cast<uint8_t>(i);
    exact->ApplyBuffer(codes, table_, 256, nativeInputs[0], nativeOutputs[0], 0);
  }

  void ApplyPixelsKernel(const void* source, void* destination, uint32_t count, uint32_t, uint32_t) override {
    const uint8_t* in = static_cast<const uint8_t*>(source);
    uint8_t* out = static_cast<uint8_t*>(destination);
    for (uint32_t i = 0; i < count; ++i) std::memcpy(out + uint64_t(i) * kEntryBytes, table_ + in[i] * kEntryBytes, kEntryBytes);
  }

  QOR_CLASS_SHADER_OPERATIONS(kEntryBytes == 8   ? QORShaderClass::GrayToXYZ
                              : kEntryBytes == 4 ? QORShaderClass::GrayTo32
                                                 : QORShaderClass::Count,
                              ShaderTablesOfGray(table_))

  uint32_t TableDestinationSpace() const noexcept { return destinationSpace_; }
  const uint8_t* Table() const noexcept { return table_; }

 private:
  uint32_t destinationSpace_;
  alignas(8) uint8_t table_[256 * kEntryBytes];
};

using QOROptimizedGrayToGray = QOROptimizedGrayLookup<1, FourCC("GRAY")>;
using QOROptimizedGrayToXYZ = QOROptimizedGrayLookup<8, FourCC("XYZ ")>;
using QOROptimizedGrayTo32 = QOROptimizedGrayLookup<4, 0>;
