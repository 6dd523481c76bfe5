/*
 * Walks the folders of installed profiles and hands each profile file to a callback.
 * ScanProfileFolders sets the order of the roots and ScanFolder walks each of them, sharing one
 * set of visited real paths so that a folder reachable by two ways is reported once, with the
 * flags of the first. ComputeScanSignature runs the same walk with a callback that only counts and
 * hashes, so its count can size the table of a later building pass. The folder look-ups below form
 * their result in a local string and hand it out only on success.
 */
#include "system/profile_folder_scan.h"

#include <vector>

#include "platform/profile_folders.h"
#include "platform/special_folders.h"
#include "platform/system_version.h"
#include "runtime/file_paths.h"
#include "runtime/path_conversion.h"
#include "runtime/qor_crc.h"
#include "runtime/qor_globals.h"
#include "runtime/tolvo_folders.h"
#include "system/device_model_copies.h"

namespace {

bool IsProfileFileName(const std::u16string& path) {
  return HasExtension(path, "ICM") || HasExtension(path, "ICC") || HasExtension(path, "PF");
}

// The common "Tolvo/Color" folder and the names below it, looked up without creating.
bool CommonSubfolder(std::u16string& path, const char* first, const char* second) {
  // Built in a local, so path stays untouched when a level is missing.
  std::u16string folder;
  if (!GetTolvoColorFolder(folder, 0, 0)) return false;
  if (!AppendSubfolder(folder, first, 0)) return false;
  if (second != nullptr && !AppendSubfolder(folder, second, 0)) return false;
  path = std::move(folder);
  return true;
}

}  // namespace

void ScanFolder(ProfileScanCallback callback, void* context, VisitedFolders& visited, const std::u16string& folder,
                uint8_t recurse, uint8_t recommended, uint8_t mpProfiles) {
  // Real paths: a folder reached through a link and directly is the same folder, and a
  // loop of links ends at its first repetition.
  std::u16string real;
  if (!platform::RealPath(folder, &real)) return;
  if (visited.Insert(real)) return;
  // The walker gets the folder as it was given; the real path serves only the visited test.
  FolderWalker walker(folder);
  std::u16string entry, target;
  uint8_t isShortcut = 0, isFolder = 0;
  uint32_t fileType = 0;
  QORFileDate date{};
  while (walker.Next(entry, target, isShortcut, isFolder, fileType, &date)) {
    if (isFolder) {
      // A folder is passed over even without recurse, so one named like a profile file is never
      // reported as a file.
      if (recurse) ScanFolder(callback, context, visited, target, recurse, recommended, mpProfiles);
      continue;
    }
    // A link to a file is the file itself (profiles are commonly installed as links); the
    // name that counts is the link's own.
    if (IsProfileFileName(entry)) callback(context, entry, date, recommended, mpProfiles);
  }
}

void ScanProfileFolders(QORGlobals* engine, ProfileScanCallback callback, void* context) {
  VisitedFolders visited(engine);
  // A copy, so a callback that replaces the engine's list does not disturb this loop.
  const std::list<std::u16string> userFolders = engine->UserFolders();
  // User folders come first and count as recommended. One that also lies below a common folder
  // keeps that flag, since the later walk finds it visited.
  for (const std::u16string& folder : userFolders) ScanFolder(callback, context, visited, folder, 1, 1, 0);
  // The flag counts only while there are user folders. With an empty list the common folders are
  // scanned whatever the flag says.
  if (!userFolders.empty() && engine->OnlyUserFolders()) return;

  struct Common {
    const char* first;
    const char* second;
    uint8_t recommended;
    uint8_t mpProfiles;
  };
  // "Recommended" has to stand before its parent: the recursive walk of "Profiles" would otherwise
  // reach it first and report its files with the flag 0.
  static const Common kCommon[] = {
      {"Profiles", "Recommended", 1, 0},
      {"Profiles", nullptr, 0, 0},
      {"MPProfiles", nullptr, 0, 1},
  };
  for (const Common& c : kCommon) {
    std::u16string folder;
    if (CommonSubfolder(folder, c.first, c.second))
      ScanFolder(callback, context, visited, folder, 1, c.recommended, c.mpProfiles);
  }
  // In place of the one system colour directory: every folder of installed profiles.
  for (const std::u16string& folder : platform::InstalledProfileFolders())
    ScanFolder(callback, context, visited, folder, 1, 0, 0);

  // Device-model profiles of the colour directory are listed through their converted copies.
  std::u16string colorDirectory, cache, conversion;
  if (platform::IsSystemVersionAtLeast(6, 0, 0) && GetSystemColorDirectory(engine, colorDirectory, 0) &&
      GetCacheFolder(cache) && GetConversionFolder(conversion)) {
    // The copies are brought up to date before their folder is walked, so the walk sees the
    // current ones. The signature pass comes through here too, and so it also makes the cache
    // folders and refreshes the copies.
    RefreshConvertedCopies(engine, colorDirectory, conversion);
    ScanFolder(callback, context, visited, conversion, 0, 0, 0);
  }
}

