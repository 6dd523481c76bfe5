// Look-ups of installed profiles by ID and by description.

#include <cstring>

#include "profile/builtin_profiles.h"
#include "profile/file_profile.h"
#include "profile/qor_profile.h"
#include "runtime/qor_string.h"
#include "system/qor_database.h"

namespace {

// Built-in entries are made from their code and the others from their path. A null result becomes
// QOR_ERR_UPRC, so a caller of the look-ups sees null only when no entry matched.
QORProfile* EntryProfile(QORGlobals* engine, const QORDatabaseEntry& entry) {
  QORProfile* p = entry.IsBuiltIn() ? BuiltInProfile(engine, entry.code) : MakeFileProfile(engine, entry.path);
  if (p == nullptr) ThrowQORError(QOR_ERR_UPRC);
  return p;
}

}  // namespace

QORProfile* QORDatabase::FindByID(QORGlobals* engine, const uint8_t id[16]) const {
  struct Pass {
    bool usableOnly;
    bool duplicatesToo;
  };
  // Each pass walks the whole list, so a usable duplicate at index 5 wins over an entry with an
  // unusable ID at index 0. An entry with an unusable ID is taken only when no usable one matches.
  static const Pass kPasses[] = {{true, false}, {true, true}, {false, false}, {false, true}};
  for (const Pass& pass : kPasses) {
    for (uint32_t i = 0; i < entryCount_; ++i) {
      const QORDatabaseEntry& e = entries_[i];
      if (pass.usableOnly && !e.idUsable) continue;
      if (!pass.duplicatesToo && e.duplicate) continue;
      if (std::memcmp(e.id, id, 16) == 0) return EntryProfile(engine, e);
    }
  }
  return nullptr;
}

QORProfile* QORDatabase::FindByDescription(QORGlobals* engine, QORString* description) const {
  using Test = bool (*)(const QORString* entry, const QORString* given);
  static const Test kTests[] = {
      [](const QORString* e, const QORString* g) { return e->Equals(g); },
      [](const QORString* e, const QORString* g) { return e->SameASCII(g); },
      [](const QORString* e, const QORString* g) { return e->EqualsASCIIText(g); },
  };
  // The test is the outer loop, so an equal description at the end of the list beats a looser
  // match at its start. Duplicates are passed over in every round.
  for (uint32_t t = 0; t < 3; ++t) {
    // A description with Unicode text is matched by equality alone.
    if (t == 1 && description->HasUnicode()) break;
    for (uint32_t i = 0; i < entryCount_; ++i) {
      const QORDatabaseEntry& e = entries_[i];
      if (!e.duplicate && kTests[t](e.description, description)) return EntryProfile(engine, e);
    }
  }
  return nullptr;
}
