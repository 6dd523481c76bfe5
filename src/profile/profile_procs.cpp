// Profile procedures that make profiles from bytes and read them: bytes, header, tags, ID,
// header fields and texts.

#include "profile/profile_procs.h"

#include <cstddef>
#include <cstring>
#include <string>

#include "profile/memory_profile.h"
#include "profile/profile_header.h"
#include "profile/profile_procs_frame.h"
#include "profile/profile_procs_seams.h"
#include "runtime/path_conversion.h"
#include "runtime/qor_string.h"

// ProfileHeader copies the engine's record to the host's with memcpy, and SetProfileHeader copies
// the other way. Both rely on the two structs having the same size and field positions, so a
// change to one must be made in the other.
static_assert(sizeof(QORProfileHeaderRecord) == sizeof(ProfileHeaderRecord));
static_assert(offsetof(QORProfileHeaderRecord, date) == offsetof(ProfileHeaderRecord, year));
static_assert(offsetof(QORProfileHeaderRecord, attributes) == offsetof(ProfileHeaderRecord, attributes));
static_assert(offsetof(QORProfileHeaderRecord, intent) == offsetof(ProfileHeaderRecord, intent));
static_assert(offsetof(QORProfileHeaderRecord, id) == offsetof(ProfileHeaderRecord, id));

namespace {

// Profiles larger than this are replaced by an equal installed profile.
constexpr uint32_t kInstalledLookupSize = 8192;

// The installed profile that stands for `profile`, or null. Nothing here may fail the
// request: the new profile is already made and usable.
QORProfile* EqualInstalledProfile(QORGlobals* engine, QORProfile* profile) {
  // The found profile's reference is handed on by Release only when the comparison succeeds. On a
  // mismatch or an exception, `installed` drops it, and the null answer makes the caller keep its
  // own new profile.
  try {
    QORRef<QORProfile> installed(FindInstalledProfile(engine, profile));
    if (installed.Get() != nullptr && ProfilesAreEqual(installed.Get(), profile)) return installed.Release();
  } catch (...) {
  }
  return nullptr;
}

}  // namespace

uint32_t MakeBufferProfile(QORGlobals* engine, QORProfileRef* outProfile, const void* bytes, uint32_t size) {
  if (outProfile == nullptr || bytes == nullptr) return QOR_ERR_PARM;
  // Fewer bytes than this cannot hold a header, so the request is refused before anything reads
  // them.
  if (size < kProfileHeaderSize) return QOR_ERR_BPRO;
  return Procedure(
      [&]() -> uint32_t {
        // The engine is checked before the lock uses it, and the lock is held until the new handle
        // has been stored.
        ValidateGlobals(engine);
        QOREngineLock hold(engine);
        QORRef<QORProfile> made(MakeRAMMemoryProfile(engine, bytes, size));
        // Tests the size of the made profile, not the argument, which is 0xFFFFFFFF when the call
        // comes from MakeRAMProfile. A profile of exactly 8192 bytes is not looked up.
        if (made->Size() > kInstalledLookupSize) {
          // Reset takes over the installed profile's reference and drops the new profile, so the
          // caller still receives exactly one reference.
          if (QORProfile* installed = EqualInstalledProfile(engine, made.Get())) made.Reset(installed);
        }
        *outProfile = HandleOf<QORProfileRef>(made.Release());
        return 0;
      },
      [&] { *outProfile = nullptr; });
}

uint32_t MakeRAMProfile(QORGlobals* engine, QORProfileRef* outProfile, const void* bytes) {
  // The largest u32 stands for a length the caller does not know: it passes the short-size check
  // and leaves the header's size field to decide. The bytes behind the pointer must therefore
  // really extend as far as the header says.
  return MakeBufferProfile(engine, outProfile, bytes, 0xFFFFFFFFu);
}

uint32_t MakeROMProfile(QORGlobals* engine, QORProfileRef* outProfile, const void* bytes) {
  if (outProfile == nullptr) return QOR_ERR_PARM;
  return Procedure(
      [&]() -> uint32_t {
        // Thrown inside the frame, so null bytes also set *outProfile to null. MakeBufferProfile
        // returns the same code before its frame and leaves the out alone.
        if (bytes == nullptr) ThrowQORError(QOR_ERR_PARM);
        ValidateGlobals(engine);
        QOREngineLock hold(engine);
        *outProfile = HandleOf<QORProfileRef>(MakeROMMemoryProfile(engine, bytes, 0xFFFFFFFFu));
        return 0;
      },
      [&] { *outProfile = nullptr; });
}

uint32_t ValidateHostProfileHeader(QORGlobals*, uint32_t* outSize, const void* bytes) {
  // The engine argument is ignored, so a host can call this before it has an engine.
  return ValidateProfileHeader(outSize, bytes);
}

uint32_t ProfileData(QORGlobals* engine, void* profile, void* destination) {
  return Procedure(
      [&]() -> uint32_t {
        QORProfile* p = ValidateProfile(profile, engine);
        if (destination == nullptr) ThrowQORError(QOR_ERR_PARM);
        QOREngineLock hold(engine);
        // There is no length argument: the destination must have room for p->Size() bytes.
        p->ReadData(0, p->Size(), destination);
        return 0;
      },
      [] {});
}

