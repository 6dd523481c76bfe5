#pragma once
// Multi-dimensional interpolation tables, general matrices and segmented curves of
// multi-process elements, as engine steps.

#include <cstdint>

#include "icc/signatures.h"
#include "transform/engine/engine_step.h"

// A table of up to 16 inputs (record kind 17, or 18 when inputs are clamped first). Makers
// fill the record's block (spaces, counts, grid) and then call AllocateTable, which completes
// the block with its storage and its interpolation kernel.
class ICCStepMDTable : public ICCEngineStep {
 public:
  static constexpr ICCStepKind kStepKind = ICCStepKind::kMDTable;

  ICCStepMDTable(QORGlobals* engine, bool floatEntries) noexcept;
  ~ICCStepMDTable() override;

  // Nodes × outputs × entry size, plus 32 bytes; 'bPro' past 2^32 - 1 or for more than 16
  // inputs.
  uint32_t TableByteSize() const override;
  void* TableData() override;
  void AllocateTable() override;
  void FreeTable() noexcept override;
  bool IsIdentity() const override;

  bool IsFloat() const noexcept { return float_ != 0; }
  CLUTParameterBlock& Parameters() noexcept { return MutableRecord().clut; }
  const CLUTParameterBlock& Parameters() const noexcept { return Record().clut; }
  void SetClampInputs(bool clamp) noexcept {
    MutableRecord().kind = clamp ? kStepClampAndInterpolateCLUT : kStepInterpolateCLUT;
  }
  uint16_t* Entries16() noexcept { return entries16_; }
  float* Entries32() noexcept { return entries32_; }

 private:
  uint8_t float_;
  uint16_t* entries16_ = nullptr;
  float* entries32_ = nullptr;
};

// Product of the grid points of the table's inputs (1 for none); 'bPro' past 2^32 - 1.
uint32_t MDTableGridCount(const ICCStepMDTable& table);

// The table read backwards along one input: the nodes at grid index k and (points - 1 - k)
// of that input swap, all outputs with them. 'parm' for an input the table lacks.
void ReverseTableInput(ICCStepMDTable& table, uint32_t input);
// Output of every node becomes its complement (65535 minus it, or 1 minus it for floats).
// 'parm' for an output the table lacks.
void ComplementTableOutput(ICCStepMDTable& table, uint32_t output);

// A general matrix: for each output its input coefficients, then one offset per output.
struct ICCQxPMatrix {
  QORGlobals* engine;
  uint32_t outputs;
  uint32_t inputs;
  const float* data;
};

class ICCStepQxPMatrix : public ICCEngineStep {
 public:
  static constexpr ICCStepKind kStepKind = ICCStepKind::kQxPMatrix;

  explicit ICCStepQxPMatrix(QORGlobals* engine) noexcept;
  ~ICCStepQxPMatrix() override;
  // Copies the data; 'uPro' for 5 or more inputs or outputs.
  void SetMatrix(const ICCQxPMatrix& matrix);
  bool IsIdentity() const override { return false; }
  const float* Data() const noexcept { return data_; }

 private:
  float* data_ = nullptr;
};

// One segment of a segmented curve: a formula ('parf') or samples ('samf').
class ICCMPECurveSegment : public QORRoot {
 public:
  static constexpr uint32_t kFormula = kSegmentFormula;
  static constexpr uint32_t kSampled = kSegmentSampled;

  // A formula segment with 4 or 5 parameters.
  ICCMPECurveSegment(QORGlobals* engine, uint32_t functionType, uint32_t parameterCount, const float* parameters);
  // A sampled segment with room for count samples ('memF' when refused); fill Samples().
  ICCMPECurveSegment(QORGlobals* engine, uint32_t sampleCount);
  ~ICCMPECurveSegment() override;

  uint32_t SegmentKind() const noexcept { return kind_; }
  uint32_t FunctionType() const noexcept { return functionType_; }
  uint32_t ParameterCount() const noexcept { return parameterCount_; }
  const float* Parameters() const noexcept { return parameters_; }
  uint32_t SampleCount() const noexcept { return sampleCount_; }
  float* Samples() noexcept { return samples_; }
  const float* Samples() const noexcept { return samples_; }

 private:
  uint32_t kind_;
  uint32_t functionType_ = 0;
  uint32_t parameterCount_ = 0;
  float parameters_[5] = {};
  uint32_t sampleCount_ = 0;
  float* samples_ = nullptr;
};

class ICCStepMPECurve : public ICCEngineStep {
 public:
  static constexpr ICCStepKind kStepKind = ICCStepKind::kMPECurve;

  // segments - 1 breakpoints; 0 segments is 'bPro'.
  ICCStepMPECurve(QORGlobals* engine, uint32_t channel, uint32_t segments, const float* breakpoints);
  ~ICCStepMPECurve() override;
  // Takes ownership of segment (also when it fails: 'bPro' once every segment is added).
  void AddSegment(ICCMPECurveSegment* segment);
  bool IsIdentity() const override { return false; }

  uint32_t Channel() const noexcept { return channel_; }
  uint32_t SegmentCount() const noexcept { return segments_; }
  uint32_t SegmentsAdded() const noexcept { return added_; }

 private:
  void ReleaseStorage() noexcept;

  uint32_t channel_;
  uint32_t segments_;
  uint32_t added_ = 0;
  float* breakpoints_ = nullptr;
  ICCMPECurveSegment** objects_ = nullptr;
  uint32_t* kinds_ = nullptr;
  uint32_t* functionTypes_ = nullptr;
  const float** parameters_ = nullptr;
  uint32_t* sampleCounts_ = nullptr;
  const float** samples_ = nullptr;
};
