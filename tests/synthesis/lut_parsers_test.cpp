// The LUT parser families: choice by code and extension, the grammars' edge cases, and the
// refusals of texts whose sizes, values or structure cannot make a table.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "lut_test_support.h"
#include "synthesis/lut_parser_1dl.h"
#include "synthesis/lut_parser_3dl.h"
#include "synthesis/lut_parser_csp.h"
#include "synthesis/lut_parser_cube.h"
#include "synthesis/lut_parser_look.h"

namespace {

// Runs LUT texts through one parser family at a time and checks either the refusal code or the
// fields the parser is left with. ParseLUT returns the code together with the parser, and its two
// trailing arguments are the table order and value order options. Tables are interleaved, so
// channel c of node i is at 3 * i + c in native 16-bit values, whereas input curves are read as
// big-endian bytes. Text makers supply well-formed input, and refusal cases are mostly small
// changes to it.
constexpr uint32_t kParm = QOR_ERR_PARM;

// A cube of size n whose line t holds (t, t + 1, t + 2) / scale.
std::string CubeText(uint32_t n, double scale, const std::string& head = "") {
  // The head goes in front of the size line, so callers can add keywords and comments without
  // touching the table.
  std::string text = head + "LUT_3D_SIZE " + std::to_string(n) + "\n";
  char line[96];
  for (uint32_t t = 0; t < n * n * n; ++t) {
    std::snprintf(line, sizeof line, "%.6f %.6f %.6f\n", t / scale, (t + 1) / scale, (t + 2) / scale);
    text += line;
  }
  return text;
}

// n^3 integer triples (v, v, v) for v = node mod (maximum + 1).
std::string IntegerTable(uint32_t n, uint32_t maximum) {
  // All three channels are equal, so these tables say nothing about channel order. The largest
  // value present may be far below maximum: IntegerTable(3, 1023) stops at 26, having 27 nodes.
  std::string text;
  for (uint32_t t = 0; t < n * n * n; ++t) {
    const std::string v = std::to_string(t % (maximum + 1));
    text += v + " " + v + " " + v + "\n";
  }
  return text;
}

TEST(LUTParserChoice, ByCodeThenByExtension) {
  LUTEngine e;
  struct Case {
    const char16_t* path;
    uint32_t code;
    uint32_t format;  // 0: no parser
  };
  // A known code wins over the extension, so b.cube is read as csp when asked. Code 0 and an
  // unknown code both fall back on the extension, whose case does not matter.
  const Case cases[] = {
      {u"grade.CuBe", 0, kLUTFormatCube},          {u"grade.txt", 0, 0},
      {u"grade.txt", kLUTFormatAssimilate3dl, kLUTFormatAssimilate3dl},
      {u"a/b.3dl", 0, kLUTFormatAutodesk3dl},       {u"b.lut", 0, kLUTFormat1dl},
      {u"b.LOOK", 0, kLUTFormatLook},               {u"b.csp", 0, kLUTFormatCsp},
      {u"b.cube", kLUTFormatCsp, kLUTFormatCsp},    {u"noextension", 0, 0},
      {u"b.cube", FourCC("junk"), kLUTFormatCube},
  };
  for (const Case& c : cases) {
    auto parser = MakeLUTParser(e.engine, c.path, c.code);
    if (c.format == 0) {
      EXPECT_EQ(parser, nullptr);
    } else {
      ASSERT_NE(parser, nullptr);
      EXPECT_EQ(parser->format, c.format);
    }
  }
  auto name = MakeText(e.engine, u"C:\\luts\\film.3DL");
  auto byName = MakeLUTParserForName(e.engine, name.Get());
  ASSERT_NE(byName, nullptr);
  EXPECT_EQ(byName->format, kLUTFormatAutodesk3dl);
}

TEST(LUTParserCube, TableOrderAndValueOrderOptions) {
  LUTEngine e;
  // The head puts a title, a comment and an empty line before the size, none of which may disturb
  // the table.
  const std::string text = CubeText(2, 100.0, "TITLE \"x\"\n# comment\n\n");
  ParseResult plain = ParseLUT(e.engine, kLUTFormatCube, text);
  ASSERT_EQ(plain.code, 0u);
  EXPECT_EQ(plain.parser->dimensions, 3u);
  EXPECT_EQ(plain.parser->size, 2u);
  // Values 0.00 .. 0.09: the range stays 0..1.
  EXPECT_EQ(plain.parser->dataMinimum, 0.0);
  EXPECT_EQ(plain.parser->dataMaximum, 1.0);
  // Values are rounded by adding 0.5 and cutting: 0.01 * 65535 + 0.5 = 655.85 gives 655, and 0.04
  // gives 2621.
  const uint16_t line1 = static_cast<uint16_t>(0.01 * 65535 + 0.5);
  const uint16_t line4 = static_cast<uint16_t>(0.04 * 65535 + 0.5);
  EXPECT_EQ(plain.parser->table[3 * 1], line1);
  EXPECT_EQ(plain.parser->table[3 * 4], line4);

  // With the table order at 100 the first component runs fastest, so on a grid of 2 the node index
  // has its bits reversed: 1 (001) and 4 (100) trade places.
  ParseResult fast = ParseLUT(e.engine, kLUTFormatCube, text, 100, 0);
  ASSERT_EQ(fast.code, 0u);
  EXPECT_EQ(fast.parser->table[3 * 4], line1);  // line 1 fills node 4
  EXPECT_EQ(fast.parser->table[3 * 1], line4);  // line 4 fills node 1

  // With the value order at 100 each triple is stored back to front, so the third value of the
  // line lands in channel 0.
  ParseResult swapped = ParseLUT(e.engine, kLUTFormatCube, "LUT_1D_SIZE 2\n0.2 0.4 0.6\n0 0 0\n", 0, 100);
  ASSERT_EQ(swapped.code, 0u);
  EXPECT_EQ(swapped.parser->table[0], static_cast<uint16_t>(0.6 * 65535 + 0.5));
  EXPECT_EQ(swapped.parser->table[2], static_cast<uint16_t>(0.2 * 65535 + 0.5));

  // The options take 0 or 100; 50 is refused instead of being rounded to one of them.
  EXPECT_EQ(ParseLUT(e.engine, kLUTFormatCube, text, 50, 0).code, kParm);
}

TEST(LUTParserCube, ValuesBeyondOneWidenTheRange) {
  LUTEngine e;
  ParseResult r = ParseLUT(e.engine, kLUTFormatCube, "LUT_1D_SIZE 2\n2.0 1.0 0\n0 0 0\n");
  ASSERT_EQ(r.code, 0u);
  EXPECT_EQ(r.parser->dataMaximum, 2.0);
  // The table is scaled by the widened range: 2.0 / 2 gives 65535, and 1.0 / 2 gives 32767.5,
  // which rounds up to 32768.
  EXPECT_EQ(r.parser->table[0], 65535);
  EXPECT_EQ(r.parser->table[1], 32768);
}

TEST(LUTParserCube, Refusals) {
  LUTEngine e;
  // Cuts the size line off CubeText's output to leave eight bare triples. The literal must match
  // what CubeText writes, or the cases built from table8 would be refused for another reason.
  const std::string table8 = CubeText(2, 10.0).substr(std::string("LUT_3D_SIZE 2\n").size());
  const std::string cases[] = {
      "DOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 0 1\n" + CubeText(2, 10.0),  // empty domain of channel 1
      CubeText(2, 10.0).substr(0, CubeText(2, 10.0).size() - 9),    // last value missing
      "LUT_3D_INPUT_RANGE 0 1\n" + CubeText(2, 10.0),                // a keyword cube does not know
      table8,                                                        // a table before its size
      "LUT_3D_SIZE 256\n" + table8,                                  // beyond the byte grid
      "LUT_3D_SIZE 0\n0 0 0\n",                                      // sizes that make no table
      "LUT_3D_SIZE 1\n0 0 0\n",
      "LUT_1D_SIZE 1\n0 0 0\n",
      "LUT_3D_SIZE -1\n" + table8,                                   // no unsigned number
      std::string(257, 'T') + "\n" + CubeText(2, 10.0),              // a first word beyond the bound
      "TITLE \"only a title\"\n",                                    // ends before a table
      "LUT_3D_SIZE 2\n1e-3 0 0\n",                                   // the table's first word is no number
  };
  for (const std::string& text : cases) EXPECT_EQ(ParseLUT(e.engine, kLUTFormatCube, text).code, kParm) << text.substr(0, 60);
}

TEST(LUTParserCube, ARepeatedSizeLineReplacesItsTables) {
  LUTEngine e;
  // The second size line comes before any value of the first grid, so the eight triples fill the
  // grid of 2.
  ParseResult r = ParseLUT(e.engine, kLUTFormatCube, "LUT_3D_SIZE 3\n" + CubeText(2, 10.0));
  ASSERT_EQ(r.code, 0u);
  EXPECT_EQ(r.parser->size, 2u);
  r.parser.reset();
  // The engine's destructor check finds the first size's tables freed too.
}

// Sizes that claim far more values than the text holds are refused before any table is
// allocated: the counting allocator sees no call during the parse.
TEST(LUTParsers, ClaimedSizesBeyondTheTextAllocateNothing) {
  LUTEngine e;
  struct Case {
    uint32_t format;
    std::string text;
  };
  // Each text gives a handful of values at most against a claim of thousands or more: twenty mesh
  // entries mean 20^3 = 8000 nodes, and a look size of 64 means 786432 floats. The 1D size
  // 4294967295 is the largest 32-bit number, where adding one would wrap to 0.
  const Case cases[] = {
      {kLUTFormatCube, "LUT_3D_SIZE 255\n0 0 0\n"},
      {kLUTFormatCube, "LUT_1D_SIZE 1073741817\n0 0 0\n"},
      {kLUTFormatCube, "LUT_1D_SIZE 4294967295\n0 0 0\n"},
      {kLUTFormatAutodesk3dl, std::string("0 8 16 24 32 40 48 56 64 72 80 88 96 104 112 120 128 136 144 152\n0 0 0\n")},
      {kLUTFormat1dl, "LUT: 3 65535\n0 1 2\n"},
      {kLUTFormatCsp, "CSPLUTV100\n3D\n4000000000\n0 1\n0 1\n"},
      {kLUTFormatCsp, "CSPLUTV100\n3D\n2\n0 1\n0 1\n2\n0 1\n0 1\n2\n0 1\n0 1\n255 255 255\n0 0 0\n"},
      {kLUTFormatLook, "<look><LUT><size>64</size><data>0000803F</data></LUT></look>"},
      {kLUTFormatLook, "<look><LUT1D><size>65534</size><data>0000803F</data></LUT1D></look>"},
  };
  for (const Case& c : cases) {
    // Taken after the engine is up, so that its own allocations do not count against the parser.
    const uint64_t before = e.host.allocator.allocations;
    // Both options are 100 because the look parser refuses the other settings, which would hide
    // the size check.
    ParseResult r = ParseLUT(e.engine, c.format, c.text, 100, 100);
    EXPECT_EQ(r.code, kParm) << c.text.substr(0, 50);
    // csp keeps its small point lists; nothing the size of a table is asked for.
    const uint64_t allowed = c.format == kLUTFormatCsp ? 3 : 0;
    EXPECT_LE(e.host.allocator.allocations - before, allowed) << c.text.substr(0, 50);
    // The count alone would let one huge block through for csp, so the bytes still held are
    // bounded too.
    EXPECT_LT(e.host.allocator.liveBytes, 1u << 16) << c.text.substr(0, 50);
  }
}

TEST(LUTParserAutodesk3dl, ScratchCommentsBelongToAssimilate) {
  LUTEngine e;
  const std::string text = "# made by SCRATCH\n0 512 1023\n" + IntegerTable(3, 1023);
  EXPECT_EQ(ParseLUT(e.engine, kLUTFormatAutodesk3dl, text).code, kParm);
  ParseResult assimilate = ParseLUT(e.engine, kLUTFormatAssimilate3dl, text);
  ASSERT_EQ(assimilate.code, 0u);
  // The table's largest value is 26, so 1023 can only have come from the mesh line.
  EXPECT_EQ(As<QORLUTParser3dl>(assimilate).maximumValue, 1023);
  EXPECT_EQ(assimilate.parser->size, 3u);
  // Right after the "#" the word is the comment's first word: no mark.
  const std::string bare = "#SCRATCH\n0 512 1023\n" + IntegerTable(3, 1023);
  EXPECT_EQ(ParseLUT(e.engine, kLUTFormatAutodesk3dl, bare).code, 0u);
  EXPECT_EQ(ParseLUT(e.engine, kLUTFormatAssimilate3dl, bare).code, kParm);
}

TEST(LUTParserAutodesk3dl, MeshLines) {
  LUTEngine e;
  std::string shaper16, shaper17;
  // Integer division gives 0, 63, 127 and so on, and the last entry is exactly 1023.
  for (uint32_t i = 0; i < 17; ++i) shaper17 += std::to_string(i * 1023 / 16) + " ";
  for (uint32_t i = 0; i < 16; ++i) shaper16 += std::to_string(i * 1023 / 15) + " ";
  // 17^3 = 4913 nodes run past 4096, so the table does contain its maximum, 4095.
  const std::string table = IntegerTable(17, 4095);
  // "Mesh 4 12" stands for 2^4 + 1 = 17 shaper entries and values up to 2^12 - 1 = 4095. Sixteen
  // entries contradict it and are refused.
  EXPECT_EQ(ParseLUT(e.engine, kLUTFormatAutodesk3dl, "3DMESH\nMesh 4 12\n" + shaper16 + "\n" + table).code, kParm);
  ParseResult r = ParseLUT(e.engine, kLUTFormatAutodesk3dl, "3DMESH\nMesh 4 12\n" + shaper17 + "\n" + table);
  ASSERT_EQ(r.code, 0u);
  EXPECT_EQ(As<QORLUTParser3dl>(r).maximumValue, 4095);
  EXPECT_EQ(r.parser->size, 17u);
  // Byte 32 is entry 16, the last of 17, which must reach full scale.
  EXPECT_EQ(BE16At(reinterpret_cast<uint8_t*>(r.parser->inputCurve) + 32), 65535);
  // Mesh 7 would stand for 129 entries where 17 are given, and the next case asks for 17-bit
  // values, which a 16-bit table cannot hold.
  EXPECT_EQ(ParseLUT(e.engine, kLUTFormatAutodesk3dl, "Mesh 7 12\n" + shaper17 + "\n" + table).code, kParm);
  EXPECT_EQ(ParseLUT(e.engine, kLUTFormatAutodesk3dl, "Mesh 4 17\n" + shaper17 + "\n" + table).code, kParm);
  // A shaper of one entry makes no grid.
  EXPECT_EQ(ParseLUT(e.engine, kLUTFormatAutodesk3dl, "1023\n0 0 0\n0 0 0\n").code, kParm);
  // A mesh after the shaper line would change the size of tables already made.
  EXPECT_EQ(ParseLUT(e.engine, kLUTFormatAutodesk3dl, "0 512 1023\nMesh 4 12\n" + table).code, kParm);
}

TEST(LUTParserAutodesk3dl, FloatModeFoundryAndSixteenBitTables) {
  LUTEngine e;
  // Entries with decimal points make this a float text, whose table values are taken as 0..1. Five
  // entries need 5^3 = 125 triples.
  std::string floats = "0 0.25 0.5 0.75 1.0\n";
  std::string unit;
  for (uint32_t t = 0; t < 125; ++t) unit += "0.5 0.25 1\n";
  ParseResult f = ParseLUT(e.engine, kLUTFormatAutodesk3dl, floats + unit);
  ASSERT_EQ(f.code, 0u);
  EXPECT_EQ(f.parser->table[0], static_cast<uint16_t>(0.5f * 65535.0f + 0.5));
  EXPECT_EQ(f.parser->table[2], 65535);
  EXPECT_EQ(ParseLUT(e.engine, kLUTFormatAutodesk3dl, floats + "1.5 0 0\n" + unit).code, kParm);

  const std::string foundryShaper = "0 4095\n";
  // The last triple has 2048 where a plain cube corner would have 4095, so node 7 shows the
  // scaling of a middle value as well as the order.
  const std::string foundryTable = "0 0 0\n0 0 4095\n0 4095 0\n0 4095 4095\n4095 0 0\n4095 0 4095\n4095 4095 0\n2048 4095 4095\n";
  ParseResult foundry = ParseLUT(e.engine, kLUTFormatAutodesk3dl, "# Foundry\n" + foundryShaper + foundryTable);
  ASSERT_EQ(foundry.code, 0u);
  // The Foundry shaper is scaled by its own largest value, so 4095 becomes full scale.
  EXPECT_EQ(BE16At(reinterpret_cast<uint8_t*>(foundry.parser->inputCurve) + 2), 65535);
  EXPECT_EQ(foundry.parser->table[2 * 3 + 1], 65535);
  // 2048 * 65535 / 4095 is just above 32775.5, which rounds to 32776.
  EXPECT_EQ(foundry.parser->table[7 * 3], static_cast<uint16_t>(2048.0 * 65535 / 4095 + 0.5));
  // The same shaper and table without the Foundry comment are refused, so the comment is what
  // admits them.
  EXPECT_EQ(ParseLUT(e.engine, kLUTFormatAutodesk3dl, foundryShaper + foundryTable).code, kParm);
  // A Foundry shaper whose largest value is 0 has no scale.
  EXPECT_EQ(ParseLUT(e.engine, kLUTFormatAutodesk3dl, "# Foundry\n0 0\n" + foundryTable).code, kParm);

  // "Mesh 1 16" stands for three shaper entries and a maximum of 65535, although the largest value
  // in this table is 26.
  ParseResult sixteen = ParseLUT(e.engine, kLUTFormatAutodesk3dl, "Mesh 1 16\n0 1023 1023\n" + IntegerTable(3, 40000) + "");
  ASSERT_EQ(sixteen.code, 0u);
  EXPECT_EQ(As<QORLUTParser3dl>(sixteen).maximumValue, 65535);
  // Nodes hold node mod 40001: every value comes back unchanged.
  EXPECT_EQ(sixteen.parser->table[3 * 26], 26);
  // Cutting six characters removes the first triple, "0 0 0" and its line end, so the replacement
  // keeps the count at 27. With a maximum of 65535 the scale is 1 and large values come back
  // unchanged too.
  ParseResult big = ParseLUT(e.engine, kLUTFormatAutodesk3dl, "Mesh 1 16\n0 1023 1023\n" + std::string("40000 50000 65535\n") + IntegerTable(3, 100).substr(6));
  ASSERT_EQ(big.code, 0u);
  EXPECT_EQ(big.parser->table[0], 40000);
  EXPECT_EQ(big.parser->table[1], 50000);
  // A table order of 100 is refused for this Autodesk text.
  EXPECT_EQ(ParseLUT(e.engine, kLUTFormatAutodesk3dl, "0 1023\n" + foundryTable, 100, 0).code, kParm);
}

TEST(LUTParserAssimilate3dl, MeshLineLimits) {
  LUTEngine e;
  // The maximum is taken from the mesh line and divides the table values, so a maximum of 0 leaves
  // no scale.
  EXPECT_EQ(ParseLUT(e.engine, kLUTFormatAssimilate3dl, "# SCRATCH\n0 0\n" + IntegerTable(2, 0)).code, kParm);
  // 65535 is the largest maximum the 16-bit tables can represent.
  EXPECT_EQ(ParseLUT(e.engine, kLUTFormatAssimilate3dl, "# SCRATCH\n0 65536\n" + IntegerTable(2, 1)).code, kParm);
  // A single mesh entry would make a grid of one node, which cannot be interpolated.
  EXPECT_EQ(ParseLUT(e.engine, kLUTFormatAssimilate3dl, "# SCRATCH\n1023\n" + IntegerTable(2, 1)).code, kParm);
  // Without the SCRATCH mark the text is not Assimilate's, however well formed the rest of it is.
  EXPECT_EQ(ParseLUT(e.engine, kLUTFormatAssimilate3dl, "0 1023\n" + IntegerTable(2, 1023)).code, kParm);
  // A value above the mesh maximum is refused, while one equal to it, as in the next case, is
  // accepted. Both replace the first triple, so the count stays at eight.
  EXPECT_EQ(ParseLUT(e.engine, kLUTFormatAssimilate3dl, "# SCRATCH\n0 1023\n2000 0 0\n" + IntegerTable(2, 7).substr(6)).code, kParm);
  EXPECT_EQ(ParseLUT(e.engine, kLUTFormatAssimilate3dl, "# SCRATCH\n0 1023\n1023 0 0\n" + IntegerTable(2, 7).substr(6)).code, 0u);
}

TEST(LUTParser1dl, ChannelsBlocksAndScale) {
  LUTEngine e;
  // One or three channels make a table; two are refused even with both blocks complete.
  EXPECT_EQ(ParseLUT(e.engine, kLUTFormat1dl, "LUT: 2 4\n0 1 2 3\n0 1 2 3\n").code, kParm);
  // The file holds one block per channel, and all blocks share one scale, the largest value in the
  // file, here 23.
  ParseResult three = ParseLUT(e.engine, kLUTFormat1dl, "# x\nLUT: 3 4\n0 1 2 3\n10 11 12 13\n20 21 22 23\n");
  ASSERT_EQ(three.code, 0u);
  EXPECT_EQ(As<QORLUTParserDefacto1dl>(three).maximumValue, 23);
  // The blocks land in reverse order: the third block's first value, 20, goes to channel 0 and the
  // first block's to channel 2. 20 * 65535 / 23 rounds to 56987.
  EXPECT_EQ(three.parser->table[0], static_cast<uint16_t>(20.0 * 65535 / 23 + 0.5));
  EXPECT_EQ(three.parser->table[1], static_cast<uint16_t>(10.0 * 65535 / 23 + 0.5));
  EXPECT_EQ(three.parser->table[2], 0);
  // Entry 1 of a four-entry identity curve is 65535 / 3 = 21845.
  EXPECT_EQ(BE16At(reinterpret_cast<uint8_t*>(three.parser->inputCurve) + 2), 21845);

  // A single block is copied to all three channels, so entry 3, holding the maximum 15, is full
  // scale in each.
  ParseResult one = ParseLUT(e.engine, kLUTFormat1dl, "LUT: 1 4\n0 5 10 15\n");
  ASSERT_EQ(one.code, 0u);
  EXPECT_EQ(one.parser->table[9], 65535);
  EXPECT_EQ(one.parser->table[10], 65535);
  EXPECT_EQ(one.parser->table[11], 65535);
  EXPECT_EQ(one.parser->table[3], one.parser->table[5]);

  // In turn: no entries, one entry, a table of zeros that gives no scale, a size beyond 16 bits,
  // values without a header line, and a negative value.
  for (const char* text : {"LUT: 3 0\n0 0 0\n", "LUT: 1 1\n5\n", "LUT: 1 3\n0 0 0\n", "LUT: 1 65536\n0 1\n",
                           "0 1 2\n", "LUT: 1 2\n-1 3\n"}) {
    EXPECT_EQ(ParseLUT(e.engine, kLUTFormat1dl, text).code, kParm) << text;
  }
}

// A csp text with identity pre-LUTs of the given points and a table.
std::string CspText(const std::string& kind, const std::string& preLUTs, const std::string& table) {
  // The metadata block repeats the words 3D and 1D on purpose: a parser that did not skip it whole
  // could take them for the table kind.
  return "CSPLUTV100\n" + kind + "\n\nBEGIN METADATA\nanything at all\n3D 1D\nEND METADATA\n\n" + preLUTs + "\n" + table;
}

// For each of three channels: the point count, the inputs and the outputs, here a straight line
// from 0 to 1.
const std::string kUnitPreLUTs = "2\n0.0 1.0\n0.0 1.0\n2\n0.0 1.0\n0.0 1.0\n2\n0.0 1.0\n0.0 1.0\n";

TEST(LUTParserCsp, HeaderBlocksAndPreLUTs) {
  LUTEngine e;
  const std::string table1D = "2\n0 0 0\n1 1 1\n";
  ParseResult r = ParseLUT(e.engine, kLUTFormatCsp, CspText("1D", kUnitPreLUTs, table1D));
  ASSERT_EQ(r.code, 0u);
  auto& csp = As<QORLUTParserCsp>(r);
  // Pre-LUTs are resampled at 1024 evenly spaced inputs unless their points lie too close
  // together, which the crowded case below tests.
  EXPECT_EQ(csp.resampleCount, 1024u);
  EXPECT_EQ(csp.resampled[0], 0);
  // Samples are interleaved by channel like the tables, so 3 * 1023 is channel 0 of the last one.
  EXPECT_EQ(csp.resampled[3 * 1023], 65535);
  EXPECT_LT(csp.resampled[3 * 511], csp.resampled[3 * 512]);
  EXPECT_EQ(csp.inputMinimum[1], 0.0f);
  EXPECT_EQ(csp.inputMaximum[2], 1.0f);

  // The structure is strict: an END without its BEGIN, the kind before the signature line, and a
  // "#" comment, which csp does not have, are refused in turn.
  EXPECT_EQ(ParseLUT(e.engine, kLUTFormatCsp, "CSPLUTV100\nEND\n1D\n" + kUnitPreLUTs + table1D).code, kParm);
  EXPECT_EQ(ParseLUT(e.engine, kLUTFormatCsp, "1D\nCSPLUTV100\n" + kUnitPreLUTs + table1D).code, kParm);
  EXPECT_EQ(ParseLUT(e.engine, kLUTFormatCsp, "CSPLUTV100\n1D\n# note\n" + kUnitPreLUTs + table1D).code, kParm);
  // Points listed from the largest input down.
  const std::string down = "2\n1.0 0.0\n1.0 0.0\n2\n0.0 1.0\n0.0 1.0\n2\n0.0 1.0\n0.0 1.0\n";
  EXPECT_EQ(ParseLUT(e.engine, kLUTFormatCsp, CspText("1D", down, table1D)).code, kParm);
  // One input for every point: no range to normalise by.
  const std::string flat = "2\n0.5 0.5\n0.0 1.0\n2\n0.0 1.0\n0.0 1.0\n2\n0.0 1.0\n0.0 1.0\n";
  EXPECT_EQ(ParseLUT(e.engine, kLUTFormatCsp, CspText("1D", flat, table1D)).code, kParm);
  // Words no real is written as.
  EXPECT_EQ(ParseLUT(e.engine, kLUTFormatCsp, CspText("1D", kUnitPreLUTs, "2\nnan 0 0\n1 1 1\n")).code, kParm);
  EXPECT_EQ(ParseLUT(e.engine, kLUTFormatCsp, CspText("1D", kUnitPreLUTs, "2\n0 0 0\n1 inf 1\n")).code, kParm);
  // This overflows a double, so it must be refused as an infinity would be.
  EXPECT_EQ(ParseLUT(e.engine, kLUTFormatCsp, CspText("1D", kUnitPreLUTs, "2\n0 0 0\n1 1e999 1\n")).code, kParm);
  // One value for the whole table: no range to scale by.
  EXPECT_EQ(ParseLUT(e.engine, kLUTFormatCsp, CspText("1D", kUnitPreLUTs, "2\n0.5 0.5 0.5\n0.5 0.5 0.5\n")).code, kParm);
}

TEST(LUTParserCsp, CrowdedPreLUTsRaiseTheSampleCount) {
  LUTEngine e;
  std::string inputs, outputs;
  // These 200 points lie 0.000005 apart, while 1024 samples over 0..1 are about 0.00098 apart. At
  // that spacing nearly all of them would fall between two samples.
  for (uint32_t i = 0; i < 200; ++i) {
    char v[32];
    std::snprintf(v, sizeof v, "%.8f ", i * 0.001 / 200);
    inputs += v;
    outputs += v;
  }
  inputs += "1.0";
  outputs += "1.0";
  // The count covers the 200 crowded points and the closing 1.0.
  std::string pre = "201\n" + inputs + "\n" + outputs + "\n2\n0.0 1.0\n0.0 1.0\n2\n0.0 1.0\n0.0 1.0\n";
  ParseResult r = ParseLUT(e.engine, kLUTFormatCsp, CspText("1D", pre, "2\n0 0 0\n1 1 1\n"));
  ASSERT_EQ(r.code, 0u);
  EXPECT_GT(As<QORLUTParserCsp>(r).resampleCount, 1024u);
}

TEST(LUTParserCsp, PointsOutOfOrderTakeTheFirstEnclosingSegment) {
  LUTEngine e;
  // Segment 1 runs backwards and encloses nothing; beyond 0.6 segment 2 (0.3 .. 1.0) holds.
  const std::string pre = "4\n0.0 0.6 0.3 1.0\n0.0 0.6 0.9 1.0\n2\n0.0 1.0\n0.0 1.0\n2\n0.0 1.0\n0.0 1.0\n";
  ParseResult r = ParseLUT(e.engine, kLUTFormatCsp, CspText("1D", pre, "2\n0 0 0\n1 1 1\n"));
  ASSERT_EQ(r.code, 0u);
  const auto& csp = As<QORLUTParserCsp>(r);
  // The indexes and the step of 1 / 1023 below hold only for this sample count.
  ASSERT_EQ(csp.resampleCount, 1024u);
  auto at = [&](uint32_t i) { return csp.resampled[3 * i] / 65535.0; };
  const double step = 1.0 / 1023;
  // Input 512 / 1023 is about 0.5005, inside segment 0 (0 .. 0.6), where output equals input.
  EXPECT_NEAR(at(512), 512 * step, 1e-4);                        // segment 0
  // Input 800 / 1023 is about 0.782, so the output is 0.9 + 0.482 / 0.7 * 0.1, about 0.969.
  EXPECT_NEAR(at(800), 0.9 + (800 * step - 0.3) / 0.7 * 0.1, 1e-4);  // segment 2
}

TEST(LUTParserCsp, GridOrderRangeAndSaturation) {
  LUTEngine e;
  // Grid 2 × 3 × 4: triple t holds (t, t, t) scaled into 0.2..0.8.
  std::string table = "2 3 4\n";
  for (uint32_t t = 0; t < 24; ++t) {
    char v[64];
    const double x = 0.2 + 0.6 * t / 23.0;
    std::snprintf(v, sizeof v, "%.9f %.9f %.9f\n", x, x, x);
    table += v;
  }
  ParseResult r = ParseLUT(e.engine, kLUTFormatCsp, CspText("3D", kUnitPreLUTs, table));
  ASSERT_EQ(r.code, 0u);
  auto& csp = As<QORLUTParserCsp>(r);
  // Unlike cube, which keeps 0..1 for values inside it, csp takes the range from the smallest and
  // largest value in the table.
  EXPECT_NEAR(csp.dataMinimum, 0.2, 1e-9);
  EXPECT_NEAR(csp.dataMaximum, 0.8, 1e-9);
  auto valueAt = [&](uint32_t node) { return csp.table3D[3 * node]; };
  auto scaled = [](uint32_t t) { return static_cast<uint16_t>(t / 23.0 * 65535 + 0.5); };
  // The file runs its first component fastest, while the node index is (i * 3 + j) * 4 + k. Triple
  // 1 is therefore (1, 0, 0), node 12; triple 2 is (0, 1, 0), node 4; and triple 6 is (0, 0, 1),
  // node 1.
  EXPECT_NEAR(valueAt(12), scaled(1), 1);
  EXPECT_NEAR(valueAt(4), scaled(2), 1);
  EXPECT_NEAR(valueAt(1), scaled(6), 1);
  EXPECT_EQ(valueAt(23), 65535);

  // Pre-LUT outputs beyond 0..1 saturate instead of wrapping.
  const std::string wide = "2\n0.0 1.0\n-0.5 1.5\n2\n0.0 1.0\n0.0 1.0\n2\n0.0 1.0\n0.0 1.0\n";
  // Channel 0's output is -0.5 + 2 * t, so it lies below 0 for the first quarter of the inputs and
  // above 1 for the last.
  ParseResult w = ParseLUT(e.engine, kLUTFormatCsp, CspText("3D", wide, table));
  ASSERT_EQ(w.code, 0u);
  const auto& wc = As<QORLUTParserCsp>(w);
  EXPECT_EQ(wc.resampled[0], 0);
  EXPECT_EQ(wc.resampled[3 * (wc.resampleCount - 1)], 65535);
  EXPECT_EQ(wc.resampled[3 * 100], 0);  // t = 0.098: out = -0.35

  // A grid size has to fit a byte and be at least 2 on every axis; 256 and 1 lie just outside.
  EXPECT_EQ(ParseLUT(e.engine, kLUTFormatCsp, CspText("3D", kUnitPreLUTs, "256 2 2\n" + table)).code, kParm);
  EXPECT_EQ(ParseLUT(e.engine, kLUTFormatCsp, CspText("3D", kUnitPreLUTs, "1 2 2\n" + table)).code, kParm);
}

// A look file with a 3D or 1D table of the given floats as hexadecimal dumps.
std::string LookText(const char* element, uint32_t size, const std::vector<float>& values, bool sizeFirst = true) {
  std::string data;
  char hex[16];
  for (float v : values) {
    // The dump lists a float's bytes from the lowest up, so the bits are swapped before printing:
    // 1.0 is 3F800000 and is written 0000803F.
    const uint32_t bits = __builtin_bswap32(std::bit_cast<uint32_t>(v));
    std::snprintf(hex, sizeof hex, "%08X", bits);
    data += hex;
    data += ' ';
  }
  const std::string sizeElement = "<size>" + std::to_string(size) + "</size>";
  const std::string dataElement = "<data>\n" + data + "\n</data>";
  // Data ahead of its size is there for the refusal test, since a parser cannot know how much to
  // make room for.
  return std::string("<?xml version=\"1.0\"?>\n<look><") + element + ">" + (sizeFirst ? sizeElement + dataElement : dataElement + sizeElement) +
         "</" + element + "></look>\n";
}

std::vector<float> Ramp(uint32_t values, float scale) {
  std::vector<float> v(values);
  for (uint32_t i = 0; i < values; ++i) v[i] = i * scale;
  return v;
}

TEST(LUTParserLook, SizesValuesAndOptions) {
  LUTEngine e;
  // With a 1D table the 3D table of the same file is not used.
  const std::string cube2 = LookText("LUT", 2, Ramp(24, 0.04f));
  const std::string both = cube2.substr(0, cube2.find("</look>")) +
                           "<LUT1D><size>2</size><data>0000803F 00000000 0000003F 00000000 00000000 0000803F</data></LUT1D></look>";
  ParseResult one = ParseLUT(e.engine, kLUTFormatLook, both, 100, 100);
  ASSERT_EQ(one.code, 0u);
  EXPECT_EQ(one.parser->dimensions, 1u);
  EXPECT_EQ(one.parser->table[0], 65535);  // 0000803F is 1.0
  // The third float, 0000003F, is 0.5, which rounds up to 32768.
  EXPECT_EQ(one.parser->table[2], 32768);

  // 16^3 nodes of three channels are 12288 floats, so the ramp i / 12288 stays below 1 and each
  // value is distinct.
  ParseResult cube = ParseLUT(e.engine, kLUTFormatLook, LookText("LUT", 16, Ramp(16 * 16 * 16 * 3, 1.0f / 12288)), 100, 100);
  ASSERT_EQ(cube.code, 0u);
  EXPECT_EQ(cube.parser->dimensions, 3u);
  EXPECT_EQ(cube.parser->size, 16u);
  // File triple 1 (first component fastest) lands at node (1, 0, 0).
  EXPECT_EQ(Node(*cube.parser, 1, 0, 0, 0), static_cast<uint16_t>(3.0 / 12288 * 65535 + 0.5));

  const std::string two = LookText("LUT", 2, Ramp(24, 0.04f));
  // Of the option pairs tried on this text, only 100 with 100 is accepted.
  EXPECT_EQ(ParseLUT(e.engine, kLUTFormatLook, two, 0, 0).code, kParm);
  EXPECT_EQ(ParseLUT(e.engine, kLUTFormatLook, two, 0, 100).code, kParm);
  EXPECT_EQ(ParseLUT(e.engine, kLUTFormatLook, two, 100, 100).code, 0u);
  // Size 17 needs 14739 values and gets 24; the 1D size below needs 196605 and gets 6.
  EXPECT_EQ(ParseLUT(e.engine, kLUTFormatLook, LookText("LUT", 17, Ramp(24, 0.04f)), 100, 100).code, kParm);
  EXPECT_EQ(ParseLUT(e.engine, kLUTFormatLook, LookText("LUT1D", 65535, Ramp(6, 0.1f)), 100, 100).code, kParm);
}

TEST(LUTParserLook, Refusals) {
  LUTEngine e;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<float> withNaN = Ramp(24, 0.04f), withInf = Ramp(24, 0.04f);
  withNaN[5] = nan;
  withInf[7] = -inf;
  // A size of 2 needs 24 floats, so 27 is one triple too many and 21 one too few.
  const std::string cases[] = {
      "<l><LUT><LUT><size>2</size></LUT></LUT></l>",          // a LUT inside a LUT
      LookText("LUT", 2, Ramp(27, 0.03f)),                     // more digits than the size makes room for
      LookText("LUT", 2, Ramp(24, 0.04f), false),              // data before its size
      LookText("LUT", 2, Ramp(21, 0.04f)),                     // fewer entries than the size needs
      "<l><LUT><size>2</size><size>4</size><data>00</data></LUT></l>",  // the size again
      LookText("LUT", 2, withNaN),
      LookText("LUT", 2, withInf),
      "<l><LUT><size>2</size>",                                // no well-formed XML
      "<l><LUT></LUT></l>",                                    // no table at all
  };
  for (const std::string& text : cases) EXPECT_EQ(ParseLUT(e.engine, kLUTFormatLook, text, 100, 100).code, kParm) << text.substr(0, 80);

  // A length beyond what expat takes is refused before the text is read.
  auto parser = MakeLUTParserOfFormat(e.engine, kLUTFormatLook);
  // The buffer has four bytes while the length passed is 2^31 + 1, more than an int can carry, so
  // the refusal must come before a byte past the end is read.
  const uint8_t small[4] = {'<', 'a', '/', '>'};
  EXPECT_EQ(CodeOf([&] { parser->Parse(small, 0x80000001ull, 100, 100); }), kParm);
}

TEST(LUTParser, ToS15Fixed16IsRangeChecked) {
  EXPECT_EQ(ToS15Fixed16(1.0), 0x00010000u);
  EXPECT_EQ(ToS15Fixed16(-1.0), 0xFFFF0000u);
  // The lower bound belongs to the range, as -32768 * 65536 is exactly the smallest 32-bit
  // integer.
  EXPECT_EQ(ToS15Fixed16(-32768.0), 0x80000000u);
  // Half of the smallest step rounds up to 1 instead of being cut to 0.
  EXPECT_EQ(ToS15Fixed16(0.5 / 65536), 1u);
  // The product is about 2147483646.69 and rounds to the largest integer that fits; 32768.0 would
  // be one step beyond it.
  EXPECT_EQ(ToS15Fixed16(32767.99998), 0x7FFFFFFFu);
  EXPECT_EQ(CodeOf([] { ToS15Fixed16(32768.0); }), kParm);
  EXPECT_EQ(CodeOf([] { ToS15Fixed16(-32768.1); }), kParm);
  // Comparisons with NaN are false, so a range check written as "below or above" would let it
  // through.
  EXPECT_EQ(CodeOf([] { ToS15Fixed16(std::nan("")); }), kParm);
  EXPECT_EQ(CodeOf([] { ToS15Fixed16(1e300); }), kParm);
}

}  // namespace
