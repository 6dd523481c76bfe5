/*
 * Assembles a complete profile from a header record and a list of tags. AddTag keeps header.size
 * up to date, MakeProfile allocates a buffer of that size, and Write fills it with the header, the
 * tag table and the padded tag data. Tags must be final when they are added, since Write asks for
 * their sizes again while the total stays as it was counted.
 */
#include "profile/profile_builder.h"

#include <cstring>

#include "platform/clock.h"
#include "profile/memory_profile.h"
#include "profile/profile_tag.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_stream.h"
#include "runtime/qor_work_buffers.h"

namespace {

constexpr uint32_t kEmptyProfileSize = kProfileHeaderSize + 4;  // header and tag count

uint64_t Padded(uint64_t n) noexcept { return (n + 3) & ~uint64_t(3); }

}  // namespace

CProfileBuilder::CProfileBuilder(QORGlobals* engine, const ProfileHeaderRecord& record) noexcept
    : header(record), engine_(engine) {
  // A size in the passed record is replaced, because AddTag counts up from an empty profile.
  header.size = kEmptyProfileSize;
}

CProfileBuilder::CProfileBuilder(QORGlobals* engine, uint32_t deviceClass, uint32_t colorSpace, uint32_t pcs,
                                 uint32_t intent, const uint16_t* date)
    : header{}, engine_(engine) {
  header.size = kEmptyProfileSize;
  header.cmm = FourCC("TLVO");
  header.version = 0x02100000;
  header.deviceClass = deviceClass;
  header.colorSpace = colorSpace;
  header.pcs = pcs;
  if (date) {
    header.year = date[0];
    header.month = date[1];
    header.day = date[2];
    header.hour = date[3];
    header.minute = date[4];
    header.second = date[5];
  } else {
    // The clock is read and converted under its own process-wide lock.
    const platform::SystemTime now = platform::ReadSystemTime();
    // Rejects a clock result that has no valid month or day before it reaches the header.
    if (now.month < 1 || now.month > 12 || now.day < 1) ThrowQORError(QOR_ERR_PARM);
    StampProfileHeaderDate(header, now);
  }
  header.signature = kProfileFileSignature;
  header.platform = FourCC("APPL");
  header.flags = 0;
  header.manufacturer = FourCC("none");
  header.model = 0;
  header.intent = intent;
  // The D50 white point in s15Fixed16: about 0.9642, 1.0 and 0.8249.
  header.illuminant[0] = 0x0000F6D6;
  header.illuminant[1] = 0x00010000;
  header.illuminant[2] = 0x0000D32C;
  header.creator = FourCC("TLVO");
}

void CProfileBuilder::AddTag(CProfileTag* tag) {
  if (tag == nullptr || tagCount_ >= kMaxTags) ThrowQORError(QOR_ERR_PARM);
  const uint64_t padded = Padded(tag->Size());
  // Offsets advance by the padded size; it must stay below 2^31 like every offset here.
  if (padded >= 0x80000000ull) ThrowQORError(QOR_ERR_BPRO);
  // Each signature costs a 12-byte table entry, but the data counts once. A 14-byte tag with two
  // signatures adds 16 + 24 = 40.
  const uint64_t size = uint64_t(header.size) + padded + 12ull * tag->SignatureCount();
  if (size > 0xFFFFFFFFull) ThrowQORError(QOR_ERR_BPRO);
  // State changes only after all checks, so a throw leaves the builder as it was.
  tags_[tagCount_++] = tag;
  header.size = static_cast<uint32_t>(size);
}

void CProfileBuilder::Write(QORStream& stream) {
  uint8_t bytes[kProfileHeaderSize];
  EncodeProfileHeader(header, bytes);
  stream.Write(sizeof bytes, bytes);

  uint32_t entries = 0;
  for (uint32_t i = 0; i < tagCount_; ++i) entries += tags_[i]->SignatureCount();
  stream.WriteU32(entries);

  uint32_t sizes[kMaxTags];
  // Tag data starts after the whole table, so the entries of all tags have to be counted first.
  uint64_t offset = kProfileTagTableOffset + uint64_t(kProfileTagEntrySize) * entries;
  for (uint32_t i = 0; i < tagCount_; ++i) {
    CProfileTag* tag = tags_[i];
    sizes[i] = tag->Size();
    if (offset + sizes[i] > 0xFFFFFFFFull) ThrowQORError(QOR_ERR_BPRO);
    // All signatures of one tag point to the same offset and size, so they share a single copy of
    // the data.
    for (uint32_t s = 0; s < tag->SignatureCount(); ++s) {
      stream.WriteU32(tag->Signature(s));
      stream.WriteU32(static_cast<uint32_t>(offset));
      stream.WriteU32(sizes[i]);
    }
    // The table holds the unpadded size, while the next tag starts at the padded end.
    offset += Padded(sizes[i]);
  }

  for (uint32_t i = 0; i < tagCount_; ++i) {
    const uint64_t start = stream.Position();
    tags_[i]->Write(stream);
    // A writer that does not write its Size would shift every later tag.
    if (stream.Position() - start != sizes[i]) ThrowQORError(QOR_ERR_BPRO);
    stream.WriteZeros(Padded(sizes[i]) - sizes[i]);
  }
}

QORProfile* CProfileBuilder::MakeProfile() {
  const uint32_t size = header.size;
  QORTempBuffer buffer(engine_, size);
  std::memset(buffer.Data(), 0, size);
  QORPtrStream stream(1, buffer.Data(), size);
  Write(stream);
  // The profile takes its own copy, as the buffer is local to this call. If a live profile already
  // owns equal bytes, that one is returned.
  return MakeRAMMemoryProfile(engine_, buffer.Data(), size);
}
