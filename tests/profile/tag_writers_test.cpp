// Tag writers: byte layouts, fixed-point rounding, and Size agreeing with Write.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "profile/basic_tags.h"
#include "profile/clone_tag.h"
#include "profile/curve_tag_writers.h"
#include "profile/lut_tag.h"
#include "profile/profile_builder.h"
#include "profile/text_tag_writers.h"
#include "profile_test_engine.h"
#include "runtime/qor_string.h"
#include "tag_writer_bytes.h"

namespace {

// The array of five characters admits literals of exactly four characters plus the terminator; a
// shorter or longer signature does not compile.
uint32_t Sig(const char (&s)[5]) { return FourCC(s); }

}  // namespace

TEST(TagWriters, EverySizeEqualsTheBytesWrittenAndAShortBufferIsEof) {
  ProfileTestEngine engine;
  // The tags store pointers to the matrix and the curve record, so this data must outlive the Size
  // and Write calls.
  static const double kChad[9] = {1.0478, 0.0229, -0.0502, 0.0295, 0.9905, -0.0171, -0.0092, 0.0151, 0.7521};
  static const double kPara[7] = {2.4, 0.947867, 0.052133, 0.077399, 0.04045, 0, 0};
  static const uint16_t kTable[5] = {0, 1000, 20000, 40000, 65535};
  static const CurveRecord kRecord{2, 5, kTable};

  std::vector<std::unique_ptr<CProfileTag>> tags;
  tags.push_back(std::make_unique<CXYZTag>(Sig("wtpt")));
  auto chad = std::make_unique<CChromaticAdaptationTag>(Sig("chad"));
  chad->matrix = kChad;
  tags.push_back(std::move(chad));
  tags.push_back(std::make_unique<CTechnologyTag>(Sig("tech")));
  tags.push_back(std::make_unique<CImageStateTag>(Sig("ciis")));
  tags.push_back(std::make_unique<CIDTag>(Sig("TS01")));
  tags.push_back(std::make_unique<CProfileSequenceDescriptionTag>(Sig("pseq")));
  auto text = std::make_unique<CTextTag>(Sig("targ"));
  text->text = "first ";
  text->secondText = "second";
  tags.push_back(std::move(text));
  tags.push_back(std::make_unique<CCopyrightTag>("Copyright 2026 nobody"));
  auto desc = std::make_unique<CDescriptionTag>(nullptr, "A description");
  desc->SetPrefix("Modified ");
  tags.push_back(std::move(desc));
  tags.push_back(std::make_unique<CDescriptionMLUCTag>(engine, "Gray"));
  tags.push_back(std::make_unique<CCopyrightMLUCTag>(engine, uint16_t(2026)));
  // Types 0 to 4 have parameters; 5 is out of that range and is written as the bare head.
  for (uint16_t type = 0; type <= 5; ++type) {
    auto para = std::make_unique<CParametricCurveTag>(Sig("kTRC"));
    para->SetFunction(type, kPara);
    tags.push_back(std::move(para));
  }
  tags.push_back(std::make_unique<CParametricCurveTag>(Sig("kTRC")));  // never set
  auto gamma = std::make_unique<CTRCTag>(Sig("kTRC"));
  gamma->gamma = 1.8;
  tags.push_back(std::move(gamma));
  auto offset = std::make_unique<CTRCTag>(Sig("kTRC"));
  offset->gamma = 2.0;
  offset->blackOffset = 0.05;
  tags.push_back(std::move(offset));
  auto table = std::make_unique<CTRCTag>(Sig("kTRC"));
  table->table = &kRecord;
  tags.push_back(std::move(table));
  auto lut = std::make_unique<CLutTag>(engine, Sig("mAB "), Sig("A2B0"));
  lut->SetInputChannels(3);
  lut->SetOutputChannels(3);
  static const uint8_t kCurve[14] = {'c', 'u', 'r', 'v', 0, 0, 0, 0, 0, 0, 0, 1, 1, 0};
  for (uint8_t i = 0; i < 3; ++i) lut->SetACurve(i, kCurve, sizeof kCurve);
  tags.push_back(std::move(lut));

  for (auto& tag : tags) {
    SCOPED_TRACE(CodeName(BE32At(TagBytes(*tag), 0)));
    const uint32_t size = tag->Size();
    // The trace line above has already written the tag once, so this also shows that a tag can be
    // written again with the same result.
    std::vector<uint8_t> bytes = TagBytes(*tag);
    ASSERT_EQ(bytes.size(), size);
    EXPECT_EQ(BE32At(bytes, 4), 0u) << "reserved word";
    // One byte short, so everything fits except the end. The last write must be checked too and
    // raise instead of running past the buffer.
    std::vector<uint8_t> shortBuffer(size - 1);
    QORPtrStream stream(1, shortBuffer.data(), uint32_t(shortBuffer.size()));
    EXPECT_EQ(CodeOf([&] { tag->Write(stream); }), QOR_ERR_EOF);
  }
}

