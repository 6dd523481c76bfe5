/*
 * Finds the ICC profile of a display and falls back step by step when there is none.
 * GetMonitorProfile asks the platform first, then the registry setting, and loads the result into
 * memory, converting device-model files on the way. MonitorProcedure wraps it for the public
 * entries: it checks the engine, applies the entry's own test to the profile and turns a missing,
 * rejected or unloadable one into the built-in sRGB profile. Only errors that a fallback should
 * not hide reach the caller as codes.
 */
#include "system/monitor_profile.h"

#include <cstdio>
#include <cstring>

#include "platform/display_profiles.h"
#include "platform/registry.h"
#include "platform/system_version.h"
#include "profile/builtin_profiles.h"
#include "profile/file_profile.h"
#include "profile/memory_profile.h"
#include "profile/profile_query.h"
#include "profile/qor_profile.h"
#include "runtime/file_paths.h"
#include "runtime/path_conversion.h"
#include "runtime/procedure_frame.h"
#include "runtime/qor_file.h"
#include "runtime/qor_globals.h"
#include "system/profile_folder_scan.h"
#include "system/wcs_profile_conversion.h"

namespace {

constexpr const char* kMonitorKey = "SOFTWARE\\Tolvo\\Color\\Monitor";
constexpr uint32_t kRegistryValueBytes = 260;

// The platform look-up takes null for the main display. The comparison is exact, so just these
// three spellings are mapped; any other name is looked up as a display of its own.
const char* MainDisplayAsNull(const char* name) {
  if (name == nullptr) return nullptr;
  for (const char* main : {"DISPLAY", "display", "Display"})
    if (std::strcmp(name, main) == 0) return nullptr;
  return name;
}

// A device-model profile: the converted copy when it is newer than the file, else a fresh
// conversion; null when neither works.
QORProfile* ConvertedDeviceModelProfile(QORGlobals* engine, const std::u16string& path) {
  std::u16string target;
  if (GetConversionFolder(target)) {
    std::u16string base;
    GetFileBaseName(path, base);
    AppendPathComponent(target, base + u".icc");
    try {
      {
        // Opened only to learn whether the copy is there and readable; if not, the exception leads
        // to the conversion below.
        QORFile copy;
        copy.OpenForRead(target);
      }
      const QORFileDate a = GetFileModifiedDate(path), b = GetFileModifiedDate(target);
      const uint16_t source[6] = {a.year, a.month, a.day, a.hour, a.minute, a.second};
      const uint16_t converted[6] = {b.year, b.month, b.day, b.hour, b.minute, b.second};
      // The copy counts only when its date is strictly later. Equal dates, to the second, lead to
      // a new conversion, the same rule as in the refresh of the conversion folder.
      if (CompareDateTime(source, converted) == -1) return LoadProfileFileIntoMemory(engine, target);
    } catch (const QORException&) {
      // Missing, unreadable or no profile: convert again.
    }
  }
  QORProfile* converted = nullptr;
  // The conversion is returned from memory; writing copies to the folder is left to
  // RefreshConvertedCopies.
  return MakeICCFromWCSProfile(engine, path, converted) ? converted : nullptr;
}

// The out is cleared on every failure; resource errors are answered, every other failure of
// the look-up leads to the built-in sRGB profile.
template <class Accept>
uint32_t MonitorProcedure(QORGlobals* engine, QORProfileRef* outProfile, const char* deviceName, Accept&& accept) {
  if (outProfile == nullptr) return QOR_ERR_PARM;
  // A failed validation is answered as it is, without the fallback.
  if (const uint32_t invalid = Procedure([&] { ValidateGlobals(engine); }, [&] { *outProfile = nullptr; }))
    return invalid;
  try {
    QOREngineLock hold(engine);
    // Declared after the lock, so a rejected profile is released while the lock is still held. On
    // success Release passes the reference on to the caller.
    QORRef<QORProfile> p(GetMonitorProfile(engine, deviceName));
    if (p.Get() != nullptr && accept(p.Get()) &&
        (engine->Options().vMon == 0 || p->IsUsableMonitorProfile())) {
      *outProfile = HandleOf<QORProfileRef>(p.Release());
      return 0;
    }
  } catch (const QORException& e) {
    *outProfile = nullptr;
    // A resource error such as a lack of memory is answered as it is. Any other code, for example
    // 'parm' for an unknown display name, goes on to the default profile.
    if (IsResourceError(e.Code())) return e.Code();
  } catch (...) {
    return QOR_ERR_GEN;
  }
  // Reached with the lock and the rejected profile already released; DefaultMonitorProfile takes
  // the lock again itself.
  return DefaultMonitorProfile(engine, outProfile);
}

}  // namespace

