/*
 * Turns one profile transform into the parts of a 16-bit lut tag. DeriveLut16Params builds the
 * step chain, merges it until it is stable, classifies it as an ICCChainPlan and hands the plan to
 * FitLut16Params. That function lifts what the tag can hold outside its table (input curves, an
 * XYZ matrix, output curves) and runs the remaining steps at each grid node to fill the CLUT.
 * Slots carries the state between the two phases: a lifted step must have its slot cleared, or the
 * sampling loop would apply it a second time.
 */
#include "synthesis/lut16_params.h"

#include <algorithm>
#include <cmath>

#include "icc/color_spaces.h"
#include "icc/matrix3x4.h"
#include "icc/signatures.h"
#include "kernels/float_sample_buffer.h"
#include "profile/qor_profile.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_globals.h"
#include "transform/construction.h"
#include "transform/engine/chain_plan.h"
#include "transform/engine/matrix_step.h"
#include "transform/engine/pcs_adaptors.h"
#include "transform/engine/profile_steps.h"
#include "transform/engine/step_chain_optimizer.h"
#include "transform/engine/table_1d_step.h"
#include "transform/engine/table_steps.h"

namespace {

using CurveSet = ICCChainPlan::CurveSet;

// The plan's slots; lifting a step into the record takes it out of these, not out of the
// plan or the chain that own it.
struct Slots {
  explicit Slots(const ICCChainPlan& p)
      : s1(p.S1()), s2(p.S2()), s3(p.S3()), s4(p.S4()), m1(p.M1()), m2(p.M2()), m3(p.M3()), table(p.Table()) {}
  CurveSet s1, s2, s3, s4;
  ICCStep3by4Matrix *m1, *m2, *m3;
  ICCEngineStep* table;
};

bool Any(const CurveSet& s) {
  return std::any_of(s.begin(), s.end(), [](const ICCStep1DTable* t) { return t != nullptr; });
}

uint16_t Rounded(double v) noexcept { return uint16_t(std::clamp(std::round(v * 65535), 0.0, 65535.0)); }

// A curve of count entries: round(f(i) x 65535), half away from zero, limited to 16 bits.
template <class F>
void FillCurve(QORGlobals* engine, CurveRecord& record, uint32_t count, F&& f) {
  uint16_t* e = static_cast<uint16_t*>(engine->Allocate(2ull * count));
  for (uint32_t i = 0; i < count; ++i) e[i] = Rounded(f(i));
  record = CurveRecord{2, count, e};
}

// Runs in place on one sample. Only the first four channels have curve slots; later channels pass
// through unchanged.
void ApplyCurves(const CurveSet& set, uint32_t channels, FloatSampleBuffer& b) {
  for (uint32_t c = 0; c < channels && c < 4; ++c)
    if (set[c] != nullptr) ApplyOneStep(*set[c], b.data, 1, b.stride);
}

void ApplyIf(const ICCEngineStep* step, FloatSampleBuffer& b) {
  if (step != nullptr) ApplyOneStep(*step, b.data, 1, b.stride);
}

}  // namespace

// FitLut16Params allocates the blocks from the plan's engine, while this frees them through the
// record's allocator, so both must be the same engine.
Lut16Params::~Lut16Params() {
  QORGlobals* engine = params.allocator;
  for (CurveRecord& c : params.inputCurves) engine->Free(const_cast<void*>(c.entries));
  for (CurveRecord& c : params.outputCurves) engine->Free(const_cast<void*>(c.entries));
  engine->Free(const_cast<void*>(params.clut));
}

