/*
 * Keeps a folder of ICC conversions in step with the device-model files of the colour directory. A
 * first walk over the conversion folder removes copies without a source, and a second walk over
 * the colour directory converts what is missing or out of date. The two sides are linked by base
 * name and modification date alone; no other record is kept.
 */
#include "system/device_model_copies.h"

#include "platform/file_system.h"
#include "profile/profile_query.h"
#include "profile/qor_profile.h"
#include "runtime/file_paths.h"
#include "runtime/folder_walker.h"
#include "runtime/qor_work_buffers.h"
#include "runtime/replacing_file.h"
#include "system/wcs_profile_conversion.h"

namespace {

// Maps a file to its counterpart: for a source "a.cdmp" and the extension ".icc" the result is
// "a.icc" in the given folder.
std::u16string WithExtension(const std::u16string& folder, const std::u16string& file, const char16_t* extension) {
  std::u16string base, path = folder;
  GetFileBaseName(file, base);
  AppendPathComponent(path, base + extension);
  return path;
}

bool IsOlder(const QORFileDate& a, const QORFileDate& b) {
  const uint16_t x[6] = {a.year, a.month, a.day, a.hour, a.minute, a.second};
  const uint16_t y[6] = {b.year, b.month, b.day, b.hour, b.minute, b.second};
  return CompareDateTime(x, y) == -1;
}

// Only a source that is really gone ends its copy: one that merely failed to open (a
// transient error, a permission change) keeps it.
void DeleteOrphanedCopies(const std::u16string& colorDirectory, const std::u16string& conversionFolder) {
  FolderWalker walker(conversionFolder);
  std::u16string entry, target;
  uint8_t isShortcut = 0, isFolder = 0;
  uint32_t fileType = 0;
  while (walker.Next(entry, target, isShortcut, isFolder, fileType, nullptr)) {
    // Only plain .icc files are candidates for deletion; subfolders, shortcuts and files of other
    // kinds in the conversion folder are left alone.
    if (isFolder || isShortcut || !HasExtension(entry, "ICC")) continue;
    platform::FileStatus status;
    if (!platform::StatPath(WithExtension(colorDirectory, entry, u".cdmp"), true, &status)) DeleteFilePath(entry);
  }
}

void WriteCopy(QORProfile* profile, const std::u16string& target) {
  const uint32_t size = profile->Size();
  QORTempBuffer bytes(profile->Engine(), size);
  profile->ReadData(0, size, bytes.Data());
  // The profile is read completely before the replacing file is made, and Commit comes last, so a
  // failed read or write leaves an existing copy in place.
  QORReplacingFile file(target);
  file.File().WriteExact(bytes.Data(), size);
  file.Commit();
}

void ConvertOne(QORGlobals* engine, const std::u16string& source, const QORFileDate& sourceDate,
                const std::u16string& target) {
  try {
    {
      // Opening is only a test that the copy can be read; a failure throws into the handler below
      // and leads to a conversion. The block ends the file's use before the copy may be replaced.
      QORFile copy;
      copy.OpenForRead(target);
    }
    // The source must be strictly older. With both dated 10:00:05 the copy is made again, since
    // dates in whole seconds cannot tell which was written last.
    if (IsOlder(sourceDate, GetFileModifiedDate(target))) return;
  } catch (const QORException&) {
    // No readable copy: convert.
  }
  QORProfile* converted = nullptr;
  if (!MakeICCFromWCSProfile(engine, source, converted)) return;
  QORRef<QORProfile> hold(converted);
  WriteCopy(converted, target);
}

}  // namespace

void RefreshConvertedCopies(QORGlobals* engine, const std::u16string& colorDirectory,
                            const std::u16string& conversionFolder) noexcept {
  try {
    DeleteOrphanedCopies(colorDirectory, conversionFolder);
    FolderWalker walker(colorDirectory);
    std::u16string entry, target;
    uint8_t isShortcut = 0, isFolder = 0;
    uint32_t fileType = 0;
    QORFileDate date{};
    while (walker.Next(entry, target, isShortcut, isFolder, fileType, &date)) {
      if (isFolder || !HasExtension(entry, "CDMP")) continue;
      // The inner try keeps the walk going after a bad file; the outer one ends the refresh
      // quietly when a walk itself fails.
      try {
        ConvertOne(engine, entry, date, WithExtension(conversionFolder, entry, u".icc"));
      } catch (...) {
        // One file that cannot be converted or written is left out.
      }
    }
  } catch (...) {
  }
}
