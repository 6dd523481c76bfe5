#pragma once
// A profile seen through one replaced window of bytes of another (header and intent edits).

#include "profile/qor_profile.h"

class QORDeltaProfile : public QORProfile {
 public:
  ~QORDeltaProfile() override;

  void Validate(QORGlobals* engine) override;
  void DropReferences() override;
  void ReadData(uint32_t offset, uint32_t length, void* destination) override;
  const uint8_t* LockData(uint32_t offset, uint32_t length) override;
  void UnlockData(uint32_t offset, uint32_t length, const uint8_t* pointer) override;

  QORProfile* Base() const noexcept { return base_; }
  uint32_t WindowOffset() const noexcept { return windowOffset_; }
  uint32_t WindowLength() const noexcept { return windowLength_; }
  const uint8_t* WindowBytes() const noexcept { return window_; }

 private:
  friend QORProfile* MakeDeltaProfile(QORGlobals*, QORProfile*, uint32_t, uint32_t, const uint8_t*);
  QORDeltaProfile(QORGlobals* engine, QORProfile* base, uint32_t offset, uint32_t length);

  bool OverlapsWindow(uint32_t offset, uint32_t length) const noexcept;

  QORProfile* base_;
  uint32_t windowOffset_;
  uint32_t windowLength_;
  uint8_t* window_ = nullptr;
};

// The base's bytes with [offset, offset + length) replaced by a copy of `bytes`; an equal live
// delta is shared, and a window at the same place as the base's own replaces it instead of
// stacking. The result holds one reference for the caller.
QORProfile* MakeDeltaProfile(QORGlobals* engine, QORProfile* base, uint32_t offset,
                             uint32_t length, const uint8_t* bytes);
