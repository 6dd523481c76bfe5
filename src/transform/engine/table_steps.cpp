/*
 * Holds the storage of multi-dimensional tables, general matrices and segmented curves, and
 * publishes it through step records or parameter blocks that carry raw pointers. The arrays belong
 * to the steps and are released in their destructors. A multi-dimensional table needs its grid,
 * inputs and outputs set before AllocateTable, which computes the size from them. A segmented
 * curve is built with a fixed number of slots that AddSegment fills in order. The two free
 * functions at the end edit table entries in place, to reverse an input or complement an output.
 */
#include "transform/engine/table_steps.h"

#include <algorithm>
#include <cstring>

#include "kernels/interpolation_kernels.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_globals.h"
#include "transform/engine/tag_reading.h"

// Multi-dimensional tables.

ICCStepMDTable::ICCStepMDTable(QORGlobals* engine, bool floatEntries) noexcept
    : ICCEngineStep(engine, ICCStepKind::kMDTable), float_(floatEntries ? 1 : 0) {
  MutableRecord().kind = kStepInterpolateCLUT;
}

ICCStepMDTable::~ICCStepMDTable() {
  Engine()->Free(entries16_);
  Engine()->Free(entries32_);
}

// Multiplies the grid points of all inputs, so three inputs of 33 points give 35937 nodes; no
// inputs give 1. The input count is checked before it is used to index gridPoints.
uint32_t MDTableGridCount(const ICCStepMDTable& table) {
  const CLUTParameterBlock& b = table.Parameters();
  if (b.inputs > 16) ThrowQORError(QOR_ERR_BPRO);
  uint32_t n = 1;
  for (uint32_t i = 0; i < b.inputs; ++i) n = CheckedProduct(n, b.gridPoints[i]);
  return n;
}

// Nodes times outputs times entry size, plus 32 extra bytes. With 35937 nodes, 3 outputs and
// 16-bit entries that is 215622 + 32 = 215654. The final sum is tested in 64 bits because the
// addition could wrap.
uint32_t ICCStepMDTable::TableByteSize() const {
  const uint32_t values = CheckedProduct(MDTableGridCount(*this), Parameters().outputs);
  const uint32_t bytes = CheckedProduct(values, float_ ? 4 : 2);
  if (uint64_t(bytes) + 32 > UINT32_MAX) ThrowQORError(QOR_ERR_BPRO);
  return bytes + 32;
}

void* ICCStepMDTable::TableData() { return float_ ? static_cast<void*>(entries32_) : static_cast<void*>(entries16_); }

// Creates the array for the table's entry format if it is missing, filled with zeros; an existing
// array keeps its contents. The block's pointers are set again either way, and they must be in
// place before the kernel is chosen from the block.
void ICCStepMDTable::AllocateTable() {
  CLUTParameterBlock& b = Parameters();
  if (float_) {
    if (entries32_ == nullptr) {
      entries32_ = static_cast<float*>(Engine()->Allocate(TableByteSize()));
      std::memset(entries32_, 0, TableByteSize());
    }
  } else if (entries16_ == nullptr) {
    entries16_ = static_cast<uint16_t*>(Engine()->Allocate(TableByteSize()));
    std::memset(entries16_, 0, TableByteSize());
  }
  b.entries16 = entries16_;
  b.entries32 = entries32_;
  b.kernel = ChooseCLUTKernel(b);  // the block is complete: no chunk chooses again
}

void ICCStepMDTable::FreeTable() noexcept {
  if (float_) {
    Engine()->Free(entries32_);
    entries32_ = nullptr;
  } else {
    Engine()->Free(entries16_);
    entries16_ = nullptr;
  }
}

// Recognises one form of identity: a 16-bit table with three inputs, three outputs and two grid
// points per input, whose corners map exactly to themselves. Other tables report false even if
// they act as an identity.
bool ICCStepMDTable::IsIdentity() const {
  const CLUTParameterBlock& b = Parameters();
  if (float_ || b.inputs != 3 || b.outputs != 3 || entries16_ == nullptr) return false;
  if (b.gridPoints[0] != 2 || b.gridPoints[1] != 2 || b.gridPoints[2] != 2) return false;
  for (uint32_t node = 0; node < 8; ++node)
    for (uint32_t k = 0; k < 3; ++k) {
      // Input 0 is the highest bit of the node number, as the last input varies fastest. Node 5 is
      // binary 101, so its entries 15, 16 and 17 must be 65535, 0 and 65535.
      const uint16_t corner = ((node >> (2 - k)) & 1) ? 65535 : 0;
      if (entries16_[3 * node + k] != corner) return false;
    }
  return true;
}

// General matrices.

ICCStepQxPMatrix::ICCStepQxPMatrix(QORGlobals* engine) noexcept : ICCEngineStep(engine, ICCStepKind::kQxPMatrix) {
  MutableRecord().kind = kStepMatrixMxN;
}

