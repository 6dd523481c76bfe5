#pragma once
// csp texts: three pre-LUTs (piecewise-linear input curves given as point lists) before a 1D
// table or a 3D table with a grid size per input. The pre-LUTs are resampled onto a uniform
// grid of their normalised input; the device link holds them as sampled curve segments.

#include "synthesis/lut_parser.h"

class QORLUTParserCsp : public QORLUTParser {
 public:
  // The device link's float CLUT has byte grid sizes.
  static constexpr uint32_t kMaxGrid = 255;

  struct Point {
    float input;
    float output;
    float normalised;  // (input - input minimum) / (input maximum - input minimum)
  };
  struct PreLUT {
    Point* points = nullptr;
    uint32_t count = 0;
  };

  explicit QORLUTParserCsp(QORGlobals* engine) noexcept : QORLUTParser(engine, kLUTFormatCsp) {}
  ~QORLUTParserCsp() override;

  void Parse(const uint8_t* text, uint64_t length, uint32_t lpo, uint32_t lto) override;

  void ReadPreLUTs(LUTTextStream& stream);
  void ReadTable(LUTTextStream& stream);
  void ResamplePreLUTs();

  uint32_t resampleCount = 512;
  float inputMinimum[3] = {2147483392.0f, 2147483392.0f, 2147483392.0f};
  float inputMaximum[3] = {-2147483392.0f, -2147483392.0f, -2147483392.0f};
  uint32_t grid[3] = {};
  PreLUT preLUT[3];
  uint16_t* resampled = nullptr;  // resampleCount × 3, sample i holds channels 0, 1, 2
  uint16_t* table3D = nullptr;    // three values per node, node order over grid[0..2]

 private:
  void ChooseResampleCount();
};
