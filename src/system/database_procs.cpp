#include "system/database_procs.h"

#include <cstring>
#include <vector>

#include "profile/builtin_profiles.h"
#include "profile/file_profile.h"
#include "profile/profile_procs_seams.h"
#include "profile/qor_profile.h"
#include "runtime/proc_wrappers.h"
#include "runtime/qor_string.h"
#include "system/profile_folder_scan.h"
#include "transform/engine_list.h"

namespace {

bool IsNullID(const uint8_t* id) {
  static const uint8_t kZero[16] = {};
  return std::memcmp(id, kZero, 16) == 0;
}

// The installed profile of the same description, for the profile procedures below.
QORProfile* InstalledByDescription(QORGlobals* engine, QORProfile* profile) {
  QORRef<QORString> description(profile->Description());
  return FindByDescription(Database(engine), description.Get());
}

}  // namespace

void InstallDatabaseFinder() noexcept { SetInstalledProfileFinder(&InstalledByDescription); }

QORProfile* EntryProfile(const QORDatabaseEntry& entry) {
  QORProfile* p = entry.IsBuiltIn() ? BuiltInProfile(entry.engine, entry.code) : MakeFileProfile(entry.engine, entry.path);
  if (p == nullptr) ThrowQORError(QOR_ERR_UPRC);
  return p;
}

QORProfile* FindByID(QORDatabase* database, const uint8_t id[16]) {
  struct Pass {
    bool usableOnly;
    bool duplicatesToo;
  };
  static const Pass kPasses[] = {{true, false}, {true, true}, {false, false}, {false, true}};
  for (const Pass& pass : kPasses) {
    for (uint32_t i = 0; i < database->EntryCount(); ++i) {
      const QORDatabaseEntry& e = database->Entry(i);
      if (pass.usableOnly && !e.idUsable) continue;
      if (!pass.duplicatesToo && e.duplicate) continue;
      if (std::memcmp(e.id, id, 16) == 0) return EntryProfile(e);
    }
  }
  return nullptr;
}

QORProfile* FindByDescription(QORDatabase* database, QORString* description) {
  using Test = bool (*)(const QORString* entry, const QORString* given);
  static const Test kTests[] = {
      [](const QORString* e, const QORString* g) { return e->Equals(g); },
      [](const QORString* e, const QORString* g) { return e->SameASCII(g); },
      [](const QORString* e, const QORString* g) { return e->EqualsASCIIText(g); },
  };
  for (uint32_t t = 0; t < 3; ++t) {
    // A description with Unicode text is matched by equality alone.
    if (t == 1 && description->HasUnicode()) break;
    for (uint32_t i = 0; i < database->EntryCount(); ++i) {
      const QORDatabaseEntry& e = database->Entry(i);
      if (!e.duplicate && kTests[t](e.description, description)) return EntryProfile(e);
    }
  }
  return nullptr;
}

uint32_t BuildDatabase(QORGlobals* engine, QORDatabaseProgress progress, void* refcon) {
  return QORImplementation([&] {
    ValidateGlobals(engine);
    QOREngineLock hold(engine);
    RebuildDatabase(engine, progress, refcon);
    EngineList(engine);
  });
}

uint32_t SetBuildDatabaseUserPrefs(QORGlobals* engine, void** folders, uint32_t count, uint8_t onlyUserFolders) {
  return QORImplementation([&] {
    ValidateGlobals(engine);
    if (count != 0 && folders == nullptr) ThrowQORError(QOR_ERR_PARM);
    QOREngineLock hold(engine);
    std::vector<QORString*> strings(count);
    for (uint32_t i = 0; i < count; ++i) strings[i] = ValidateObjectAs<QORString>(folders[i], engine);
    SetUserProfileFolders(engine, strings.data(), count, onlyUserFolders);
  });
}

uint32_t ProfileFromID(QORGlobals* engine, void** outProfile, const uint8_t* id) {
  if (outProfile == nullptr) return QOR_ERR_PARM;
  const uint32_t code = QORImplementation([&] {
    ValidateGlobals(engine);
    if (id == nullptr || IsNullID(id)) ThrowQORError(QOR_ERR_PARM);
    QOREngineLock hold(engine);
    QORProfile* found = FindByID(Database(engine), id);
    if (found == nullptr && !Database(engine)->AllEntriesHaveIDs()) {
      DeleteDatabaseIfIdle(engine);
      engine->IdentifiersWanted() = 1;
      found = FindByID(Database(engine), id);
    }
    if (found == nullptr) ThrowQORError(QOR_ERR_MISP);
    *outProfile = static_cast<QORPooled*>(found);
  });
  if (code != 0 && code != QOR_ERR_GEN) *outProfile = nullptr;
  return code;
}

uint32_t ProfileFromDescription(QORGlobals* engine, void** outProfile, void* description) {
  if (outProfile == nullptr) return QOR_ERR_PARM;
  const uint32_t code = QORImplementation([&] {
    QORString* given = ValidateObjectAs<QORString>(description, engine);
    QOREngineLock hold(engine);
    QORProfile* found = FindByDescription(Database(engine), given);
    if (found == nullptr) ThrowQORError(QOR_ERR_MISP);
    *outProfile = static_cast<QORPooled*>(found);
  });
  if (code != 0 && code != QOR_ERR_GEN) *outProfile = nullptr;
  return code;
}
