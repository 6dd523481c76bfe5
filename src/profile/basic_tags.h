#pragma once
// Tag writers of fixed size: XYZ, chromatic adaptation, signatures, the private ID tag and the
// placeholder profile sequence description.

#include <cstdint>

#include "profile/profile_tag.h"

// 'XYZ ': one XYZNumber, nearest rounding.
class CXYZTag : public CProfileTag {
 public:
  using CProfileTag::CProfileTag;
  uint32_t Size() override { return 20; }
  void Write(QORStream& stream) override;

  double X = 0, Y = 0, Z = 0;
};

// 'sf32': a 3 × 3 matrix (row-major), half-up rounding.
class CChromaticAdaptationTag : public CProfileTag {
 public:
  using CProfileTag::CProfileTag;
  uint32_t Size() override { return 44; }
  void Write(QORStream& stream) override;

  const double* matrix = nullptr;  // nine values, the building code's
};

// 'sig ' tags.
class CSignatureTag : public CProfileTag {
 public:
  using CProfileTag::CProfileTag;
  uint32_t Size() override { return 12; }
  void Write(QORStream& stream) override;

  uint32_t value = 0;
};
class CTechnologyTag : public CSignatureTag {
 public:
  using CSignatureTag::CSignatureTag;
};
class CImageStateTag : public CSignatureTag {
 public:
  using CSignatureTag::CSignatureTag;
};

// 'data' with 16 bytes and no flag word: the private source-ID tag ('TS01').
class CIDTag : public CProfileTag {
 public:
  using CProfileTag::CProfileTag;
  uint32_t Size() override { return 24; }
  void Write(QORStream& stream) override;

  uint8_t id[16] = {};
};

// 'pseq' with two empty descriptions.
class CProfileSequenceDescriptionTag : public CProfileTag {
 public:
  using CProfileTag::CProfileTag;
  uint32_t Size() override { return 116; }
  void Write(QORStream& stream) override;
};
