/*
 * Holds one profile's decoded header and tag directory and reads its bytes on demand. ReadHeader
 * has to run before the lookups, since it fills the directory and count they search. The base
 * ReadData and LockData are each built on the other, so a derived kind must override at least one
 * of them or they would recurse without end. Tag types, CRCs and the computed ID are worked out on
 * first use and then kept.
 */
#include "profile/qor_profile.h"

#include <cstring>

#include "profile/engine_buffer.h"
#include "profile/profile_id_digest.h"
#include "runtime/md5.h"
#include "runtime/memory_kernels.h"
#include "runtime/profile_id.h"
#include "runtime/qor_crc.h"
#include "runtime/qor_exception.h"

QORProfile::QORProfile(QORGlobals* engine, QORObjectList list)
    : QORPooled(engine, engine->ListHead(list)) {}

QORProfile::~QORProfile() {
  if (directory_) Engine()->Free(directory_);
}

void QORProfile::ReadData(uint32_t offset, uint32_t length, void* destination) {
  ProfileDataLock lock(this, offset, length);
  if (CheckedCopy(lock.Pointer(), destination, length, length) != 0) ThrowQORError(QOR_ERR_PARM);
}

const uint8_t* QORProfile::LockData(uint32_t offset, uint32_t length) {
  // The buffer owns the copy until Release, so a failed read does not leak it. After that the
  // caller owes an UnlockData.
  EngineBuffer copy(Engine(), length);
  ReadData(offset, length, copy.Data());
  return copy.Release();
}

void QORProfile::UnlockData(uint32_t, uint32_t, const uint8_t* pointer) {
  // Matches the copy made by the base LockData; a kind whose LockData returns memory not taken
  // from the engine must override this too.
  Engine()->Free(const_cast<uint8_t*>(pointer));
}

bool QORProfile::GetFilePath(std::u16string&) const { return false; }

void QORProfile::ReadHeader() {
  uint8_t raw[kProfileHeaderSize];
  ReadData(0, kProfileHeaderSize, raw);
  header_ = DecodeProfileHeader(raw);
  if (header_.signature != kProfileFileSignature) ThrowQORError(QOR_ERR_BPRO);
  if (CheckedCopy(header_.id, storedID_, sizeof storedID_, kProfileIDSize) != 0)
    ThrowQORError(QOR_ERR_PARM);

  uint8_t countBytes[4];
  ReadData(kProfileHeaderSize, 4, countBytes);
  const uint32_t count = ReadBE32(countBytes);
  // The count comes from the file, so it is checked before it sizes the allocations and the table
  // read.
  CheckProfileTagCount(count);

  EngineBuffer table(Engine(), uint64_t(kProfileTagEntrySize) * count);
  ReadData(kProfileTagTableOffset, kProfileTagEntrySize * count, table.Data());
  auto* dir = static_cast<TagDirectoryEntry*>(Engine()->Allocate(sizeof(TagDirectoryEntry) * uint64_t(count)));
  // The directory is published only once it is fully decoded. On failure it is freed here and
  // directory_ stays null, so the destructor does not free it again.
  try {
    DecodeTagTable(table.Data(), count, header_.size, dir);
  } catch (...) {
    Engine()->Free(dir);
    throw;
  }
  directory_ = dir;
  tagCount_ = count;
}

bool QORProfile::HasEmbeddedID() const noexcept {
  return ProfileMajorVersion(header_) >= 3 && !IsNullProfileID(storedID_);
}

void QORProfile::ID(uint8_t out[16]) {
  if (HasEmbeddedID()) {
    std::memcpy(out, storedID_, kProfileIDSize);
    return;
  }
  // A null computedID_ marks the ID as not computed yet.
  if (IsNullProfileID(computedID_)) {
    uint8_t header[kProfileHeaderSize];
    EncodeProfileHeader(header_, header);
    ComputeID(header, computedID_);
  }
  std::memcpy(out, computedID_, kProfileIDSize);
}

