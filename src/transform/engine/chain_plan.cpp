/*
 * Sorts a chain of engine steps into fixed slots, in the order s1 curves, m1, s2 curves, table, s3
 * curves, m2, s4 curves, m3, and then evaluates or reshapes that form. The constructor does the
 * sorting; the collapsing methods sample a run of slots into 257-point curves that take its place,
 * and another method turns falling curves into rising ones. Slots are plain pointers: steps made
 * by the plan are kept in owned_, but those of the incoming chain are not, so that chain must
 * outlive the plan, and its steps are edited in place.
 */
#include "transform/engine/chain_plan.h"

#include <algorithm>
#include <cassert>
#include <memory>

#include "icc/signatures.h"
#include "kernels/float_sample_buffer.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_globals.h"
#include "transform/engine/matrix_step.h"
#include "transform/engine/pcs_adaptors.h"
#include "transform/engine/table_1d_makers.h"
#include "transform/engine/table_1d_step.h"
#include "transform/engine/table_steps.h"

namespace {

// 65535/32768: working XYZ to PCS values.
constexpr double kWorkingXYZToPCS = 1.999969482421875;
// 256 intervals of 128 reach 32768, the full 15-bit scale, exactly at the last sample.
constexpr uint32_t kCurveSamples = 257;

void ApplyIfPresent(const ICCEngineStep* step, FloatSampleBuffer& buffer) {
  if (step != nullptr) ApplyOneStep(*step, buffer.data, 1, buffer.stride);
}

// The float buffer can hold values outside the 16-bit range, which would wrap in the cast without
// the clamp.
uint16_t ClampedSample16(const FloatSampleBuffer& buffer, uint32_t channel) {
  return static_cast<uint16_t>(std::clamp(buffer.Get16(0, channel), 0, 65535));
}

// Zeroes the whole stride, so channels that the caller does not set reach the steps as 0 and not
// as leftovers of the previous pixel.
FloatSampleBuffer& ClearedPixel(FloatSampleBuffer& buffer, uint32_t channels) {
  buffer.Init(channels, 1);
  std::fill(buffer.data, buffer.data + buffer.stride, 0.0f);
  return buffer;
}

constexpr double kIdentity3x4[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

}  // namespace

ICCChainPlan::ICCChainPlan(QORGlobals* engine, uint32_t inputSpace, uint32_t outputSpace, const int32_t white[3],
                           ICCEngineStep* first)
    : engine_(engine), inputSpace_(inputSpace), outputSpace_(outputSpace) {
  for (int c = 0; c < 3; ++c) {
    white_[c] = white[c];
    whiteXYZ_[c] = white[c] / 65536.0;
  }
  for (ICCEngineStep* step = first; step != nullptr; step = step->Next()) Sort(step);
}

ICCChainPlan::~ICCChainPlan() = default;

// Places a step by what has already been placed, so steps must arrive in chain order. A matrix
// becomes m1 only if no table or matrix came before it; behind a table it is m2 even when m1 is
// empty. For example, matrix, curves, matrix fills m1, s2 and m2. A chain that does not fit the
// slots is refused with QOR_ERR_GEN.
void ICCChainPlan::Sort(ICCEngineStep* step) {
  if (ICCStep3by4Matrix* m = StepAs<ICCStep3by4Matrix>(step)) {
    if (m2_ != nullptr) {
      if (m3_ != nullptr) ThrowQORError(QOR_ERR_GEN);
      m3_ = m;
    } else if (m1_ == nullptr && table_ == nullptr) {
      m1_ = m;
    } else {
      m2_ = m;
    }
    return;
  }
  if (ICCStep1DTable* curve = As1DTable(step)) {
    const uint32_t c = curve->Channel();
    // A curve behind the last matrix would be evaluated before it.
    if (c >= 4 || m3_ != nullptr) ThrowQORError(QOR_ERR_GEN);
    // The latest matrix or table placed decides the set, tested from the back of the chain to the
    // front. A second curve for the same channel of a set is refused, since a slot holds just one.
    CurveSet& set = m2_ != nullptr ? s4_ : (table_ != nullptr ? s3_ : (m1_ != nullptr ? s2_ : s1_));
    if (set[c] != nullptr) ThrowQORError(QOR_ERR_GEN);
    set[c] = curve;
    return;
  }
  if (step->Kind() == ICCStepKind::kMDTable || step->Kind() == ICCStepKind::k1toNCopy) {
    // Only one table or copy step fits, and it must come before m2, because the slot order
    // evaluates it there.
    if (table_ != nullptr || m2_ != nullptr) ThrowQORError(QOR_ERR_GEN);
    table_ = step;
    return;
  }
  ThrowQORError(QOR_ERR_GEN);
}

ICCStepMDTable* ICCChainPlan::MDTable() const noexcept { return StepAs<ICCStepMDTable>(table_); }

template <class T>
T* ICCChainPlan::Own(T* step) noexcept {
  // Owned steps stay alive until the plan goes, even after a later collapse has taken them out of
  // their slots.
  AppendSteps(owned_, step);
  return step;
}

ICCStep3by4Matrix* ICCChainPlan::NewIdentityMatrix() {
  return Own(new (engine_) ICCStep3by4Matrix(engine_, kIdentity3x4, false));
}

void ICCChainPlan::Evaluate(double out[3], double x0, double x1, double x2) {
  assert(outputSpace_ == kSpaceXYZ || outputSpace_ == kSpaceLab);
  // Every slot through its own step record, so that the clamping the steps do counts: the
  // double forms of curves and matrices would run past it and leave the chain's function.
  const ICCEngineStep* const sequence[] = {s1_[0], s1_[1], s1_[2], m1_,    s2_[0], s2_[1], s2_[2], table_,
                                           s3_[0], s3_[1], s3_[2], m2_,    s4_[0], s4_[1], s4_[2], m3_};
  FloatSampleBuffer buffer;
  ClearedPixel(buffer, 16);
  const double in[3] = {x0, x1, x2};
  for (uint32_t c = 0; c < 3; ++c) buffer.SetFloat(0, c, in[c]);
  for (const ICCEngineStep* step : sequence) {
    // The null test matters: with no table, table_ equals every other empty slot, and the clamp
    // would hit values between curves and matrices that may lie outside 0 to 1.
    if (step == table_ && step != nullptr)
      for (uint32_t c = 0; c < 3; ++c) buffer.SetFloat(0, c, std::clamp(buffer.GetFloat(0, c), 0.0, 1.0));
    ApplyIfPresent(step, buffer);
  }
  if (outputSpace_ == kSpaceLab) {
    // Built on first use and kept, as the white point is set only in the constructor.
    if (labToXYZ_ == nullptr) labToXYZ_ = MakeLabToXYZSteps(engine_, white_, 0);
    for (uint32_t c = 0; c < 3; ++c) buffer.SetFloat(0, c, std::clamp(buffer.GetFloat(0, c), 0.0, 1.0));
    ApplyStepChain(labToXYZ_.get(), buffer.data, 1, buffer.stride);
  }
  for (uint32_t c = 0; c < 3; ++c) out[c] = buffer.GetFloat(0, c) * kWorkingXYZToPCS;
}

// Replaces everything from s1 to the first s3 curve by one curve in s2[0], sampled with the second
// and third channels held at half scale. Only channel 0 of the result survives. Afterwards the
// plan expects Lab input, even if it took XYZ before; m2, s4 and m3 stay as they were.
void ICCChainPlan::CollapseToLStarCurve(QORGlobals* engine) {
  StepChainPtr toXYZ;
  if (inputSpace_ == kSpaceXYZ) toXYZ = MakeLabToXYZSteps(engine, white_, 0);
  const ICCEngineStep* const sequence[] = {s1_[0], s1_[1], s1_[2], m1_, s2_[0], s2_[1], s2_[2], table_, s3_[0]};
  uint16_t samples[kCurveSamples];
  FloatSampleBuffer buffer;
  for (uint32_t j = 0; j < kCurveSamples; ++j) {
    ClearedPixel(buffer, 16);
    buffer.Set15(0, 0, static_cast<uint16_t>(128 * j));
    buffer.Set15(0, 1, 16384);
    buffer.Set15(0, 2, 16384);
    if (toXYZ != nullptr) ApplyStepChain(toXYZ.get(), buffer.data, 1, buffer.stride);
    for (const ICCEngineStep* step : sequence) ApplyIfPresent(step, buffer);
    samples[j] = ClampedSample16(buffer, 0);
  }
  // Sampling and curve creation come before the slots are cleared: the samples need the old steps,
  // and a throw here leaves the slots intact.
  std::unique_ptr<ICCStep1DTable> curve(MakeSmallTableFromCurve(engine, 0, kCurveSamples, samples, false, true));
  s1_ = {};
  s2_ = {};
  s3_ = {};
  m1_ = nullptr;
  table_ = nullptr;
  s2_[0] = Own(curve.release());
  inputSpace_ = kSpaceLab;
}

// Treats the part from s2[0] to s4 as a function of one channel and replaces it by a matrix that
// copies this channel to three, followed by one curve for each. A Lab result is converted while
// sampling, so the plan's output is XYZ afterwards. The slots s1 and m1 are neither sampled nor
// changed.
void ICCChainPlan::CollapseToXYZCurves(QORGlobals* engine) {
  StepChainPtr toXYZ;
  if (outputSpace_ == kSpaceLab) toXYZ = MakeLabToXYZSteps(engine, white_, 0);
  const ICCEngineStep* const sequence[] = {s2_[0], table_, s3_[0], s3_[1], s3_[2], m2_, s4_[0], s4_[1], s4_[2]};
  uint16_t samples[3][kCurveSamples];
  FloatSampleBuffer buffer;
  for (uint32_t j = 0; j < kCurveSamples; ++j) {
    ClearedPixel(buffer, 16);
    buffer.Set15(0, 0, static_cast<uint16_t>(128 * j));
    for (const ICCEngineStep* step : sequence) ApplyIfPresent(step, buffer);
    if (toXYZ != nullptr) ApplyStepChain(toXYZ.get(), buffer.data, 1, buffer.stride);
    for (uint32_t c = 0; c < 3; ++c) samples[c][j] = ClampedSample16(buffer, c);
  }
  // Every new step is made before a slot changes, so that a refusal leaves the plan as it was.
  constexpr double kSpread[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  // Each of the three matrix rows picks input 0 with no offset, so all the curves see the same
  // value.
  StepChainPtr made(new (engine) ICCStep3by4Matrix(engine, kSpread, false));
  ICCStep1DTable* curves[3];
  for (uint32_t c = 0; c < 3; ++c) {
    curves[c] = MakeSmallTableFromCurve(engine, c, kCurveSamples, samples[c], false, true);
    AppendSteps(made, curves[c]);
  }
  s2_ = {};
  s3_ = {};
  s4_ = {};
  table_ = nullptr;
  m2_ = static_cast<ICCStep3by4Matrix*>(made.get());
  for (uint32_t c = 0; c < 3; ++c) s4_[c] = curves[c];
  // Ownership moves to the plan, but the steps themselves stay where they are, so the slot
  // pointers set above remain valid.
  AppendSteps(owned_, std::move(made));
  outputSpace_ = kSpaceXYZ;
}

// Flips each falling curve and undoes the flip in a neighbouring matrix or table, so the chain as
// a whole keeps its function. Complement changes the curve's output and is paired with the input
// of the next stage; Reverse changes its input and is paired with the output of the stage before.
// With a complemented curve that gave 0.75, the next stage receives 0.25 and takes it as 0.75. A
// throw leaves the flips already made in place.
void ICCChainPlan::MakeCurvesIncreasing(QORGlobals*) {
  // A 3x4 matrix has three inputs and outputs: a fourth channel's change would land on the
  // offsets.
  auto matrixChannel = [](uint32_t c) {
    if (c > 2) ThrowQORError(QOR_ERR_GEN);
  };
  auto table = [this]() -> ICCStepMDTable& {
    ICCStepMDTable* t = MDTable();
    if (t == nullptr) ThrowQORError(QOR_ERR_GEN);  // a copy step has nothing to reverse
    return *t;
  };
  auto reverseTableInput = [&](uint32_t c) {
    ICCStepMDTable& t = table();
    if (c >= t.Parameters().inputs) ThrowQORError(QOR_ERR_GEN);
    ReverseTableInput(t, c);
  };
  for (uint32_t c = 0; c < 4; ++c) {
    if (s1_[c] != nullptr && s1_[c]->IsDecreasing()) {
      matrixChannel(c);
      // The identity gives the flip a matrix to live in without otherwise changing the values.
      if (m1_ == nullptr) m1_ = NewIdentityMatrix();
      s1_[c]->Complement();
      ComplementMatrixInput(*m1_, c);
    }
    if (s2_[c] != nullptr && s2_[c]->IsDecreasing()) {
      if (m1_ == nullptr && table_ != nullptr) {
        reverseTableInput(c);
        s2_[c]->Complement();
      } else if (table_ == nullptr) {
        // With no table behind the curve, the flip goes into the matrix in front of it, hence
        // Reverse and not Complement.
        matrixChannel(c);
        if (m1_ == nullptr) m1_ = NewIdentityMatrix();
        ComplementMatrixOutputRow(*m1_, c);
        s2_[c]->Reverse();
      } else {
        reverseTableInput(c);
        s2_[c]->Complement();
      }
    }
    if (s3_[c] != nullptr && s3_[c]->IsDecreasing()) {
      if (table_ != nullptr) {
        ICCStepMDTable& t = table();
        if (c >= t.Parameters().outputs) ThrowQORError(QOR_ERR_GEN);
        ComplementTableOutput(t, c);
        s3_[c]->Reverse();
      } else {
        matrixChannel(c);
        if (m2_ == nullptr) m2_ = NewIdentityMatrix();
        s3_[c]->Complement();
        ComplementMatrixInput(*m2_, c);
      }
    }
    if (s4_[c] != nullptr && s4_[c]->IsDecreasing()) {
      matrixChannel(c);
      if (m2_ == nullptr && m3_ != nullptr) {
        s4_[c]->Complement();
        ComplementMatrixInput(*m3_, c);
      } else {
        if (m2_ == nullptr) m2_ = NewIdentityMatrix();
        ComplementMatrixOutputRow(*m2_, c);
        s4_[c]->Reverse();
      }
    }
  }
}

// Runs the steps over the stored outputs of each grid node and writes the results back in place.
// The steps are not removed, so a caller that keeps them in the chain would apply them twice. Null
// entries are skipped. Between nodes the table interpolates the finished values, so a curved step
// is matched exactly only at the nodes, up to 16-bit rounding.
void BakeStepsIntoTable(ICCStepMDTable& table, ICCEngineStep* const* steps, uint32_t count) {
  const CLUTParameterBlock& b = table.Parameters();
  const uint32_t nodes = MDTableGridCount(table);
  uint16_t* e = table.Entries16();
  // The pixel buffer below has 15 channels, which sets the limit on outputs.
  if (table.IsFloat() || b.outputs > 15) ThrowQORError(QOR_ERR_PARM);
  if (e == nullptr) return;
  FloatSampleBuffer buffer;
  for (size_t node = 0; node < nodes; ++node) {
    uint16_t* entry = e + node * b.outputs;
    ClearedPixel(buffer, 15);
    for (uint32_t c = 0; c < b.outputs; ++c) buffer.Set16(0, c, entry[c]);
    for (uint32_t i = 0; i < count; ++i) ApplyIfPresent(steps[i], buffer);
    for (uint32_t c = 0; c < b.outputs; ++c) entry[c] = ClampedSample16(buffer, c);
  }
}
