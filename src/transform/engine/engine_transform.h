#pragma once
// The transform of the built-in ICC engine: a step chain run by the engine pipeline, with
// 8-bit input tables that absorb the leading curves, step tables kept in host scratch memory
// while the transform is not in use, and the matrix-and-curve decompositions that let
// optimized transforms replace it.

#include <cstdint>

#include "kernels/interleaved_kernels.h"
#include "kernels/pipeline_records.h"
#include "runtime/qor_transform_flags.h"
#include "transform/engine/engine_step.h"
#include "transform/qor_transform.h"

class QORProfile;
class QORScratch;

// What the builder compares to share an equal live transform.
struct QOREngineTransformKey {
  uint8_t absoluteWhite = 1;  // absolute intent with differing media whites
  int32_t sourceWhite[3] = {};
  int32_t destinationWhite[3] = {};
  uint8_t blackDiffers = 1;
  // The request's flags; 'ovrn' is compared through the transform's over-range byte.
  QORTransformFlags flags{1, 1, 1, 1, 1, 1, 1, 1};
  uint16_t sourceBlackL = 0;
  uint16_t destinationBlackL = 0;
  uint32_t sourceFingerprint = 0;
  uint32_t destinationFingerprint = 0;
};

class QOREngineTransform : public QORTransform {
 public:
  QOREngineTransform(QORGlobals* engine, uint32_t sourceSpace, uint32_t destinationSpace, uint8_t sourceIsXYZ,
                     uint8_t destinationIsXYZ, uint8_t overRange);
  ~QOREngineTransform() override;

  uint32_t LoadedSize() override;
  void OnLoad() override;
  void OnUnload() override;
  void ApplyPixels(const void* source, void* destination, uint32_t count, uint32_t sourcePacking,
                   uint32_t destinationPacking) override;
  // Packed three-channel RGB (and 8-bit CMYK output) read and written in place.
  bool ApplyUnstaged(const BufferDescriptor* source, const BufferDescriptor* destination, uint32_t rows,
                     uint32_t columns, uint8_t dither) override;
  bool CanOptimize() override;
  bool GetMatrixCurves(QORMatrixCurvesBlock* block) override;
  bool GetCurvesMatrix(QORCurvesMatrixBlock* block) override;
  bool GetCurvesMatrixCurves(QORCurvesMatrixCurvesBlock* block) override;
  bool GetFloatCurvesMatrixCurves(QORFloatCurvesMatrixCurvesBlock* block) override;

  // Takes over the chain (the old one is deleted).
  void SetSteps(ICCEngineStep* first) noexcept;
  ICCEngineStep* Steps() const noexcept { return steps_; }
  ICCEngineStep*& StepsHead() noexcept { return steps_; }
  // Preparation, in this order after the chain is optimised.
  void BuildInputTables();
  void MoveTablesToScratch();

  QOREngineTransformKey key;

  uint32_t SampleCapacity() const noexcept { return capacity_; }
  const UnpackDescriptor& Unpack(uint32_t which) const noexcept { return unpack_[which]; }
  const StepListNode* StepList(uint32_t which) const noexcept { return lists_[which]; }
  const PackDescriptor& Pack(uint32_t which) const noexcept { return pack_[which]; }
  QORScratch* TableBlock() const noexcept { return tableBlock_; }

  enum InputClass : uint32_t { kFloatInput = 0, k16BitInput = 1, k8BitInput = 2 };
  enum OutputClass : uint32_t { kFloatOutput = 0, kIntegerOutput = 1 };

 private:
  ICCEngineStep* steps_ = nullptr;
  UnpackDescriptor unpack_[3] = {};
  float inputTables_[15][256] = {};
  const StepListNode* lists_[3] = {};
  PackDescriptor pack_[2] = {};
  QORScratch* tableBlock_ = nullptr;
  uint32_t capacity_ = 4;
  InterleavedKernels interleaved_ = ChooseInterleavedKernels();
};

// A checksum of what a profile contributes to an engine transform: class, spaces, header
// illuminant and the checksums of the tag the engine reads ('rXYZ' stands for the six
// matrix/TRC tags). 0 for a null profile; never 0 otherwise.
uint32_t EngineProfileFingerprintForTag(QORProfile* profile, uint32_t tag);
