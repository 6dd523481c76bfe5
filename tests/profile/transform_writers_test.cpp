// lut8/lut16 and multi-process element writers.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "profile/csa_evaluation_hooks.h"
#include "profile/curve_tag_writers.h"
#include "profile/mpet_tag.h"
#include "profile/tag_fixed_point.h"
#include "profile/transform_tag.h"
#include "profile_test_engine.h"
#include "tag_writer_bytes.h"

namespace {

// Checks the bytes that the lut8, lut16 and multi-process writers produce, and the values they
// compute for CLUT nodes. A test fills a tag, directly or through CTransformTagParams and
// SetParams, serialises it and reads big-endian fields at offsets worked out by hand. Other tests
// call EvaluateCLUTPoint, which replaces a node's coordinates in place with its output values, to
// compare the node sources one by one. The last groups install fake colour-space hooks that are
// global, so their fixture sets them before a test and clears them afterwards.
uint32_t Sig(const char (&s)[5]) { return FourCC(s); }

// Offset of the CLUT in a lut tag.
size_t ClutOffset(const CTransformTag& t) {
  // The 16-bit form has two more 16-bit fields, the input and output table lengths at 48 and 50,
  // so its tables start 4 bytes later.
  const size_t head = t.bytesPerEntry == 1 ? 48 : 52;
  // The input tables stand before the CLUT: for 8-bit tables with 3 channels, 48 + 256 × 3 = 816.
  return head + size_t(t.inputEntries) * t.inputChannels * t.bytesPerEntry;
}

}  // namespace

TEST(TransformTagWriter, Lut8SizeCountsTheFourthGridAsOne) {
  ProfileTestEngine engine;
  CTransformTagParams params(engine);
  params.inputChannels = 3;
  params.outputChannels = 3;
  params.gridPoints = 17;
  params.precision = 1;
  CTransformTag tag(Sig("A2B0"), Sig("B2A0"));
  tag.SetParams(params);
  // The unused fourth dimension must be 1, not 0, so that a product over all four grid counts
  // still gives the node count.
  EXPECT_EQ(tag.gridPoints[3], 1u);
  // 48 + 768 + 14739 + 768 = 16323 bytes.
  EXPECT_EQ(tag.Size(), 48u + 3 * 256 + 3 * 17 * 17 * 17 + 3 * 256);
  const auto b = TagBytes(tag);
  EXPECT_EQ(BE32At(b, 0), Sig("mft1"));
  EXPECT_EQ(b[8], 3);
  EXPECT_EQ(b[9], 3);
  EXPECT_EQ(b[10], 17);
  EXPECT_EQ(BE32At(b, 12), 0x00010000u);  // identity matrix
  EXPECT_EQ(BE32At(b, 16), 0u);
  // Identity input tables and a CLUT of its own coordinates.
  EXPECT_EQ(b[48], 0);
  EXPECT_EQ(b[48 + 255], 255);
  const size_t clut = ClutOffset(tag);
  const size_t lastNode = clut + 3 * (17 * 17 * 17 - 1);
  EXPECT_EQ(b[clut + 3 * 1 + 2], uint8_t(std::round(255.0 / 16)));  // node (0, 0, 1): third input fastest
  EXPECT_EQ(b[lastNode], 255);
  EXPECT_EQ(b[lastNode + 2], 255);
}

TEST(TransformTagWriter, Lut16FourInputsWithTwoEntryTables) {
  ProfileTestEngine engine;
  CTransformTagParams params(engine);
  params.inputChannels = 4;
  params.outputChannels = 3;
  params.gridPoints = 9;
  CTransformTag tag(Sig("A2B0"));
  tag.SetParams(params);
  const auto b = TagBytes(tag);
  EXPECT_EQ(BE32At(b, 0), Sig("mft2"));
  // With no curves given, two entries are enough: interpolating between 0 and 65535 is already the
  // identity.
  EXPECT_EQ(BE16At(b, 48), 2u);
  EXPECT_EQ(BE16At(b, 50), 2u);
  ASSERT_EQ(b.size(), 52u + 4 * 2 * 2 + 9 * 9 * 9 * 9 * 3 * 2 + 3 * 2 * 2);
  EXPECT_EQ(BE16At(b, 52), 0u);
  EXPECT_EQ(BE16At(b, 54), 65535u);
}