TEST(TagWriters, XYZRoundsToNearestAndAdaptationRoundsHalfUp) {
  CXYZTag xyz(Sig("wtpt"));
  xyz.X = -0.5 / 65536;
  xyz.Y = 1.0;
  xyz.Z = 0.8249;  // 54060.6: nearest is 54061
  const auto b = TagBytes(xyz);
  EXPECT_EQ(BE32At(b, 0), Sig("XYZ "));
  // Half a unit below zero becomes -1 here, away from zero, while the same input in the adaptation
  // matrix below becomes 0, as floor(-0.5 + 0.5). The two writers must not share a rounding
  // helper.
  EXPECT_EQ(BE32At(b, 8), 0xFFFFFFFFu);
  EXPECT_EQ(BE32At(b, 12), 0x00010000u);
  EXPECT_EQ(BE32At(b, 16), 0x0000D32Du);

  double m[9] = {-0.5 / 65536, 1, -1, 1.5 / 65536, 0, 0, 0, 0, -2.5 / 65536};
  CChromaticAdaptationTag chad(Sig("chad"));
  chad.matrix = m;
  const auto c = TagBytes(chad);
  EXPECT_EQ(BE32At(c, 0), Sig("sf32"));
  EXPECT_EQ(BE32At(c, 8), 0u);
  EXPECT_EQ(BE32At(c, 12), 0x00010000u);
  EXPECT_EQ(BE32At(c, 16), 0xFFFF0000u);
  EXPECT_EQ(BE32At(c, 20), 2u);
  EXPECT_EQ(BE32At(c, 40), 0xFFFFFFFEu);  // floor(-2.5 + 0.5)
}

TEST(TagWriters, SignatureIdAndSequenceLayouts) {
  CTechnologyTag tech(Sig("tech"));
  tech.value = Sig("CRT ");
  const auto t = TagBytes(tech);
  EXPECT_EQ(BE32At(t, 0), Sig("sig "));
  EXPECT_EQ(BE32At(t, 8), Sig("CRT "));

  CIDTag id(Sig("TS01"));
  for (int i = 0; i < 16; ++i) id.id[i] = uint8_t(i + 1);
  const auto d = TagBytes(id);
  EXPECT_EQ(BE32At(d, 0), Sig("data"));
  EXPECT_EQ(d[8], 1);
  EXPECT_EQ(d[23], 16);

  CProfileSequenceDescriptionTag pseq(Sig("pseq"));
  const auto p = TagBytes(pseq);
  ASSERT_EQ(p.size(), 116u);
  EXPECT_EQ(BE32At(p, 8), 2u);
  for (size_t rec = 0; rec < 2; ++rec) {
    // A record is 52 bytes: 20 zero bytes, then two empty 'mluc' elements of 16 bytes with a count
    // of 0 and a record size of 12. Two records after the 12-byte head give 116.
    const size_t base = 12 + rec * 52;
    for (size_t i = 0; i < 20; ++i) EXPECT_EQ(p[base + i], 0);
    for (size_t m = 0; m < 2; ++m) {
      EXPECT_EQ(BE32At(p, base + 20 + 16 * m), Sig("mluc"));
      EXPECT_EQ(BE32At(p, base + 28 + 16 * m), 0u);
      EXPECT_EQ(BE32At(p, base + 32 + 16 * m), 12u);
    }
  }
}

