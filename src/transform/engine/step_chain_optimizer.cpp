/*
 * Shortens a step chain without building a new one, except for gray input. OptimizeStepChain
 * alternates two moves until nothing changes: it deletes identity steps, then lets each remaining
 * step try to fold itself with a later one through MergeWithNext. A step whose work has moved
 * elsewhere is reset to identity, not unlinked, so the walk along the chain stays valid and the
 * next round deletes it. A gray chain may afterwards be replaced by sampled tables.
 */
#include "transform/engine/step_chain_optimizer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "icc/color_spaces.h"
#include "icc/matrix3x4.h"
#include "kernels/float_sample_buffer.h"
#include "qor/fourcc.h"
#include "transform/engine/matrix_step.h"
#include "transform/engine/table_1d_makers.h"
#include "transform/engine/table_1d_step.h"

namespace {

// Repeats, while folding, the clamp that lay between the two steps in the unfolded chain.
double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

}  // namespace

bool ICCStep3by4Matrix::MergeWithNext() {
  ICCStep3by4Matrix* next = StepAs<ICCStep3by4Matrix>(Next());
  // Merged, a clamping pair loses the clamp between the two: the connection-space adaptors
  // rely on it, carrying values that leave the range for a moment into the next matrix.
  if (next == nullptr || next->Unclamped() != Unclamped()) return false;
  double product[12];
  // This step runs first, so its matrix is the right-hand factor of the product.
  MultiplyMatrix3x4(product, next->Matrix(), Matrix());
  SetMatrix(product);
  static constexpr double kIdentity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  next->SetMatrix(kIdentity);
  return true;
}

// Looks along the chain for a step that touches the same channel, passing plain tables of other
// channels because they leave this one alone. It then absorbs a small table, moves into a large
// one, or takes over the channel's scale and offset from a clamping matrix.
bool ICCStepSmall1DTable::MergeWithNext() {
  if (variant_ != 0) return false;
  // The kernel clamps this table's output, so what follows sees values in [0, 1] only.
  for (ICCEngineStep* s = Next(); s != nullptr; s = s->Next()) {
    if (auto* t = StepAs<ICCStepSmall1DTable>(s)) {
      if (t->Variant() != 0) return false;
      if (t->Channel() != channel_) continue;
      // An entry of 0.25 becomes whatever t gives for 0.25.
      for (uint32_t i = 0; i <= kLast; ++i) SetEntry(i, t->Evaluate(Clamp01(GetEntry(i))));
      ResetToIdentity(*t);
      return true;
    }
    if (auto* t = StepAs<ICCStepLarge1DTable>(s)) {
      if (t->Variant() == 5) return false;
      if (t->Channel() != channel_) continue;
      const uint32_t n = t->EndIndex();
      std::vector<double> values(size_t(n) + 1);
      // The results are gathered first because t is read by interpolation and overwriting it in
      // the same loop would corrupt later reads. Folding into the large table keeps its finer
      // grid.
      for (uint32_t j = 0; j <= n; ++j) values[j] = t->Evaluate(Clamp01(Evaluate(double(j) / n)));
      for (uint32_t j = 0; j <= n; ++j) t->SetEntry(j, values[j]);
      ResetToIdentity(*this);
      return true;
    }
    if (As1DTable(s) != nullptr) return false;
    auto* m = StepAs<ICCStep3by4Matrix>(s);
    if (m == nullptr || m->Unclamped()) return false;
    const uint32_t c = channel_;
    const int32_t* fixed = m->FixedCoefficients();
    // The matrix does not read this channel, as it lies beyond its three inputs or its column is
    // zero, so the table has no effect.
    if (c >= 3 || (fixed[c] == 0 && fixed[3 + c] == 0 && fixed[6 + c] == 0)) {
      ResetToIdentity(*this);
      return true;
    }
    if (m->Next() != nullptr && StepAs<ICCStep3by4Matrix>(m->Next()) != nullptr) return false;
    // Row c and column c must be zero off the diagonal; otherwise the channel mixes with others
    // and its scale cannot move into a single curve.
    for (uint32_t k = 0; k < 3; ++k)
      if (k != c && (fixed[3 * c + k] != 0 || fixed[3 * k + c] != 0)) return false;
    double matrix[12];
    CopyMatrix3x4(matrix, m->Matrix());
    const double scale = matrix[4 * c + c], offset = matrix[4 * c + 3];
    // Nothing is left to move. A fold leaves exactly 1 and 0 here, so returning true would keep
    // the optimizer looping for ever.
    if (scale == 1.0 && offset == 0.0) return false;
    // Scaled after the clamp this table's kernel applies, as the unfolded chain did.
    for (uint32_t i = 0; i <= kLast; ++i) SetEntry(i, scale * Clamp01(GetEntry(i)) + offset);
    // The table now carries scale and offset: with 0.5 and 0.25 an entry of 1 has become 0.75, and
    // the matrix passes the channel on unchanged.
    matrix[4 * c + c] = 1.0;
    matrix[4 * c + 3] = 0.0;
    m->SetMatrix(matrix);
    return true;
  }
  return false;
}

