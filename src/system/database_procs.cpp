/*
 * Builds the profile database, looks installed profiles up in it by ID or description, and makes
 * and reads profile lists, all for callers that hold only handles. The bodies run inside Procedure
 * or OutProcedure, which turn a thrown code into the return value. Handles are checked first, and
 * the engine lock is held while the database or a list is used. The look-ups fetch the database
 * through Database(engine) at the moment of use, because it may be replaced between two calls, and
 * answer QOR_ERR_MISP when nothing matches.
 */
#include "system/database_procs.h"

#include <cstring>
#include <vector>

#include "profile/profile_procs_seams.h"
#include "profile/qor_profile.h"
#include "runtime/procedure_frame.h"
#include "runtime/qor_string.h"
#include "system/profile_folder_scan.h"
#include "system/qor_profile_list.h"
#include "transform/engine_list.h"

namespace {

bool IsNullID(const uint8_t* id) {
  static const uint8_t kZero[16] = {};
  return std::memcmp(id, kZero, 16) == 0;
}

// The installed profile of the same description, for the profile procedures.
QORProfile* InstalledByDescription(QORGlobals* engine, QORProfile* profile) {
  // The holder gives the description back on every way out, also when the look-up throws.
  QORRef<QORString> description(profile->Description());
  return Database(engine)->FindByDescription(engine, description.Get());
}

}  // namespace

void InstallDatabaseFinder() noexcept { SetInstalledProfileFinder(&InstalledByDescription); }

uint32_t BuildDatabase(QORGlobals* engine, QORDatabaseProgressProc progress, void* refcon) {
  return Procedure([&] {
    ValidateGlobals(engine);
    QOREngineLock hold(engine);
    RebuildDatabase(engine, progress, refcon);
    EngineList(engine);
  });
}

uint32_t SetBuildDatabaseUserPrefs(QORGlobals* engine, QORStringRef* folders, uint32_t count, uint8_t onlyUserFolders) {
  return Procedure([&] {
    ValidateGlobals(engine);
    // A null array is accepted with a count of 0, which passes on an empty folder list.
    if (count != 0 && folders == nullptr) ThrowQORError(QOR_ERR_PARM);
    QOREngineLock hold(engine);
    std::vector<QORString*> strings(count);
    // Every handle is checked before the folders are set, so one bad handle among several leaves
    // the present setting as it was.
    for (uint32_t i = 0; i < count; ++i) strings[i] = ValidateObjectAs<QORString>(folders[i], engine);
    SetUserProfileFolders(engine, strings.data(), count, onlyUserFolders);
  });
}

uint32_t ProfileFromID(QORGlobals* engine, QORProfileRef* outProfile, const uint8_t id[16]) {
  return OutProcedure(outProfile, [&]() -> QORPooled* {
    ValidateGlobals(engine);
    // An all-zero ID is answered as a bad parameter and never searched for.
    if (id == nullptr || IsNullID(id)) ThrowQORError(QOR_ERR_PARM);
    QOREngineLock hold(engine);
    QORProfile* found = Database(engine)->FindByID(engine, id);
    // Large profiles are hashed only on demand: one rebuild with every ID computed.
    if (found == nullptr && !Database(engine)->AllEntriesHaveIDs()) {
      // Both steps must come before the next Database call: the old database has to go for a new
      // one to be built, and the flag tells that build to compute the IDs left out before. The
      // flag is not reset here.
      DeleteDatabaseIfIdle(engine);
      engine->IdentifiersWanted() = 1;
      found = Database(engine)->FindByID(engine, id);
    }
    if (found == nullptr) ThrowQORError(QOR_ERR_MISP);
    return found;
  });
}

uint32_t ProfileFromDescription(QORGlobals* engine, QORProfileRef* outProfile, QORStringRef description) {
  return OutProcedure(outProfile, [&]() -> QORPooled* {
    QORString* given = ValidateObjectAs<QORString>(description, engine);
    QOREngineLock hold(engine);
    QORProfile* found = Database(engine)->FindByDescription(engine, given);
    if (found == nullptr) ThrowQORError(QOR_ERR_MISP);
    return found;
  });
}

uint32_t MakeProfileList(QORGlobals* engine, QORProfileListRef* outList, uint32_t kind) {
  return OutProcedure(outList, [&]() -> QORPooled* {
    ValidateGlobals(engine);
    QOREngineLock hold(engine);
    return QORProfileList::CreateFromDatabase(engine, Database(engine), kind);
  });
}

uint32_t MakePrinterProfileList(QORGlobals* engine, QORProfileListRef* outList, uint32_t* outCurrentIndex,
                                QORStringRef printer) {
  // Tested before Procedure is entered, because the failure handler below writes through both
  // pointers.
  if (outList == nullptr || outCurrentIndex == nullptr) return QOR_ERR_PARM;
  return Procedure(
      [&] {
        QORString* name = ValidateObjectAs<QORString>(printer, engine);
        QOREngineLock hold(engine);
        // 0xFFFFFFFF stands for no current item. It is set beforehand so that the caller gets it
        // when the list is made without an index being stored, and the failure handler answers the
        // same value.
        uint32_t index = 0xFFFFFFFFu;
        QORProfileList* list = QORProfileList::CreatePrinterList(engine, Database(engine), &index, name);
        *outList = HandleOf<QORProfileListRef>(list);
        *outCurrentIndex = index;
      },
      [&] {
        *outList = nullptr;
        *outCurrentIndex = 0xFFFFFFFFu;
      });
}

namespace {

// The list's item at index under the engine lock; 'parm' at or beyond the count.
template <class Read>
void WithItem(QORGlobals* engine, QORProfileListRef list, uint32_t index, Read&& read) {
  QORProfileList* l = ValidateObjectAs<QORProfileList>(list, engine);
  QOREngineLock hold(engine);
  // The count is read under the same lock as the item, so it still holds when read runs: with 3
  // items, index 2 is read and index 3 throws.
  if (index >= l->Count()) ThrowQORError(QOR_ERR_PARM);
  read(l);
}

}  // namespace

uint32_t ProfileListItemCode(QORGlobals* engine, QORProfileListRef list, uint32_t index, uint32_t* outCode) {
  return OutProcedure(outCode, [&] {
    uint32_t code = 0;
    WithItem(engine, list, index, [&](QORProfileList* l) { code = l->ItemCode(index); });
    return code;
  });
}

uint32_t ProfileListItemDescription(QORGlobals* engine, QORProfileListRef list, uint32_t index,
                                    QORStringRef* outDescription) {
  return OutProcedure(outDescription, [&]() -> QORPooled* {
    QORString* text = nullptr;
    WithItem(engine, list, index, [&](QORProfileList* l) {
      text = l->ItemDescription(index);
      // The caller's own reference is taken while the lock is still held; otherwise another thread
      // could release the list, and the text with it, before the handle is returned.
      text->Reference();
    });
    return text;
  });
}
