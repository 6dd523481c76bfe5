// Profile procedures that edit a profile into a new one: intent, header and tags. An edit
// that changes nothing hands back the same profile with one more reference.

#include <cstring>

#include "profile/delta_profile.h"
#include "profile/profile_header.h"
#include "profile/profile_procs.h"
#include "profile/profile_procs_frame.h"
#include "runtime/profile_id.h"

uint32_t SetProfileIntent(QORGlobals* engine, QORProfileRef* outProfile, void* profile, uint32_t intent) {
  if (outProfile == nullptr) return QOR_ERR_PARM;
  return Procedure(
      [&]() -> uint32_t {
        QORProfile* p = ValidateProfile(profile, engine);
        QOREngineLock hold(engine);
        if (p->Header().intent == intent) {
          *outProfile = HandleOf<QORProfileRef>(Referenced(p));
          return 0;
        }
        // The intent lies outside the digest: the ID stays as it is.
        uint8_t window[4];
        // The replacement bytes must be in file order: intent 1 becomes 0, 0, 0, 1, laid over
        // bytes 64-67 of the source profile.
        WriteBE32(window, intent);
        *outProfile = HandleOf<QORProfileRef>(MakeDeltaProfile(engine, p, kProfileIntentOffset, 4, window));
        return 0;
      },
      [&] { *outProfile = nullptr; });
}

uint32_t SetProfileHeader(QORGlobals* engine, QORProfileRef* outProfile, void* profile,
                          const QORProfileHeaderRecord* header) {
  if (outProfile == nullptr) return QOR_ERR_PARM;
  return Procedure(
      [&]() -> uint32_t {
        QORProfile* p = ValidateProfile(profile, engine);
        // Returned, not thrown, so *outProfile keeps its value, as with the header check below.
        if (header == nullptr) return QOR_ERR_PARM;
        QOREngineLock hold(engine);
        ProfileHeaderRecord record;
        // The host's struct is a different type of the same layout; the matching offsets are
        // asserted in profile_procs.cpp.
        std::memcpy(&record, header, sizeof record);
        const ProfileHeaderRecord& current = p->Header();
        // Size, signature and the reserved bytes describe the bytes behind the header and
        // stay; a host may not change them.
        if (record.size != current.size || record.signature != current.signature ||
            std::memcmp(record.reserved, current.reserved, sizeof record.reserved) != 0)
          return QOR_ERR_PARM;
        // The fields fill all 128 bytes without padding, so a byte comparison is exact. It
        // includes the ID: a header that differs only there counts as an edit.
        if (std::memcmp(&record, &current, sizeof record) == 0) {
          *outProfile = HandleOf<QORProfileRef>(Referenced(p));
          return 0;
        }
        // Judged by the requested header, not the current one: version 0x02100000 with a zero ID
        // keeps the zeros, while 0x04000000 with a zero ID gets a computed one.
        const bool keepNullID = ProfileMajorVersion(record) < 3 && IsNullProfileID(record.id);
        uint8_t bytes[kProfileHeaderSize];
        EncodeProfileHeader(record, bytes);
        if (!keepNullID) {
          uint8_t id[kProfileIDSize];
          // Needs the new header already in file order. The result replaces the ID the host passed
          // in, so a host cannot choose a nonzero ID of its own.
          p->ComputeID(bytes, id);
          std::memcpy(bytes + kProfileIDOffset, id, sizeof id);
        }
        *outProfile = HandleOf<QORProfileRef>(MakeDeltaProfile(engine, p, 0, kProfileHeaderSize, bytes));
        return 0;
      },
      [&] { *outProfile = nullptr; });
}

uint32_t SetProfileTag(QORGlobals* engine, QORProfileRef* outProfile, void* profile, uint32_t signature,
                       uint32_t size, const void* data) {
  if (outProfile == nullptr) return QOR_ERR_PARM;
  return Procedure(
      [&]() -> uint32_t {
        QORProfile* p = ValidateProfile(profile, engine);
        QOREngineLock hold(engine);
        if (size != 0 && data == nullptr) ThrowQORError(QOR_ERR_PARM);
        const auto* bytes = static_cast<const uint8_t*>(data);
        // Size 0 means no tag on either side: a current size of 0 leaves nothing to remove, and a
        // requested size of 0 removes the tag without adding one.
        const uint32_t current = p->TagSize(signature);
        if (size == current) {
          // When both sizes are 0 there is nothing to compare, so no data lock is taken.
          bool same = size == 0;
          if (!same) {
            ProfileDataLock tag(p, p->TagOffset(signature), current);
            same = std::memcmp(tag.Pointer(), bytes, size) == 0;
          }
          if (same) {
            *outProfile = HandleOf<QORProfileRef>(Referenced(p));
            return 0;
          }
        }
        // Holds one reference at every step. Replacing a 20-byte tag with 36 bytes goes from p to
        // a profile without the tag, then to one with the new tag; each Reset drops the profile
        // before it. If AddTag throws, the intermediate profile is released too.
        QORRef<QORProfile> result(Referenced(p));
        if (current != 0) result.Reset(QORProfile::RemoveTag(result.Get(), signature));
        if (size != 0) result.Reset(QORProfile::AddTag(result.Get(), signature, size, bytes));
        *outProfile = HandleOf<QORProfileRef>(result.Release());
        return 0;
      },
      [&] { *outProfile = nullptr; });
}
