#pragma once
// Transforms computed by an external CMM (the system colour engine with an ICM CMM, kind
// 'icm2', or the direct external CMM, 'dcmm'): colours pass as 16-byte colour records, whole
// buffers go to the CMM when it can take their layout, and equal requests share one transform.

#include <cstdint>

#include "platform/direct_cmm.h"
#include "runtime/qor_memory_reservation.h"
#include "transform/qor_transform.h"

class QORProfile;

// What makes two requests equal.
struct QORExternalKey {
  uint32_t sourceSpace = 0;
  uint32_t destinationSpace = 0;
  uint8_t sourceIsXYZ = 0;
  uint8_t destinationIsXYZ = 0;
  uint32_t engineKind = 0;
  uint32_t cmm = 0;
  uint32_t intentWord = 0;  // the whole normalised word: the direct CMM receives all of it
  uint8_t compensation = 0;
  uint32_t sourceFingerprint = 0;
  uint32_t destinationFingerprint = 0;
  bool operator==(const QORExternalKey&) const = default;
};

class QORExternalTransform : public QORTransform {
 public:
  QORExternalTransform(QORGlobals* engine, const QORExternalKey& key);
  ~QORExternalTransform() override;

  bool ApplyDirect(const BufferDescriptor* source, const BufferDescriptor* destination, uint32_t rows,
                   uint32_t columns) override;
  void ApplyPixels(const void* source, void* destination, uint32_t count, uint32_t sourcePacking,
                   uint32_t destinationPacking) override;
  bool CanOptimize() override;
  bool IsThreadSafe() override { return false; }

  const QORExternalKey& Key() const noexcept { return key_; }
  const QORMemoryTracker& Tracker() const noexcept { return tracker_; }
  void* Handle() const noexcept { return handle_; }

 private:
  friend QORTransform* BuildExternalTransform(QORProfile*, QORProfile*, uint32_t, uint32_t, uint32_t, uint8_t);
  QORExternalKey key_;
  void* handle_ = nullptr;
  QORMemoryTracker tracker_;
  platform::DirectCMMLibrary* library_ = nullptr;  // held: the library that made the handle
};

QORTransform* BuildExternalTransform(QORProfile* source, QORProfile* destination, uint32_t intentWord,
                                     uint32_t engineKind, uint32_t cmm, uint8_t cmmCompensation);
// A version 2 identity Lab abstract profile that the CMM gets as the small built-in Lab
// profile instead (never for the CMM 'TLVO').
bool NeedsLabSubstitute(QORProfile* profile, uint32_t engineKind, uint32_t cmm, bool sourceSide);
