// The colour system stand-in: its entry points over Little CMS. Profiles are opened from
// memory (their bytes copied), transforms join one or more profiles with one intent each,
// colour records of every colour type are translated in place and bitmaps row by row.
#include <cstring>
#include <dirent.h>
#include <string>

#include "platform/color_system_api.h"
#include "standin_lcms.h"

// Unmangled names with default visibility let a host find these entry points by name in the shared
// library.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// What a profile handle points to: an owned copy of the ICC bytes.
struct Profile {
  standin::Bytes bytes;
};

// The first existing "color/icc" folder under $XDG_DATA_DIRS.
std::string ColorDirectory() {
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  std::string all = (dirs != nullptr && dirs[0] != 0) ? dirs : "/usr/local/share:/usr/share";
  size_t start = 0;
  // Each entry is tried in order. For "data:/usr/share" the first gives the relative
  // "data/color/icc", which is skipped, and the second gives "/usr/share/color/icc". The last
  // entry sets end to the string's size, so start passes it and the loop stops.
  while (start <= all.size()) {
    size_t end = all.find(':', start);
    if (end == std::string::npos) end = all.size();
    const std::string folder = all.substr(start, end - start) + "/color/icc";
    if (folder[0] == '/') {
      if (DIR* d = opendir(folder.c_str())) {
        closedir(d);
        return folder;
      }
    }
    start = end + 1;
  }
  return std::string();
}

std::u16string Widen(const std::string& text) {
  std::u16string out;
  // The unsigned type matters: as a signed char, byte 0xE9 would widen to 0xFFE9 instead of
  // 0x00E9.
  for (unsigned char c : text) out.push_back(c);  // the folder names the tests use are ASCII
  return out;
}

// Builds a list of names, each ended by a zero, with one more zero after the last. Sizes are in
// bytes: for "a.icc" alone the list has 7 units, so 7 bytes for char and 14 for char16_t. A call
// without a buffer returns 0 but still reports the size and count, ready for a second call.
template <class Char>
int32_t EnumProfiles(uint8_t* buffer, uint32_t* size, uint32_t* count) {
  if (size == nullptr) return 0;
  const std::string folder = ColorDirectory();
  std::basic_string<Char> names;
  uint32_t n = 0;
  if (DIR* d = folder.empty() ? nullptr : opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      // Requires at least one character before the extension, and keeps the substr below in range
      // for "." and "..".
      if (name.size() < 5) continue;
      const std::string ext = name.substr(name.size() - 4);
      if (ext != ".icc" && ext != ".icm" && ext != ".ICC" && ext != ".ICM") continue;
      for (unsigned char c : name) names.push_back(Char(c));
      names.push_back(Char(0));
      ++n;
    }
    closedir(d);
  }
  names.push_back(Char(0));
  const uint32_t needed = uint32_t(names.size() * sizeof(Char));
  // Decided before the caller's capacity is overwritten with the needed size.
  const bool fits = buffer != nullptr && *size >= needed;
  if (fits) std::memcpy(buffer, names.data(), needed);
  *size = needed;
  if (count != nullptr) *count = n;
  return fits ? 1 : 0;
}

}  // namespace

// Accepts memory buffers only. The bytes are copied, so the caller may free its buffer straight
// after; the handle must go to CloseColorProfile. Every call is counted, failed ones included.
EXPORT void* OpenColorProfileW(const QORSystemProfile* profile, uint32_t, uint32_t, uint32_t) {
  standin::Count(kStandInOpens);
  if (profile == nullptr || profile->type != QOR_PROFILE_MEMBUFFER || profile->data == nullptr ||
      standin::Switch(kStandInFailOpen))
    return nullptr;
  auto* p = new Profile;
  const auto* bytes = static_cast<const uint8_t*>(profile->data);
  p->bytes.assign(bytes, bytes + profile->size);
  return p;
}

// A null handle does no harm, since deleting null has no effect.
EXPORT int32_t CloseColorProfile(void* profile) {
  delete static_cast<Profile*>(profile);
  return 1;
}

EXPORT int32_t SelectCMM(uint32_t cmm) {
  standin::Count(kStandInSelects);
  if (standin::Switch(kStandInFailSelect)) return 0;
  // Reached only on success, so a refused selection is counted but not recorded.
  standin::RecordSelection(cmm);
  return 1;
}