TEST(TransformTagWriter, CurvesScalesRangesAndGivenCLUT) {
  ProfileTestEngine engine;
  const uint16_t ramp[3] = {0, 16384, 65535};
  const uint16_t one[1] = {12345};
  CTransformTagParams params(engine);
  params.inputChannels = 2;
  params.outputChannels = 1;
  params.gridPoints = 2;
  params.inputCurves[0] = CurveRecord{2, 3, ramp};
  params.inputCurves[1] = CurveRecord{2, 1, one};  // one entry: the identity
  params.outputCurves[0] = CurveRecord{2, 3, ramp};
  const uint16_t clut[4] = {1, 2, 3, 0xFFFF};
  params.clut = clut;
  CTransformTag tag(Sig("A2B0"));
  tag.SetParams(params);
  // All input channels share one table length, here that of the longest curve, so the one-entry
  // curve is written out as three entries.
  EXPECT_EQ(tag.inputEntries, 3u);
  EXPECT_EQ(tag.outputEntries, 3u);
  tag.inputScale[0] = 2.0;
  tag.inputRange[0][0] = 0.25;
  const auto b = TagBytes(tag);
  // 6 input entries, 4 CLUT entries and 3 output entries of 2 bytes each, after the 52-byte head:
  // 78 bytes.
  ASSERT_EQ(b.size(), 52u + (2 * 3 + 4 + 3) * 2);
  // Input 1: ramp × 2, at least 0.25, at most 1.
  EXPECT_EQ(BE16At(b, 52), uint16_t(std::round(0.25 * 65535)));
  EXPECT_EQ(BE16At(b, 54), uint16_t(std::round(2 * 16384.0)));
  EXPECT_EQ(BE16At(b, 56), 65535u);
  // Input 2: identity over 3 entries.
  EXPECT_EQ(BE16At(b, 58), 0u);
  EXPECT_EQ(BE16At(b, 60), 32768u);  // 0.5 × 65535 rounded half away from zero
  EXPECT_EQ(BE16At(b, 62), 65535u);
  // The given CLUT as it stands, then the output table.
  EXPECT_EQ(BE16At(b, 64), 1u);
  EXPECT_EQ(BE16At(b, 70), 0xFFFFu);
  // The output table starts at 72, so this is its middle entry. The input scale and range leave it
  // alone.
  EXPECT_EQ(BE16At(b, 74), 16384u);
}

TEST(TransformTagWriter, ParamsEquality) {
  ProfileTestEngine engine;
  const uint16_t clutA[2 * 2 * 2 * 3] = {1, 2, 3};
  uint16_t clutB[2 * 2 * 2 * 3] = {1, 2, 3};
  const uint16_t curve[2] = {0, 65535};
  auto make = [&](const void* clut) {
    CTransformTagParams p(engine);
    p.inputChannels = 3;
    p.outputChannels = 3;
    p.gridPoints = 2;
    p.clut = clut;
    return p;
  };
  // Two separate arrays with the same contents are equal, so the tables are compared by value and
  // not by address.
  EXPECT_TRUE(make(clutA) == make(clutB));
  // Index 23 is the last of the 2 × 2 × 2 × 3 = 24 entries, so a comparison that stops short would
  // miss it.
  clutB[23] = 9;
  EXPECT_FALSE(make(clutA) == make(clutB)) << "tables differ in their last entry";
  EXPECT_FALSE(make(clutA) == make(nullptr)) << "only one has a table";
  EXPECT_FALSE(make(nullptr) == make(clutA));
  EXPECT_TRUE(make(nullptr) == make(nullptr));

  CTransformTagParams a = make(nullptr), b = make(nullptr);
  a.inputCurves[1] = CurveRecord{2, 2, curve};
  EXPECT_FALSE(a == b) << "a curve on one side only";
  b.inputCurves[1] = CurveRecord{2, 2, curve};
  EXPECT_TRUE(a == b);
  // Count and data pointer still match; the entry width alone must make the curves differ.
  b.inputCurves[1].width = 1;
  EXPECT_FALSE(a == b);
  // Both sides are rebuilt, because the width changed above would already make them unequal and
  // hide the matrix check.
  a = make(nullptr);
  b = make(nullptr);
  a.matrix[4] = std::nan("");
  b.matrix[4] = std::nan("");
  EXPECT_FALSE(a == b) << "NaN is never equal";
  a = make(nullptr);
  a.precision = 1;
  EXPECT_FALSE(a == make(nullptr));
}

