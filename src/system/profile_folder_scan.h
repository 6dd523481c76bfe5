#pragma once
// The walk over the folders of installed profiles: the user folders, the maker's common
// folders and the system's profile folders, each walked once (symbolic links to folders
// followed as shortcuts). It serves the cheap signature pass and the building pass of the
// database. Also the folder look-ups of FindDirectory and the user folder setting.

#include <cstdint>
#include <string>

#include "runtime/folder_walker.h"
#include "runtime/qor_file.h"

class QORGlobals;
class QORString;

// One profile file: full path, last-write date (UTC) and the flags of its folder.
using ProfileScanCallback = void (*)(void* context, const std::u16string& path, const QORFileDate& date,
                                     uint8_t recommended, uint8_t mpProfiles);

void ScanProfileFolders(QORGlobals* engine, ProfileScanCallback callback, void* context);
// One folder and, with recurse, its subfolders; a folder whose real path was seen before
// (or once the set is full) is not walked.
void ScanFolder(ProfileScanCallback callback, void* context, VisitedFolders& visited, const std::u16string& folder,
                uint8_t recurse, uint8_t recommended, uint8_t mpProfiles);

// The number of profile files and the CRC of their UTF-8 paths and dates; no profile is opened.
void ComputeScanSignature(QORGlobals* engine, uint32_t* count, uint32_t* signature);

// Unavailability is false, never an exception.
bool GetProfilesFolder(std::u16string& path, uint8_t recommended, uint8_t create, uint8_t perUser);
bool GetSystemColorDirectory(QORGlobals* engine, std::u16string& path, uint8_t create);
bool GetCacheFolder(std::u16string& path);
bool GetConversionFolder(std::u16string& path);

// Replaces the user profile folders; count 0 empties the list and keeps CRC and flag.
void SetUserProfileFolders(QORGlobals* engine, QORString* const* paths, uint32_t count, uint8_t userOnly);
