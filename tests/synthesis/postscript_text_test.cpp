// The PostScript emitters: numbers, strings, procedure arrays, matrices, tables, curves and
// the descriptive entries, each measured and written through the same path.

#include "synthesis/postscript_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "../runtime/host_engine.h"
#include "icc_builder.h"
#include "profile/memory_profile.h"
#include "profile/qor_profile.h"
#include "raised_code.h"
#include "runtime/qor_ref.h"
#include "transform/engine/table_1d_step.h"
#include "transform/engine/table_steps.h"

namespace {

// The text of one emitter call; the counted length must equal the written one.
std::string Text(const std::function<void(QOROutputBuffer&)>& emit) {
  // The first call has no storage and only advances the length, the second writes into a string of
  // exactly that size. An emitter whose two passes differ is caught by the comparison below.
  QOROutputBuffer measure(nullptr, 0);
  emit(measure);
  std::string text(measure.length, '\0');
  QOROutputBuffer out(text.data(), uint32_t(text.size()));
  emit(out);
  EXPECT_EQ(out.length, measure.length);
  return text;
}

// The digits are counted after the decimal point and are not significant digits, as 123.456 and
// 1000000 in the cases below show.
std::string Number(double v, uint32_t digits = 10) {
  return Text([&](QOROutputBuffer& o) { WritePostScriptNumber(o, v, digits); });
}

std::string String(const std::string& s) {
  return Text([&](QOROutputBuffer& o) {
    WritePostScriptString(o, reinterpret_cast<const uint8_t*>(s.data()), uint32_t(s.size()));
  });
}

using Curve = std::unique_ptr<ICCStepSmall1DTable>;

// Fills entries 0 to 2048, both ends included, with x to the power gamma. Two calls with one gamma
// give separate tables with equal contents, which the tests use to tell comparison by value from
// comparison by address.
Curve Ramp(QORGlobals* engine, double gamma) {
  Curve c(MakeSmall1DTableStep(engine, 0, 0));
  for (uint32_t i = 0; i <= 2048; ++i) c->SetEntry(i, std::pow(i / 2048.0, gamma));
  return c;
}

// The search moves on by one character, not by the length of the piece, so overlapping matches
// count. Two dup lines in a row share a newline, and counting them as newline, dup, newline gives
// 2 only in this way.
size_t Count(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

}  // namespace

// Trailing zeros and a bare decimal point are dropped, and the last digit is rounded: with 5
// digits 0.000005 becomes 0.00001 but 0.000004 becomes 0. A negative value that rounds to zero
// loses its sign, so -1e-11 prints as 0.
TEST(PostScriptNumber, DigitsAsWritten) {
  const struct {
    double v;
    uint32_t digits;
    const char* text;
  } cases[] = {
      {0, 10, "0"},           {1, 10, "1"},
      {0.5, 10, "0.5"},       {-0.1614, 10, "-0.1614"},
      {65535 / 32768.0, 10, "1.9999694824"},
      {0.00001234, 10, "0.00001234"},
      {123.456, 10, "123.456"}, {1000000, 10, "1000000"},
      {1e-11, 10, "0"},       {-1e-11, 10, "0"},
      {2 / 3.0, 5, "0.66667"}, {0.000004, 5, "0"},
      {0.000005, 5, "0.00001"}, {-2.5, 5, "-2.5"},
  };
  for (const auto& c : cases) EXPECT_EQ(Number(c.v, c.digits), c.text) << c.v;
}

// The error is raised already in the measuring pass, before any storage exists. The limit on size
// lies between 1e290, which is written as 291 digits, and 1e300.
TEST(PostScriptNumber, RefusesValuesWithoutDigits) {
  for (double v : {double(INFINITY), -double(INFINITY), double(NAN), 1e300, -1e305}) {
    QOROutputBuffer measure(nullptr, 0);
    EXPECT_EQ(CodeOf([&] { WritePostScriptNumber(measure, v); }), QOR_ERR_BPRO) << v;
  }
  EXPECT_EQ(Number(1e290).size(), 291u) << "large finite values are written in full";
}

// Parentheses that pair up stay as they are, and those without a partner get a backslash. In a)b(c
// the closing one comes too early and the opening one is not closed, so both are escaped. Bytes
// outside printable ASCII become three octal digits: 0xE9 is 351.
TEST(PostScriptString, BalancesAndEscapes) {
  EXPECT_EQ(String(""), "()");
  EXPECT_EQ(String("a(b)c"), "(a(b)c)");
  EXPECT_EQ(String("a)b(c"), "(a\\)b\\(c)");
  EXPECT_EQ(String("(("), "(\\(\\()");
  EXPECT_EQ(String("\\"), "(\\\\)");
  EXPECT_EQ(String("\n\xE9\x7F"), "(\\012\\351\\177)");
}

TEST(PostScriptProcedures, DecodeAndEncodeArrays) {
  // The engine is declared before the curves made with it, so it is destroyed after them.
  HostEngine e;
  Curve g = Ramp(e.engine, 2.2), same = Ramp(e.engine, 2.2), other = Ramp(e.engine, 1.8);
  const double zero[3] = {0, 0, 0}, one[3] = {1, 1, 1};
  const ICCStep1DTable* none[3] = {nullptr, nullptr, nullptr};
  // Zero offsets, unit scales and no curves change nothing, so the entry is left out altogether.
  EXPECT_EQ(Text([&](QOROutputBuffer& o) { WritePostScriptDecode(o, "ABC", zero, one, none); }), "");

  const double scales[3] = {0.01, 1 / 256.0, 1 / 256.0};
  // The range is the inverse of the scale, so that the scaled input spans 0 to 1: 0.01 gives 0 to
  // 100, and 1/256 gives 0 to 256. The third procedure equals the second and is written as dup.
  EXPECT_EQ(Text([&](QOROutputBuffer& o) { WritePostScriptDecode(o, "ABC", nullptr, scales, nullptr); }),
            "dup /RangeABC [0 100 0 256 0 256] put\n"
            "dup /DecodeABC [\n{0.01 mul} bind\n{0.00390625 mul} bind\ndup\n] put\n");

  // The first two are different objects with equal entries. Two dups are expected, so curves are
  // matched by their contents.
  const ICCStep1DTable* equal[3] = {g.get(), same.get(), same.get()};
  const std::string three = Text([&](QOROutputBuffer& o) { WritePostScriptDecode(o, "ABC", nullptr, nullptr, equal); });
  EXPECT_EQ(Count(three, "\ndup\n"), 2u);
  EXPECT_EQ(three.rfind("] put\n"), three.size() - 6);

  // A channel without a curve still needs a procedure when another channel has one. The pair 0 pop
  // leaves the value untouched, and the second empty channel repeats it with dup.
  const ICCStep1DTable* mixed[3] = {nullptr, nullptr, other.get()};
  const std::string run = Text([&](QOROutputBuffer& o) { WritePostScriptDecode(o, "DEF", nullptr, nullptr, mixed); });
  EXPECT_EQ(run.substr(0, 30), "dup /DecodeDEF [\n{0 pop} bind\n");
  EXPECT_EQ(run.substr(30, 4), "dup\n");

  // With one channel the entry is a single procedure and not an array, so there are no brackets
  // around it.
  const ICCStep1DTable* gray[1] = {g.get()};
  const std::string a = Text([&](QOROutputBuffer& o) { WritePostScriptDecode(o, "A", nullptr, nullptr, gray); });
  EXPECT_EQ(a.substr(0, 14), "dup /DecodeA\n{");
  EXPECT_EQ(a.substr(a.size() - 26), "ifelse} ifelse\n} bind\nput\n");

  // The range has to hold both 0 to 1 and the same interval after the offset. An offset of 0.5
  // reaches 1.5, and one of -0.25 reaches down to -0.25 while the top stays at 1.
  const double half[3] = {0.5, 0.5, -0.25};
  EXPECT_EQ(Text([&](QOROutputBuffer& o) { WritePostScriptEncode(o, "LMN", nullptr, half); }),
            "dup /RangeLMN [0 1.5 0 1.5 -0.25 1] put\n"
            "dup /EncodeLMN [\n{ 0.5 add} bind\ndup\n{ -0.25 add} bind\n] put\n");
  EXPECT_EQ(Text([&](QOROutputBuffer& o) { WritePostScriptEncode(o, "ABC", none, nullptr); }), "");
}

TEST(PostScriptProcedures, CurveProcedureHolds257ClampedValues) {
  HostEngine e;
  Curve c = Ramp(e.engine, 1.0);
  // The two end entries are pushed outside 0 to 1 to show that the values are limited when
  // written.
  c->SetEntry(0, -0.5);
  c->SetEntry(2048, 1.5);
  const std::string text = Text([&](QOROutputBuffer& o) { c->WritePostScript(o); });
  // The first closing brace ends the list of values, and the lookup code follows it. Skipping the
  // opening brace leaves 257 numbers with 256 separators, 25 of them newlines.
  const size_t close = text.find('}');
  const std::string values = text.substr(1, close - 1);
  EXPECT_EQ(Count(values, "\n"), 25u);
  EXPECT_EQ(Count(values, " ") + Count(values, "\n") + 1, 257u);
  EXPECT_EQ(values.substr(0, 2), "0 ") << "entries below 0 print as 0";
  EXPECT_EQ(values.substr(values.size() - 2), " 1") << "entries above 1 print as 1";
  // The 2048 steps of the table are read at 256 intervals, every 8th entry, so 1024 / 8 = 128.
  EXPECT_NE(values.find(" 0.5 "), std::string::npos) << "entry 1024 sits at value 128";
  EXPECT_EQ(text.substr(close, 2), "}\n");
  EXPECT_EQ(text.substr(text.size() - 15), "ifelse} ifelse\n");

  // A large table whose index product passes 32 bits still reads its own last entry.
  constexpr uint32_t kLast = 16777217;  // 256 x kLast passes 2^32
  // With this size 256 * kLast is 2^32 + 256. A 32-bit product would wrap to 256 and read from the
  // start of the table where the last entry, 1, is expected.
  std::unique_ptr<ICCStepLarge1DTable> big(new (e.engine) ICCStepLarge1DTable(e.engine, 0, kLast, 0));
  float* el = big->Elements();
  // Entry i is stored at el[i + 1]. The places before the first and after the last entry are
  // filled with copies of their neighbours.
  for (uint32_t i = 0; i <= kLast; ++i) el[i + 1] = float(double(i) / kLast);
  el[0] = el[1];
  el[kLast + 2] = el[kLast + 1];
  const std::string large = Text([&](QOROutputBuffer& o) { big->WritePostScript(o); });
  EXPECT_NE(large.find(" 1}\n"), std::string::npos);
  EXPECT_NE(large.find(" 0.5 "), std::string::npos);
}

// The input has three rows of four, the fourth being the offset 10, 20, 30, which must not appear.
// PostScript wants the matrix by columns, so the first line is 1 4 7, and the one-channel form
// stops after it.
TEST(PostScriptMatrix, ColumnsOnLinesAndTheDiagonal) {
  const double m[12] = {1, 2, 3, 10, 4, 5, 6, 20, 7, 8, 9, 30};
  EXPECT_EQ(Text([&](QOROutputBuffer& o) { WritePostScriptMatrix(o, "A", m); }), "dup /MatrixA [1 4 7] put\n");
  EXPECT_EQ(Text([&](QOROutputBuffer& o) { WritePostScriptMatrix(o, "ABC", m); }),
            "dup /MatrixABC [\n1 4 7\n2 5 8\n3 6 9\n] put\n");
  EXPECT_EQ(Text([&](QOROutputBuffer& o) { WritePostScriptMatrixLMN(o, 65535 / 32768.0, 1, 0.5); }),
            "dup /MatrixLMN [1.9999694824 0 0 0 1 0 0 0 0.5] put\n");
}

TEST(PostScriptTable, HexStringsOf36BytesALine) {
  HostEngine e;
  for (uint32_t inputs : {3u, 4u}) {
    ICCStepMDTable t(e.engine, false);
    CLUTParameterBlock& p = t.Parameters();
    p.inputs = inputs;
    p.outputs = 3;
    const uint32_t grid[4] = {2, 3, 4, 3};
    for (uint32_t d = 0; d < inputs; ++d) p.gridPoints[d] = grid[d];
    t.AllocateTable();
    const uint32_t n = MDTableGridCount(t) * 3;
    // Multiplying by 257 puts i into both bytes of the 16-bit entry, so the 8-bit value written is
    // i itself. The larger table has 216 entries, so i stays below 256.
    for (uint32_t i = 0; i < n; ++i) t.Entries16()[i] = uint16_t(i * 257 % 65536);
    // The parameter block carries its own pointer to the entries, which has to be set after
    // AllocateTable has made the storage.
    p.entries16 = t.Entries16();
    const std::string text = Text([&](QOROutputBuffer& o) { WritePostScriptTable(o, t); });
    if (inputs == 3) {
      // Strings of 3 x 4 x 3 = 36 bytes: no break inside the brackets.
      EXPECT_EQ(text.substr(0, 9), "2 3 4 [\n<");
      EXPECT_EQ(text.substr(9, 8), "00010203");
      EXPECT_EQ(Count(text, "<"), 2u);
      // After the opening text of 9 characters come 72 hex digits and the closing bracket, so the
      // first newline is at 9 + 72 + 1.
      EXPECT_EQ(text.find('\n', 9), 9 + 72 + 1u);
    } else {
      // Strings of 4 x 3 x 3 = 36 bytes in two groups of three.
      EXPECT_EQ(text.substr(0, 11), "2 3 4 3 [\n[");
      // One string for each pair of the first two grid indices gives 2 * 3 = 6, and the two groups
      // for the first index close separately.
      EXPECT_EQ(Count(text, "<"), 6u);
      EXPECT_EQ(Count(text, ">\n]"), 2u);
    }
    EXPECT_EQ(text.back(), ']');
  }
  ICCStepMDTable t(e.engine, false);
  CLUTParameterBlock& p = t.Parameters();
  // This grid gives one string of 37 bytes, one more than a line holds, so the break falls after
  // 72 digits and a lone FF follows.
  p.inputs = 3, p.outputs = 1, p.gridPoints[0] = 1, p.gridPoints[1] = 37, p.gridPoints[2] = 1;
  t.AllocateTable();
  for (uint32_t i = 0; i < 37; ++i) t.Entries16()[i] = 65535;
  p.entries16 = t.Entries16();
  const std::string text = Text([&](QOROutputBuffer& o) { WritePostScriptTable(o, t); });
  EXPECT_EQ(text, "1 37 1 [\n<" + std::string(72, 'F') + "\nFF>\n]") << "37 bytes break before the last";
}

TEST(PostScriptDictEntries, DescriptiveEntriesInOrder) {
  HostEngine e;
  IccBuilder texts;
  texts.Version(0x02100000).DeviceClass("mntr").ColorSpace("RGB ").PCS("XYZ ");
  texts.Tag("desc", DescTag("Paper (matte")).Tag("cprt", TextTypeTag("(c) Someone")).RGBMatrixTRC();
  const IccBytes withTexts = texts.Build();
  QORRef<QORProfile> p(MakeRAMMemoryProfile(e.engine, withTexts.data(), uint32_t(withTexts.size())));
  const std::string text = Text([&](QOROutputBuffer& o) { WritePostScriptDictEntries(o, p.Get(), 1); });
  EXPECT_EQ(text.find("dup /CreationDate ("), 0u);
  EXPECT_NE(text.find("dup /RenderingIntent (RelativeColorimetric) put\n"), std::string::npos);
  EXPECT_NE(text.find("dup /Description (Paper \\(matte) put\n"), std::string::npos);
  EXPECT_NE(text.find("dup /ColorSpace (RGB ) put\n"), std::string::npos);
  EXPECT_NE(text.find("dup /Copyright ((c) Someone) put\n"), std::string::npos);
  EXPECT_LT(text.find("/ColorSpace"), text.find("/Copyright"));
  const size_t id = text.find("dup /ProfileID <");
  ASSERT_NE(id, std::string::npos);
  // The key and its bracket take 16 characters and the 16-byte ID takes 32 hex digits. The
  // comparison runs to the end of the text, so it also shows that this entry is the last.
  EXPECT_EQ(text.substr(id + 16 + 32), "> put\n");

  // Without the two text tags their entries are left out, not written as empty strings. The ID is
  // still written.
  IccBuilder bare;
  bare.Version(0x02100000).DeviceClass("mntr").ColorSpace("RGB ").PCS("XYZ ").RGBMatrixTRC();
  const IccBytes noTexts = bare.Build();
  QORRef<QORProfile> q(MakeRAMMemoryProfile(e.engine, noTexts.data(), uint32_t(noTexts.size())));
  const std::string plain = Text([&](QOROutputBuffer& o) { WritePostScriptDictEntries(o, q.Get(), 3); });
  EXPECT_EQ(plain.find("/Description"), std::string::npos);
  EXPECT_EQ(plain.find("/Copyright"), std::string::npos);
  EXPECT_NE(plain.find("(AbsoluteColorimetric)"), std::string::npos);
  EXPECT_NE(plain.find("/ProfileID <"), std::string::npos);

  QOROutputBuffer measure(nullptr, 0);
  // Intents run from 0 to 3, so 4 is refused, even when only measuring.
  EXPECT_EQ(CodeOf([&] { WritePostScriptDictEntries(measure, q.Get(), 4); }), QOR_ERR_BPRO);
  // A buffer one byte too small must raise an error and not cut the text. The length comes from
  // the complete text written above with the same profile and intent.
  std::string shortBuffer(plain.size() - 1, '\0');
  QOROutputBuffer cut(shortBuffer.data(), uint32_t(shortBuffer.size()));
  EXPECT_EQ(CodeOf([&] { WritePostScriptDictEntries(cut, q.Get(), 3); }), QOR_ERR_STRO);
}