// Absorbs a later small table of the same channel and keeps this table's own number of entries. A
// second large table on the channel, or a matrix, ends the search.
bool ICCStepLarge1DTable::MergeWithNext() {
  if (variant_ == 5) return false;
  for (ICCEngineStep* s = Next(); s != nullptr; s = s->Next()) {
    if (auto* t = StepAs<ICCStepLarge1DTable>(s)) {
      if (t->Channel() == channel_) return false;
      continue;
    }
    auto* t = StepAs<ICCStepSmall1DTable>(s);
    if (t == nullptr || t->Variant() != 0) return false;
    if (t->Channel() != channel_) continue;
    for (uint32_t i = 0; i <= last_; ++i) SetEntry(i, t->Evaluate(Clamp01(GetEntry(i))));
    ResetToIdentity(*t);
    return true;
  }
  return false;
}

ICCEngineStep* PruneIdentitySteps(ICCEngineStep* first) noexcept {
  ICCEngineStep* head = nullptr;
  ICCEngineStep* tail = nullptr;
  ICCEngineStep* s = first;
  while (s != nullptr) {
    // Detaching first lets s be deleted while the rest of the chain is still held.
    ICCEngineStep* rest = s->DetachNext();
    if (s->IsIdentity()) {
      delete s;
    } else {
      if (tail == nullptr)
        head = s;
      else
        tail->SetNext(s);
      tail = s;
    }
    s = rest;
  }
  return head;
}

void OptimizeStepChain(ICCEngineStep*& head, uint32_t inputSpace, uint32_t outputSpace, bool overRange,
                       bool grayToK) {
  for (;;) {
    if (head == nullptr) break;
    if (head->IsIdentity()) {
      ICCEngineStep* rest = head->DetachNext();
      delete head;
      head = PruneIdentitySteps(rest);
      if (head == nullptr) break;
    } else {
      head->SetNext(PruneIdentitySteps(head->DetachNext()));
    }
    bool changed = false;
    // Steps that an earlier merge of this round turned into identities are skipped. A merge may
    // report true only if it made progress, or the outer loop does not end.
    for (ICCEngineStep* s = head; s != nullptr; s = s->Next())
      if (!s->IsIdentity() && s->MergeWithNext()) changed = true;
    if (!changed) break;
  }
  // Sampling covers gray values from 0 to 1 only, so over-range chains keep their steps.
  if (inputSpace == FourCC("GRAY") && !overRange && !grayToK) CollapseGrayChain(head, outputSpace);
}

void CollapseGrayChain(ICCEngineStep*& head, uint32_t outputSpace) {
  const uint32_t n = ColorSpaceChannels(outputSpace);
  QORGlobals* engine = nullptr;
  if (head == nullptr) return;
  engine = head->Engine();
  std::vector<std::unique_ptr<ICCStepSmall1DTable>> tables;
  for (uint32_t k = 0; k < n; ++k) tables.emplace_back(MakeSmall1DTableStep(engine, k, 0));

  FloatSampleBuffer buffer;
  buffer.Init(15, 1);
  bool equal = true;
  // One sample for each of the 2049 table entries; i = 1024 is gray 0.5.
  for (uint32_t i = 0; i <= 2048; ++i) {
    // The chain works in place on this one pixel, so the previous round's outputs must be cleared.
    for (uint32_t c = 0; c < buffer.stride; ++c) buffer.At(0, c) = 0.0f;
    buffer.SetFloat(0, 0, i / 2048.0);
    ApplyStepChain(head, buffer.data, 1, buffer.stride);
    const int32_t v0 = buffer.Get20Fixed(0, 0);
    for (uint32_t k = 0; k < n; ++k) {
      const int32_t v = buffer.Get20Fixed(0, k);
      tables[k]->SetEntryFixed(i, v);
      // Outputs count as equal within one fixed-point unit; the 64-bit difference cannot overflow.
      if (std::llabs(int64_t(v) - v0) > 1) equal = false;
    }
  }

  StepChainPtr chain;
  if (n == 1) {
    AppendSteps(chain, tables[0].release());
  } else if (equal) {
    // Equal outputs need one lookup before the copy; otherwise the gray value is copied first and
    // each channel gets its own table.
    StepChainPtr table0(tables[0].release());
    StepChainPtr copyStep(new (engine) ICCStep1toNCopy(engine, n));
    AppendSteps(chain, std::move(table0));
    AppendSteps(chain, std::move(copyStep));
  } else {
    AppendSteps(chain, new (engine) ICCStep1toNCopy(engine, n));
    for (auto& t : tables) AppendSteps(chain, t.release());
  }
  // The old chain goes only once the new one is complete, so an exception before this point leaves
  // head intact.
  delete head;
  head = chain.release();
}
