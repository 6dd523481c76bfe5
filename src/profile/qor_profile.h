#pragma once
// A profile as the engine holds it: the decoded header and tag directory of one ICC profile,
// the answers of later queries, and a way to reach the bytes (memory, file or delta kinds).
//
// Profiles never change once opened: every edit makes a new profile, and no cache is ever
// invalidated. All operations run under the engine lock.

#include <cstdint>
#include <string>

#include "profile/profile_header.h"
#include "profile/tag_directory.h"
#include "runtime/qor_globals.h"
#include "runtime/qor_pooled.h"
#include "runtime/qor_ref.h"

class QORString;
struct ColorantRecord;

// Answers of the profile queries, comparison and parameter extraction, kept per profile.
// Tri-states: 0 unknown, 1 yes, 2 no.
struct ProfileQueryCache {
  uint32_t channelCount = 0;
  uint32_t fingerprint = 0;
  uint32_t zeroIsWhite = 0;
  uint32_t invertedGray = 0;
  uint32_t invertedGrayEngineKind = 0;
  uint32_t invertedGrayCMM = 0;
  struct BlackPoint {
    uint8_t valid = 0;
    uint16_t blackL = 0;
    uint32_t engineKind = 0;
    uint32_t cmm = 0;
    uint32_t intent = 0;
  };
  BlackPoint sourceBlack;
  BlackPoint destinationBlack;
  uint32_t calibrationKind = 0;
  uint8_t calibrationResult = 1;
  double calibrationParameters[18] = {};
  uint32_t matchKeys[3] = {};  // most recent first
  uint8_t matchAnswers[3] = {};
  uint32_t colorMatchRGBLike = 0;
  uint32_t sRGBLike = 0;
  uint32_t dimPaperWhite = 0;  // 'spPW'
  uint32_t lightBlack = 0;     // 'spIK'
  uint32_t usableMonitor = 0;
};

// A tri-state answer of the cache (0 unknown, 1 yes, 2 no), computed on first use.
template <class Compute>
bool TriState(uint32_t& state, Compute compute) {
  if (state == 0) state = compute() ? 1 : 2;
  return state == 1;
}

class QORProfile : public QORPooled {
 public:
  ~QORProfile() override;

  // The header's size field, for ProfileSize.
  uint32_t LeadingWord() const override { return header_.size; }

  // Copies bytes of the profile; the base locks, copies and unlocks.
  virtual void ReadData(uint32_t offset, uint32_t length, void* destination);
  // Makes a range readable in place; the base returns a copy in engine memory.
  virtual const uint8_t* LockData(uint32_t offset, uint32_t length);
  virtual void UnlockData(uint32_t offset, uint32_t length, const uint8_t* pointer);
  // The file of a file profile; false for the other kinds.
  virtual bool GetFilePath(std::u16string& path) const;

  // Decodes the header and tag table through ReadData; run once by every factory.
  void ReadHeader();

  QORGlobals* Engine() const noexcept { return Owner(); }
  const ProfileHeaderRecord& Header() const noexcept { return header_; }
  uint32_t Size() const noexcept { return header_.size; }
  uint32_t TagCount() const noexcept { return tagCount_; }
  const TagDirectoryEntry* Directory() const noexcept { return directory_; }

  // Profile ID: the stored one for version 3 and later when it is set, else the MD5 computed
  // with flags, intent and ID zeroed (cached).
  void ID(uint8_t out[16]);
  bool HasEmbeddedID() const noexcept;
  // The ID of this profile's bytes from 128 on, under the given file-order header.
  void ComputeID(const uint8_t header[128], uint8_t out[16]);
  const uint8_t* StoredID() const noexcept { return storedID_; }

  // Directory lookups: first entry of the signature; 0 when absent.
  uint32_t TagOffset(uint32_t signature) const noexcept;
  uint32_t TagSize(uint32_t signature) const noexcept;
  // Type signature and QORCRC of the tag's bytes, computed once per block of tag data and
  // stored into every entry sharing it. 'bPro' for a tag shorter than 4 bytes.
  uint32_t TagType(uint32_t signature);
  uint32_t TagCRC(uint32_t signature);
  // First XYZNumber of the tag: false when absent; 'bPro' when shorter than 20 bytes.
  bool ReadXYZTag(uint32_t signature, int32_t xyz[3]);
  // Signature held by the 'tech' tag, 0 when absent.
  uint32_t Technology();

  // Text of the profile (caller holds the reference). 'bPro' or 'bDes' when unusable.
  QORString* Description();
  QORString* Copyright();
  // A tag read as text; null when absent or unreadable (resource errors pass on).
  QORString* TagAsDescription(uint32_t signature);

  // New profiles in engine memory with one tag added, or every entry of one signature removed.
  static QORProfile* AddTag(QORProfile* source, uint32_t signature, uint32_t size,
                            const uint8_t* data);
  static QORProfile* RemoveTag(QORProfile* source, uint32_t signature);

  // Queries (profile/profile_query.cpp), answers kept in the cache below.
  uint32_t ChannelCount();
  bool InputCapable();
  bool OutputCapable();
  bool IsMatrixRGB();
  bool IsSimpleGray();
  bool IsNColorSpace() const noexcept;
  bool ZeroIsWhite();
  bool IsInvertedGray(uint32_t engineKind, uint32_t cmm);
  uint16_t SourceBlackPoint(uint32_t intentWord, uint32_t engineKind, uint32_t cmm);
  uint16_t DestinationBlackPoint(uint32_t intentWord, uint32_t engineKind, uint32_t cmm);
  void MediaWhitePoint(int32_t out[3]);
  uint32_t OverRangeCode();
  bool IsOverRange();
  uint32_t Fingerprint();
  bool IsBuiltInXYZ();
  void LatestDate(uint16_t out[6]);
  bool SourceID(uint8_t out[16]);
  void Colorants(ColorantRecord& out);
  bool ColorantsFromTag(ColorantRecord& out);
  bool LightBlack();
  bool DimPaperWhite();
  bool IsUsableMonitorProfile();

  // Comparison (profile/profile_comparison.cpp): same header record and tag CRCs; the
  // memory of the last three matching answers, keyed by the other profile's fingerprint and
  // most recent first. Matching itself samples transforms (transform/sampled_comparison.h).
  bool Equal(QORProfile* other);
  void RememberMatch(uint32_t fingerprint, uint8_t answer);
  bool RecallMatch(uint32_t fingerprint, uint8_t& answer);

  ProfileQueryCache cache;

 protected:
  QORProfile(QORGlobals* engine, QORObjectList list);

 private:
  void FillTypeAndCRC(TagDirectoryEntry& entry);

  ProfileHeaderRecord header_{};
  uint32_t tagCount_ = 0;
  TagDirectoryEntry* directory_ = nullptr;
  uint8_t storedID_[16] = {};
  uint8_t computedID_[16] = {};
};

// LockData for the life of the scope; UnlockData with the same range on every way out.
class ProfileDataLock {
 public:
  ProfileDataLock(QORProfile* profile, uint32_t offset, uint32_t length)
      : profile_(profile), offset_(offset), length_(length),
        pointer_(profile->LockData(offset, length)) {}
  ~ProfileDataLock() { profile_->UnlockData(offset_, length_, pointer_); }
  ProfileDataLock(const ProfileDataLock&) = delete;
  ProfileDataLock& operator=(const ProfileDataLock&) = delete;

  const uint8_t* Pointer() const noexcept { return pointer_; }

 private:
  QORProfile* profile_;
  uint32_t offset_;
  uint32_t length_;
  const uint8_t* pointer_;
};

