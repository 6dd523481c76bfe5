#pragma once
// The three table-driven gamut tests: kind 1 from Lab, RGB or CMYK to a 'g8k0' mask, one
// graded byte per grid node (128 and above in gamut), paged per slice of the first axis in a
// scratch block. The pixel path interpolates the graded value and only then decides.

#include <cstdint>

#include "kernels/kernel_table.h"
#include "kernels/optimized_kernel_blocks.h"
#include "optimized/shader_classes.h"
#include "transform/qor_transform.h"

class QORScratch;

// What distinguishes the three grids.
struct QORGamutGrid {
  QORShaderClass shaderClass;
  uint32_t sourceSpace;
  uint32_t inputs;        // 3 or 4
  uint32_t nodes;         // per axis
  uint32_t pageBytes;     // nodes ^ (inputs - 1): one slice of the first axis
  uint32_t samplePacking; // the 16-bit packing rows are sampled in
  GamutKernelFn QORKernelTable::*kernel;  // slot 173, 174 or 175
  uint32_t textureWidth, textureHeight, textureDepth;
  uint32_t internalFormat;
  // The 16-bit input value of node k (the same on every axis).
  uint16_t (*nodeValue)(uint32_t k);

  uint64_t BlockBytes() const noexcept { return uint64_t(nodes) * pageBytes; }
  uint32_t TextureBytes() const noexcept { return textureWidth * textureHeight * textureDepth * 4; }
};

extern const QORGamutGrid kLabGamutGrid;
extern const QORGamutGrid kRGBGamutGrid;
extern const QORGamutGrid kCMYKGamutGrid;

// Common to the three classes; each class adds its kernel's block of page pointers.
class QOROptimizedGamut : public QORTransform {
 public:
  ~QOROptimizedGamut() override;

  void OnLoad() override;
  void OnUnload() override;
  void ShaderFunctionName(uint32_t language, uint32_t serial, char* name, uint32_t capacity, uint8_t option1,
                          uint8_t option2) override;
  uint32_t ShaderFamily(uint32_t language) override;
  void ShaderSource(uint32_t language, const char* name, QORString** outText, uint32_t* outCount) override;
  uint32_t ShaderParameterCount(uint32_t language) override;
  uint32_t ShaderParameterSize(uint32_t language, uint32_t index) override;
  void ShaderParameterData(uint32_t language, const char* name, uint32_t index,
                           QORShaderParameterDesc* desc) override;
  void ApplyPixelsKernel(const void* source, void* destination, uint32_t count, uint32_t sourcePacking,
                         uint32_t destinationPacking) override;

  const QORGamutGrid& Grid() const noexcept { return grid_; }
  // Creates the scratch block (page bytes as the chunk hint, engine memory as fallback).
  void MakeTable();
  QORScratch* Table() const noexcept { return scratch_; }

 protected:
  QOROptimizedGamut(QORGlobals* engine, const QORGamutGrid& grid, const uint8_t** pages, const void* block);

 private:
  const QORGamutGrid& grid_;
  QORScratch* scratch_ = nullptr;
  const uint8_t** pages_;  // one per node of the first axis, valid while loaded
  const void* block_;      // the kernel's view of the page pointers
};

class QOROptimizedLabGamut final : public QOROptimizedGamut {
 public:
  explicit QOROptimizedLabGamut(QORGlobals* engine)
      : QOROptimizedGamut(engine, kLabGamutGrid, block_.slabs, &block_) {}

 private:
  LabGamutBlock block_{};
};

class QOROptimizedRGBGamut final : public QOROptimizedGamut {
 public:
  explicit QOROptimizedRGBGamut(QORGlobals* engine)
      : QOROptimizedGamut(engine, kRGBGamutGrid, block_.slabs, &block_) {}

 private:
  RGBGamutBlock block_{};
};

class QOROptimizedCMYKGamut final : public QOROptimizedGamut {
 public:
  explicit QOROptimizedCMYKGamut(QORGlobals* engine)
      : QOROptimizedGamut(engine, kCMYKGamutGrid, block_.slabs, &block_) {}

 private:
  CMYKGridBlock block_{};
};
