#pragma once
// The 128-byte ICC profile header, decoded into host byte order.
//
// The record has the very layout of the stored header; only the byte order of its numeric
// fields differs. The profile ID and the reserved bytes stay as stored, so a record can be
// turned back into file order by the same swaps that decoded it.

#include <cstddef>
#include <cstdint>

#include "icc/signatures.h"
#include "platform/clock.h"
#include "qor/fourcc.h"

constexpr uint32_t kProfileHeaderSize = 128;
constexpr uint32_t kProfileTagTableOffset = 132;  // first tag entry, after the u32 count
constexpr uint32_t kProfileTagEntrySize = 12;
constexpr uint32_t kProfileMaxTagCount = 4096;

// Byte offsets of the header fields that other code reads or patches in file order.
constexpr uint32_t kProfileSizeOffset = 0;
constexpr uint32_t kProfileVersionOffset = 8;
constexpr uint32_t kProfileSignatureOffset = 36;
constexpr uint32_t kProfilePlatformOffset = 40;
constexpr uint32_t kProfileFlagsOffset = 44;
constexpr uint32_t kProfileIntentOffset = 64;
constexpr uint32_t kProfileIDOffset = 84;
constexpr uint32_t kProfileIDSize = 16;
constexpr uint32_t kProfileReservedOffset = 100;
constexpr uint32_t kProfileReservedSize = 28;

struct ProfileHeaderRecord {
  uint32_t size;
  uint32_t cmm;
  uint32_t version;  // most significant byte is the major version
  uint32_t deviceClass;
  uint32_t colorSpace;
  uint32_t pcs;
  uint16_t year;
  uint16_t month;
  uint16_t day;
  uint16_t hour;
  uint16_t minute;
  uint16_t second;
  uint32_t signature;  // 'acsp'
  uint32_t platform;
  uint32_t flags;
  uint32_t manufacturer;
  uint32_t model;
  uint32_t attributes[2];  // bytes 56-59 and 60-63 of the stored header
  uint32_t intent;
  int32_t illuminant[3];  // X, Y, Z as s15Fixed16
  uint32_t creator;
  uint8_t id[16];         // as stored
  uint8_t reserved[28];   // as stored
};

static_assert(sizeof(ProfileHeaderRecord) == 128);
static_assert(offsetof(ProfileHeaderRecord, size) == 0);
static_assert(offsetof(ProfileHeaderRecord, cmm) == 4);
static_assert(offsetof(ProfileHeaderRecord, version) == 8);
static_assert(offsetof(ProfileHeaderRecord, deviceClass) == 12);
static_assert(offsetof(ProfileHeaderRecord, colorSpace) == 16);
static_assert(offsetof(ProfileHeaderRecord, pcs) == 20);
static_assert(offsetof(ProfileHeaderRecord, year) == 24);
static_assert(offsetof(ProfileHeaderRecord, second) == 34);
static_assert(offsetof(ProfileHeaderRecord, signature) == 36);
static_assert(offsetof(ProfileHeaderRecord, platform) == 40);
static_assert(offsetof(ProfileHeaderRecord, flags) == 44);
static_assert(offsetof(ProfileHeaderRecord, manufacturer) == 48);
static_assert(offsetof(ProfileHeaderRecord, model) == 52);
static_assert(offsetof(ProfileHeaderRecord, attributes) == 56);
static_assert(offsetof(ProfileHeaderRecord, intent) == 64);
static_assert(offsetof(ProfileHeaderRecord, illuminant) == 68);
static_assert(offsetof(ProfileHeaderRecord, creator) == 80);
static_assert(offsetof(ProfileHeaderRecord, id) == 84);
static_assert(offsetof(ProfileHeaderRecord, reserved) == 100);

// Big-endian helpers for profile bytes; the pointers need no alignment.
inline uint32_t ReadBE32(const uint8_t* p) noexcept {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
inline uint16_t ReadBE16(const uint8_t* p) noexcept {
  return uint16_t(uint16_t(p[0]) << 8 | p[1]);
}
inline void WriteBE32(uint8_t* p, uint32_t v) noexcept {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}
inline void WriteBE16(uint8_t* p, uint16_t v) noexcept {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}

// 128 stored header bytes -> record.
ProfileHeaderRecord DecodeProfileHeader(const uint8_t bytes[128]) noexcept;
// Record -> 128 bytes in file order.
void EncodeProfileHeader(const ProfileHeaderRecord& header, uint8_t bytes[128]) noexcept;

// Writes a clock reading into the header's six date fields.
void StampProfileHeaderDate(ProfileHeaderRecord& header, const platform::SystemTime& time) noexcept;
// Swaps a record's numeric fields in place; the same call turns host order into file order
// and back (on a little-endian host).
void ProfileHeaderToBigEndian(ProfileHeaderRecord& header) noexcept;

// Major version: the most significant byte of the host-order version.
inline uint32_t ProfileMajorVersion(const ProfileHeaderRecord& header) noexcept {
  return header.version >> 24;
}

// The header check hosts call on bytes they hold: stores the size field (bytes 0-3) into
// *outSize, then 0, or 'bPro' for a size below 128 or no 'acsp' at 36; 'parm' for null
// pointers. Reads only bytes 0-3 and 36-39; takes no lock and allocates nothing.
uint32_t ValidateProfileHeader(uint32_t* outSize, const void* bytes) noexcept;