namespace {

uint32_t gInGamut = 1;
// Writes the flag only when L is above 50, so the caller must set it to a non-zero value before
// the call.
void LabToCMYK(const double lab[3], double device[4], uint32_t* inGamut) {
  device[0] = lab[0] / 100;
  device[1] = device[2] = device[3] = 0;
  if (lab[0] > 50) *inGamut = 0;
  (void)gInGamut;
}
void CMYKToLab(const double device[4], double lab[3]) {
  lab[0] = 100 * (1 - device[3]);
  lab[1] = 127 * device[0] - 128 * device[1];
  lab[2] = -128;
}

}  // namespace

TEST(TransformTagWriter, GamutMaskGivesOnlyZeroOrFull) {
  ProfileTestEngine engine;
  CTransformTagParams params(engine);
  params.inputSpace = FourCC("Lab ");
  params.inputChannels = 3;
  params.outputChannels = 1;
  params.gridPoints = 5;
  // The middle values lie on both sides of half scale. Written unchanged, they would appear in the
  // output table and fail the loop below.
  const uint16_t soft[5] = {0, 20000, 32000, 33000, 65535};
  params.outputCurves[0] = CurveRecord{2, 5, soft};
  CTransformTag tag(Sig("gamt"));
  tag.SetParams(params);
  tag.labToDevice = LabToCMYK;
  tag.gamutMask = 1;
  const auto b = TagBytes(tag);
  const size_t clut = ClutOffset(tag);
  // Runs to the end of the tag, so it covers the output table as well as the CLUT.
  for (size_t i = clut; i < b.size(); i += 2) {
    const uint16_t v = BE16At(b, i);
    EXPECT_TRUE(v == 0 || v == 65535) << i;
  }
  // L = 0 is in gamut (0), L = 100 is not (1).
  EXPECT_EQ(BE16At(b, clut), 0u);
  // L is the first input and varies slowest, so the last of the 125 nodes has L = 100.
  EXPECT_EQ(BE16At(b, clut + 2 * (5 * 5 * 5 - 1)), 65535u);
}

