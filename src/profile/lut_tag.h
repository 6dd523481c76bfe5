#pragma once
// lutAtoBType ('mAB ') and lutBtoAType ('mBA ') writer: curve sets, an optional matrix and
// an optional CLUT, each part 4-aligned after the 32-byte head.

#include <cstdint>

#include "profile/profile_tag.h"

class QORGlobals;

class CLutTag : public CProfileTag {
 public:
  CLutTag(QORGlobals* allocator, uint32_t type, uint32_t first, uint32_t second = 0,
          uint32_t third = 0);
  ~CLutTag() override;

  void SetInputChannels(uint8_t n) noexcept { inputs_ = n; }
  void SetOutputChannels(uint8_t n) noexcept { outputs_ = n; }
  // Blobs are complete serialised 'curv' or 'para' tags, kept by the caller. An index beyond
  // the set's channel side is ignored. 'parm' on size overflow, 'memF' when refused.
  void SetACurve(uint8_t index, const void* blob, uint32_t size);
  void SetMCurve(uint8_t index, const void* blob, uint32_t size);
  void SetBCurve(uint8_t index, const void* blob, uint32_t size);
  // Twelve s15Fixed16 values in host order: the 3 × 3 entries row by row, then the offsets.
  void SetMatrix(const uint32_t* matrix) noexcept { matrix_ = matrix; }
  // Grid points (one per input), precision 1 (bytes) or 2 (u16 in host order), and the CLUT
  // block size: 20 + the data bytes.
  void SetCLUT(const uint8_t* gridPoints, uint8_t precision, const void* data, uint32_t blockSize) noexcept {
    gridPoints_ = gridPoints;
    precision_ = precision;
    clutData_ = data;
    clutBlockSize_ = blockSize;
  }

  // 'bPro' beyond 32 bits.
  uint32_t Size() override;
  void Write(QORStream& stream) override;

 private:
  struct CurveSet {
    uint8_t count = 0;
    uint32_t* sizes = nullptr;
    const void** blobs = nullptr;
  };

  // Channels on the side of a set: A curves face the device side, B the PCS side; M curves
  // lie between the matrix and the CLUT, on the PCS side.
  uint8_t ACount() const noexcept { return IsBToA() ? outputs_ : inputs_; }
  uint8_t MBCount() const noexcept { return IsBToA() ? inputs_ : outputs_; }
  bool IsBToA() const noexcept { return type_ == FourCC("mBA "); }

  void SetCurve(CurveSet& set, uint8_t channels, uint8_t index, const void* blob, uint32_t size);
  void FreeSet(CurveSet& set) noexcept;
  static uint64_t SetBytes(const CurveSet& set) noexcept;
  static void WriteSet(QORStream& stream, const CurveSet& set);
  bool HasCLUT() const noexcept { return clutData_ != nullptr && clutBlockSize_ >= 20; }
  uint64_t CLUTBytes() const noexcept { return HasCLUT() ? (uint64_t(clutBlockSize_) + 3) & ~uint64_t(3) : 0; }

  QORGlobals* allocator_;
  uint32_t type_;
  uint8_t inputs_ = 0;
  uint8_t outputs_ = 0;
  CurveSet a_;
  const uint8_t* gridPoints_ = nullptr;
  uint8_t precision_ = 2;
  const void* clutData_ = nullptr;
  uint32_t clutBlockSize_ = 0;
  CurveSet m_;
  const uint32_t* matrix_ = nullptr;
  CurveSet b_;
};
