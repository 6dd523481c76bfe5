#pragma once
// A profile whose bytes lie in a scratch block: the engine's own copy (RAM) or a read-only
// block over bytes the caller keeps alive (ROM). Equal live profiles are shared.

#include "profile/qor_profile.h"

class QORScratch;

class QORMemoryProfile : public QORProfile {
 public:
  ~QORMemoryProfile() override;

  // 'bPro' for an empty range or one past the block.
  void ReadData(uint32_t offset, uint32_t length, void* destination) override;
  // The block's own bytes when the range lies in one chunk, else a copy.
  const uint8_t* LockData(uint32_t offset, uint32_t length) override;
  void UnlockData(uint32_t offset, uint32_t length, const uint8_t* pointer) override;

  uint32_t BytesCRC() const noexcept { return crc_; }
  bool OwnsCopy() const noexcept { return romBytes_ == nullptr; }

 private:
  friend QORProfile* MakeMemoryProfile(QORGlobals*, const void*, uint32_t, uint8_t);
  QORMemoryProfile(QORGlobals* engine, uint32_t crc);

  void CheckRange(uint32_t offset, uint32_t length) const;

  uint32_t crc_;
  QORScratch* scratch_ = nullptr;
  const uint8_t* romBytes_ = nullptr;  // the caller's bytes of a ROM profile
  uint32_t romSize_ = 0;
};

// A buffer size of 0xFFFFFFFF means that the caller vouches for the header's size.
// With copy, a live profile holding its own copy of equal bytes is shared; without, only a ROM
// profile over the very same bytes. The result holds one reference for the caller.
QORProfile* MakeMemoryProfile(QORGlobals* engine, const void* bytes, uint32_t bufferSize,
                              uint8_t copy);
inline QORProfile* MakeRAMMemoryProfile(QORGlobals* engine, const void* bytes, uint32_t size) {
  return MakeMemoryProfile(engine, bytes, size, 1);
}
inline QORProfile* MakeROMMemoryProfile(QORGlobals* engine, const void* bytes, uint32_t size) {
  return MakeMemoryProfile(engine, bytes, size, 0);
}