TEST(TransformTagWriter, NodeSources) {
  CTransformTag tag(Sig("A2B0"));
  // Device-to-Lab callback: the legacy 16-bit Lab encoding.
  tag.deviceToLab = CMYKToLab;
  double v[4] = {1, 0, 0, 0};
  tag.EvaluateCLUTPoint(v);
  // The factor puts L = 100 at 65280/65535, that is 0xFF00. In the same way a = 127 gives 255 ×
  // 256/65535, and b = -128 gives 0.
  EXPECT_DOUBLE_EQ(v[0], 100 * 0.009961089494163425);
  EXPECT_DOUBLE_EQ(v[1], (127.0 + 128) * 0.003906309605554284);
  EXPECT_DOUBLE_EQ(v[2], 0.0);

  // Corner table: each corner exactly, a centre as the mean.
  double corners[57] = {};
  // Corner c holds c × 0.1 plus 0.01 for each output step, so a result shows which corner and
  // which output it came from.
  for (int c = 0; c < 16; ++c)
    for (int k = 0; k < 3; ++k) corners[3 * c + k] = c * 0.1 + k * 0.01;
  corners[56] = 1.0;
  CTransformTag cmyk(Sig("A2B0"));
  cmyk.cornerTable = corners;
  double paper[4] = {0, 0, 0, 0};
  cmyk.EvaluateCLUTPoint(paper);
  // The factor is 32768/65535: in the 16-bit XYZ encoding 1.0 is stored as 0x8000.
  EXPECT_DOUBLE_EQ(paper[1], 0.01 * 0.5000076295109483);
  double black[4] = {0, 0, 0, 1};  // stored second
  cmyk.EvaluateCLUTPoint(black);
  EXPECT_NEAR(black[0], 0.1 * 0.5000076295109483, 1e-15);
  // Index 5 shows that the corners are not in binary order: with black alone at 1, a sum of bits
  // for cyan and magenta would be even.
  double cm[4] = {1, 1, 0, 0};  // stored sixth
  cmyk.EvaluateCLUTPoint(cm);
  EXPECT_NEAR(cm[0], 0.5 * 0.5000076295109483, 1e-15);
  double all[4] = {1, 1, 1, 1};
  cmyk.EvaluateCLUTPoint(all);
  EXPECT_NEAR(all[2], 1.52 * 0.5000076295109483, 1e-15);
  double centre[4] = {0.5, 0.5, 0.5, 0.5};
  cmyk.EvaluateCLUTPoint(centre);
  // The sixteen first values run from 0 to 1.5 in steps of 0.1, so their mean is 0.75.
  EXPECT_NEAR(centre[0], 0.75 * 0.5000076295109483, 1e-15);

  // No source: the node's own coordinates.
  CTransformTag plain(Sig("A2B0"));
  double own[4] = {0.25, 0.5, 0.75, 1};
  plain.EvaluateCLUTPoint(own);
  EXPECT_EQ(own[2], 0.75);
}

TEST(TransformTagWriter, LayoutLimits) {
  CTransformTag tag(Sig("A2B0"));
  tag.inputChannels = 5;
  EXPECT_EQ(CodeOf([&] { tag.Size(); }), QOR_ERR_PARM);
  tag.inputChannels = 3;
  // The grid count is written as a single byte, so 256 cannot be represented.
  tag.gridPoints[0] = 256;
  EXPECT_EQ(CodeOf([&] { tag.Size(); }), QOR_ERR_PARM);
  tag.gridPoints[0] = 255;
  // Each count is now legal, but the total is not: 255^4 = 4228250625 just fits in 32 bits, and
  // the four outputs take it past them. The fourth grid count enters the product although there
  // are only three inputs.
  tag.gridPoints[1] = tag.gridPoints[2] = tag.gridPoints[3] = 255;
  tag.outputChannels = 4;
  EXPECT_EQ(CodeOf([&] { tag.Size(); }), QOR_ERR_BPRO);
}

TEST(MpetTagWriter, CurveSetOffsetsAndSizes) {
  ProfileTestEngine engine;
  CMpetTag tag(engine, Sig("D2B0"));
  tag.inputChannels = 3;
  tag.outputChannels = 3;
  // Ownership passes inwards to outwards: segment to curve, curve to curve set, curve set to tag.
  // The test deletes none of them.
  auto* cvst = new CCvstMpetElement(3, 3);
  // Three different counts give three different curve sizes, so a swapped offset or size cannot go
  // unnoticed.
  uint32_t sampleCounts[3] = {2, 5, 9};
  for (uint16_t c = 0; c < 3; ++c) {
    // A curve with a single segment has no break points, hence the null pointer.
    auto* curf = new CCurfSubElement(engine, 1, nullptr);
    std::vector<float> samples(sampleCounts[c], 0.5f);
    curf->SetSegment(0, new CSamfSegment(engine, sampleCounts[c], samples.data()));
    cvst->SetCurve(c, curf);
  }
  tag.AddElement(cvst);
  const auto b = TagBytes(tag);
  EXPECT_EQ(BE32At(b, 0), Sig("mpet"));
  EXPECT_EQ(BE16At(b, 8), 3u);
  EXPECT_EQ(BE32At(b, 12), 1u);
  EXPECT_EQ(BE32At(b, 16), 24u);  // 16 + 8 × 1
  const size_t e = 24;
  EXPECT_EQ(BE32At(b, e), Sig("cvst"));
  // Curve sizes: 12 (curf) + 12 + 4n (samf).
  const uint32_t s[3] = {24 + 8, 24 + 20, 24 + 36};
  // Curve offsets count from the start of the element: 12 bytes of head plus 3 × 8 bytes of
  // position table give 36. With sizes 32, 44 and 60 the next curves start at 68 and 112, and the
  // element ends at 172.
  EXPECT_EQ(BE32At(b, e + 12), 36u);
  EXPECT_EQ(BE32At(b, e + 16), s[0]);
  EXPECT_EQ(BE32At(b, e + 20), 36u + s[0]);
  EXPECT_EQ(BE32At(b, e + 28), 36u + s[0] + s[1]);
  EXPECT_EQ(BE32At(b, 20), 36u + s[0] + s[1] + s[2]);
  EXPECT_EQ(BE32At(b, e + 36), Sig("curf"));
  EXPECT_EQ(BE16At(b, e + 44), 1u);
  EXPECT_EQ(BE32At(b, e + 48), Sig("samf"));
  EXPECT_EQ(BE32At(b, e + 56), 2u);
  EXPECT_EQ(BE32At(b, e + 60), 0x3F000000u) << "0.5f big-endian";
}