ICCStepQxPMatrix::~ICCStepQxPMatrix() { Engine()->Free(data_); }

// Takes a private copy of the matrix, with at most 4 inputs and 4 outputs. There are inputs + 1
// values per output, so a 3 by 3 matrix copies 12 floats.
void ICCStepQxPMatrix::SetMatrix(const ICCQxPMatrix& m) {
  if (m.outputs >= 5 || m.inputs >= 5) ThrowQORError(QOR_ERR_UPRO);
  const uint32_t count = CheckedProduct(uint64_t(m.inputs) + 1, m.outputs);
  const uint32_t bytes = CheckedProduct(count, sizeof(float));
  auto* data = static_cast<float*>(Engine()->Allocate(bytes));
  if (count != 0) std::memcpy(data, m.data, bytes);
  // The old data is freed after the new copy is complete, so a failed allocation leaves the
  // previous matrix in use, and m.data may even point into the old data.
  Engine()->Free(data_);
  data_ = data;
  StepRecord& r = MutableRecord();
  r.mxn.outputs = m.outputs;
  r.mxn.inputs = m.inputs;
  r.mxn.data = data_;
}

// Segmented curves.

ICCMPECurveSegment::ICCMPECurveSegment(QORGlobals* engine, uint32_t functionType, uint32_t parameterCount,
                                       const float* parameters)
    : QORRoot(engine), kind_(kFormula), functionType_(functionType),
      parameterCount_(std::min<uint32_t>(parameterCount, 5)) {
  // No more than five parameters are copied, whatever count was passed, since parameterCount_ is
  // capped first.
  std::copy(parameters, parameters + parameterCount_, parameters_);
}

ICCMPECurveSegment::ICCMPECurveSegment(QORGlobals* engine, uint32_t sampleCount)
    : QORRoot(engine), kind_(kSampled), sampleCount_(sampleCount) {
  // The samples are allocated but not set; they have to be filled before the segment is evaluated.
  samples_ = static_cast<float*>(engine->Allocate(uint64_t(sampleCount) * sizeof(float)));
}

ICCMPECurveSegment::~ICCMPECurveSegment() { Owner()->Free(samples_); }

// Prepares a curve of the given number of segments, which needs one breakpoint fewer. The
// breakpoints are copied, and with a single segment the pointer is not read.
ICCStepMPECurve::ICCStepMPECurve(QORGlobals* engine, uint32_t channel, uint32_t segments, const float* breakpoints)
    : ICCEngineStep(engine, ICCStepKind::kMPECurve), channel_(channel), segments_(segments) {
  if (segments == 0) ThrowQORError(QOR_ERR_BPRO);
  const uint64_t n = segments;
  try {
    breakpoints_ = static_cast<float*>(engine->Allocate((n - 1) * sizeof(float)));
    if (n > 1) std::memcpy(breakpoints_, breakpoints, (n - 1) * sizeof(float));
    objects_ = static_cast<ICCMPECurveSegment**>(engine->Allocate(n * sizeof(void*)));
    std::fill(objects_, objects_ + n, nullptr);
    kinds_ = static_cast<uint32_t*>(engine->Allocate(n * sizeof(uint32_t)));
    functionTypes_ = static_cast<uint32_t*>(engine->Allocate(n * sizeof(uint32_t)));
    parameters_ = static_cast<const float**>(engine->Allocate(n * sizeof(void*)));
    sampleCounts_ = static_cast<uint32_t*>(engine->Allocate(n * sizeof(uint32_t)));
    samples_ = static_cast<const float**>(engine->Allocate(n * sizeof(void*)));
  } catch (...) {
    // A throwing constructor does not run this class's destructor, so the arrays obtained so far
    // are released here.
    ReleaseStorage();
    throw;
  }
  // Slots start with zero counts and null pointers, so the record never shows undefined values for
  // segments not yet added.
  for (uint64_t j = 0; j < n; ++j) {
    kinds_[j] = functionTypes_[j] = sampleCounts_[j] = 0;
    parameters_[j] = samples_[j] = nullptr;
  }
  // The record refers to the arrays themselves, so what AddSegment writes later shows up without
  // another update.
  StepRecord& r = MutableRecord();
  r.kind = kStepSegmentedCurve;
  r.segmented.channel = channel;
  r.segmented.segments = segments;
  r.segmented.breakpoints = breakpoints_;
  r.segmented.kinds = kinds_;
  r.segmented.functionTypes = functionTypes_;
  r.segmented.parameters = parameters_;
  r.segmented.sampleCounts = sampleCounts_;
  r.segmented.samples = samples_;
}

ICCStepMPECurve::~ICCStepMPECurve() { ReleaseStorage(); }

