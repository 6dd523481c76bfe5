/*
 * Implements the ownership and evaluation of step chains. Each step owns its successors through a
 * raw link, and evaluation hands each step's record to the ApplyStep kernel, which changes the
 * samples in place, so chain order is processing order.
 */
#include "transform/engine/engine_step.h"

#include "kernels/kernel_table.h"

ICCEngineStep::ICCEngineStep(QORGlobals* engine, ICCStepKind kind) noexcept : QORRoot(engine), kind_(kind) {}

ICCEngineStep::~ICCEngineStep() {
  // Every successor is unlinked before its deletion, so its own destructor finds nothing left to
  // delete and the stack depth stays constant.
  ICCEngineStep* rest = next_;
  next_ = nullptr;
  while (rest != nullptr) {
    ICCEngineStep* after = rest->next_;
    rest->next_ = nullptr;
    delete rest;
    rest = after;
  }
}

void ICCEngineStep::Validate(QORGlobals*) {}

ICCEngineStep* ICCEngineStep::Last() noexcept {
  ICCEngineStep* s = this;
  while (s->next_ != nullptr) s = s->next_;
  return s;
}

void AppendSteps(StepChainPtr& head, ICCEngineStep* chain) noexcept {
  if (chain == nullptr) return;
  if (!head) {
    head.reset(chain);
    return;
  }
  // The last step has no successor, so this link overwrites nothing; from here head owns chain.
  head->Last()->SetNext(chain);
}

void ApplyOneStep(const ICCEngineStep& step, float* samples, uint32_t pixels, uint32_t stride) {
  KernelTable().ApplyStep(samples, pixels, stride, &step.Record());
}

void ApplyStepChain(const ICCEngineStep* first, float* samples, uint32_t pixels, uint32_t stride) {
  const auto apply = KernelTable().ApplyStep;
  for (const ICCEngineStep* s = first; s != nullptr; s = s->Next()) apply(samples, pixels, stride, &s->Record());
}

ICCStep1toNCopy::ICCStep1toNCopy(QORGlobals* engine, uint32_t channels) noexcept
    : ICCEngineStep(engine, ICCStepKind::k1toNCopy), channels_(channels) {
  // The kernel reads the channel count from the record, IsIdentity from the member, so both are
  // set together.
  MutableRecord().kind = kStepCopyChannel0;
  MutableRecord().copy.channels = channels;
}
