#pragma once
// multiProcessElementsType ('mpet') writer with curve-set ('cvst') elements of segmented
// curves ('curf': 'parf' and 'samf' segments) and float CLUT ('clut') elements. A tag owns its
// elements, an element its curves, a curve its break points and segments.

#include <cstdint>

#include "profile/profile_tag.h"

class QORGlobals;

class CMpetElement {
 public:
  virtual ~CMpetElement() = default;
  virtual uint32_t Size() = 0;
  virtual void Write(QORStream& stream) = 0;
  CMpetElement() = default;
  CMpetElement(const CMpetElement&) = delete;
  CMpetElement& operator=(const CMpetElement&) = delete;
};

class CMpetTag : public CProfileTag {
 public:
  static constexpr uint32_t kMaxElements = 32;

  CMpetTag(QORGlobals* allocator, uint32_t first, uint32_t second = 0, uint32_t third = 0) noexcept;
  ~CMpetTag() override;

  // Takes ownership (also when it fails: 'parm' beyond 32 elements deletes the element).
  void AddElement(CMpetElement* element);

  // 'bPro' beyond 32 bits.
  uint32_t Size() override;
  void Write(QORStream& stream) override;

  uint16_t inputChannels = 0;
  uint16_t outputChannels = 0;

  uint32_t ElementCount() const noexcept { return elementCount_; }

 private:
  QORGlobals* allocator_;
  uint32_t type_;
  uint32_t elementCount_ = 0;
  CMpetElement* elements_[kMaxElements] = {};
};

class CCurfSubElement;

class CCvstMpetElement : public CMpetElement {
 public:
  // One curve slot per input channel.
  CCvstMpetElement(uint16_t inputs, uint16_t outputs);
  ~CCvstMpetElement() override;

  // Takes ownership of the curve of one channel (an index out of range deletes it).
  void SetCurve(uint16_t channel, CCurfSubElement* curve) noexcept;

  uint32_t Size() override;
  void Write(QORStream& stream) override;

 private:
  uint16_t inputs_;
  uint16_t outputs_;
  CCurfSubElement** curves_;  // inputs_ slots, runtime heap
};

class CCurfSegment : public CMpetElement {};

class CCurfSubElement : public CMpetElement {
 public:
  static constexpr uint16_t kMaxSegments = 16;

  // segmentCount - 1 break points are copied; 'parm' for a count outside 1..16.
  CCurfSubElement(QORGlobals* allocator, uint16_t segmentCount, const float* breakPoints);
  ~CCurfSubElement() override;

  // Takes ownership of segment `index` (an index out of range deletes it).
  void SetSegment(uint16_t index, CCurfSegment* segment) noexcept;

  uint32_t Size() override;
  void Write(QORStream& stream) override;

 private:
  QORGlobals* allocator_;
  uint16_t segmentCount_;
  float* breakPoints_ = nullptr;
  CCurfSegment* segments_[kMaxSegments] = {};
};

// Formula segment: type 0 with 4 parameters, types 1 and 2 with 5 (copied).
class CParfSegment : public CCurfSegment {
 public:
  CParfSegment(QORGlobals* allocator, uint16_t functionType, const float* parameters);
  ~CParfSegment() override;

  // 28 or 32; 12 for other types, which write no parameters.
  uint32_t Size() override;
  void Write(QORStream& stream) override;

  static uint32_t ParameterCount(uint16_t type) noexcept { return type == 0 ? 4 : type <= 2 ? 5 : 0; }

 private:
  QORGlobals* allocator_;
  uint16_t functionType_;
  float* parameters_;  // 20 bytes
};

// Sampled segment (samples copied).
class CSamfSegment : public CCurfSegment {
 public:
  CSamfSegment(QORGlobals* allocator, uint32_t count, const float* samples);
  ~CSamfSegment() override;

  uint32_t Size() override;
  void Write(QORStream& stream) override;

 private:
  QORGlobals* allocator_;
  uint32_t count_;
  float* samples_ = nullptr;
};

// Float CLUT: outputs × product of the grid sizes values, first input slowest (copied).
class CCLUTMpetElement : public CMpetElement {
 public:
  // Grid sizes of the first 16 inputs are written.
  CCLUTMpetElement(QORGlobals* allocator, uint16_t inputs, uint16_t outputs, const uint8_t* gridPoints,
                   const float* values, uint32_t valueCount);
  ~CCLUTMpetElement() override;

  uint32_t Size() override;
  void Write(QORStream& stream) override;

 private:
  QORGlobals* allocator_;
  uint16_t inputs_;
  uint16_t outputs_;
  const uint8_t* gridPoints_;  // the building code's
  float* values_ = nullptr;
  uint32_t valueCount_;
};
