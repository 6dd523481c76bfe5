#pragma once
// Curve tag writers: parametricCurveType 'para' and curveType 'curv'.

#include <cstdint>

#include "profile/curve_record.h"
#include "profile/profile_tag.h"

struct CSARecord;
struct CSADecodeProc;

class CParametricCurveTag : public CProfileTag {
 public:
  using CProfileTag::CProfileTag;

  // Type 0-4 with 1, 3, 4, 5 or 7 parameters (the building code's); other types write none.
  void SetFunction(uint16_t type, const double* parameters) noexcept {
    functionType_ = type;
    parameters_ = parameters;
  }

  // 16, 24, 28, 32, 40 for types 0-4; 12 otherwise (also before SetFunction).
  uint32_t Size() override;
  void Write(QORStream& stream) override;

  static uint32_t ParameterCount(uint16_t type) noexcept;

 private:
  uint16_t functionType_ = 65535;
  const double* parameters_ = nullptr;
};

// 'curv'. The first source set decides: a table, a sampled decode procedure, a colour-space
// record, else the gamma (one u8Fixed8 entry without a black offset, 256 samples with one).
class CTRCTag : public CProfileTag {
 public:
  using CProfileTag::CProfileTag;

  // 12 + 2 × entries for a table ('parm' beyond 32 bits), 524 sampled, 14 for a plain gamma.
  uint32_t Size() override;
  void Write(QORStream& stream) override;

  double gamma = 1.0;
  double blackOffset = 0.0;
  const CurveRecord* table = nullptr;
  const CSADecodeProc* decode = nullptr;
  double decodeScale = 1.0;
  const CSARecord* colorSpace = nullptr;

 private:
  bool PlainGamma() const noexcept { return blackOffset == 0.0; }  // false for NaN too
};