// Takes one or two profiles with exactly one intent each. The transform is built from copies of
// the bytes, not from the handles, so the profiles can be closed afterwards.
EXPORT void* CreateMultiProfileTransform(void* const* profiles, uint32_t count, const uint32_t* intents,
                                         uint32_t intentCount, uint32_t, uint32_t) {
  standin::Count(kStandInCreates);
  if (profiles == nullptr || count == 0 || count > 2 || intentCount != count || standin::Switch(kStandInFailCreate))
    return nullptr;
  std::vector<standin::Bytes> bytes;
  for (uint32_t i = 0; i < count; ++i) bytes.push_back(static_cast<Profile*>(profiles[i])->bytes);
  // First and last intent: {0, 1} is recorded as {0, 1}, while a single intent 3 is recorded as
  // {3, 3}.
  const uint32_t recorded[2] = {intents[0], intents[count - 1]};
  // Recorded ahead of the build, so the intents are kept even if Create fails.
  standin::RecordCreation(recorded, 0);
  const uint8_t none[2] = {0, 0};
  return standin::Transform::Create(bytes, intents, none);
}

EXPORT int32_t TranslateColors(void* transform, const void* input, uint32_t count, uint32_t inputType, void* output,
                               uint32_t outputType) {
  // Counted before the wait, so a call held there already shows in the count.
  standin::Count(kStandInTranslates);
  standin::WaitWhileHeld();
  if (transform == nullptr || standin::Switch(kStandInFailTranslate)) return 0;
  return static_cast<standin::Transform*>(transform)->TranslateRecords(input, count, inputType, output, outputType);
}

#ifndef STANDIN_WITHOUT_BITMAPS
// Follows the same order as TranslateColors: count, wait, then check. The last two arguments are
// ignored. Defining STANDIN_WITHOUT_BITMAPS removes the entry point, so a lookup by name does not
// find it.
EXPORT int32_t TranslateBitmapBits(void* transform, const void* input, uint32_t inputFormat, uint32_t width,
                                   uint32_t height, uint32_t inputStride, void* output, uint32_t outputFormat,
                                   uint32_t outputStride, void*, uint64_t) {
  standin::Count(kStandInBitmaps);
  standin::WaitWhileHeld();
  if (transform == nullptr || standin::Switch(kStandInFailBitmap)) return 0;
  return static_cast<standin::Transform*>(transform)->TranslateBitmap(input, inputFormat, width, height, inputStride,
                                                                      output, outputFormat, outputStride);
}
#endif

// Every colour is inside: the stand-in has no gamut boundaries of its own.
EXPORT int32_t CheckColors(void* transform, const void*, uint32_t count, uint32_t, uint8_t* result) {
  if (transform == nullptr || result == nullptr) return 0;
  // Writes one byte per colour, so result must have room for count bytes.
  std::memset(result, 0, count);
  return 1;
}

EXPORT int32_t DeleteColorTransform(void* transform) {
  return standin::Transform::Delete(transform) ? 1 : 0;
}

// The size is in bytes and includes the terminator: "/usr/share/color/icc" has 20 characters and
// needs 42. If no folder exists, the call returns 0 and leaves the size untouched.
EXPORT int32_t GetColorDirectoryW(const char16_t*, char16_t* buffer, uint32_t* size) {
  if (size == nullptr) return 0;
  const std::u16string folder = Widen(ColorDirectory());
  if (folder.empty()) return 0;
  const uint32_t needed = uint32_t((folder.size() + 1) * sizeof(char16_t));
  const bool fits = buffer != nullptr && *size >= needed;
  if (fits) std::memcpy(buffer, folder.c_str(), needed);
  *size = needed;
  return fits ? 1 : 0;
}

// The first two arguments are ignored, so no filter narrows the list.
EXPORT int32_t EnumColorProfilesA(const char*, const void*, uint8_t* buffer, uint32_t* size, uint32_t* count) {
  return EnumProfiles<char>(buffer, size, count);
}

EXPORT int32_t EnumColorProfilesW(const char16_t*, const void*, uint8_t* buffer, uint32_t* size, uint32_t* count) {
  return EnumProfiles<char16_t>(buffer, size, count);
}

// Works in two calls like the others: a null or too small buffer returns 0 but sets the size to
// the profile's length.
EXPORT int32_t GetColorProfileFromHandle(void* profile, uint8_t* buffer, uint32_t* size) {
  if (profile == nullptr || size == nullptr) return 0;
  const standin::Bytes& bytes = static_cast<Profile*>(profile)->bytes;
  const bool fits = buffer != nullptr && *size >= bytes.size();
  if (fits) std::memcpy(buffer, bytes.data(), bytes.size());
  *size = uint32_t(bytes.size());
  return fits ? 1 : 0;
}

// The profile is already ICC: its copy.
EXPORT void* WcsCreateIccProfile(void* profile, uint32_t) {
  if (profile == nullptr) return nullptr;
  // A separate object that needs its own CloseColorProfile; closing the source does not affect it.
  return new Profile(*static_cast<Profile*>(profile));
}