TEST(TagWriters, TextAndCopyright) {
  CTextTag text(Sig("targ"));
  text.text = "ab";
  text.secondText = "cd";
  const auto b = TagBytes(text);
  // 8 bytes of head, four characters and a single terminator: the two texts are joined without one
  // between them.
  ASSERT_EQ(b.size(), 13u);
  EXPECT_EQ(std::string(b.begin() + 8, b.end()), std::string("abcd\0", 5));

  // At most 255 characters are kept.
  const std::string longText(300, 'x');
  CCopyrightTag cprt(longText.c_str());
  EXPECT_EQ(cprt.Signature(0), Sig("cprt"));
  EXPECT_EQ(cprt.Size(), 9u + 255u);
  const auto c = TagBytes(cprt);
  EXPECT_EQ(c.back(), 0);
  EXPECT_EQ(c[c.size() - 2], 'x');
}

TEST(TagWriters, SignaturesAreCountedAsGiven) {
  CXYZTag one(Sig("rXYZ"));
  EXPECT_EQ(one.SignatureCount(), 1u);
  CXYZTag three(Sig("rTRC"), Sig("gTRC"), Sig("bTRC"));
  EXPECT_EQ(three.SignatureCount(), 3u);
  EXPECT_EQ(three.Signature(2), Sig("bTRC"));
  // A zero signature is dropped and the later ones move up, so 'bTRC' is found at index 1 and not
  // 2.
  CXYZTag gap(Sig("rTRC"), 0, Sig("bTRC"));
  EXPECT_EQ(gap.SignatureCount(), 2u);
  EXPECT_EQ(gap.Signature(1), Sig("bTRC"));
  // An index past the count gives 'A2B0' and neither 0 nor an error, so loops must stop at
  // SignatureCount.
  EXPECT_EQ(one.Signature(1), Sig("A2B0")) << "unused slots";
}

TEST(TagWriters, DescriptionFromText) {
  CDescriptionTag desc(nullptr, "Gray");
  EXPECT_FALSE(desc.HasUnicode());
  const auto b = TagBytes(desc);
  // The fixed part is 90 bytes: head 8, ASCII count 4, Unicode language and count 8, and a script
  // part of 2 + 1 + 67. "Gray" adds 5 with its terminator.
  ASSERT_EQ(b.size(), 90u + 5u);
  EXPECT_EQ(BE32At(b, 0), Sig("desc"));
  EXPECT_EQ(BE32At(b, 8), 5u);
  EXPECT_EQ(std::string(b.begin() + 12, b.begin() + 17), std::string("Gray\0", 5));
  EXPECT_EQ(BE32At(b, 17), 0u);  // Unicode language
  EXPECT_EQ(BE32At(b, 21), 0u);  // Unicode count
  for (size_t i = 25; i < b.size(); ++i) EXPECT_EQ(b[i], 0) << i;

  CDescriptionTag prefixed(nullptr, "Gray");
  prefixed.SetPrefix("Modified ");
  const auto p = TagBytes(prefixed);
  // The prefix adds its 9 characters and no terminator of its own, so the count is 9 + 5 = 14.
  ASSERT_EQ(p.size(), 90u + 5u + 9u);
  EXPECT_EQ(BE32At(p, 8), 14u);
  EXPECT_EQ(std::string(p.begin() + 12, p.begin() + 26), std::string("Modified Gray\0", 14));

  EXPECT_EQ(CodeOf([] { CDescriptionTag d(nullptr, ""); }), QOR_ERR_BDES);
  EXPECT_EQ(CodeOf([] { CDescriptionTag d(nullptr, nullptr); }), QOR_ERR_BDES);
}

