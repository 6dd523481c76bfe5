#pragma once
// The procedures of QORInterface2 that build the database of installed profiles and look
// profiles up in it.

#include <cstdint>

#include "qor/interface2.h"
#include "system/qor_database.h"

uint32_t BuildDatabase(QORGlobals* engine, QORDatabaseProgressProc progress, void* refcon);
uint32_t SetBuildDatabaseUserPrefs(QORGlobals* engine, QORStringRef* folders, uint32_t count, uint8_t onlyUserFolders);
uint32_t ProfileFromID(QORGlobals* engine, QORProfileRef* outProfile, const uint8_t id[16]);
uint32_t ProfileFromDescription(QORGlobals* engine, QORProfileRef* outProfile, QORStringRef description);

// Lets the profile procedures find installed equals of large profiles through the database.
void InstallDatabaseFinder() noexcept;

uint32_t MakeProfileList(QORGlobals* engine, QORProfileListRef* outList, uint32_t kind);
uint32_t MakePrinterProfileList(QORGlobals* engine, QORProfileListRef* outList, uint32_t* outCurrentIndex,
                                QORStringRef printer);
uint32_t ProfileListItemCode(QORGlobals* engine, QORProfileListRef list, uint32_t index, uint32_t* outCode);
uint32_t ProfileListItemDescription(QORGlobals* engine, QORProfileListRef list, uint32_t index,
                                    QORStringRef* outDescription);
