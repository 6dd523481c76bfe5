#pragma once
// Per-channel curve steps: the small table (2049 entries at x = i/2048, optionally with a
// formula the kernel evaluates instead) and the large table (n + 1 entries at x = i/n).
// Storage holds a guard before entry 0 and one after the last entry, each equal to its
// neighbour; every write of an end entry writes its guard too.

#include <cstdint>

#include "transform/engine/engine_step.h"

struct QOROutputBuffer;

class ICCStep1DTable : public ICCEngineStep {
 public:
  virtual bool IsDecreasing() const;
  // y becomes 1 - y.
  virtual void Complement();
  // Reverses the whole storage, guards included.
  virtual void Reverse();
  virtual void Invert() = 0;
  // Linear interpolation; the end segments extrapolate outside [0, 1].
  virtual double Evaluate(double x) const;
  virtual uint32_t Channel() const = 0;
  virtual int32_t LastIndex() const = 0;
  // Same class and last index, every entry exactly equal.
  virtual bool Equals(const ICCStep1DTable* other) const;
  // The table as a PostScript procedure of 257 values.
  virtual void WritePostScript(QOROutputBuffer& out) const;
  // Fixed values have 20 fraction bits; clamped to [-1/64, 1 + 1/64].
  virtual void SetEntryFixed(uint32_t index, int32_t value);
  virtual int32_t GetEntryFixed(uint32_t index) const;
  // Clamped to [-1, 2].
  virtual void SetEntry(uint32_t index, double value);
  virtual double GetEntry(uint32_t index) const;

  uint32_t EndIndex() const { return static_cast<uint32_t>(LastIndex()); }
  // Variant 0 (table), 1..4 (formulas, small tables only) or 5 (power-law continuation).
  virtual uint32_t Variant() const noexcept = 0;
  // Entries as a pointer to element 0 (the leading guard); last + 3 elements.
  virtual float* Elements() const noexcept = 0;
  // Continuation block g, a, b, c of variant 5, and the limit index of the record.
  virtual float* PowerContinuation() noexcept = 0;
  virtual uint32_t LimitIndex() const noexcept = 0;
  virtual void SetLimitIndex(uint32_t limit) noexcept = 0;

 protected:
  ICCStep1DTable(QORGlobals* engine, ICCStepKind kind) noexcept : ICCEngineStep(engine, kind) {}
  // The table replaced by its inverse (running maximum, then a walk over the cells).
  void InvertEntries();
  // Variant 5 after the entries were inverted: new limit and inverted continuation.
  void InvertContinuation();
};

// The 1D table behind a step of either table kind, else null.
ICCStep1DTable* As1DTable(ICCEngineStep* step) noexcept;
const ICCStep1DTable* As1DTable(const ICCEngineStep* step) noexcept;

class ICCStepSmall1DTable : public ICCStep1DTable {
 public:
  static constexpr ICCStepKind kStepKind = ICCStepKind::kSmall1DTable;
  static constexpr uint32_t kLast = 2048;
  static constexpr uint32_t kStorageBytes = 8224;

  // Allocates the storage (contents undefined); 'memF' when refused.
  ICCStepSmall1DTable(QORGlobals* engine, uint32_t channel, uint32_t variant);
  ~ICCStepSmall1DTable() override;

  uint32_t TableByteSize() const override { return kStorageBytes; }
  void* TableData() override { return storage_; }
  void AllocateTable() override;
  void FreeTable() noexcept override;
  bool IsIdentity() const override;
  bool MergeWithNext() override;

  void Invert() override;
  uint32_t Channel() const override { return channel_; }
  int32_t LastIndex() const override { return kLast; }

  uint32_t Variant() const noexcept override { return variant_; }
  void SetVariant(uint32_t variant) noexcept;
  float* Elements() const noexcept override { return storage_; }
  // g, a, b, c, d, e, f and the mirror value (twice the curve's value at 0).
  float* CurveParameters() noexcept { return curve_; }
  const float* CurveParameters() const noexcept { return curve_; }
  float* PowerContinuation() noexcept override { return power_; }
  uint32_t LimitIndex() const noexcept override { return Record().smallTable.limitIndex; }
  void SetLimitIndex(uint32_t limit) noexcept override { MutableRecord().smallTable.limitIndex = limit; }

 private:
  void WriteRecord() noexcept;

  uint32_t variant_;
  float curve_[8] = {};
  float power_[4] = {};
  uint32_t channel_;
  float* storage_ = nullptr;
};

// A small table for channel with the given variant; entries undefined until filled.
ICCStepSmall1DTable* MakeSmall1DTableStep(QORGlobals* engine, uint32_t channel, uint32_t variant);

// The storage of a large table: n + 8 floats from the engine allocator.
struct ICCLargeTableData {
  QORGlobals* engine;
  uint32_t last;
  float* elements;
};

class ICCStepLarge1DTable : public ICCStep1DTable {
 public:
  static constexpr ICCStepKind kStepKind = ICCStepKind::kLarge1DTable;

  // Entries undefined until filled; 'bPro' when last + 8 overflows, 'memF' when refused.
  ICCStepLarge1DTable(QORGlobals* engine, uint32_t channel, uint32_t last, uint32_t variant);
  ~ICCStepLarge1DTable() override;

  void* TableData() override { return data_; }
  bool IsIdentity() const override { return false; }
  bool MergeWithNext() override;

  void Invert() override;
  uint32_t Channel() const override { return channel_; }
  int32_t LastIndex() const override { return static_cast<int32_t>(last_); }

  uint32_t Variant() const noexcept override { return variant_; }
  float* Elements() const noexcept override { return data_->elements; }
  float* PowerContinuation() noexcept override { return power_; }
  uint32_t LimitIndex() const noexcept override { return Record().largeTable.limitIndex; }
  void SetLimitIndex(uint32_t limit) noexcept override { MutableRecord().largeTable.limitIndex = limit; }

 private:
  uint32_t channel_;
  uint32_t last_;
  ICCLargeTableData* data_ = nullptr;
  uint32_t variant_;
  float power_[4] = {};
};

// Writes the procedure text of a table (the PostScript writers provide it).
void WriteTablePostScriptProcedure(const ICCStep1DTable& table, QOROutputBuffer& out);