TEST(TagWriters, MultiLocalizedTextFromBytesAndYear) {
  ProfileTestEngine engine;
  CDescriptionMLUCTag gray(engine, "Gray");
  const auto b = TagBytes(gray);
  // The text starts at 28, after a 16-byte head and one 12-byte record, and takes 4 × 2 bytes.
  // Text given as a char pointer gets no terminator, unlike text from a string object.
  ASSERT_EQ(b.size(), 36u);
  EXPECT_EQ(BE32At(b, 0), Sig("mluc"));
  EXPECT_EQ(BE32At(b, 8), 1u);
  EXPECT_EQ(BE32At(b, 12), 12u);
  EXPECT_EQ(BE16At(b, 16), 0x656Eu);  // en
  EXPECT_EQ(BE16At(b, 18), 0x5553u);  // US
  EXPECT_EQ(BE32At(b, 20), 8u);
  EXPECT_EQ(BE32At(b, 24), 28u);
  EXPECT_EQ(BE16At(b, 28), 'G');
  EXPECT_EQ(BE16At(b, 34), 'y');

  // Bytes above 127 become the unit of the same value.
  CDescriptionMLUCTag high(engine, "\xE9");
  EXPECT_EQ(BE16At(TagBytes(high), 28), 0xE9u);

  CCopyrightMLUCTag year(engine, uint16_t(2026));
  EXPECT_EQ(year.Signature(0), Sig("cprt"));
  const std::string expected = "Copyright 2026 Tolvo Systems Incorporated";
  ASSERT_EQ(year.CharacterCount(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(year.Text()[i], char16_t(expected[i]));
}

TEST(TagWriters, ParametricCurveSizesAndRounding) {
  const double params[7] = {2.2, 1.5 / 65536, -0.5 / 65536, 0.25, 0.5, 0.75, 1.0};
  // The head is 12 bytes and each parameter adds 4. Types 0 to 4 take 1, 3, 4, 5 and 7 parameters,
  // so type 3 gives 12 + 5 × 4 = 32; type 5 has none and stays at 12.
  const uint32_t sizes[6] = {16, 24, 28, 32, 40, 12};
  for (uint16_t type = 0; type <= 5; ++type) {
    CParametricCurveTag para(Sig("rTRC"));
    para.SetFunction(type, params);
    const auto b = TagBytes(para);
    ASSERT_EQ(b.size(), sizes[type]) << type;
    EXPECT_EQ(BE16At(b, 8), type);
    EXPECT_EQ(BE16At(b, 10), 0u);
    // Type 0 ends after its one parameter at byte 12, so bytes 16 and 20 exist from type 1 on.
    if (type >= 1 && type <= 4) {
      EXPECT_EQ(BE32At(b, 16), 2u);  // floor(1.5 + 0.5)
      EXPECT_EQ(BE32At(b, 20), 0u);  // floor(-0.5 + 0.5)
    }
  }
  // Never set: the 12-byte head, and Size says so.
  CParametricCurveTag unset(Sig("rTRC"));
  const auto u = TagBytes(unset);
  ASSERT_EQ(u.size(), 12u);
  EXPECT_EQ(BE16At(u, 8), 65535u);
}

TEST(TagWriters, CurveForms) {
  CTRCTag gamma(Sig("kTRC"));
  gamma.gamma = 2.2;
  const auto g = TagBytes(gamma);
  // A plain gamma is one 8.8 entry after the 12-byte head: 2.2 × 256 = 563.2, stored as 563 or
  // 0x0233.
  ASSERT_EQ(g.size(), 14u);
  EXPECT_EQ(BE32At(g, 0), Sig("curv"));
  EXPECT_EQ(BE32At(g, 8), 1u);
  EXPECT_EQ(BE16At(g, 12), 0x0233u);

  CTRCTag offset(Sig("kTRC"));
  offset.gamma = 1.0;
  // An offset cannot be expressed by a lone gamma, so the curve is sampled at 256 points: 12 + 256
  // × 2 = 524 bytes. The first is 0.1 × 65535 = 6553.5, rounded up to 6554, and the last reaches
  // full scale without wrapping.
  offset.blackOffset = 0.1;
  const auto o = TagBytes(offset);
  ASSERT_EQ(o.size(), 524u);
  EXPECT_EQ(BE32At(o, 8), 256u);
  EXPECT_EQ(BE16At(o, 12), 6554u);
  EXPECT_EQ(BE16At(o, 12 + 2 * 255), 65535u);

  CTRCTag nanOffset(Sig("kTRC"));
  nanOffset.blackOffset = std::nan("");
  // NaN counts as an offset: the size is that of the sampled form and not the 14 bytes of a plain
  // gamma.
  EXPECT_EQ(TagBytes(nanOffset).size(), 524u);

  const uint8_t entries8[3] = {0, 128, 255};
  const CurveRecord record8{1, 3, entries8};
  CTRCTag table(Sig("kTRC"));
  table.table = &record8;
  // The offset b maps a value v to (1 - b) × v + b, so black rises and white stays at full scale.
  // With 0.5, entry 0 becomes 0.5, entry 128 about 0.751 and entry 255 stays 1.0.
  table.blackOffset = 0.5;
  const auto t = TagBytes(table);
  ASSERT_EQ(t.size(), 18u);
  EXPECT_EQ(BE32At(t, 8), 3u);
  EXPECT_EQ(BE16At(t, 12), 32768u);                                        // trunc(0.5 × 65535 + 0.5)
  EXPECT_EQ(BE16At(t, 14), uint16_t((0.5 * 128 / 255 + 0.5) * 65535 + 0.5));
  EXPECT_EQ(BE16At(t, 16), 65535u);

  // A table too large for the tag's 32-bit size.
  const CurveRecord huge{2, 0x80000000u, entries8};
  CTRCTag hugeTag(Sig("kTRC"));
  hugeTag.table = &huge;
  EXPECT_EQ(CodeOf([&] { hugeTag.Size(); }), QOR_ERR_PARM);

  // Sampled PostScript sources need the PostScript evaluators, which are not installed here.
  CTRCTag sampled(Sig("kTRC"));
  // The pointer only has to be non-null and leads to no real procedure. Size can answer without
  // evaluating it, since the sampled form has a fixed length; Write has to raise before using it.
  sampled.decode = reinterpret_cast<const CSADecodeProc*>(entries8);
  EXPECT_EQ(sampled.Size(), 524u);
  std::vector<uint8_t> buffer(524);
  QORPtrStream stream(1, buffer.data(), 524);
  EXPECT_EQ(CodeOf([&] { sampled.Write(stream); }), QOR_ERR_NIMP);
}

TEST(TagWriters, EvaluateCurveRecord) {
  const uint16_t e[3] = {0, 65535, 0};
  // The input is scaled by count - 1 and neighbours are interpolated: 0.25 × 2 = 0.5 lies halfway
  // between 0 and 65535. At 1.0 the position is the last entry, with no neighbour to read after
  // it. Fewer than two usable entries return the input unchanged.
  const CurveRecord r{2, 3, e};
  EXPECT_DOUBLE_EQ(EvaluateCurveRecord(&r, 0.25), 0.5);
  EXPECT_DOUBLE_EQ(EvaluateCurveRecord(&r, 1.0), 0.0);
  EXPECT_DOUBLE_EQ(EvaluateCurveRecord(&r, 0.75), 0.5);
  const CurveRecord one{2, 1, e};
  EXPECT_DOUBLE_EQ(EvaluateCurveRecord(&one, 0.3), 0.3);
  const CurveRecord none{2, 5, nullptr};
  EXPECT_DOUBLE_EQ(EvaluateCurveRecord(&none, 0.3), 0.3);
  EXPECT_DOUBLE_EQ(EvaluateCurveRecord(nullptr, 0.7), 0.7);
}

namespace {

// A 'curv' tag with a single 8.8 gamma entry, where 0x0100 is 1.0. Its 14 bytes are no multiple of
// four, which brings out the padding to 16 inside the table tag.
std::vector<uint8_t> CurveBlob(uint16_t entry) {
  return {'c', 'u', 'r', 'v', 0, 0, 0, 0, 0, 0, 0, 1, uint8_t(entry >> 8), uint8_t(entry)};
}

}  // namespace

TEST(LutTagWriter, BCurvesAndMatrixOnly) {
  ProfileTestEngine engine;
  CLutTag lut(engine, Sig("mAB "), Sig("A2B0"));
  lut.SetInputChannels(3);
  lut.SetOutputChannels(3);
  const auto blob = CurveBlob(0x0100);
  for (uint8_t i = 0; i < 3; ++i) lut.SetBCurve(i, blob.data(), uint32_t(blob.size()));
  lut.SetBCurve(3, blob.data(), uint32_t(blob.size()));  // out of range: ignored
  uint32_t matrix[12];
  for (int i = 0; i < 12; ++i) matrix[i] = uint32_t(i) * 0x10000u;
  lut.SetMatrix(matrix);
  const auto b = TagBytes(lut);
  // A head of 32 bytes, three B curves padded to 16 bytes each and a matrix of 12 × 4 bytes. The
  // head's offsets at 12 to 28 are B, matrix, M, CLUT and A, with 0 for a part that is absent.
  ASSERT_EQ(b.size(), 32u + 3 * 16 + 48);
  EXPECT_EQ(BE32At(b, 0), Sig("mAB "));
  EXPECT_EQ(b[8], 3);
  EXPECT_EQ(b[9], 3);
  EXPECT_EQ(BE32At(b, 12), 32u);
  EXPECT_EQ(BE32At(b, 16), 80u);
  EXPECT_EQ(BE32At(b, 20), 0u);
  EXPECT_EQ(BE32At(b, 24), 0u);
  EXPECT_EQ(BE32At(b, 28), 0u);
  EXPECT_EQ(BE32At(b, 32), Sig("curv"));
  // The first blob fills bytes 32 to 45, so 46 and 47 are padding.
  EXPECT_EQ(BE16At(b, 46), 0u) << "blob padding";
  EXPECT_EQ(BE32At(b, 48), Sig("curv"));
  EXPECT_EQ(BE32At(b, 80 + 44), 11u * 0x10000u);
}

TEST(LutTagWriter, AllPartsAndCLUTPadding) {
  ProfileTestEngine engine;
  CLutTag lut(engine, Sig("mAB "), Sig("A2B0"));
  lut.SetInputChannels(2);
  // With 'mAB ' the A curves belong to the inputs, here 2, and the M and B curves to the outputs,
  // here 3. The parts are laid out as B, matrix, M, CLUT and A, which puts the CLUT at 32 + 48 +
  // 48 + 48 = 176.
  lut.SetOutputChannels(3);
  const auto blob = CurveBlob(0x0100);
  for (uint8_t i = 0; i < 3; ++i) {
    lut.SetACurve(i, blob.data(), uint32_t(blob.size()));  // index 2 is beyond the 2 inputs
    lut.SetMCurve(i, blob.data(), uint32_t(blob.size()));
    lut.SetBCurve(i, blob.data(), uint32_t(blob.size()));
  }
  uint32_t matrix[12] = {};
  lut.SetMatrix(matrix);
  const uint8_t grid[2] = {2, 3};
  // 2 × 3 grid points with 3 outputs each make 18 values. The last one is a marker that must not
  // appear in the output once the table is given two bytes short.
  const uint16_t clut[2 * 3 * 3] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 0xABCD};
  lut.SetCLUT(grid, 2, clut, 20 + sizeof clut);  // 56 bytes
  // Replaces the table set just before. The size counts 20 bytes of grid and precision ahead of
  // the values, so 54 covers 17 values and the writer rounds up to 56.
  lut.SetCLUT(grid, 2, clut, 20 + sizeof clut - 2);  // 54 bytes: two bytes of padding
  const auto b = TagBytes(lut);
  const uint32_t clutOffset = 32 + 48 + 48 + 48;
  ASSERT_EQ(b.size(), clutOffset + 56u + 2 * 16);
  EXPECT_EQ(BE32At(b, 12), 32u);
  EXPECT_EQ(BE32At(b, 16), 80u);
  EXPECT_EQ(BE32At(b, 20), 128u);
  EXPECT_EQ(BE32At(b, 24), clutOffset);
  EXPECT_EQ(BE32At(b, 28), clutOffset + 56u);
  EXPECT_EQ(b[clutOffset], 2);
  EXPECT_EQ(b[clutOffset + 1], 3);
  EXPECT_EQ(b[clutOffset + 2], 0);
  EXPECT_EQ(b[clutOffset + 16], 2) << "precision";
  EXPECT_EQ(BE16At(b, clutOffset + 20), 1u);
  EXPECT_EQ(BE16At(b, clutOffset + 20 + 32), 17u);
  EXPECT_EQ(BE16At(b, clutOffset + 54), 0u) << "padding, not the last value";
}

TEST(LutTagWriter, BToACurveSetsFollowTheirSide) {
  // A PCS-to-CMYK table: B and M curves on the 3 PCS channels, A curves on the 4 inks.
  ProfileTestEngine engine;
  CLutTag lut(engine, Sig("mBA "), Sig("B2A0"));
  lut.SetInputChannels(3);
  lut.SetOutputChannels(4);
  const auto blob = CurveBlob(0x0100);
  // Both kinds of curve are offered four times. The sides are swapped against 'mAB ': the fourth A
  // curve is kept for the fourth ink, and the fourth B curve is ignored because there are 3
  // inputs.
  for (uint8_t i = 0; i < 4; ++i) {
    lut.SetACurve(i, blob.data(), uint32_t(blob.size()));
    lut.SetBCurve(i, blob.data(), uint32_t(blob.size()));
  }
  const auto b = TagBytes(lut);
  ASSERT_EQ(b.size(), 32u + 3 * 16 + 4 * 16);
  EXPECT_EQ(BE32At(b, 12), 32u);
  EXPECT_EQ(BE32At(b, 28), 80u);
}

// --- Writers fed by string objects and by other profiles ---

TEST(TagWriters, DescriptionFromStringObject) {
  ProfileTestEngine engine;
  // Unicode that only repeats the ASCII text is dropped.
  QORRef<QORString> same(QORString::Make(engine, "Gray", u"Gray"));
  CDescriptionTag plain(same.Get(), nullptr);
  EXPECT_FALSE(plain.HasUnicode());
  EXPECT_EQ(BE32At(TagBytes(plain), 21), 0u);

  // Different Unicode is kept, and a prefix goes before both texts.
  QORRef<QORString> accented(QORString::Make(engine, "Grau", u"Gr\u00E4u"));
  CDescriptionTag desc(accented.Get(), nullptr);
  ASSERT_TRUE(desc.HasUnicode());
  desc.SetPrefix("Modified ");
  const auto b = TagBytes(desc);
  // "Grau" takes 5 bytes as ASCII and 2 × 5 as Unicode, terminators included. The 9-character
  // prefix is stored in both texts, at one and at two bytes a character, hence 3 × 9.
  ASSERT_EQ(b.size(), 90u + 5 + 2 * 5 + 3 * 9);
  EXPECT_EQ(BE32At(b, 8), 14u);
  EXPECT_EQ(std::string(b.begin() + 12, b.begin() + 26), std::string("Modified Grau\0", 14));
  // The ASCII text ends at 12 + 14 = 26. The Unicode count follows the 4-byte language code, and
  // the characters start 4 bytes after that.
  const size_t u = 26 + 4;  // after the language code
  EXPECT_EQ(BE32At(b, u), 14u);
  EXPECT_EQ(BE16At(b, u + 4), 'M');
  EXPECT_EQ(BE16At(b, u + 4 + 2 * 9), 'G');
  EXPECT_EQ(BE16At(b, u + 4 + 2 * 11), 0xE4u);
  EXPECT_EQ(BE16At(b, u + 4 + 2 * 13), 0u);

  // No ASCII text: unusable.
  QORRef<QORString> unicodeOnly(QORString::Make(engine, nullptr, u"x"));
  // A string object takes precedence: the second argument does not step in when the object has no
  // ASCII text.
  EXPECT_EQ(CodeOf([&] { CDescriptionTag d(unicodeOnly.Get(), "ignored"); }), QOR_ERR_BDES);
}

TEST(TagWriters, MultiLocalizedTextFromStringObject) {
  ProfileTestEngine engine;
  QORRef<QORString> ascii(QORString::Make(engine, "Gray", nullptr));
  CDescriptionMLUCTag fromASCII(engine, ascii.Get());
  // 28 bytes ahead of the text and five 16-bit units: a string object brings its terminator along,
  // so this is two bytes more than for the char pointer.
  EXPECT_EQ(fromASCII.Size(), 38u);
  const auto b = TagBytes(fromASCII);
  EXPECT_EQ(BE32At(b, 20), 10u) << "the terminator is included";
  EXPECT_EQ(BE16At(b, 36), 0u);

  // Set before the next tag is built, which takes its language and country from the engine's
  // options.
  engine.Get()->Options().lang = QORLanguageCode('d', 'e');
  engine.Get()->Options().ctry = QORLanguageCode('D', 'E');
  QORRef<QORString> unicode(QORString::Make(engine, "Grau", u"Gr\u00E4u"));
  CDescriptionMLUCTag fromUnicode(engine, unicode.Get());
  const auto u = TagBytes(fromUnicode);
  EXPECT_EQ(BE16At(u, 16), QORLanguageCode('d', 'e'));
  EXPECT_EQ(BE16At(u, 18), QORLanguageCode('D', 'E'));
  EXPECT_EQ(BE32At(u, 20), 10u);
  EXPECT_EQ(BE16At(u, 28 + 4), 0xE4u);

  QORRef<QORString> empty(QORString::Make(engine, nullptr, nullptr));
  EXPECT_EQ(CodeOf([&] { CDescriptionMLUCTag t(engine, empty.Get()); }), QOR_ERR_PARM);
  // The cast selects the string-object overload, since a bare nullptr would fit the char pointer
  // as well. Null and empty objects are refused alike.
  EXPECT_EQ(CodeOf([&] { CDescriptionMLUCTag t(engine, static_cast<QORString*>(nullptr)); }), QOR_ERR_PARM);
}

TEST(CloneTag, CopiesReencodesOrStaysInvalid) {
  ProfileTestEngine engine;
  static const uint16_t kDate[6] = {2026, 1, 1, 0, 0, 0};
  CProfileBuilder builder(engine, Sig("mntr"), Sig("GRAY"), Sig("XYZ "), 0, kDate);
  CDescriptionMLUCTag desc(engine, "Source text");
  CXYZTag white(Sig("wtpt"));
  white.Y = 1;
  builder.AddTag(&desc);
  builder.AddTag(&white);
  QORRef<QORProfile> source(builder.MakeProfile());

  // A tag missing from the source does not raise. The clone reports it through Valid and a size of
  // 0, so Valid has to be asked before the clone is used.
  CCloneTag absent(source.Get(), Sig("bkpt"), Sig("XYZ "));
  EXPECT_FALSE(absent.Valid());
  EXPECT_EQ(absent.Size(), 0u);

  CCloneTag copy(source.Get(), Sig("wtpt"), Sig("XYZ "));
  ASSERT_TRUE(copy.Valid());
  EXPECT_EQ(TagBytes(copy), TagBytes(white));
  EXPECT_EQ(copy.Signature(0), Sig("wtpt"));

  // The source holds 'XYZ ' here, and a white point cannot be turned into a curve, so the clone
  // stays invalid.
  CCloneTag wrongType(source.Get(), Sig("wtpt"), Sig("curv"));
  EXPECT_FALSE(wrongType.Valid());

  // An 'mluc' description asked for as 'desc' becomes a textDescriptionType.
  CCloneTag reencoded(source.Get(), Sig("desc"), Sig("desc"));
  ASSERT_TRUE(reencoded.Valid());
  const auto b = TagBytes(reencoded);
  EXPECT_EQ(BE32At(b, 0), Sig("desc"));
  // "Source text" has 11 characters and the count is 12. The 'mluc' source was written from a char
  // pointer and has no terminator, so the conversion adds one.
  EXPECT_EQ(BE32At(b, 8), 12u);
  EXPECT_EQ(std::string(b.begin() + 12, b.begin() + 23), "Source text");

  // Clones go into a new profile as they came.
  CProfileBuilder second(engine, Sig("mntr"), Sig("GRAY"), Sig("XYZ "), 0, kDate);
  second.AddTag(&reencoded);
  second.AddTag(&copy);
  QORRef<QORProfile> made(second.MakeProfile());
  EXPECT_EQ(made->TagType(Sig("desc")), Sig("desc"));
  EXPECT_EQ(made->TagSize(Sig("wtpt")), 20u);
}
