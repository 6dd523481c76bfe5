/*
 * Reads an input curve line and then a 3D table, both scaled to 16 bits. The first line of numbers
 * sizes and fills the curve, and the next one starts the table. The curve line must come first
 * because its entry count becomes the grid size of the table. The two parsers differ in how they
 * find the value that stands for 1.0.
 */
#include "synthesis/lut_parser_3dl.h"

#include <algorithm>
#include <cmath>

#include "synthesis/lut_curve_blob.h"
#include "synthesis/lut_scaling.h"
#include "synthesis/lut_text_stream.h"

void QORLUTParser3dl::SizeTables(const LUTTextStream& stream, uint32_t count) {
  RequireText(count >= 2 && count <= shaperLimit);
  // Set first because TableValueCount reads it. A count of 17 asks for 17 + 14739 values, so at
  // least 29511 characters must remain.
  size = count;
  // The curve entries and the whole table follow from the line's start.
  CheckValuesFit(stream, uint64_t(count) + TableValueCount());
  AllocateTables();
}

void QORLUTParser3dl::SetCurveEntry(uint32_t i, uint16_t entry) noexcept {
  StoreBE16(reinterpret_cast<uint8_t*>(inputCurve) + 2 * i, entry);
}

void QORLUTParser3dl::ReadTable(LUTTextStream& stream, uint32_t lpo, uint32_t lto, bool floatMode) {
  RequireText(lpo == 0 && lto == 0);
  const uint32_t count = TableValueCount();
  if (floatMode) {
    for (uint32_t n = 0; n < count; ++n) {
      float v;
      RequireText(stream.ReadFloat(v) && v >= 0.0f && v <= 1.0f);
      table[n] = ScaleUnitReal(v);
    }
    return;
  }
  // Real tables have returned by now; integers are scaled against this value, so it must not be 0.
  RequireText(maximumValue > 0);
  for (uint32_t n = 0; n < count; ++n) {
    uint16_t v;
    RequireText(stream.ReadU16(v) && v <= maximumValue);
    table[n] = ScaleInteger(v, maximumValue);
  }
}

void QORLUTParserAutodesk3dl::Parse(const uint8_t* text, uint64_t length, uint32_t lpo, uint32_t lto) {
  LUTTextStream stream(text, length);
  bool foundry = false, meshDeclared = false, shaperRead = false, floatMode = false;
  for (;;) {
    const uint64_t lineStart = stream.Position();
    std::string_view word;
    RequireText(stream.ReadFirstWord(word));
    if (word.empty() || word == "3DMESH") {
      stream.SkipLine();
    } else if (word[0] == '#') {
      const std::string_view rest = stream.RestOfLine();
      // A SCRATCH comment marks an Assimilate text: the retry reads it with that parser.
      RequireText(rest.find("SCRATCH") == std::string_view::npos);
      // The flag is used only when the shaper line is read, so a comment after that line no longer
      // affects the scale.
      if (rest.find("Foundry") != std::string_view::npos) foundry = true;
    } else if (word == "Mesh") {
      // The shaper line sized the tables: a mesh declared after it would outgrow them.
      RequireText(!shaperRead);
      int32_t a = 0, b = 0;
      RequireText(stream.ReadInt(a) && stream.ReadInt(b));
      RequireText(a >= 1 && a <= 6 && b >= 1 && b <= 16);
      // The exponents give the grid size and the table maximum: 4 and 12 mean 17 points and 4095.
      // The limit of 16 on b keeps the maximum within 16 bits.
      size = (1u << a) + 1;
      maximumValue = static_cast<uint16_t>((1u << b) - 1);
      meshDeclared = true;
      stream.SkipLine();
    } else {
      RequireText(IsNumberWord(word, true));
      stream.Seek(lineStart);
      if (shaperRead) {
        ReadTable(stream, lpo, lto, floatMode);
        return;
      }
      floatMode = ReadShaperLine(stream, foundry, meshDeclared);
      shaperRead = true;
    }
    RequireText(!stream.Exhausted());
  }
}

bool QORLUTParserAutodesk3dl::ReadShaperLine(LUTTextStream& stream, bool foundry, bool meshDeclared) {
  LUTTextStream line = stream.LineStream();
  uint32_t count = 0;
  double lineMaximum = 0.0;
  bool floatMode = false;
  double v;
  // This pass works on a separate stream for the line, leaving the main one at its start for the
  // second read below. It stops one entry past the limit, enough to refuse a longer line.
  while (count <= shaperLimit && line.ReadDouble(v)) {
    lineMaximum = count == 0 ? v : std::max(lineMaximum, v);
    // One entry with a fraction makes the shaper and the table real: 0 0.5 1 is read as reals,
    // while 0 1 is read as integers out of 1023.
    if (v - std::trunc(v) > 0.0) floatMode = true;
    ++count;
  }
  RequireText(count <= shaperLimit && (!meshDeclared || count == size));
  SizeTables(stream, count);

  uint32_t scale = 1023;
  if (foundry && !floatMode) {
    // The shaper's own maximum stands for 1.0, in the shaper and in the table.
    RequireText(lineMaximum >= 1.0 && lineMaximum < 65536.0);
    scale = static_cast<uint32_t>(lineMaximum);
    // Replaces the default maximum or the one from a Mesh line, so a shaper that peaks at 1023
    // also makes 1023 full scale in the table.
    maximumValue = static_cast<uint16_t>(scale);
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (floatMode) {
      float f;
      RequireText(stream.ReadFloat(f) && f >= 0.0f && f <= 1.0f);
      SetCurveEntry(i, ScaleUnitReal(f));
    } else {
      uint32_t u;
      RequireText(stream.ReadUnsigned(u) && u <= scale);
      SetCurveEntry(i, ScaleShaperEntry(u, scale));
    }
  }
  return floatMode;
}

void QORLUTParserAssimilate3dl::Parse(const uint8_t* text, uint64_t length, uint32_t lpo, uint32_t lto) {
  LUTTextStream stream(text, length);
  bool scratch = false, meshRead = false;
  for (;;) {
    const uint64_t lineStart = stream.Position();
    std::string_view word;
    RequireText(stream.ReadFirstWord(word));
    if (word.empty()) {
      stream.SkipLine();
    } else if (word[0] == '#') {
      if (stream.RestOfLine().find("SCRATCH") != std::string_view::npos) scratch = true;
    } else {
      // The SCRATCH comment has to come before the first number, or the text is refused.
      RequireText(IsNumberWord(word, false) && scratch);
      stream.Seek(lineStart);
      if (meshRead) {
        ReadTable(stream, lpo, lto, false);
        return;
      }
      ReadMeshLine(stream);
      meshRead = true;
    }
    RequireText(!stream.Exhausted());
  }
}

void QORLUTParserAssimilate3dl::ReadMeshLine(LUTTextStream& stream) {
  LUTTextStream line = stream.LineStream();
  uint32_t count = 0;
  int32_t last = 0, v;
  while (count <= shaperLimit && line.ReadInt(v)) {
    last = v;
    ++count;
  }
  // The last entry is the value that stands for 1.0; 0 would leave no scale.
  RequireText(last > 0 && last < 65536);
  maximumValue = static_cast<uint16_t>(last);
  SizeTables(stream, count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t u;
    // Entries need not ascend, but none may exceed the last: with a final 1023, an earlier 1024 is
    // refused.
    RequireText(stream.ReadUnsigned(u) && u <= maximumValue);
    SetCurveEntry(i, ScaleShaperEntry(u, maximumValue));
  }
}