namespace {

std::vector<uint8_t> ElementBytes(CMpetElement& e) {
  const uint32_t size = e.Size();
  // The 16 spare bytes give a Write that runs a little past Size room to finish, so the position
  // check can report it.
  std::vector<uint8_t> bytes(size + 16);
  QORPtrStream stream(1, bytes.data(), uint32_t(bytes.size()));
  e.Write(stream);
  EXPECT_EQ(stream.Position(), size) << "Size and Write disagree";
  bytes.resize(size);
  return bytes;
}

}  // namespace

TEST(MpetTagWriter, SegmentsClutAndLimits) {
  ProfileTestEngine engine;
  const float params[5] = {2.2f, 1, 0, 0, 7};
  // A 12-byte head plus 4, 5 and 5 parameters of 4 bytes for types 0 to 2; type 3 is written with
  // no parameters at all.
  const uint32_t sizes[4] = {28, 32, 32, 12};
  for (uint16_t type = 0; type < 4; ++type) {
    CParfSegment parf(engine, type, params);
    const auto b = ElementBytes(parf);
    ASSERT_EQ(b.size(), sizes[type]) << type;
    EXPECT_EQ(BE32At(b, 0), Sig("parf"));
    EXPECT_EQ(BE16At(b, 8), type);
  }

  // Three segments meet at two break points, so the array holds one value fewer than there are
  // segments.
  const float breaks[2] = {0.0f, 1.0f};
  CCurfSubElement curf(engine, 3, breaks);
  curf.SetSegment(0, new CParfSegment(engine, 0, params));
  curf.SetSegment(1, new CSamfSegment(engine, 4, nullptr));
  curf.SetSegment(2, new CParfSegment(engine, 1, params));
  curf.SetSegment(3, new CParfSegment(engine, 1, params));  // beyond the count: deleted
  const auto c = ElementBytes(curf);
  // Head, two breaks, a type 0 formula, four samples (12 + 16) and a type 1 formula: 108 bytes.
  ASSERT_EQ(c.size(), 12u + 8 + 28 + 28 + 32);
  EXPECT_EQ(BE32At(c, 12), 0u);
  EXPECT_EQ(BE32At(c, 16), 0x3F800000u);
  EXPECT_EQ(BE32At(c, 20), Sig("parf"));
  EXPECT_EQ(BE32At(c, 48), Sig("samf"));

  EXPECT_EQ(CodeOf([&] { CCurfSubElement none(engine, 0, nullptr); }), QOR_ERR_PARM);
  EXPECT_EQ(CodeOf([&] { CCurfSubElement many(engine, 17, nullptr); }), QOR_ERR_PARM);

  const uint8_t grid[3] = {2, 3, 2};
  std::vector<float> values(2 * 3 * 2 * 3);
  for (size_t i = 0; i < values.size(); ++i) values[i] = float(i) / 64;
  CCLUTMpetElement clut(engine, 3, 3, grid, values.data(), uint32_t(values.size()));
  const auto d = ElementBytes(clut);
  // The head is 12 bytes plus 16 bytes of grid counts, with the unused dimensions zero; 2 × 3 × 2
  // nodes of 3 outputs make 36 floats.
  ASSERT_EQ(d.size(), 28u + 4 * 36);
  EXPECT_EQ(BE32At(d, 0), Sig("clut"));
  EXPECT_EQ(d[12], 2);
  EXPECT_EQ(d[13], 3);
  EXPECT_EQ(d[15], 0);
  EXPECT_EQ(BE32At(d, 28 + 4), 0x3C800000u);  // 1/64

  CMpetTag tag(engine, Sig("D2B0"));
  for (uint32_t i = 0; i < CMpetTag::kMaxElements; ++i) tag.AddElement(new CCvstMpetElement(1, 1));
  // The list is full at this point, so one more element is refused with an error.
  EXPECT_EQ(CodeOf([&] { tag.AddElement(new CCvstMpetElement(1, 1)); }), QOR_ERR_PARM);
  // An element with its curve not set still takes its 12-byte head and one 8-byte position entry:
  // 16 + 256 + 640 = 912.
  EXPECT_EQ(tag.Size(), 16u + 32 * 8 + 32 * (12 + 8));
  TagBytes(tag);
}

