#pragma once
// 1dl texts: a "LUT:" line of channels and size, then one block of integers per channel.

#include "synthesis/lut_parser.h"

class QORLUTParserDefacto1dl : public QORLUTParser {
 public:
  static constexpr uint32_t kMaxSize = 65535;

  explicit QORLUTParserDefacto1dl(QORGlobals* engine) noexcept : QORLUTParser(engine, kLUTFormat1dl) {
    dimensions = 1;
  }
  void Parse(const uint8_t* text, uint64_t length, uint32_t lpo, uint32_t lto) override;

  uint16_t maximumValue = 0;  // the largest value of the table

 private:
  void ReadTable(LUTTextStream& stream, uint32_t channels);
};
