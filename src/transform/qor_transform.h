#pragma once
// Base of every colour transform: kind, both colour spaces, native packings, flags and the
// per-transform lock, the virtual operations through which construction, the apply path,
// the optimizer and the shader descriptions reach any transform, and the apply entry points.

#include <cstddef>
#include <cstdint>

#include "platform/critical_section.h"
#include "qor/buffers.h"
#include "qor/options.h"
#include "runtime/qor_apply_context.h"
#include "runtime/qor_pooled.h"

class QORGlobals;
class QORString;
struct QORShaderParameterDesc;

enum QORTransformKind : uint32_t {
  kQORColorTransform = 0,
  kQORGamutTest = 1,
  kQORMixer = 2,
};

// No packing code in a native-packing slot.
inline constexpr uint32_t kQORNoPacking = 0xFFFFFFFFu;

// Decomposition blocks of the optimized forms (filled by the ICC engine transform, combined by
// concatenations). Member order is the block order; u16 members follow at the next even byte.
// Matrix rows give the outputs over the inputs in order; on an XYZ side the scale is that of
// 'PXYZ' words, 32768 = 1.0, and output table entry e holds the output at 8 e on the 15+1 scale.
struct QORMatrixCurvesBlock {
  int16_t matrix[9];              // 13 fraction bits (8192 = 1.0), 'PXYZ' to 15+1 RGB
  uint8_t outputCurves[3][4097];
};
struct QORCurvesMatrixBlock {
  uint16_t inputCurves[3][256];   // 16384 = 1.0
  int16_t matrix[9];              // 14 fraction bits (16384 = 1.0), linear RGB to 'PXYZ'
};
struct QORCurvesMatrixCurvesBlock {
  uint16_t inputCurves[3][256];   // 16384 = 1.0
  int16_t matrix[9];              // 14 fraction bits (16384 = 1.0)
  uint8_t outputCurves[3][4097];
  uint16_t outputCurves16[3][4097];
};
struct QORFloatCurveSet {
  uint32_t types[3];              // table variant per channel; 1 by default
  float parameters[3][8];         // g, a, b, c, d, e, f, value at 0 doubled
  float samples[3][2048];
};
struct QORFloatCurvesMatrixCurvesBlock {
  QORFloatCurveSet input;
  float matrix[12];               // three rows of three coefficients and an offset
  QORFloatCurveSet output;
};
static_assert(sizeof(QORMatrixCurvesBlock) == 18 + 3 * 4097 + 1);
static_assert(offsetof(QORCurvesMatrixCurvesBlock, outputCurves16) % 2 == 0);

class QORTransform : public QORPooled {
 public:
  // Pooled on kindList (null: none) with one reference; native packings from the spaces.
  QORTransform(QORGlobals* engine, QORPooled** kindList, uint32_t kind, uint32_t sourceSpace,
               uint32_t destinationSpace, uint8_t sourceIsXYZ, uint8_t destinationIsXYZ, uint8_t is8Bit);
  ~QORTransform() override;

  // Virtual operations after those of QORRoot and QORPooled (destructor, Validate,
  // DropReferences, LoadedSize, OnLoad, OnUnload).
  virtual uint32_t SourceChannels();
  // The generic dispatch: direct, gather, packed dispatch, scatter.
  virtual void Apply(const BufferDescriptor* source, const BufferDescriptor* destination, uint32_t rows,
                     uint32_t columns, uint8_t dither, QORApplyContext* context);
  virtual bool ApplyDirect(const BufferDescriptor* source, const BufferDescriptor* destination, uint32_t rows,
                           uint32_t columns);
  // Applies layouts that the pixel operation can read and write in place without staging,
  // with the same results as the staged path; false when it does not (nothing written).
  virtual bool ApplyUnstaged(const BufferDescriptor* source, const BufferDescriptor* destination, uint32_t rows,
                             uint32_t columns, uint8_t dither);
  virtual void ApplyPixels(const void* source, void* destination, uint32_t count, uint32_t sourcePacking,
                           uint32_t destinationPacking);
  virtual bool IsNOP();
  virtual bool IsSampleable();
  virtual bool IsOverRange();
  virtual bool CanOptimize();
  // One new reference: the optimized form, or this.
  virtual QORTransform* Optimize(uint8_t level);
  virtual bool GetMatrixCurves(QORMatrixCurvesBlock* block);
  virtual bool GetCurvesMatrix(QORCurvesMatrixBlock* block);
  virtual bool GetCurvesMatrixCurves(QORCurvesMatrixCurvesBlock* block);
  virtual bool GetFloatCurvesMatrixCurves(QORFloatCurvesMatrixCurvesBlock* block);
  // 3x3, row by row, 16.16.
  virtual bool GetMatrix(int32_t matrix[9]);
  virtual bool HasLoadableData();
  virtual bool IsThreadSafe();
  // Shader description; the base is no shader and raises 'parm'. The name is written
  // NUL-terminated into name[0..capacity).
  virtual void ShaderFunctionName(uint32_t language, uint32_t serial, char* name, uint32_t capacity,
                                  uint8_t option1, uint8_t option2);
  virtual uint32_t ShaderFamily(uint32_t language);
  virtual void ShaderSource(uint32_t language, const char* name, QORString** outText, uint32_t* outCount);
  virtual uint32_t ShaderParameterCount(uint32_t language);
  virtual uint32_t ShaderParameterSize(uint32_t language, uint32_t index);
  virtual void ShaderParameterData(uint32_t language, const char* name, uint32_t index,
                                   QORShaderParameterDesc* desc);
  // Both descriptors packed.
  virtual void ApplyRect(const BufferDescriptor* source, const BufferDescriptor* destination, uint32_t rows,
                         uint32_t columns);
  virtual void ApplyPixelsKernel(const void* source, void* destination, uint32_t count, uint32_t sourcePacking,
                                 uint32_t destinationPacking);