void QORProfile::ComputeID(const uint8_t header[128], uint8_t out[16]) {
  uint8_t copy[kProfileHeaderSize];
  ProfileIDHeaderCopy(header, copy);
  QORMD5 md5;
  md5.Update(copy, kProfileHeaderSize);
  // The size comes from the given header, not header_, so the digest follows the header the caller
  // passes in.
  const uint32_t size = ReadBE32(header);
  // Pieces end on multiples of 8192, the first one after the header included.
  uint8_t piece[8192];
  uint32_t offset = kProfileHeaderSize;
  // The first piece is 8064 bytes, from 128 to 8192. A profile of 10000 bytes is then finished by
  // one piece of 1808.
  uint32_t want = 8192 - kProfileHeaderSize;
  while (offset < size) {
    const uint32_t n = size - offset < want ? size - offset : want;
    ReadData(offset, n, piece);
    md5.Update(piece, n);
    offset += n;
    want = 8192;
  }
  if (CheckedCopy(md5.Final(), out, kProfileIDSize, kProfileIDSize) != 0) ThrowQORError(QOR_ERR_PARM);
}

uint32_t QORProfile::TagOffset(uint32_t signature) const noexcept {
  const TagDirectoryEntry* e = FindTagEntry(directory_, tagCount_, signature);
  return e ? e->offset : 0;
}

uint32_t QORProfile::TagSize(uint32_t signature) const noexcept {
  const TagDirectoryEntry* e = FindTagEntry(directory_, tagCount_, signature);
  return e ? e->size : 0;
}

void QORProfile::FillTypeAndCRC(TagDirectoryEntry& entry) {
  // The type is the first four bytes: a shorter tag has none, and reading one would leave it.
  if (entry.size < 4) ThrowQORError(QOR_ERR_BPRO);
  const uint32_t offset = entry.offset, size = entry.size;
  ProfileDataLock lock(this, offset, size);
  const uint32_t type = ReadBE32(lock.Pointer());
  QORCRC crc;
  crc.Update(lock.Pointer(), size);
  const uint32_t value = crc.Value();
  // Tags may share one block of data, so each entry with the same offset and size gets the result
  // and the block is read once.
  for (uint32_t i = 0; i < tagCount_; ++i) {
    if (directory_[i].offset == offset && directory_[i].size == size) {
      directory_[i].type = type;
      directory_[i].crc = value;
    }
  }
}

uint32_t QORProfile::TagType(uint32_t signature) {
  auto* e = const_cast<TagDirectoryEntry*>(FindTagEntry(directory_, tagCount_, signature));
  if (!e) return 0;
  // A CRC of 0 means not computed; a block whose CRC really is 0 is read again on each call, with
  // the same result.
  if (e->crc == 0 && e->offset != 0) FillTypeAndCRC(*e);
  return e->type;
}

uint32_t QORProfile::TagCRC(uint32_t signature) {
  auto* e = const_cast<TagDirectoryEntry*>(FindTagEntry(directory_, tagCount_, signature));
  if (!e) return 0;
  if (e->crc == 0 && e->offset != 0) FillTypeAndCRC(*e);
  return e->crc;
}

bool QORProfile::ReadXYZTag(uint32_t signature, int32_t xyz[3]) {
  const TagDirectoryEntry* e = FindTagEntry(directory_, tagCount_, signature);
  if (!e || e->offset == 0) return false;
  if (e->size < 20) ThrowQORError(QOR_ERR_BPRO);
  uint8_t raw[12];
  // Skips the type signature and reserved word, which are not checked here. The values are 16.16
  // fixed point: 0x0000F6D6 is about 0.9642.
  ReadData(e->offset + 8, sizeof raw, raw);
  for (int i = 0; i < 3; ++i) xyz[i] = int32_t(ReadBE32(raw + 4 * i));
  return true;
}

uint32_t QORProfile::Technology() {
  const TagDirectoryEntry* e = FindTagEntry(directory_, tagCount_, QOR_FOURCC('t', 'e', 'c', 'h'));
  if (!e || e->offset == 0) return 0;
  // The signature lies at bytes 8-11: a shorter tag has none.
  if (e->size < 12) ThrowQORError(QOR_ERR_BPRO);
  uint8_t raw[4];
  ReadData(e->offset + 8, sizeof raw, raw);
  return ReadBE32(raw);
}
