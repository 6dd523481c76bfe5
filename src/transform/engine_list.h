#pragma once
// The engines available for transforms: the built-in ICC engine, the system colour engine
// with the ICM CMMs registered with it, and the direct external CMM. An engine is (kind, CMM
// identifier within the kind). Made once per engine at first use, never rebuilt.

#include <cstdint>

#include "runtime/qor_globals.h"
#include "runtime/qor_root.h"

class QORString;

inline constexpr uint32_t kQOREngineBuiltIn = 0;
inline constexpr uint32_t kQOREngineICM = 0x69636D32;     // 'icm2'
inline constexpr uint32_t kQOREngineDirect = 0x64636D6D;  // 'dcmm'

class QOREngineListEntry : public QORRoot {
 public:
  // Takes its own reference on name.
  QOREngineListEntry(QORGlobals* engine, uint32_t kind, uint32_t cmm, QORString* name);
  ~QOREngineListEntry() override;

  uint32_t kind;
  uint32_t cmm;
  QORString* name;
  QOREngineListEntry* next = nullptr;  // owned
};

class QOREngineList : public QORRoot {
 public:
  explicit QOREngineList(QORGlobals* engine) : QORRoot(engine) {}
  ~QOREngineList() override;

  void Append(QOREngineListEntry* entry) noexcept;
  // Before the first entry at position start or later whose name does not collate before the
  // new one; a failing collation destroys the entry and passes on.
  void InsertSorted(QOREngineListEntry* entry, uint32_t start);
  // 'parm' when index is not below the count.
  QOREngineListEntry* EntryAt(uint32_t index) const;
  // Both known: true. Kind known, identifier not: identifier 0, true. Kind unknown: both 0,
  // false.
  bool ValidateChoice(uint32_t& kind, uint32_t& cmm) const;
  uint32_t Count() const noexcept { return count_; }

 private:
  uint32_t count_ = 0;
  QOREngineListEntry* first_ = nullptr;
};

QOREngineList* MakeEngineList(QORGlobals* engine);

// The engine's list, made on first use (a failure leaves none, and the next use tries again).
QOREngineList* EngineList(QORGlobals* engine);

// Kind 0 clears the identifier; otherwise the list's rule (unknown kind: the built-in engine,
// unknown identifier: the kind's default).
void ValidateEngineChoice(QORGlobals* engine, uint32_t& kind, uint32_t& cmm);
