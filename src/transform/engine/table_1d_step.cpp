/*
 * Stores, reads and evaluates the curve tables, and keeps the step record that describes them in
 * line with the object. Shared operations go through GetEntry and SetEntry, which check the index
 * and shift it past the leading guard, so they work for small and large tables alike. A record
 * holds raw pointers into the step's storage and members, so the small table rewrites it whenever
 * its variant or storage changes. Tables come with undefined contents and must be filled before
 * they are read.
 */
#include "transform/engine/table_1d_step.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "runtime/qor_exception.h"
#include "runtime/qor_globals.h"

ICCStep1DTable* As1DTable(ICCEngineStep* step) noexcept {
  if (step == nullptr) return nullptr;
  const ICCStepKind k = step->Kind();
  return k == ICCStepKind::kSmall1DTable || k == ICCStepKind::kLarge1DTable ? static_cast<ICCStep1DTable*>(step)
                                                                            : nullptr;
}

const ICCStep1DTable* As1DTable(const ICCEngineStep* step) noexcept {
  return As1DTable(const_cast<ICCEngineStep*>(step));
}

// Compares the two end entries alone; a table with equal ends does not count as decreasing,
// whatever lies between.
bool ICCStep1DTable::IsDecreasing() const { return GetEntry(0) > GetEntry(EndIndex()); }

void ICCStep1DTable::Complement() {
  const uint32_t last = EndIndex();
  // 1 - y maps the range [-1, 2] onto itself, so the clamp in SetEntry does not alter a result.
  for (uint32_t i = 0; i <= last; ++i) SetEntry(i, 1.0 - GetEntry(i));
}

void ICCStep1DTable::Reverse() {
  float* e = Elements();
  // The range spans last + 1 entries and two guards. Since a guard equals its neighbour, it still
  // does after the reversal.
  std::reverse(e, e + EndIndex() + 3);
}

double ICCStep1DTable::Evaluate(double x) const {
  const uint32_t last = EndIndex();
  const double p = x * last;
  uint32_t i;
  // The negated test also sends NaN to segment 0, before any conversion to an integer. Outside [0,
  // 1] the first or last segment is kept and p - i leaves its usual range: x = 1.5 on 2048
  // segments gives p = 3072, i = 2047 and a factor of 1025.
  if (!(p >= 0.0))
    i = 0;
  else if (p >= double(last - 1))
    i = last - 1;
  else
    i = static_cast<uint32_t>(p);
  const double lo = GetEntry(i);
  return lo + (GetEntry(i + 1) - lo) * (p - i);
}

bool ICCStep1DTable::Equals(const ICCStep1DTable* other) const {
  if (other == nullptr || other->Kind() != Kind() || other->LastIndex() != LastIndex()) return false;
  const uint32_t last = EndIndex();
  for (uint32_t i = 0; i <= last; ++i)
    if (GetEntry(i) != other->GetEntry(i)) return false;
  return true;
}

void ICCStep1DTable::WritePostScript(QOROutputBuffer& out) const { WriteTablePostScriptProcedure(*this, out); }

void ICCStep1DTable::SetEntryFixed(uint32_t index, int32_t value) {
  if (index > EndIndex()) ThrowQORError(QOR_ERR_PARM);
  // The limits are -1/64 and 1 + 1/64 in units of 1/1048576. These integers fit the 24-bit
  // precision of a float, so GetEntryFixed returns exactly the clamped value.
  const int32_t v = std::clamp<int32_t>(value, -16384, 1064960);
  const float f = static_cast<float>(v) * (1.0f / 1048576.0f);
  float* e = Elements();
  e[index + 1] = f;
  // With last = 0 both guard writes apply to the same entry, hence two separate tests.
  if (index == 0) e[0] = f;
  if (index == EndIndex()) e[index + 2] = f;
}

int32_t ICCStep1DTable::GetEntryFixed(uint32_t index) const {
  if (index > EndIndex()) ThrowQORError(QOR_ERR_PARM);
  // Entries written through SetEntry may reach from -1 to 2, so the result can lie outside the
  // limits of SetEntryFixed, up to 2097152.
  const float scaled = Elements()[index + 1] * 1048576.0f;
  return static_cast<int32_t>(std::round(scaled));
}

void ICCStep1DTable::SetEntry(uint32_t index, double value) {
  if (index > EndIndex()) ThrowQORError(QOR_ERR_PARM);
  // NaN stores as -1 rather than travelling on into fixed-point conversions.
  const double v = std::isnan(value) ? -1.0 : std::clamp(value, -1.0, 2.0);
  const float f = static_cast<float>(v);
  float* e = Elements();
  e[index + 1] = f;
  if (index == 0) e[0] = f;
  if (index == EndIndex()) e[index + 2] = f;
}

