#pragma once
// cube texts: size and domain lines, then a table of real triples.

#include "synthesis/lut_parser.h"

class QORLUTParserCube : public QORLUTParser {
 public:
  // A 3D table is held as a lut tag's CLUT, whose grid points are bytes.
  static constexpr uint32_t kMax3DSize = 255;

  explicit QORLUTParserCube(QORGlobals* engine) noexcept : QORLUTParser(engine, kLUTFormatCube) {}

  void Parse(const uint8_t* text, uint64_t length, uint32_t lpo, uint32_t lto) override;
  // One 'para' curve per channel mapping the channel's domain onto 0..1.
  void SetInputCurves(CLutTag& tag) override;

 private:
  void ReadTable(LUTTextStream& stream, uint32_t lpo, uint32_t lto);
};
