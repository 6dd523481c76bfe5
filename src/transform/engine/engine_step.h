#pragma once
// One stage of an ICC engine transform. Each step carries the step record that the
// ApplyStep kernel evaluates, complete from construction on; nothing else translates steps
// into records. Steps form a singly linked chain, and a step owns the rest of the chain.

#include <cstdint>
#include <memory>

#include "kernels/pipeline_records.h"
#include "runtime/qor_root.h"

enum class ICCStepKind : uint32_t {
  k3by4Matrix = 0,
  k1toNCopy = 1,
  kSmall1DTable = 2,
  kLarge1DTable = 3,
  kMDTable = 4,
  kQxPMatrix = 5,
  kMPECurve = 6,
};

class ICCEngineStep : public QORRoot {
 public:
  // Deletes the steps behind this one too (iteratively: long chains do not recurse).
  ~ICCEngineStep() override;

  void Validate(QORGlobals* engine) override;
  // Table storage the step can give up while its transform is unloaded.
  virtual uint32_t TableByteSize() const { return 0; }
  virtual void* TableData() { return nullptr; }
  virtual void AllocateTable() {}
  virtual void FreeTable() noexcept {}
  virtual bool IsIdentity() const = 0;
  // Folds what follows into this step where the optimiser's rules allow; true on a change.
  virtual bool MergeWithNext() { return false; }

  ICCStepKind Kind() const noexcept { return kind_; }
  QORGlobals* Engine() const noexcept { return Owner(); }

  ICCEngineStep* Next() const noexcept { return next_; }
  // Links step behind this one without touching what was there (the caller keeps it).
  void SetNext(ICCEngineStep* step) noexcept { next_ = step; }
  // Unlinks and returns the rest of the chain.
  ICCEngineStep* DetachNext() noexcept {
    ICCEngineStep* n = next_;
    next_ = nullptr;
    return n;
  }
  ICCEngineStep* Last() noexcept;

  const StepRecord& Record() const noexcept { return node_.record; }
  StepListNode& Node() noexcept { return node_; }

 protected:
  ICCEngineStep(QORGlobals* engine, ICCStepKind kind) noexcept;
  StepRecord& MutableRecord() noexcept { return node_.record; }

 private:
  StepListNode node_{};
  ICCStepKind kind_;
  ICCEngineStep* next_ = nullptr;
};

// Owner of a chain (or of a half-built step) until it is handed over.
using StepChainPtr = std::unique_ptr<ICCEngineStep>;

// Appends chain at the end of the chain held by head (head may be empty).
void AppendSteps(StepChainPtr& head, ICCEngineStep* chain) noexcept;
inline void AppendSteps(StepChainPtr& head, StepChainPtr chain) noexcept { AppendSteps(head, chain.release()); }

// Runs the records of first and the steps behind it, in order, in place.
void ApplyStepChain(const ICCEngineStep* first, float* samples, uint32_t pixels, uint32_t stride);
// Runs only one step's record.
void ApplyOneStep(const ICCEngineStep& step, float* samples, uint32_t pixels, uint32_t stride);

// Copies channel 0 into channels 1 to N - 1 (record kind 22).
class ICCStep1toNCopy : public ICCEngineStep {
 public:
  static constexpr ICCStepKind kStepKind = ICCStepKind::k1toNCopy;
  ICCStep1toNCopy(QORGlobals* engine, uint32_t channels) noexcept;
  bool IsIdentity() const override { return channels_ == 1; }
  uint32_t Channels() const noexcept { return channels_; }

 private:
  uint32_t channels_;
};

// Downcasts by step kind; null when the step is of another kind (or null).
template <class T>
T* StepAs(ICCEngineStep* step) noexcept {
  return step != nullptr && step->Kind() == T::kStepKind ? static_cast<T*>(step) : nullptr;
}
template <class T>
const T* StepAs(const ICCEngineStep* step) noexcept {
  return step != nullptr && step->Kind() == T::kStepKind ? static_cast<const T*>(step) : nullptr;
}
