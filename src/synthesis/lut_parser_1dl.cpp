/*
 * Reads a one-dimensional table in two passes, because the scale is the largest value in the table
 * and is known only after all of it has been read. Parse handles comments and the size line, then
 * hands over to ReadTable at the first line that starts with a number.
 */
#include "synthesis/lut_parser_1dl.h"

#include <algorithm>

#include "synthesis/lut_scaling.h"
#include "synthesis/lut_text_stream.h"

void QORLUTParserDefacto1dl::Parse(const uint8_t* text, uint64_t length, uint32_t, uint32_t) {
  LUTTextStream stream(text, length);
  uint32_t channels = 0;  // set by the "LUT:" line
  for (;;) {
    const uint64_t lineStart = stream.Position();
    std::string_view word;
    RequireText(stream.ReadFirstWord(word));
    if (word.empty() || word[0] == '#') {
      stream.SkipLine();
    } else if (word == "LUT:") {
      int32_t c = 0, n = 0;
      RequireText(stream.ReadInt(c) && stream.ReadInt(n));
      // The lower bound on n is tested before the cast to unsigned, so a negative count never
      // becomes a huge one. It also gives FillIdentityRamp the two entries it needs.
      RequireText((c == 3 || c == 1) && n >= 2 && uint32_t(n) <= kMaxSize);
      stream.SkipLine();
      RequireText(!stream.Exhausted());
      dimensions = 1;
      size = static_cast<uint32_t>(n);
      CheckValuesFit(stream, uint64_t(size) * uint32_t(c));
      AllocateTables();
      FillIdentityRamp();
      channels = static_cast<uint32_t>(c);
    } else {
      RequireText(channels != 0 && IsNumberWord(word, false));
      // The word just read is the first table value, so the stream goes back for ReadTable to read
      // it again.
      stream.Seek(lineStart);
      ReadTable(stream, channels);
      return;
    }
    RequireText(!stream.Exhausted());
  }
}

void QORLUTParserDefacto1dl::ReadTable(LUTTextStream& stream, uint32_t channels) {
  const uint64_t start = stream.Position();
  const uint32_t count = size * channels;
  uint16_t largest = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t v;
    RequireText(stream.ReadU16(v));
    largest = std::max(largest, v);
  }
  // A table of zeros has no scale.
  RequireText(largest > 0);
  maximumValue = largest;

  stream.Seek(start);
  for (uint32_t block = 0; block < channels; ++block) {
    // Three blocks fill components 2, 1 and 0; one block fills all three.
    const uint32_t component = 2 - block;
    for (uint32_t i = 0; i < size; ++i) {
      uint16_t v;
      RequireText(stream.ReadU16(v) && v <= maximumValue);
      const uint16_t scaled = ScaleInteger(v, maximumValue);
      if (channels == 1) {
        std::fill(table + 3 * i, table + 3 * i + 3, scaled);
      } else {
        // With size 2 and three channels, the fourth number is entry 1 of block 1 and lands in
        // table[4].
        table[3 * i + component] = scaled;
      }
    }
  }
}
