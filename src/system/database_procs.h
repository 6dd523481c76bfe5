#pragma once
// The procedures of QORInterface2 that build the database of installed profiles and look
// profiles up in it.

#include <cstdint>

#include "system/qor_database.h"

class QORProfile;

uint32_t BuildDatabase(QORGlobals* engine, QORDatabaseProgress progress, void* refcon);
uint32_t SetBuildDatabaseUserPrefs(QORGlobals* engine, void** folders, uint32_t count, uint8_t onlyUserFolders);
uint32_t ProfileFromID(QORGlobals* engine, void** outProfile, const uint8_t* id);
uint32_t ProfileFromDescription(QORGlobals* engine, void** outProfile, void* description);

// Look-ups in database order; a profile with one reference, or null.
QORProfile* FindByID(QORDatabase* database, const uint8_t id[16]);
QORProfile* FindByDescription(QORDatabase* database, QORString* description);
// Lets the profile procedures find installed equals of large profiles through the database.
void InstallDatabaseFinder() noexcept;
// The profile of one entry (one reference).
QORProfile* EntryProfile(const QORDatabaseEntry& entry);