uint32_t ProfileCopyData(QORGlobals* engine, void* profile, uint32_t offset, uint32_t length,
                         void* destination) {
  return Procedure(
      [&]() -> uint32_t {
        QORProfile* p = ValidateProfile(profile, engine);
        // A length of zero is an error here, not an empty copy that succeeds.
        if (destination == nullptr || length == 0) ThrowQORError(QOR_ERR_PARM);
        QOREngineLock hold(engine);
        p->ReadData(offset, length, destination);
        return 0;
      },
      [] {});
}

uint32_t ProfileHeader(QORGlobals* engine, void* profile, QORProfileHeaderRecord* outHeader) {
  if (outHeader == nullptr) return QOR_ERR_PARM;
  return Procedure(
      [&]() -> uint32_t {
        QORProfile* p = ValidateProfile(profile, engine);
        QOREngineLock hold(engine);
        // The host receives the decoded header: numeric fields in host byte order, the ID and
        // reserved bytes as stored.
        std::memcpy(outHeader, &p->Header(), sizeof *outHeader);
        return 0;
      },
      [&] { std::memset(outHeader, 0, sizeof *outHeader); });
}

uint32_t ProfileTagInfo(QORGlobals* engine, void* profile, uint32_t signature, uint32_t* outOffset,
                        uint32_t* outSize) {
  // Either out may be null, so a caller can ask for the offset or the size alone; asking for
  // neither is an error.
  if (outOffset == nullptr && outSize == nullptr) return QOR_ERR_PARM;
  return Procedure(
      [&]() -> uint32_t {
        QORProfile* p = ValidateProfile(profile, engine);
        QOREngineLock hold(engine);
        // If the size lookup fails after the offset has been stored, the failure handler sets both
        // back to 0, so no half answer remains.
        if (outOffset != nullptr) *outOffset = p->TagOffset(signature);
        if (outSize != nullptr) *outSize = p->TagSize(signature);
        return 0;
      },
      [&] {
        if (outOffset != nullptr) *outOffset = 0;
        if (outSize != nullptr) *outSize = 0;
      });
}

uint32_t ProfileID(QORGlobals* engine, void* profile, uint8_t* outID) {
  if (outID == nullptr) return QOR_ERR_PARM;
  return Procedure(
      [&]() -> uint32_t {
        QORProfile* p = ValidateProfile(profile, engine);
        QOREngineLock hold(engine);
        // The ID is produced in a local first, so the host's 16 bytes are written only once it is
        // complete.
        uint8_t id[16];
        p->ID(id);
        std::memcpy(outID, id, sizeof id);
        return 0;
      },
      [&] { std::memset(outID, 0, 16); });
}

uint32_t ProfileColorSpace(QORGlobals* engine, void* profile, uint32_t* outSpace) {
  // OutProcedure stores what the lambda returns in *outSpace, or 0 when the lambda throws.
  return OutProcedure(outSpace, [&] {
    QORProfile* p = ValidateProfile(profile, engine);
    QOREngineLock hold(engine);
    return p->Header().colorSpace;
  });
}

uint32_t ProfileIntent(QORGlobals* engine, void* profile, uint32_t* outIntent) {
  // A failure answers relative colorimetric, the intent hosts fall back to.
  return OutProcedure(
      outIntent,
      [&] {
        QORProfile* p = ValidateProfile(profile, engine);
        QOREngineLock hold(engine);
        // The header's value goes out unchanged. An answer of 1 can thus be the profile's own
        // intent or the failure value; only the return code tells them apart.
        return p->Header().intent;
      },
      1u);
}

uint32_t ProfileDescription(QORGlobals* engine, void* profile, QORStringRef* outString) {
  return OutProcedure(outString, [&] {
    QORProfile* p = ValidateProfile(profile, engine);
    QOREngineLock hold(engine);
    // The string handed out carries a reference that the caller must release.
    return p->Description();
  });
}

uint32_t ProfileCopyright(QORGlobals* engine, void* profile, QORStringRef* outString) {
  return OutProcedure(outString, [&] {
    QORProfile* p = ValidateProfile(profile, engine);
    QOREngineLock hold(engine);
    return p->Copyright();
  });
}

uint32_t ProfileFileName(QORGlobals* engine, void* profile, QORStringRef* outString) {
  if (outString == nullptr) return QOR_ERR_PARM;
  return Procedure(
      [&]() -> uint32_t {
        QORProfile* p = ValidateProfile(profile, engine);
        QOREngineLock hold(engine);
        std::u16string path;
        // A profile without a file path is an ordinary answer, not an engine failure. The code is
        // returned, not thrown, so the failure handler does not run and *outString keeps its
        // value.
        if (!p->GetFilePath(path)) return QOR_ERR_FNF;
        *outString = HandleOf<QORStringRef>(PathToQORString(path, engine, 0));
        return 0;
      },
      [&] { *outString = nullptr; });
}