bool ReadMonitorProfileSetting(std::u16string& path) {
  if (!platform::MachineKeyExists(kMonitorKey)) return false;
  uint32_t number = 0;
  platform::RegistryValue primary;
  if (platform::QueryMachineValue(kMonitorKey, "Primary Monitor", &primary) &&
      primary.type == platform::kRegistryDword && primary.data.size() == 4) {
    // The bytes are put together lowest first: 02 00 00 00 gives 2 and the key "Monitor2". A
    // missing value, or one of another type or size, leaves 0 and so "Monitor0".
    number = uint32_t(primary.data[0]) | uint32_t(primary.data[1]) << 8 | uint32_t(primary.data[2]) << 16 |
             uint32_t(primary.data[3]) << 24;
    // The limit keeps the subkey within its 11 bytes: "Monitor" takes 7, the number at most 3 and
    // the closing null 1.
    if (number > 999) return false;
  }
  char subkey[11];
  std::snprintf(subkey, sizeof subkey, "Monitor%u", number);
  const std::string key = std::string(kMonitorKey) + "\\" + subkey;
  platform::RegistryValue value;
  if (!platform::QueryMachineValue(key, "Monitor Profile", &value) || value.type != platform::kRegistryString ||
      value.data.size() > kRegistryValueBytes)
    return false;
  // Registry text need not end in a null, so the length is bounded by the data's size; text after
  // a first null is dropped.
  const std::string text(reinterpret_cast<const char*>(value.data.data()),
                         strnlen(reinterpret_cast<const char*>(value.data.data()), value.data.size()));
  path = WidePathFromUTF8(text.c_str());
  return true;
}

QORProfile* GetMonitorProfile(QORGlobals* engine, const char* deviceName) {
  platform::DisplayProfile display;
  std::u16string path;
  switch (platform::GetDisplayProfile(MainDisplayAsNull(deviceName), &display)) {
    case platform::DisplayLookup::kFound:
      // An empty path means that the platform delivered the profile's bytes instead of a file
      // name. Their length must fit the 32-bit size of a memory profile, hence the check before
      // the cast.
      if (display.path.empty()) {
        if (display.bytes.size() > UINT32_MAX) ThrowQORError(QOR_ERR_BPRO);
        return MakeRAMMemoryProfile(engine, display.bytes.data(), uint32_t(display.bytes.size()));
      }
      path = display.path;
      break;
    case platform::DisplayLookup::kNoSuchDisplay:
      ThrowQORError(QOR_ERR_PARM);
    case platform::DisplayLookup::kNone:
      if (!ReadMonitorProfileSetting(path)) return nullptr;
      break;
  }
  // Before system version 6.0 no conversion is tried. There, and when the conversion gives null,
  // the file goes to the ordinary loader, which decides whether it is a profile.
  if (platform::IsSystemVersionAtLeast(6, 0, 0) && HasExtension(path, "CDMP")) {
    if (QORProfile* converted = ConvertedDeviceModelProfile(engine, path)) return converted;
  }
  return LoadProfileFileIntoMemory(engine, path);
}

uint32_t MainMonitorProfile(QORGlobals* engine, QORProfileRef* outProfile) {
  // A main display whose profile is not RGB, a grey one for instance, is answered with the
  // built-in sRGB profile.
  return MonitorProcedure(engine, outProfile, nullptr,
                          [](QORProfile* p) { return p->Header().colorSpace == QOR_FOURCC('R', 'G', 'B', ' '); });
}

uint32_t MonitorProfileN(QORGlobals* engine, QORProfileRef* outProfile, const char* deviceName) {
  return MonitorProcedure(engine, outProfile, deviceName, [](QORProfile*) { return true; });
}

uint32_t DefaultMonitorProfile(QORGlobals* engine, QORProfileRef* outProfile) {
  return OutProcedure(outProfile, [&] {
    QOREngineLock hold(engine);
    return static_cast<QORPooled*>(BuiltInSRGBProfile(engine));
  });
}