void ICCStepMPECurve::ReleaseStorage() noexcept {
  QORGlobals* e = Engine();
  // The segments are deleted before the array that lists them is freed, and added_ limits the loop
  // to filled slots. Clearing the pointers and the count afterwards leaves nothing to release
  // twice.
  if (objects_ != nullptr)
    for (uint32_t j = 0; j < added_; ++j) delete objects_[j];
  for (void* block : {static_cast<void*>(breakpoints_), static_cast<void*>(objects_), static_cast<void*>(kinds_),
                      static_cast<void*>(functionTypes_), static_cast<void*>(parameters_),
                      static_cast<void*>(sampleCounts_), static_cast<void*>(samples_)})
    e->Free(block);
  objects_ = nullptr;
  breakpoints_ = nullptr;
  kinds_ = functionTypes_ = sampleCounts_ = nullptr;
  parameters_ = samples_ = nullptr;
  added_ = 0;
}

// Takes ownership of the segment, even on failure: when all slots are filled it is deleted before
// the error is thrown, so the caller must not use or delete it afterwards.
void ICCStepMPECurve::AddSegment(ICCMPECurveSegment* segment) {
  if (added_ >= segments_) {
    delete segment;
    ThrowQORError(QOR_ERR_BPRO);
  }
  const uint32_t j = added_++;
  objects_[j] = segment;
  kinds_[j] = segment->SegmentKind();
  if (segment->SegmentKind() == ICCMPECurveSegment::kFormula) {
    functionTypes_[j] = segment->FunctionType();
    // The parameter pointer, like the sample pointer below, is borrowed from the segment. It stays
    // valid because objects_ keeps the segment until ReleaseStorage.
    parameters_[j] = segment->Parameters();
  } else {
    sampleCounts_[j] = segment->SampleCount();
    samples_[j] = segment->Samples();
  }
}

namespace {

// Reverses the order of nodes along one input. Stride is the distance between neighbours on that
// input, and a block of points · stride nodes covers one full run of it. With grids 2, 3, 4 and
// the middle input, stride is 4 and block 12: nodes 0 to 3 swap with 8 to 11, nodes 4 to 7 stay,
// and the same follows from node 12.
template <class Entry>
void SwapAlongInput(Entry* e, uint32_t nodes, uint32_t outputs, uint32_t points, uint32_t stride) {
  const size_t block = size_t(points) * stride;
  for (size_t base = 0; base < nodes; base += block)
    for (uint32_t inner = 0; inner < stride; ++inner)
      for (uint32_t k = 0; k < points / 2; ++k) {
        Entry* a = e + (base + size_t(k) * stride + inner) * outputs;
        Entry* b = e + (base + size_t(points - 1 - k) * stride + inner) * outputs;
        std::swap_ranges(a, a + outputs, b);
      }
}

}  // namespace

// Makes the table answer for 1 - x on the given input, by moving entries and leaving their values
// unchanged. A table without entries is left alone, but a bad input index is still an error.
void ReverseTableInput(ICCStepMDTable& table, uint32_t input) {
  const CLUTParameterBlock& b = table.Parameters();
  if (input >= b.inputs) ThrowQORError(QOR_ERR_PARM);
  const uint32_t nodes = MDTableGridCount(table);
  // The inputs after this one vary faster, so the product of their grid points is the node
  // distance; for the last input it stays 1.
  uint32_t stride = 1;
  for (uint32_t i = input + 1; i < b.inputs; ++i) stride *= b.gridPoints[i];
  if (table.IsFloat()) {
    if (table.Entries32() != nullptr) SwapAlongInput(table.Entries32(), nodes, b.outputs, b.gridPoints[input], stride);
  } else if (table.Entries16() != nullptr) {
    SwapAlongInput(table.Entries16(), nodes, b.outputs, b.gridPoints[input], stride);
  }
}

// Replaces one output by its complement at all nodes. The outputs of a node lie side by side, so
// stepping by b.outputs stays on the same one: output 3 of 4 is found at entries 3, 7, 11 and so
// on. Full scale is 1.0 for float entries and 65535 for 16-bit ones, and a second call on 16-bit
// entries restores them exactly.
void ComplementTableOutput(ICCStepMDTable& table, uint32_t output) {
  const CLUTParameterBlock& b = table.Parameters();
  if (output >= b.outputs) ThrowQORError(QOR_ERR_PARM);
  const size_t values = size_t(MDTableGridCount(table)) * b.outputs;
  if (table.IsFloat()) {
    float* e = table.Entries32();
    if (e != nullptr)
      for (size_t i = output; i < values; i += b.outputs) e[i] = 1.0f - e[i];
  } else {
    uint16_t* e = table.Entries16();
    if (e != nullptr)
      for (size_t i = output; i < values; i += b.outputs) e[i] = static_cast<uint16_t>(65535 - e[i]);
  }
}