namespace {

struct SignatureContext {
  uint32_t count = 0;
  QORCRC crc;
};

void OnSignatureFile(void* context, const std::u16string& path, const QORFileDate& date, uint8_t, uint8_t) {
  auto* c = static_cast<SignatureContext*>(context);
  ++c->count;
  // Path and date go into one running CRC, so the signature depends on the order in which files
  // arrive as well as on their names and dates.
  std::string utf8 = platform::ToSystemPath(path);
  c->crc.Update(utf8.data(), utf8.size());
  const uint16_t fields[6] = {date.year, date.month, date.day, date.hour, date.minute, date.second};
  uint8_t bytes[12];
  // Low byte first, whatever the machine's byte order: the year 2024 is 0x07E8 and goes in as E8
  // 07.
  for (int i = 0; i < 6; ++i) {
    bytes[2 * i] = uint8_t(fields[i]);
    bytes[2 * i + 1] = uint8_t(fields[i] >> 8);
  }
  c->crc.Update(bytes, sizeof bytes);
}

}  // namespace

// The outs are written after the whole scan, so a scan that throws leaves both as they were.
void ComputeScanSignature(QORGlobals* engine, uint32_t* count, uint32_t* signature) {
  SignatureContext context;
  ScanProfileFolders(engine, &OnSignatureFile, &context);
  *count = context.count;
  *signature = context.crc.Value();
}

bool GetProfilesFolder(std::u16string& path, uint8_t recommended, uint8_t create, uint8_t) {
  try {
    std::u16string folder;
    // Always the common folder, whatever the per-user choice.
    if (!GetTolvoColorFolder(folder, create, 0)) return false;
    if (!AppendSubfolder(folder, "Profiles", create)) return false;
    if (recommended && !AppendSubfolder(folder, "Recommended", create)) return false;
    path = std::move(folder);
    return true;
  } catch (...) {
    return false;
  }
}

bool GetSystemColorDirectory(QORGlobals*, std::u16string& path, uint8_t create) {
  try {
    std::u16string folder;
    // An existing directory is taken whatever create says; create matters only when the system
    // names none.
    if (platform::GetColorDirectory(&folder)) {
      path = std::move(folder);
      return true;
    }
    // With create, the folder under the first data folder is made.
    if (!create) return false;
    std::u16string base;
    if (!platform::GetSpecialFolderPath(platform::SpecialFolder::kCommonProgramFiles, false, &base)) return false;
    AppendPathComponent(base, u"color/icc");
    if (!platform::MakeFolderAndParents(base)) return false;
    path = std::move(base);
    return true;
  } catch (...) {
    return false;
  }
}

bool GetCacheFolder(std::u16string& path) {
  try {
    std::u16string folder;
    // Unlike the look-ups above, this one makes its folders without being asked.
    if (!platform::GetSpecialFolderPath(platform::SpecialFolder::kLocalAppData, true, &folder)) return false;
    if (!AppendSubfolder(folder, "Tolvo", 1) || !AppendSubfolder(folder, "Color", 1)) return false;
    path = std::move(folder);
    return true;
  } catch (...) {
    return false;
  }
}

// Adds one level to the cache folder, which gives "Tolvo/Color/Profiles" below the local
// application data.
bool GetConversionFolder(std::u16string& path) {
  try {
    std::u16string folder;
    if (!GetCacheFolder(folder) || !AppendSubfolder(folder, "Profiles", 1)) return false;
    path = std::move(folder);
    return true;
  } catch (...) {
    return false;
  }
}

void SetUserProfileFolders(QORGlobals* engine, QORString* const* paths, uint32_t count, uint8_t userOnly) {
  if (count != 0 && paths == nullptr) ThrowQORError(QOR_ERR_PARM);
  // Everything is formed first, so that a failure leaves the old setting whole.
  std::list<std::u16string> folders;
  QORCRC crc;
  for (uint32_t i = 0; i < count; ++i) {
    folders.push_back(WidePathFromQORString(paths[i]));
    std::string utf8 = platform::ToSystemPath(folders.back());
    crc.Update(utf8.data(), utf8.size());
  }
  // The swap cannot fail part way, and the old list dies with the local.
  engine->UserFolders().swap(folders);
  if (count == 0) return;
  engine->UserFoldersCRC() = crc.Value();
  engine->OnlyUserFolders() = userOnly;
}
