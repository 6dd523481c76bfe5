/*
 * Converts the 128 stored header bytes to a host-order record and back, checks raw header bytes
 * and stamps dates. Decoding and encoding are both a plain copy followed by the same in-place
 * swap, which undoes itself when applied twice. The header check reads the stored bytes directly
 * and needs no record.
 */
#include "profile/profile_header.h"

#include "qor/errors.h"

#include <bit>
#include <cstring>

namespace {

// Reverses the four bytes: 0x02100000 becomes 0x00001002, and a second call restores it.
inline uint32_t Swap32(uint32_t v) noexcept {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}
inline uint16_t Swap16(uint16_t v) noexcept { return uint16_t((v >> 8) | (v << 8)); }

}  // namespace

void ProfileHeaderToBigEndian(ProfileHeaderRecord& h) noexcept {
  if constexpr (std::endian::native == std::endian::big) return;
  uint8_t raw[128];
  std::memcpy(raw, &h, sizeof raw);
  // u32 at 0..20, six u16 at 24..34, twelve u32 at 36..80; bytes 84..127 stay.
  for (uint32_t off = 0; off < 24; off += 4) {
    uint32_t v;
    std::memcpy(&v, raw + off, 4);
    v = Swap32(v);
    std::memcpy(raw + off, &v, 4);
  }
  for (uint32_t off = 24; off < 36; off += 2) {
    uint16_t v;
    std::memcpy(&v, raw + off, 2);
    v = Swap16(v);
    std::memcpy(raw + off, &v, 2);
  }
  // The two attribute words are swapped one by one and keep their places, so attributes[0] still
  // holds bytes 56-59. The signed illuminant values are swapped as plain bits.
  for (uint32_t off = 36; off < 84; off += 4) {
    uint32_t v;
    std::memcpy(&v, raw + off, 4);
    v = Swap32(v);
    std::memcpy(raw + off, &v, 4);
  }
  std::memcpy(&h, raw, sizeof raw);
}

ProfileHeaderRecord DecodeProfileHeader(const uint8_t bytes[128]) noexcept {
  ProfileHeaderRecord h;
  std::memcpy(&h, bytes, sizeof h);
  ProfileHeaderToBigEndian(h);
  return h;
}

void EncodeProfileHeader(const ProfileHeaderRecord& header, uint8_t bytes[128]) noexcept {
  // The swap works in place, so it runs on a copy and the caller's record stays in host order.
  ProfileHeaderRecord h = header;
  ProfileHeaderToBigEndian(h);
  std::memcpy(bytes, &h, sizeof h);
}

uint32_t ValidateProfileHeader(uint32_t* outSize, const void* bytes) noexcept {
  if (!outSize || !bytes) return QOR_ERR_PARM;
  const auto* b = static_cast<const uint8_t*>(bytes);
  *outSize = ReadBE32(b);
  // The size is stored before this test, so a rejected header still leaves its value in *outSize.
  if (*outSize < kProfileHeaderSize) return QOR_ERR_BPRO;
  if (ReadBE32(b + kProfileSignatureOffset) != kProfileFileSignature) return QOR_ERR_BPRO;
  return QOR_OK;
}

void StampProfileHeaderDate(ProfileHeaderRecord& header, const platform::SystemTime& time) noexcept {
  header.year = time.year;
  header.month = time.month;
  header.day = time.day;
  header.hour = time.hour;
  header.minute = time.minute;
  header.second = time.second;
}