// --- Sources evaluated by the PostScript colour-space code ---

namespace {

// Plain function pointers carry no state, so the fakes record their arguments in a global. The -1
// means that FakeToXYZ has not been called yet.
struct HookLog {
  int normalised = -1;
  double in[4] = {};
};
HookLog gLog;

double FakeDecode(const CSADecodeProc*, double min, double max, double x) {
  EXPECT_EQ(min, 0.0);
  EXPECT_EQ(max, 1.0);
  return x * x;
}
// The normalised branch returns Y = 2a, which FakeWhiteY's 2.0 brings back to a. The Lab branch
// ignores its input and returns the white point, so the expected result is L = 100 with a = b = 0.
void FakeToXYZ(const CSARecord*, double xyz[3], uint8_t normalised, double a, double b, double c, double d) {
  gLog.normalised = normalised;
  gLog.in[0] = a, gLog.in[1] = b, gLog.in[2] = c, gLog.in[3] = d;
  if (normalised) {
    xyz[0] = 0.964202880859375 * a;
    xyz[1] = 2 * a;
    xyz[2] = 0.82489013671875 * a;
  } else {  // a Lab space: the D50 white
    xyz[0] = 0.964202880859375;
    xyz[1] = 1;
    xyz[2] = 0.82489013671875;
  }
}
double FakeWhiteY(const CSARecord*) { return 2.0; }

class CSAHooks : public ::testing::Test {
 protected:
  void SetUp() override {
    // Static, because only its address is handed over and it must outlive SetUp.
    static const CSAEvaluationHooks hooks{FakeDecode, FakeToXYZ, FakeWhiteY};
    SetCSAEvaluationHooks(&hooks);
  }
  void TearDown() override { SetCSAEvaluationHooks(nullptr); }
  const CSARecord* record = reinterpret_cast<const CSARecord*>(&gLog);
  const CSADecodeProc* proc = reinterpret_cast<const CSADecodeProc*>(&gLog);
};

}  // namespace

TEST_F(CSAHooks, CurvesSampleDecodeProceduresAndGraySpaces) {
  CTRCTag decode(Sig("kTRC"));
  decode.decode = proc;
  decode.decodeScale = 0.5;
  const auto d = TagBytes(decode);
  ASSERT_EQ(d.size(), 524u);
  // The decoded value is divided by decodeScale: x² / 0.5 = 2x². Entry 200 would be about 1.23 and
  // is clamped.
  EXPECT_EQ(BE16At(d, 12 + 2 * 100), U16TableValue(2 * (100 / 255.0) * (100 / 255.0)));
  EXPECT_EQ(BE16At(d, 12 + 2 * 200), 65535u) << "clamped to 1";

  CTRCTag gray(Sig("kTRC"));
  gray.colorSpace = record;
  const auto g = TagBytes(gray);
  EXPECT_EQ(gLog.normalised, 1);
  // 2 × 128/255 over the white's 2.0 is 128/255; without the division the entry would be clamped
  // to 65535.
  EXPECT_EQ(BE16At(g, 12 + 2 * 128), U16TableValue(128 / 255.0)) << "Y over the white's Y";
}

