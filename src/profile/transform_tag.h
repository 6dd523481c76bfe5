#pragma once
// lut8Type ('mft1') and lut16Type ('mft2') writer. The CLUT is given as data or sampled at
// write time from a corner table, a device-to-Lab or Lab-to-device callback, or a PostScript
// colour-space record.

#include <cstdint>

#include "profile/curve_record.h"
#include "profile/profile_tag.h"

class QORGlobals;
struct CSARecord;

// Host callbacks of callback-built CMYK profiles: L in 0..100, a and b in -128..127.
using DeviceToLabProc = void (*)(const double device[4], double lab[3]);
// inGamut is 1 on entry; the callback clears it for a colour outside its gamut.
using LabToDeviceProc = void (*)(const double lab[3], double device[4], uint32_t* inGamut);

struct CTransformTagParams {
  explicit CTransformTagParams(QORGlobals* allocator) noexcept;

  // Matrices, curves, grid, precision and tables; the spaces are not part of it. Records
  // with different channel counts never compare equal, since their tables differ in size.
  bool operator==(const CTransformTagParams& other) const;

  QORGlobals* allocator;
  uint32_t inputSpace;
  uint32_t outputSpace;
  uint32_t inputChannels;
  uint32_t outputChannels;
  double matrix[9];
  CurveRecord inputCurves[4];
  uint32_t gridPoints;
  uint32_t precision;  // 1 = 8-bit, 2 = 16-bit entries
  const void* clut;    // outputs × grid^inputs entries, first input slowest
  CurveRecord outputCurves[4];
};

class CTransformTag : public CProfileTag {
 public:
  explicit CTransformTag(uint32_t first, uint32_t second = 0, uint32_t third = 0) noexcept;

  // Points the tag at the record's curves and table: the record must outlive the tag.
  void SetParams(const CTransformTagParams& params);

  // 'parm' for channel counts outside 1..4, more than 255 grid points or (lut16) more than
  // 65535 table entries, which the format cannot hold; 'bPro' beyond 32 bits.
  uint32_t Size() override;
  void Write(QORStream& stream) override;

  // The CLUT value at one grid point (inputs in [0, 1], replaced by the results).
  void EvaluateCLUTPoint(double values[4]) const;

  double matrix[9];
  uint32_t inputChannels = 3;
  uint32_t outputChannels = 3;
  uint32_t inputSpace = 0;
  uint32_t outputSpace = 0;
  uint32_t bytesPerEntry = 2;
  uint32_t inputEntries = 2;
  uint32_t outputEntries = 2;
  uint32_t gridPoints[4] = {2, 2, 2, 1};
  double inputRange[4][2] = {{0, 1}, {0, 1}, {0, 1}, {0, 1}};
  double inputScale[4] = {1, 1, 1, 1};
  const CurveRecord* inputCurves[4] = {};
  const CurveRecord* outputCurves[4] = {};
  // 16 XYZ corners (48 doubles) and more; the 57th double is the output gamma.
  const double* cornerTable = nullptr;
  DeviceToLabProc deviceToLab = nullptr;
  LabToDeviceProc labToDevice = nullptr;
  uint8_t gamutMask = 0;
  const CSARecord* colorSpace = nullptr;
  double colorSpaceMatrix[12] = {};  // 3 × 4, applied to the space's XYZ
  const void* clut = nullptr;

 private:
  void CheckLayout() const;
  uint64_t GridProduct() const noexcept;
  void WriteValue(QORStream& stream, double y) const;
};
