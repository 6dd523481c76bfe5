#pragma once
// The engines available for transforms: the built-in ICC engine, Windows ICM CMMs and the
// direct external CMM. An engine is (kind, CMM identifier within the kind).

#include <cstdint>

#include "runtime/qor_globals.h"
#include "runtime/qor_root.h"

class QOREngineList : public QORRoot {
 public:
  explicit QOREngineList(QORGlobals* engine) : QORRoot(engine) {}

  // Both known: true. Kind known, identifier not: identifier 0, true. Kind unknown: both 0,
  // false.
  bool ValidateChoice(uint32_t& kind, uint32_t& cmm) const;
  uint32_t Count() const noexcept { return count_; }

 private:
  uint32_t count_ = 0;
  friend QOREngineList* MakeEngineList(QORGlobals* engine);
};

QOREngineList* MakeEngineList(QORGlobals* engine);

// The engine's list, made on first use.
QOREngineList* EngineList(QORGlobals* engine);