TEST_F(CSAHooks, LutNodesFromAColourSpace) {
  CTransformTag tag(Sig("A2B0"));
  tag.inputSpace = FourCC("Lab ");
  tag.colorSpace = record;
  const double identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  std::memcpy(tag.colorSpaceMatrix, identity, sizeof identity);
  double v[4] = {0.5, 0.25, 1, 0.125};
  tag.EvaluateCLUTPoint(v);
  EXPECT_EQ(gLog.normalised, 0);
  // In a Lab space the node's 0 to 1 coordinates are first expanded to Lab units: 0.5 becomes L =
  // 50 and 0.25 becomes -64.25, while the fourth is passed on unchanged.
  EXPECT_DOUBLE_EQ(gLog.in[0], 50);
  EXPECT_DOUBLE_EQ(gLog.in[1], 0.25 * 255 - 128);
  EXPECT_DOUBLE_EQ(gLog.in[3], 0.125);
  EXPECT_NEAR(v[0], 100 * 0.009961089494163423, 1e-12);
  EXPECT_NEAR(v[1], 128 * 0.003906309605554284, 1e-12);

  CTransformTag lut8(Sig("A2B0"));
  lut8.bytesPerEntry = 1;
  lut8.colorSpace = record;
  std::memcpy(lut8.colorSpaceMatrix, identity, sizeof identity);
  double w[4] = {0.5, 0, 0, 0};  // normalised: X, Z on the white's line, Y twice as high
  lut8.EvaluateCLUTPoint(w);
  EXPECT_EQ(gLog.normalised, 1);
  // Y = 2 × 0.5 = 1 gives L = 100, which the 8-bit encoding stores as full scale and not as
  // 0xFF00/65535. The halved X makes a about -103, still above -128, so the next value stays
  // positive.
  EXPECT_NEAR(w[0], 1.0, 1e-12);  // Y = 1
  EXPECT_GT(w[1], 0.0);
}

TEST(TransformTagWriter, CornerGammaAndLabToDeviceValues) {
  double corners[57] = {};
  corners[0] = 0.8, corners[1] = 0.9, corners[2] = 0.7;  // paper
  corners[56] = 2.0;
  CTransformTag tag(Sig("A2B0"));
  tag.inputChannels = 4;
  tag.outputChannels = 3;
  tag.gridPoints[0] = tag.gridPoints[1] = tag.gridPoints[2] = tag.gridPoints[3] = 2;
  tag.cornerTable = corners;
  const auto b = TagBytes(tag);
  // Skips the 2^4 = 16 nodes of three 16-bit outputs to reach the output tables, which have two
  // entries each.
  const size_t out = ClutOffset(tag) + 16 * 3 * 2;
  // Output 1, entry 1 of 2 (y = 1): (1.99997 / 0.9)^2 × 0.9 × 0.50001, clamped to 1.
  EXPECT_EQ(BE16At(b, out + 2 * 3), 65535u);
  EXPECT_EQ(BE16At(b, out), 0u);

  CTransformTag ink(Sig("B2A0"));
  ink.labToDevice = [](const double lab[3], double device[4], uint32_t*) {
    device[0] = lab[0] / 100;
    device[1] = (lab[1] + 128) / 256;
    device[2] = 0.25;
    device[3] = 0.75;
  };
  double v[4] = {0.5, 0.75, 0, 0};
  ink.EvaluateCLUTPoint(v);
  EXPECT_DOUBLE_EQ(v[0], 0.5);
  // The second coordinate is expanded as 0.75 × 256 - 128 = 64, which the callback turns back into
  // 0.75.
  EXPECT_DOUBLE_EQ(v[1], 0.75);
  EXPECT_DOUBLE_EQ(v[3], 0.75);
}