// Expects a fresh record, since earlier curve or table pointers in it would be overwritten without
// being freed. The table is sampled last because its content and grid depend on which steps were
// lifted before.
void FitLut16Params(ICCChainPlan& plan, Lut16Params& out, uint8_t deviceIsInput, uint8_t version4Black) {
  CTransformTagParams& p = out.params;
  QORGlobals* engine = plan.Engine();
  p.inputSpace = plan.InputSpace();
  p.outputSpace = plan.OutputSpace();
  p.inputChannels = ColorSpaceChannels(p.inputSpace);
  p.outputChannels = ColorSpaceChannels(p.outputSpace);
  const uint32_t pcs = deviceIsInput ? p.outputSpace : p.inputSpace;

  // The version 4 perceptual black becomes the version 2 black 0 (and back for PCS input).
  StepChainPtr wrapper;
  // The wrapper works on the PCS side of the chain: it converts to relative values, scales the
  // black and converts back. It therefore runs after all other steps for device input and before
  // them for PCS input.
  if (version4Black) {
    const bool xyz = pcs == kSpaceXYZ;
    wrapper = xyz ? MakeXYZToRelativeStep(engine, plan.White(), 0) : MakeLabToRelativeSteps(engine, 0);
    AppendSteps(wrapper, deviceIsInput ? MakeBlackScalingStep(engine, kQORPerceptualBlackL, 0, 0)
                                       : MakeBlackScalingStep(engine, 0, kQORPerceptualBlackL, 0));
    AppendSteps(wrapper, xyz ? MakeRelativeToXYZStep(engine, plan.White(), 0) : MakeRelativeToLabSteps(engine, 0));
  }

  Slots s(plan);
  bool oddGrid = false;
  if (deviceIsInput) {
    for (uint32_t u = 0; u < p.inputChannels && u < 4; ++u) {
      if (s.s1[u] == nullptr) continue;
      const ICCStep1DTable* c = s.s1[u];
      FillCurve(engine, p.inputCurves[u], 256, [&](uint32_t i) { return c->Evaluate(i / 255.0); });
      s.s1[u] = nullptr;
    }
  } else if (pcs == kSpaceLab) {
    // The wrapper has to run before S1, so with a wrapper the S1 curves stay in the sampled part
    // and the input curves only re-encode Lab.
    const bool lift = wrapper == nullptr && s.m1 == nullptr;
    // Unless a lifted a* curve moves the midpoint by more than 0.01, neutral colours reach the
    // table at 0.5 and need a node there.
    oddGrid = !(lift && s.s1[1] != nullptr && std::fabs(s.s1[1]->Evaluate(0.5) - 0.5) > 0.01);
    for (uint32_t u = 0; u < 3; ++u) {
      const ICCStep1DTable* c = lift ? s.s1[u] : nullptr;
      FillCurve(engine, p.inputCurves[u], 258, [&](uint32_t i) {
        // Converts version 2 Lab codes to the chain's 0..1. L* 100 is code 65280, which falls
        // exactly on entry 256 of 0..257 and gives 1.0. For a* and b*, entry i stands for code 255
        // x i, divided by 65536, so the neutral code 32768 gives 0.5.
        const double x = u == 0 ? i / 256.0 : i / 257.0 * (65535.0 / 65536.0);
        return c != nullptr ? c->Evaluate(x) : x;
      });
    }
    if (lift) s.s1 = {};
  } else {
    // With no M1 between them S1 and S2 are adjacent, so curves found in S1 can move to S2, behind
    // the matrix that is lifted next.
    if (s.m1 == nullptr)
      for (uint32_t u = 0; u < 3; ++u) std::swap(s.s1[u], s.s2[u]);
    // The tag's matrix comes before its input curves, so it can only be lifted when no curve
    // precedes it. The wrapper's matrices and then M1 are folded into one, and both are dropped
    // from the sampled part.
    if (!Any(s.s1)) {
      double a[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
      for (ICCEngineStep* step = wrapper.get(); step != nullptr; step = step->Next())
        if (const ICCStep3by4Matrix* m = StepAs<ICCStep3by4Matrix>(step)) MultiplyMatrix3x4(a, m->Matrix(), a);
      wrapper.reset();
      if (s.m1 != nullptr) MultiplyMatrix3x4(a, s.m1->Matrix(), a);
      s.m1 = nullptr;
      const double o[3] = {a[3], a[7], a[11]};
      // The tag's matrix has no offset column, so each offset o moves into the curve: the matrix
      // yields (v - o) / (1 - o) and the curve evaluates at o + (1 - o)x. With o = 0.2, a value of
      // 0.6 leaves the matrix as 0.5 and reaches the curve as 0.6 again. An offset of 1 cannot be
      // inverted and is refused.
      double scale[12] = {1 - o[0], 0, 0, o[0], 0, 1 - o[1], 0, o[1], 0, 0, 1 - o[2], o[2]};
      if (!InvertMatrix3x4(scale)) ThrowQORError(QOR_ERR_BPRO);
      double folded[12];
      MultiplyMatrix3x4(folded, scale, a);
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) p.matrix[3 * r + c] = folded[4 * r + c];
      for (uint32_t u = 0; u < 3; ++u) {
        const ICCStep1DTable* c = s.s2[u];
        FillCurve(engine, p.inputCurves[u], 256, [&](uint32_t i) {
          const double x = o[u] + (1 - o[u]) * i / 255.0;
          return c != nullptr ? c->Evaluate(x) : x;
        });
        s.s2[u] = nullptr;
      }
    }
  }
  if (!deviceIsInput) {
    // Without M2 a curve in S3 can take an empty S4 slot, from where it is lifted as an output
    // curve instead of being sampled.
    if (s.m1 == nullptr && s.m2 == nullptr)
      for (uint32_t u = 0; u < p.outputChannels && u < 4; ++u)
        if (s.s4[u] == nullptr) std::swap(s.s3[u], s.s4[u]);
    for (uint32_t u = 0; u < p.outputChannels && u < 4; ++u) {
      if (s.s4[u] == nullptr) continue;
      const ICCStep1DTable* c = s.s4[u];
      FillCurve(engine, p.outputCurves[u], 256, [&](uint32_t i) { return c->Evaluate(i / 255.0); });
      s.s4[u] = nullptr;
    }
  }

  // Two points remain only when no matrix, table or wrapper is left to sample. Otherwise the grid
  // is at least as fine as the finest axis of the chain's own table, because one count serves all
  // axes.
  uint32_t grid = 2;
  if (s.m1 != nullptr || s.table != nullptr || s.m2 != nullptr || wrapper != nullptr)
    grid = p.inputSpace == kSpaceXYZ ? 32 : (p.inputChannels == 4 ? 6 : 17);
  if (const ICCStepMDTable* t = StepAs<ICCStepMDTable>(s.table))
    for (uint32_t d = 0; d < t->Parameters().inputs; ++d) grid = std::max(grid, t->Parameters().gridPoints[d]);
  // An odd count puts a node at exactly 0.5: 33 points have 16/32, whereas 32 points only come
  // near with 15/31.
  if (oddGrid && grid % 2 == 0) ++grid;
  p.gridPoints = grid;

  // Checking after each factor keeps the 64-bit product from wrapping. A 17-point grid with three
  // inputs and outputs takes 4913 x 3 x 2 = 29478 bytes.
  uint64_t nodes = 1;
  for (uint32_t d = 0; d < p.inputChannels; ++d) {
    nodes *= grid;
    if (nodes > 0xFFFFFFFFull) ThrowQORError(QOR_ERR_BPRO);
  }
  const uint64_t entries = nodes * p.outputChannels;
  if (entries * 2 > 0xFFFFFFFFull) ThrowQORError(QOR_ERR_BPRO);
  uint16_t* table = static_cast<uint16_t*>(engine->Allocate(entries * 2));
  // Stored before sampling starts, so the record's destructor frees the table if a step throws.
  p.clut = table;

  const bool labOut = p.outputSpace == kSpaceLab && deviceIsInput;
  FloatSampleBuffer b;
  for (uint64_t node = 0; node < nodes; ++node) {
    b.Init(15, 1);
    std::fill(b.data, b.data + b.stride, 0.0f);
    uint64_t rest = node;
    // The node number is read as digits in base grid, last channel fastest: with 17 points and
    // three inputs, node 18 gives 0, 1/16, 1/16.
    for (int d = int(p.inputChannels) - 1; d >= 0; --d) {
      b.SetFloat(0, uint32_t(d), double(rest % grid) / (grid - 1));
      rest /= grid;
    }
    if (!deviceIsInput && wrapper != nullptr) ApplyStepChain(wrapper.get(), b.data, 1, b.stride);
    ApplyCurves(s.s1, p.inputChannels, b);
    ApplyIf(s.m1, b);
    ApplyCurves(s.s2, p.inputChannels, b);
    ApplyIf(s.table, b);
    ApplyCurves(s.s3, p.outputChannels, b);
    ApplyIf(s.m2, b);
    ApplyCurves(s.s4, p.outputChannels, b);
    ApplyIf(s.m3, b);
    if (deviceIsInput && wrapper != nullptr) ApplyStepChain(wrapper.get(), b.data, 1, b.stride);
    uint16_t* e = table + node * p.outputChannels;
    for (uint32_t c = 0; c < p.outputChannels; ++c) {
      const double v = b.GetFloat(0, c);
      // Version 2 Lab codes: an L* of 1.0 becomes 65280, and a neutral a* or b* of 0.5 becomes
      // 32768.
      if (labOut)
        e[c] = uint16_t(std::clamp(std::round(v * (c == 0 ? 65280.0 : 65536.0)), 0.0, 65535.0));
      else
        e[c] = uint16_t(std::clamp(b.Get16(0, c), 0, 65535));
    }
  }
}