double ICCStep1DTable::GetEntry(uint32_t index) const {
  if (index > EndIndex()) ThrowQORError(QOR_ERR_PARM);
  return Elements()[index + 1];
}

// Small tables.

ICCStepSmall1DTable::ICCStepSmall1DTable(QORGlobals* engine, uint32_t channel, uint32_t variant)
    : ICCStep1DTable(engine, ICCStepKind::kSmall1DTable), variant_(variant), channel_(channel) {
  // 8224 bytes are 2056 floats, of which the 2049 entries and two guards take 2051.
  storage_ = static_cast<float*>(engine->Allocate(kStorageBytes));
  WriteRecord();
}

ICCStepSmall1DTable::~ICCStepSmall1DTable() { FreeTable(); }

// Copies the object's state into the record. The table pointer goes to entry 0, past the guard,
// and curve and power point at arrays inside this object, so later changes to those values need no
// new record. The limit index is not touched here.
void ICCStepSmall1DTable::WriteRecord() noexcept {
  StepRecord& r = MutableRecord();
  r.kind = kStepCurve + variant_;
  r.smallTable.channel = channel_;
  r.smallTable.table = storage_ != nullptr ? storage_ + 1 : nullptr;
  r.smallTable.curve = curve_;
  r.smallTable.power = power_;
}

void ICCStepSmall1DTable::SetVariant(uint32_t variant) noexcept {
  variant_ = variant;
  WriteRecord();
}

void ICCStepSmall1DTable::AllocateTable() {
  if (storage_ == nullptr) storage_ = static_cast<float*>(Engine()->Allocate(kStorageBytes));
  // The record is rewritten because new storage may have a new address; existing storage and its
  // entries are kept.
  WriteRecord();
}

void ICCStepSmall1DTable::FreeTable() noexcept {
  if (storage_ == nullptr) return;
  Engine()->Free(storage_);
  storage_ = nullptr;
  // The record's pointer is cleared together with storage_, so it does not refer to freed memory.
  // A second call returns early.
  MutableRecord().smallTable.table = nullptr;
}

bool ICCStepSmall1DTable::IsIdentity() const {
  if (storage_ == nullptr) return false;
  switch (variant_) {
    case 1:
      return curve_[0] == 1.0f;
    case 4:
      // With g = a = c = 1 and b = e = f = 0 both parts reduce to y = x, so the breakpoint d in
      // curve_[4] does not matter.
      return curve_[0] == 1.0f && curve_[1] == 1.0f && curve_[2] == 0.0f && curve_[3] == 1.0f &&
             curve_[5] == 0.0f && curve_[6] == 0.0f;
    case 0:
    case 5:
      // Variants 0 and 5 have no full formula, so the entries decide; i / 2048 is exact in a
      // float, and an identity filled by ResetToIdentity passes.
      for (uint32_t i = 0; i <= kLast; ++i)
        if (std::fabs(double(storage_[i + 1]) - i / 2048.0) > 1e-8) return false;
      return true;
    default:
      return false;
  }
}

ICCStepSmall1DTable* MakeSmall1DTableStep(QORGlobals* engine, uint32_t channel, uint32_t variant) {
  return new (engine) ICCStepSmall1DTable(engine, channel, variant);
}

// Large tables.

ICCStepLarge1DTable::ICCStepLarge1DTable(QORGlobals* engine, uint32_t channel, uint32_t last, uint32_t variant)
    : ICCStep1DTable(engine, ICCStepKind::kLarge1DTable), channel_(channel), last_(last), variant_(variant) {
  if (last > UINT32_MAX - 8) ThrowQORError(QOR_ERR_BPRO);
  auto* data = new (std::nothrow) ICCLargeTableData{engine, last, nullptr};
  if (data == nullptr) ThrowQORError(QOR_ERR_MEMF);
  // The destructor does not run when a constructor throws, so the block is deleted here before the
  // error travels on.
  try {
    data->elements = static_cast<float*>(engine->Allocate((uint64_t(last) + 8) * sizeof(float)));
  } catch (...) {
    delete data;
    throw;
  }
  data_ = data;
  StepRecord& r = MutableRecord();
  // A large table has two record kinds: variant 5 selects the one with a continuation, and any
  // other value the plain table.
  r.kind = variant == 5 ? kStepTablePower : kStepTable;
  r.largeTable.channel = channel;
  r.largeTable.last = last;
  r.largeTable.table = data->elements + 1;
  r.largeTable.power = power_;
}

ICCStepLarge1DTable::~ICCStepLarge1DTable() {
  if (data_ != nullptr) {
    // The elements go back to the engine noted in the block at allocation, before the block that
    // holds their pointer is deleted.
    data_->engine->Free(data_->elements);
    delete data_;
  }
}
