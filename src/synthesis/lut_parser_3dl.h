#pragma once
// 3dl texts: a shaper (or mesh) line of input-curve entries, then a 3D table of integer or
// real triples in node order. Autodesk texts may declare their mesh and come from Foundry;
// Assimilate texts carry a SCRATCH comment and end their mesh line with the maximum value.

#include "synthesis/lut_parser.h"

class QORLUTParser3dl : public QORLUTParser {
 public:
  uint32_t shaperLimit = 128;
  uint16_t maximumValue;  // the file value that stands for 1.0 in the 3D table

 protected:
  QORLUTParser3dl(QORGlobals* engine, uint32_t format, uint32_t initialSize, uint16_t maximum) noexcept
      : QORLUTParser(engine, format), maximumValue(maximum) {
    dimensions = 3;
    size = initialSize;
  }
  // The 3D table at the stream's position: reals in 0..1 in float mode, else integers of at
  // most the maximum value.
  void ReadTable(LUTTextStream& stream, uint32_t lpo, uint32_t lto, bool floatMode);
  // size = count, the room checked against the rest of the text and the tables allocated.
  void SizeTables(const LUTTextStream& stream, uint32_t count);
  // Stores a big-endian input curve entry.
  void SetCurveEntry(uint32_t i, uint16_t entry) noexcept;
};

class QORLUTParserAutodesk3dl : public QORLUTParser3dl {
 public:
  explicit QORLUTParserAutodesk3dl(QORGlobals* engine) noexcept
      : QORLUTParser3dl(engine, kLUTFormatAutodesk3dl, 17, 4095) {}
  void Parse(const uint8_t* text, uint64_t length, uint32_t lpo, uint32_t lto) override;

 private:
  // Returns float mode.
  bool ReadShaperLine(LUTTextStream& stream, bool foundry, bool meshDeclared);
};

class QORLUTParserAssimilate3dl : public QORLUTParser3dl {
 public:
  explicit QORLUTParserAssimilate3dl(QORGlobals* engine) noexcept
      : QORLUTParser3dl(engine, kLUTFormatAssimilate3dl, kUnset, 0) {}
  void Parse(const uint8_t* text, uint64_t length, uint32_t lpo, uint32_t lto) override;

 private:
  void ReadMeshLine(LUTTextStream& stream);
};
