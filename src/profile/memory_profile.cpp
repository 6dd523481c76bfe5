/*
 * Keeps profile bytes in a scratch block and hands out ranges of it, either directly or as a copy.
 * MakeMemoryProfile checks the size and signature, computes a CRC and searches the live memory
 * profiles for a match before it builds a new one. LockData and UnlockData each work out from the
 * range which way the bytes were handed out, so both must be given the same range.
 */
#include "profile/memory_profile.h"

#include <cstring>

#include "profile/profile_header.h"
#include "runtime/qor_crc.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_scratch.h"

QORMemoryProfile::QORMemoryProfile(QORGlobals* engine, uint32_t crc)
    : QORProfile(engine, QORObjectList::kMemoryProfiles), crc_(crc) {}

QORMemoryProfile::~QORMemoryProfile() { delete scratch_; }

void QORMemoryProfile::CheckRange(uint32_t offset, uint32_t length) const {
  // The end is computed in 64 bits; in 32 bits, offset 0xFFFFFFF0 plus length 0x20 would wrap to
  // 0x10.
  const uint64_t end = uint64_t(offset) + length;
  if (length == 0 || !scratch_ || offset > scratch_->Size() || end > scratch_->Size())
    ThrowQORError(QOR_ERR_BPRO);
}

void QORMemoryProfile::ReadData(uint32_t offset, uint32_t length, void* destination) {
  CheckRange(offset, length);
  scratch_->Read(offset, length, destination);
}

const uint8_t* QORMemoryProfile::LockData(uint32_t offset, uint32_t length) {
  CheckRange(offset, length);
  if (scratch_->InOneChunk(offset, length))
    return static_cast<const uint8_t*>(scratch_->Acquire(offset, length, 0));
  return QORProfile::LockData(offset, length);
}

void QORMemoryProfile::UnlockData(uint32_t offset, uint32_t length, const uint8_t* pointer) {
  // A pointer from Acquire has to go back through Release; a copy made by the base class goes back
  // to the base class.
  if (scratch_->InOneChunk(offset, length)) {
    scratch_->Release(offset, length, 0, const_cast<uint8_t*>(pointer));
    return;
  }
  QORProfile::UnlockData(offset, length, pointer);
}

namespace {

// A CRC match alone does not make two profiles equal.
bool SameBytes(QORScratch* scratch, const uint8_t* bytes, uint32_t size) {
  if (scratch->Size() != size) return false;
  uint8_t piece[8192];
  for (uint32_t offset = 0; offset < size;) {
    // Pieces are limited by the stack buffer: 20000 bytes are compared as 8192, 8192 and 3616.
    const uint32_t n = size - offset < sizeof piece ? size - offset : uint32_t(sizeof piece);
    scratch->Read(offset, n, piece);
    if (std::memcmp(piece, bytes + offset, n) != 0) return false;
    offset += n;
  }
  return true;
}

}  // namespace

QORProfile* MakeMemoryProfile(QORGlobals* engine, const void* buffer, uint32_t bufferSize,
                              uint8_t copy) {
  if (!buffer) ThrowQORError(QOR_ERR_PARM);
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  // A whole header must be present before its size and signature fields are read.
  if (bufferSize < kProfileHeaderSize) ThrowQORError(QOR_ERR_BPRO);
  const uint32_t size = ReadBE32(bytes);
  if (size < kProfileHeaderSize || size > bufferSize) ThrowQORError(QOR_ERR_BPRO);
  if (ReadBE32(bytes + kProfileSignatureOffset) != kProfileFileSignature) ThrowQORError(QOR_ERR_BPRO);

  QORCRC crc;
  // Just the size named in the header is covered; bytes after it in the buffer play no part in the
  // match.
  crc.Update(bytes, size);
  const uint32_t value = crc.Value();

  for (QORPooled* p = *engine->ListHead(QORObjectList::kMemoryProfiles); p; p = p->NextOfKind()) {
    auto* m = static_cast<QORMemoryProfile*>(p);
    if (m->crc_ != value || !m->scratch_) continue;
    // An owned copy is matched by content and serves requests with or without copy. A ROM profile
    // is matched by address and size, and not for a copy request, because its bytes remain the
    // caller's.
    if (m->OwnsCopy()) {
      if (SameBytes(m->scratch_, bytes, size)) return Referenced<QORProfile>(m);
    } else if (!copy && m->romBytes_ == bytes && m->romSize_ == size) {
      return Referenced<QORProfile>(m);
    }
  }

  auto* profile = new (engine) QORMemoryProfile(engine, value);
  // If making the block or reading the header throws, hold drops the unfinished profile.
  QORRef<QORProfile> hold(profile);
  if (copy) {
    profile->scratch_ = MakeScratch(engine, size, 1, 0);
    if (!profile->scratch_) ThrowQORError(QOR_ERR_MEMF);
    profile->scratch_->Write(0, size, bytes);
  } else {
    profile->scratch_ = MakeROMScratch(engine, size, bytes);
    profile->romBytes_ = bytes;
    profile->romSize_ = size;
  }
  profile->ReadHeader();
  return hold.Release();
}
