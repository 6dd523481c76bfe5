/*
 * Answers a gamut test from a grid of graded bytes kept in a scratch block, one page per node of
 * the first axis. MakeTable creates the block and must run before any load; whoever builds the
 * test then writes the pages through Table(). OnLoad acquires each page and stores its pointer in
 * the array shared by the pixel kernel and the shader texture, and OnUnload gives the pages back.
 * What differs between the three source spaces comes from the grid record.
 */
#include "optimized/gamut_tables.h"

#include "icc/signatures.h"
#include "optimized/gamut_threshold.h"
#include "optimized/shader_parameter_data.h"
#include "qor/packing.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_globals.h"
#include "runtime/qor_scratch.h"

namespace {

// 'PLAB': L* = 100 k / 32, a* and b* = 8 k - 128.
uint16_t LabNode(uint32_t k) { return static_cast<uint16_t>(1024 * k); }
// Adding 15, half of 31 rounded down, rounds to the nearest value: k = 16 gives 524303 / 31 =
// 16913, where plain division gives 16912. The ends stay exact at 0 and 32768.
uint16_t RGBNode(uint32_t k) { return static_cast<uint16_t>((32768 * k + 15) / 31); }
// Rounds likewise: k = 1 gives 32775 / 15 = 2185 instead of 2184, and k = 15 gives exactly 32768.
uint16_t CMYKNode(uint32_t k) { return static_cast<uint16_t>((32768 * k + 7) / 15); }

}  // namespace

const QORGamutGrid kLabGamutGrid{QORShaderClass::LabGamut, kSpaceLab, 3, 33, 33 * 33, QORPacking_PLAB,
                                 &QORKernelTable::LabGamutKernel, 64, 64, 64, kGLRGB, &LabNode};
const QORGamutGrid kRGBGamutGrid{QORShaderClass::RGBGamut, kSpaceRGB, 3, 32, 32 * 32, QORPacking_PRGB,
                                 &QORKernelTable::RGBGamutKernel, 32, 32, 32, kGLRGB, &RGBNode};
// Four axes must fit a 3D texture, so two share the depth: 16 * 16 * 256 = 65536 texels, one per
// node.
const QORGamutGrid kCMYKGamutGrid{QORShaderClass::CMYKGamut, kSpaceCMYK, 4, 16, 16 * 16 * 16, QORPacking_CMYK,
                                  &QORKernelTable::CMYKGamutKernel, 16, 16, 256, kGLRGBA, &CMYKNode};

// Only stores the two pointers: they point into a member of the derived class, which is not yet
// initialised while this constructor runs.
QOROptimizedGamut::QOROptimizedGamut(QORGlobals* engine, const QORGamutGrid& grid, const uint8_t** pages,
                                     const void* block)
    : QORTransform(engine, nullptr, kQORGamutTest, grid.sourceSpace, kSpaceGray, 0, 0, 1),
      grid_(grid),
      pages_(pages),
      block_(block) {}

QOROptimizedGamut::~QOROptimizedGamut() { delete scratch_; }

void QOROptimizedGamut::MakeTable() {
  scratch_ = MakeScratch(Owner(), grid_.BlockBytes(), grid_.pageBytes, 0);
  if (scratch_ == nullptr) ThrowQORError(QOR_ERR_MEMF);
}

void QOROptimizedGamut::OnLoad() {
  // A refused page releases the ones already acquired, so a failed Load holds nothing.
  uint32_t k = 0;
  // k counts the pages held: if acquiring page 5 throws, the handler releases pages 4 down to 0.
  try {
    for (; k < grid_.nodes; ++k)
      pages_[k] = static_cast<const uint8_t*>(scratch_->Acquire(uint64_t(k) * grid_.pageBytes, grid_.pageBytes, 0));
  } catch (...) {
    while (k-- > 0) scratch_->Release(uint64_t(k) * grid_.pageBytes, grid_.pageBytes, 0, const_cast<uint8_t*>(pages_[k]));
    throw;
  }
}

// Releases all nodes with the offsets and sizes OnLoad used, so it relies on a load that
// completed.
void QOROptimizedGamut::OnUnload() {
  for (uint32_t k = 0; k < grid_.nodes; ++k)
    scratch_->Release(uint64_t(k) * grid_.pageBytes, grid_.pageBytes, 0, const_cast<uint8_t*>(pages_[k]));
}

void QOROptimizedGamut::ShaderFunctionName(uint32_t language, uint32_t serial, char* name, uint32_t capacity,
                                           uint8_t, uint8_t) {
  ShaderFunctionNameOf(grid_.shaderClass, language, serial, name, capacity);
}

uint32_t QOROptimizedGamut::ShaderFamily(uint32_t) { return ShaderClassInfo(grid_.shaderClass).family; }

void QOROptimizedGamut::ShaderSource(uint32_t language, const char* name, QORString** outText,
                                     uint32_t* outCount) {
  ShaderSourceOf(grid_.shaderClass, Owner(), language, name, outText, outCount);
}

uint32_t QOROptimizedGamut::ShaderParameterCount(uint32_t) { return 1; }

// Computed from the grid alone, so it needs no loaded pages; Lab gives 64 * 64 * 64 * 4 = 1048576
// bytes.
uint32_t QOROptimizedGamut::ShaderParameterSize(uint32_t, uint32_t index) {
  if (index != 0) ThrowQORError(QOR_ERR_PARM);
  return grid_.TextureBytes();
}

void QOROptimizedGamut::ShaderParameterData(uint32_t language, const char* name, uint32_t index,
                                            QORShaderParameterDesc* desc) {
  if (index != 0) ThrowQORError(QOR_ERR_PARM);
  const QORTextureSpec texture{grid_.textureWidth, grid_.textureHeight, grid_.textureDepth, kTexelU8, 1,
                               grid_.internalFormat, true};
  DescribeShaderParameter(this, language, name, "Table", QOR_SHADER_TEXTURE_3D, &texture, desc, [&](uint8_t* out) {
    const QORGridSource source{pages_, grid_.nodes, 1};
    // The verdict byte in every colour component (alpha too for the CMYK fold).
    if (grid_.inputs == 4) {
      FoldCMYKGrid(source, grid_.textureWidth, grid_.textureHeight, grid_.textureDepth, out, 4,
                   [](const uint8_t* node, uint8_t* texel) { PutTexel8(texel, QORTexelLayout::GL, *node, *node, *node, *node); });
    } else {
      PlaceGrid3D(source, grid_.textureWidth, QORPlacement::Clamped, out, 4,
                  [](const uint8_t* node, uint8_t* texel) { PutTexel8(texel, QORTexelLayout::GL, *node, *node, *node); });
    }
  });
}

// The threshold is fetched on each call and is not baked into the table, so changing it needs no
// resampling.
void QOROptimizedGamut::ApplyPixelsKernel(const void* source, void* destination, uint32_t count, uint32_t,
                                          uint32_t) {
  (KernelTable().*grid_.kernel)(source, destination, count, block_, EffectiveGamutThreshold(Owner()));
}
