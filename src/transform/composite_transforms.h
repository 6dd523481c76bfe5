#pragma once
// Transforms made of two transforms: a concatenation (first, then second) and a merge (a
// colour transform, then a mixer onto the same destination); and the one-channel gray
// inverter used around inverted gray profiles.

#include <cstdint>

#include "transform/qor_transform.h"

class QORConcatTransform : public QORTransform {
 public:
  // Takes one reference on each part.
  QORConcatTransform(QORGlobals* engine, QORTransform* first, QORTransform* second);
  ~QORConcatTransform() override;

  void Validate(QORGlobals* engine) override;
  void DropReferences() override;
  void OnLoad() override;
  void OnUnload() override;
  uint32_t SourceChannels() override;
  void Apply(const BufferDescriptor* source, const BufferDescriptor* destination, uint32_t rows, uint32_t columns,
             uint8_t dither, QORApplyContext* context) override;
  bool IsSampleable() override;
  bool IsOverRange() override;
  bool CanOptimize() override;
  QORTransform* Optimize(uint8_t level) override;
  bool GetMatrixCurves(QORMatrixCurvesBlock* block) override;
  bool GetCurvesMatrix(QORCurvesMatrixBlock* block) override;
  bool GetCurvesMatrixCurves(QORCurvesMatrixCurvesBlock* block) override;
  bool HasLoadableData() override;
  bool IsThreadSafe() override;
  void ShaderFunctionName(uint32_t language, uint32_t serial, char* name, uint32_t capacity, uint8_t option1,
                          uint8_t option2) override;
  uint32_t ShaderFamily(uint32_t language) override;
  void ShaderSource(uint32_t language, const char* name, QORString** outText, uint32_t* outCount) override;
  uint32_t ShaderParameterCount(uint32_t language) override;
  uint32_t ShaderParameterSize(uint32_t language, uint32_t index) override;
  void ShaderParameterData(uint32_t language, const char* name, uint32_t index,
                           QORShaderParameterDesc* desc) override;

  QORTransform* First() const noexcept { return first_; }
  QORTransform* Second() const noexcept { return second_; }

 private:
  QORTransform* first_;
  QORTransform* second_;
};

class QORMergedTransform : public QORTransform {
 public:
  // Takes one reference on each part.
  QORMergedTransform(QORGlobals* engine, QORTransform* colour, QORTransform* mixer, bool sameSource);
  ~QORMergedTransform() override;

  void Validate(QORGlobals* engine) override;
  void DropReferences() override;
  void OnLoad() override;
  void OnUnload() override;
  uint32_t SourceChannels() override;
  void Apply(const BufferDescriptor* source, const BufferDescriptor* destination, uint32_t rows, uint32_t columns,
             uint8_t dither, QORApplyContext* context) override;
  bool IsSampleable() override;
  bool CanOptimize() override;
  QORTransform* Optimize(uint8_t level) override;
  bool HasLoadableData() override;
  bool IsThreadSafe() override;

  QORTransform* Colour() const noexcept { return colour_; }
  QORTransform* Mixer() const noexcept { return mixer_; }
  bool SameSource() const noexcept { return sameSource_ != 0; }

 private:
  QORTransform* colour_;
  QORTransform* mixer_;
  uint8_t sameSource_;
};

class QORInvertGrayTransform : public QORTransform {
 public:
  explicit QORInvertGrayTransform(QORGlobals* engine);
  void ApplyPixelsKernel(const void* source, void* destination, uint32_t count, uint32_t sourcePacking,
                         uint32_t destinationPacking) override;
};

// first, then second, with one reference: 'bCat' when they do not connect; an identity part
// is left out.
QORTransform* MakeConcatTransform(QORTransform* first, QORTransform* second);
// The colour transform, then the mixer, with one reference ('bMrg' when they do not fit).
// Without same source the mixer's mask is the source's extra last channel.
QORTransform* MakeMergedTransform(QORTransform* colour, QORTransform* mixer, bool sameSource);