// After a false result the record may already hold some curves or a table; its destructor frees
// them.
bool DeriveLut16Params(QORProfile* profile, uint32_t intent, uint8_t deviceIsInput, Lut16Params& out) {
  try {
    QORGlobals* engine = profile->Engine();
    uint32_t pcs = 0;
    int32_t illuminant[3] = {0, 0, 0};
    StepChainPtr chain = MakeProfileSteps(profile, deviceIsInput ? 0 : 1, intent, pcs, illuminant, 0, 0, 0, 0);
    const uint32_t space = profile->Header().colorSpace;
    const uint32_t in = deviceIsInput ? space : pcs, outSpace = deviceIsInput ? pcs : space;
    ICCEngineStep* head = chain.release();
    // A merge can produce an identity step, and removing that can make new neighbours, so pruning
    // and merging repeat until a pass merges nothing. The chain pointer gives up ownership
    // meanwhile because the head may change.
    for (bool merged = true; merged;) {
      head = PruneIdentitySteps(head);
      merged = false;
      for (ICCEngineStep* step = head; step != nullptr; step = step->Next())
        if (!step->IsIdentity() && step->MergeWithNext()) merged = true;
    }
    if (in == FourCC("GRAY") && head != nullptr) CollapseGrayChain(head, outSpace);
    chain.reset(head);
    ICCChainPlan plan(engine, in, outSpace, illuminant, chain.get());
    // The major version is the top byte, so 0x04200000 gives 4. Only intents 0 and 2 get the black
    // scaling.
    const uint8_t v4 = (profile->Header().version >> 24) > 2 && (intent == 0 || intent == 2);
    FitLut16Params(plan, out, deviceIsInput, v4);
    return true;
  } catch (const QORException& e) {
    RethrowIfResourceError(e);
    return false;
  }
}