  uint32_t DestinationChannels() const;

  // Apply entry points. Buffer and GeneralBuffer load the transform around the call; the
  // others expect the caller to have loaded it. All but WithContext serialise a transform
  // that is not thread-safe on its own lock, and all hold a reference until they return.
  void ApplyBuffer(const void* source, void* destination, uint32_t count, uint32_t sourcePacking,
                   uint32_t destinationPacking, uint8_t dither);
  void ApplyPacked(const void* source, void* destination, uint32_t count, uint32_t sourcePacking,
                   uint32_t destinationPacking, uint8_t dither);
  void ApplyDescriptors(const BufferDescriptor* source, const BufferDescriptor* destination, uint32_t rows,
                        uint32_t columns, uint8_t dither);
  void ApplyGeneralBuffer(const BufferDescriptor* source, const BufferDescriptor* destination, uint32_t rows,
                          uint32_t columns, uint8_t dither);
  // The host's ApplyTransform and ApplyGeneral: the call's options, reference, Load and apply
  // counter taken under one hold of the engine lock; serialised as above.
  void ApplyForHost(const BufferDescriptor* source, const BufferDescriptor* destination, uint32_t rows,
                    uint32_t columns, const QOROptionList* list);
  void ApplyPackedForHost(const void* source, void* destination, uint32_t count, uint32_t sourcePacking,
                          uint32_t destinationPacking, const QOROptionList* list);
  // Advances the engine's apply counter and applies with a fresh context seeded from it.
  void ApplyWithContext(const BufferDescriptor* source, const BufferDescriptor* destination, uint32_t rows,
                        uint32_t columns, uint8_t dither);

  // Both descriptors packed: alignment staging, identity handling, packing conversion, then
  // ApplyRect on native, aligned data.
  void PackedDispatch(const BufferDescriptor* source, const BufferDescriptor* destination, uint32_t rows,
                      uint32_t columns, uint8_t dither, QORApplyContext* context);

  uint32_t Kind() const noexcept { return kind_; }
  uint32_t SourceSpace() const noexcept { return sourceSpace_; }
  uint32_t DestinationSpace() const noexcept { return destinationSpace_; }
  uint8_t SourceIsXYZ() const noexcept { return sourceIsXYZ_; }
  uint8_t DestinationIsXYZ() const noexcept { return destinationIsXYZ_; }
  uint8_t Is8Bit() const noexcept { return is8Bit_; }
  bool IsNativeInput(uint32_t packing) const noexcept;
  bool IsNativeOutput(uint32_t packing) const noexcept;

  uint32_t nativeInputs[3];
  uint32_t nativeOutputs[2];
  uint8_t overRange = 0;
  uint8_t shaderOption1 = 1;
  uint8_t shaderOption2 = 1;

  QORCriticalSection& TransformLock() noexcept { return lock_; }

 private:
  void SetSides(uint32_t kind, uint32_t sourceSpace, uint32_t destinationSpace, uint8_t sourceIsXYZ,
                uint8_t destinationIsXYZ, uint8_t is8Bit) noexcept;
  // Counter, reference and Load, then Apply; serialise takes the per-transform lock for a
  // transform that is not thread-safe.
  void RunApply(const BufferDescriptor* source, const BufferDescriptor* destination, uint32_t rows,
                uint32_t columns, uint8_t dither, bool load, bool serialise);
  // Apply with the dither taken, in a use the caller holds.
  void ApplyInUse(const BufferDescriptor* source, const BufferDescriptor* destination, uint32_t rows,
                  uint32_t columns, uint8_t dither, bool serialise, QORApplyContext* context);

  uint32_t kind_;
  uint32_t sourceSpace_;
  uint32_t destinationSpace_;
  uint8_t sourceIsXYZ_;
  uint8_t destinationIsXYZ_;
  uint8_t is8Bit_;
  QORCriticalSection lock_;
};

// Default native packing of a colour space on one side; kQORNoPacking when there is none.
uint32_t DefaultNativePacking(uint32_t space, bool is8Bit, bool inputSide);

// Whether data at the pointer meet the alignment its packing needs.
bool IsPackingAligned(const void* data, uint32_t packing);
