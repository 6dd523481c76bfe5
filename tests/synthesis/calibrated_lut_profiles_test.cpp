// CalLab, CalCMYK and callback CMYK profiles through their procedures: the tables Little CMS
// reads from them against colours computed here, the tag forms, and the refusals.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "qor/errors.h"
#include "synthesis/calibration_procs.h"
#include "synthesis_test_support.h"

namespace {

// Builds CalLab, CalCMYK and callback CMYK profiles and checks the resulting bytes in two
// independent ways. The fixture turns a parameter record into serialized profile bytes; ReadLut
// then decodes a table tag straight from those bytes, while LcmsProfile and LcmsConvert push
// colours through the same profile. Expected values come from the record's own corners, from
// Little CMS's Bradford adaptation, or from the callbacks that filled the tables. Refused records
// go through the same fixture path, which also checks that the out-parameter was cleared.
constexpr double kD50[3] = {0.964202880859375, 1.0, 0.82489013671875};

// The tag is kept undecoded and entries are converted on demand. An index counts entries, not
// bytes, from the first input table: all input tables, then the CLUT nodes, then the output
// tables. With three inputs of 256 entries, for example, the first CLUT value has index 768.
struct Lut {
  uint32_t type, inputs, outputs, grid, inEntries, outEntries;
  std::vector<uint8_t> bytes;
  // Entry k of input table i, node n's output o, value index: fractions of the full code.
  double Input(uint32_t i, uint32_t k) const { return Value(i * inEntries + k); }
  double Node(uint64_t n, uint32_t o) const { return Value(inputs * inEntries + n * outputs + o); }
  // The grid has the same number of points along each input, so 6 points and 4 inks give 6^4 =
  // 1296 nodes.
  uint64_t Nodes() const { return uint64_t(std::pow(grid, inputs)); }
  double Value(uint64_t index) const {
    // Both forms share 48 bytes of type, channel counts, grid and matrix. The 16-bit form adds two
    // 16-bit table lengths, which moves its first entry to byte 52.
    const size_t start = type == FourCC("mft1") ? 48 : 52;
    if (type == FourCC("mft1")) return bytes[start + index] / 255.0;
    return BE16At(&bytes[start + 2 * index]) / 65535.0;
  }
};

// A tag shorter than the common 48 bytes gives a zeroed Lut, whose type 0 fails the callers' type
// checks.
Lut ReadLut(const std::vector<uint8_t>& profile, uint32_t signature) {
  Lut l{};
  l.bytes = TagBytes(profile, signature);
  if (l.bytes.size() < 48) return l;
  l.type = BE32At(&l.bytes[0]);
  l.inputs = l.bytes[8];
  l.outputs = l.bytes[9];
  l.grid = l.bytes[10];
  // An 8-bit table stores no lengths because its curves have 256 entries by definition; only the
  // 16-bit form has them at bytes 48 and 50.
  l.inEntries = l.type == FourCC("mft1") ? 256 : BE16At(&l.bytes[48]);
  l.outEntries = l.type == FourCC("mft1") ? 256 : BE16At(&l.bytes[50]);
  return l;
}

// The directory starts with a count at byte 128, followed by 12-byte entries of signature, offset
// and size. Signatures are returned in file order, so comparing the result also pins the order of
// the tags.
std::vector<uint32_t> TagSignatures(const std::vector<uint8_t>& bytes) {
  std::vector<uint32_t> out;
  for (uint32_t i = 0; i < BE32At(&bytes[128]); ++i) out.push_back(BE32At(&bytes[132 + 12 * i]));
  return out;
}

// Measured-looking corners: the paper a little warm, each ink absorbing its third.
CalCMYKParams PressRecord() {
  // Zeroing leaves the input curves without entries, which the table tests see as two-entry input
  // tables.
  CalCMYKParams p{};
  const double paper[3] = {0.93, 0.96, 0.80};
  // Maps a corner number to a mask of inks: 1 cyan, 2 magenta, 4 yellow, 8 black. The corners run
  // from paper through single inks, pairs and triples to all four, with black first among the
  // singles. Test cases that name corners by number depend on this order.
  static const uint8_t kInks[16] = {0, 8, 1, 2, 4, 3, 5, 9, 6, 10, 12, 7, 11, 13, 14, 15};
  for (int c = 0; c < 16; ++c) {
    const uint8_t inks = kInks[c];
    // Each ink multiplies what the others let through. Corner 8 has mask 6, magenta and yellow, so
    // keep becomes {0.6, 0.225, 0.07} and the corner {0.558, 0.216, 0.056} after the paper is
    // applied.
    double keep[3] = {1, 1, 1};
    if (inks & 1) keep[0] *= 0.2, keep[1] *= 0.7, keep[2] *= 0.9;   // cyan
    if (inks & 2) keep[0] *= 0.6, keep[1] *= 0.25, keep[2] *= 0.7;  // magenta
    if (inks & 4) keep[1] *= 0.9, keep[2] *= 0.1;                   // yellow
    if (inks & 8) keep[0] *= 0.05, keep[1] *= 0.05, keep[2] *= 0.05;
    for (int k = 0; k < 3; ++k) p.corners[c][k] = paper[k] * keep[k];
  }
  p.outputGamma = 1.0;
  // Deliberately different from the paper in corner 0 (X 0.93), so that a test can tell which of
  // the two ends up in wtpt.
  p.white[0] = 0.9642;
  p.white[1] = 1.0;
  p.white[2] = 0.8249;
  return p;
}

// Members are destroyed in reverse order, so the clock outlives the engine declared after it.
class CalibratedLutProfiles : public ::testing::Test {
 protected:
  template <class Make>
  std::vector<uint8_t> Bytes(Make&& make, uint32_t expected = 0) {
    // A non-null value that is never dereferenced: a refusal has to overwrite it with null to pass
    // the check below.
    QORProfileRef out = reinterpret_cast<QORProfileRef>(this);
    EXPECT_EQ(make(&out), expected);
    if (expected != 0) {
      EXPECT_EQ(out, nullptr);
      return {};
    }
    // The checks above do not stop the test, so a success code with a null profile ends as an
    // empty vector, which the callers assert against.
    if (out == nullptr) return {};
    return ProfileBytes(Adopt(out).Get());
  }
  std::vector<uint8_t> Lab(const CalLabParams& p, uint32_t expected = 0) {
    // Intent 4 lies outside the ICC range 0 to 3; the header test expects it to be written as 1.
    return Bytes([&](QORProfileRef* o) { return MakeCalLab(e.engine, o, &p, 4, nullptr); }, expected);
  }
  std::vector<uint8_t> CMYK(const CalCMYKParams& p, uint32_t expected = 0, uint32_t reserved = 0) {
    return Bytes([&](QORProfileRef* o) { return MakeCalCMYK(e.engine, o, &p, 0, nullptr, reserved); }, expected);
  }
  std::vector<uint8_t> Callback(const CallbackCMYKParams& p, uint32_t expected = 0) {
    return Bytes([&](QORProfileRef* o) { return MakeCallbackCMYK(e.engine, o, &p, 2, nullptr); }, expected);
  }
  FixedClock clock;
  LUTEngine e;
};

TEST_F(CalibratedLutProfiles, LabHeaderAndClippingTables) {
  struct Case {
    int32_t lo, hi;
    // The first and last entries of the a and b input tables. An 8-bit code is the value plus 128,
    // so a lower limit of -100 is code 28 and an upper limit of 100 is code 228.
    double first, last;
  } cases[] = {{-128, 127, 0.0, 1.0}, {-100, 100, 28 / 255.0, 228 / 255.0}};
  for (const Case& c : cases) {
    // The last four numbers are the low and high limits of a, then those of b.
    const CalLabParams p{{0.9642, 1.0, 0.8249}, {0, 0, 0}, c.lo, c.hi, c.lo, c.hi};
    const std::vector<uint8_t> bytes = Lab(p);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(BE32At(&bytes[12]), FourCC("spac"));
    EXPECT_EQ(BE32At(&bytes[16]), FourCC("Lab "));
    EXPECT_EQ(BE32At(&bytes[20]), FourCC("Lab "));
    EXPECT_EQ(BE32At(&bytes[64]), 1u);
    EXPECT_EQ(TagSignatures(bytes), (std::vector<uint32_t>{FourCC("cprt"), FourCC("desc"), FourCC("wtpt"),
                                                           FourCC("A2B0"), FourCC("B2A0")}));
    const Lut l = ReadLut(bytes, FourCC("A2B0"));
    ASSERT_EQ(l.type, FourCC("mft1"));
    // Two points per axis can only blend linearly between the corners, so a clip in mid-range has
    // to show in the curves, which are read next.
    EXPECT_EQ(l.grid, 2u);
    for (uint32_t ch : {1u, 2u}) {
      EXPECT_NEAR(l.Input(ch, 0), c.first, 1e-9) << c.lo;
      EXPECT_NEAR(l.Input(ch, 255), c.last, 1e-9) << c.hi;
      // Code 128 is a neutral a or b, which lies inside both ranges and must pass unchanged.
      EXPECT_NEAR(l.Input(ch, 128), 128 / 255.0, 1e-9);
    }
    for (uint32_t k : {0u, 77u, 255u}) EXPECT_NEAR(l.Input(0, k), k / 255.0, 1e-9);
    // Lab is on both sides of this profile, so one table serves both directions byte for byte.
    EXPECT_EQ(TagBytes(bytes, FourCC("A2B0")), TagBytes(bytes, FourCC("B2A0")));
  }
}

// Little CMS applies the profile: a* and b* beyond the range come back at its limits.
TEST_F(CalibratedLutProfiles, LittleCMSClipsLabToTheRange) {
  // The limits of a and b differ, so swapping the two channels would be noticed.
  const CalLabParams p{{0.9642, 1.0, 0.8249}, {0, 0, 0}, -60, 40, -20, 90};
  const std::vector<uint8_t> bytes = Lab(p);
  LcmsProfile profile(bytes);
  ASSERT_NE(profile.handle, nullptr);
  // Three colours: the first passes a's upper and b's lower limit, the second the opposite two,
  // and the third lies inside and must come back unchanged.
  const std::vector<double> in = {50, 100, -100, 70, -100, 100, 30, 10, 20};
  const std::vector<double> out = LcmsConvert(profile.handle, TYPE_Lab_DBL, in, 3, true);
  ASSERT_EQ(out.size(), in.size());
  const double expected[9] = {50, 40, -20, 70, -60, 90, 30, 10, 20};
  // 8-bit tables: one code is 100 / 255 in L and 1 in a and b.
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(out[i], expected[i], i % 3 == 0 ? 0.4 : 1.0) << i;
}

TEST_F(CalibratedLutProfiles, CMYKTableHoldsAdaptedCorners) {
  const CalCMYKParams p = PressRecord();
  const std::vector<uint8_t> bytes = CMYK(p);
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(BE32At(&bytes[12]), FourCC("scnr"));
  EXPECT_EQ(BE32At(&bytes[16]), FourCC("CMYK"));
  EXPECT_EQ(BE32At(&bytes[20]), FourCC("XYZ "));
  EXPECT_EQ(TagSignatures(bytes),
            (std::vector<uint32_t>{FourCC("cprt"), FourCC("desc"), FourCC("wtpt"), FourCC("A2B0")}));
  const Lut l = ReadLut(bytes, FourCC("A2B0"));
  ASSERT_EQ(l.type, FourCC("mft2"));
  EXPECT_EQ(l.inputs, 4u);
  EXPECT_EQ(l.grid, 6u);
  EXPECT_EQ(l.inEntries, 2u);
  EXPECT_EQ(l.outEntries, 2u);
  EXPECT_EQ(l.Nodes(), 1296u);
  // The header, then 16-bit values: 4 input tables of 2, 1296 nodes of 3 and 3 output tables of 2,
  // or 52 + 2 x 3902 = 7856 bytes in all.
  EXPECT_EQ(l.bytes.size(), 52u + 2 * (4 * 2 + 1296 * 3 + 3 * 2));
  // Node (0, 0, 0, 0) is the paper adapted to D50.
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(l.Node(0, k) * 65535 / 32768, kD50[k], 1e-4);
  // wtpt is the media white of the record, not the paper.
  const std::vector<uint8_t> wtpt = TagBytes(bytes, FourCC("wtpt"));
  // The XYZ numbers start after the 8 bytes of type signature and reserved word, and are signed
  // 16.16 fixed point.
  EXPECT_NEAR(int32_t(BE32At(&wtpt[8])) / 65536.0, 0.9642, 1.0 / 32768);

  // Little CMS through the profile against Little CMS's own Bradford adaptation of the
  // corners and their multilinear mix.
  LcmsProfile profile(bytes);
  ASSERT_NE(profile.handle, nullptr);
  const cmsCIEXYZ paper{p.corners[0][0], p.corners[0][1], p.corners[0][2]};
  // The paper is the source white, so corner 0 lands on D50 and the other corners move along with
  // it.
  auto adapted = [&](int corner) {
    const cmsCIEXYZ c{p.corners[corner][0], p.corners[corner][1], p.corners[corner][2]};
    cmsCIEXYZ r;
    EXPECT_TRUE(cmsAdaptToIlluminant(&r, &paper, cmsD50_XYZ(), &c));
    return r;
  };
  struct Case {
    double cmyk[4];
    int a, b;  // corners mixed half and half (equal for a corner)
  } cases[] = {{{0, 0, 0, 0}, 0, 0}, {{1, 0, 0, 0}, 2, 2}, {{0, 0, 0, 1}, 1, 1}, {{1, 1, 1, 1}, 15, 15},
               {{0, 1, 1, 0}, 8, 8}, {{0.6, 0, 0, 0}, 0, 2}};
  for (const Case& c : cases) {
    // Little CMS takes floating-point CMYK as percentages, not as fractions.
    const std::vector<double> in = {c.cmyk[0] * 100, c.cmyk[1] * 100, c.cmyk[2] * 100, c.cmyk[3] * 100};
    const std::vector<double> xyz = LcmsConvert(profile.handle, TYPE_CMYK_DBL, in, 4, false);
    ASSERT_EQ(xyz.size(), 3u);
    const cmsCIEXYZ a = adapted(c.a), b = adapted(c.b);
    // The mix follows cyan alone, so a blended case may vary only that ink. At 0.6 cyan the paper
    // weighs 0.4 and corner 2 weighs 0.6; 0.6 is also node 3 of the 6-point grid.
    const double w = c.a == c.b ? 1.0 : 1.0 - c.cmyk[0];
    const double expected[3] = {w * a.X + (1 - w) * b.X, w * a.Y + (1 - w) * b.Y, w * a.Z + (1 - w) * b.Z};
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(xyz[k], expected[k], 2e-4) << c.a << " " << c.b << " " << k;
  }
}

TEST_F(CalibratedLutProfiles, CMYKOutputGammaNeedsACyanCurve) {
  std::vector<uint16_t> ramp(256);
  // Steps of 257 make the full ramp an identity curve, so only its length matters here.
  for (int i = 0; i < 256; ++i) ramp[i] = uint16_t(std::lround(65535.0 * i / 255));
  struct Case {
    uint32_t cyanEntries;
    uint32_t outEntries;
  } cases[] = {{0, 2}, {2, 2}, {256, 256}};
  for (const Case& c : cases) {
    CalCMYKParams p = PressRecord();
    p.outputGamma = 1.8;
    // The record holds the bytes per entry, the number of entries and their address; a count of
    // zero goes with a null address.
    p.inputCurves[0] = CurveRecord{2, c.cyanEntries, c.cyanEntries ? ramp.data() : nullptr};
    const Lut l = ReadLut(CMYK(p), FourCC("A2B0"));
    EXPECT_EQ(l.outEntries, c.outEntries) << c.cyanEntries;
    // A 16-bit table has a single length for all its input curves, so the cyan curve's length
    // applies to the other inks as well; the minimum is 2.
    EXPECT_EQ(l.inEntries, std::max<uint32_t>(2, c.cyanEntries));
    if (c.outEntries == 256) {
      // Entry k of the Y table: ((k / 255) / paper)^1.8 × paper in PCS units (paper Y of D50 is 1).
      const double v = 128 / 255.0 * 65535 / 32768;
      // The index skips four input tables, the CLUT and the X output table to reach entry 128 of
      // Y: 1024 + 3888 + 256 + 128 = 5296. There v is about 1.0039, and the expected entry about
      // 0.5035.
      EXPECT_NEAR(l.Value(4 * l.inEntries + l.Nodes() * 3 + 256 + 128), std::pow(v, 1.8) * 32768 / 65535, 2e-5);
    }
  }
}

TEST_F(CalibratedLutProfiles, CMYKRefusals) {
  CalCMYKParams dark = PressRecord();
  // A black paper leaves no white to adapt from.
  for (auto& k : dark.corners[0]) k = 0;
  CMYK(dark, QOR_ERR_PARM);
  CMYK(PressRecord(), QOR_ERR_PARM, 1);
  CalCMYKParams huge = PressRecord();
  // 70000 entries do not fit a 16-bit table length, which ends at 65535.
  std::vector<uint16_t> entries(70000);
  huge.inputCurves[1] = CurveRecord{2, 70000, entries.data()};
  CMYK(huge, QOR_ERR_PARM);
  QORProfileRef out = reinterpret_cast<QORProfileRef>(this);
  EXPECT_EQ(MakeCalCMYK(e.engine, &out, nullptr, 0, nullptr, 0), QOR_ERR_PARM);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(MakeCalCMYK(e.engine, nullptr, &dark, 0, nullptr, 0), QOR_ERR_PARM);
  QORRef<QORString> empty(QORString::Make(e.engine, "", nullptr));
  const CalCMYKParams good = PressRecord();
  out = nullptr;
  EXPECT_EQ(MakeCalCMYK(e.engine, &out, &good, 0, reinterpret_cast<QORStringRef>(static_cast<QORPooled*>(empty.Get())), 0), QOR_ERR_BDES);
  EXPECT_EQ(out, nullptr);
}

// Conversions of a made-up printer: Lab from ink amounts, and back, with a gamut that ends at
// chroma 60.
void InkToLab(const double* cmyk, double* lab) {
  // Full cyan alone gives Lab (70, -40, -50). Over all ink amounts a stays within -40 to 60 and b
  // within -50 to 70, so the Lab encoding does not clip the results.
  lab[0] = 100 * (1 - cmyk[3]) * (1 - 0.3 * cmyk[0]) * (1 - 0.4 * cmyk[1]) * (1 - 0.1 * cmyk[2]);
  lab[1] = 60 * cmyk[1] - 40 * cmyk[0];
  lab[2] = 70 * cmyk[2] - 50 * cmyk[0];
}
// Not an inverse of InkToLab: each ink comes from one axis and is clamped. The flag is only ever
// cleared, so the caller must set it to 1 first. Lab (25, 32, -64) has chroma of about 71.6 and
// clears it.
void LabToInk(const double* lab, double* cmyk, uint32_t* inGamut) {
  cmyk[0] = std::clamp(-lab[1] / 80, 0.0, 1.0);
  cmyk[1] = std::clamp(lab[1] / 60, 0.0, 1.0);
  cmyk[2] = std::clamp(lab[2] / 70, 0.0, 1.0);
  cmyk[3] = std::clamp(1 - lab[0] / 100, 0.0, 1.0);
  if (std::hypot(lab[1], lab[2]) > 60) *inGamut = 0;
}
// Gives the same inks but leaves the caller's flag untouched, so no node counts as out of gamut.
void LabToInkAllInGamut(const double* lab, double* cmyk, uint32_t* inGamut) {
  uint32_t ignored = 1;
  LabToInk(lab, cmyk, &ignored);
  (void)inGamut;
}

// A null back conversion selects an input profile with A2B0 alone; a real one selects a printer
// profile with tables in both directions.
CallbackCMYKParams CallbackRecord(QORLabToCMYKProc back, uint32_t grid = 9) {
  CallbackCMYKParams p{};
  for (auto& c : p.cmykInputCurves) c.width = 2;
  p.cmykToLab = &InkToLab;
  p.cmykToLabGridPoints = grid;
  p.labToCMYK = back;
  p.labToCMYKGridPoints = grid;
  p.white[0] = 0.9642;
  p.white[1] = 1.0;
  p.white[2] = 0.8249;
  return p;
}

TEST_F(CalibratedLutProfiles, CallbackTagsByClass) {
  const std::vector<uint8_t> input = Callback(CallbackRecord(nullptr));
  ASSERT_FALSE(input.empty());
  EXPECT_EQ(BE32At(&input[12]), FourCC("scnr"));
  EXPECT_EQ(BE32At(&input[20]), FourCC("Lab "));
  EXPECT_EQ(BE32At(&input[64]), 2u);
  EXPECT_EQ(TagSignatures(input),
            (std::vector<uint32_t>{FourCC("cprt"), FourCC("desc"), FourCC("wtpt"), FourCC("A2B0")}));
  const std::vector<uint8_t> desc = TagBytes(input, FourCC("desc"));
  // A desc tag stores the type, a reserved word and a text length before its characters, hence
  // byte 12. The text ends at its terminating NUL.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&desc[12])), "CMYK Input Profile");

  const std::vector<uint8_t> output = Callback(CallbackRecord(&LabToInk));
  ASSERT_FALSE(output.empty());
  EXPECT_EQ(BE32At(&output[12]), FourCC("prtr"));
  EXPECT_EQ(TagSignatures(output),
            (std::vector<uint32_t>{FourCC("cprt"), FourCC("desc"), FourCC("wtpt"), FourCC("A2B0"), FourCC("A2B1"),
                                   FourCC("A2B2"), FourCC("B2A0"), FourCC("B2A1"), FourCC("B2A2"), FourCC("gamt")}));
  const Lut back = ReadLut(output, FourCC("B2A0"));
  EXPECT_EQ(back.inEntries, 258u);
  EXPECT_NEAR(back.Input(0, 257), 1.0, 1e-9);
  // The older 16-bit Lab encoding puts L 100 at 0xFF00, which is 256 / 257 of full scale. With 258
  // entries, entry 256 falls exactly there, and the factor 257 / 256 brings it to 1.0; entry 257
  // stays at that limit.
  EXPECT_NEAR(back.Input(0, 256), 256 / 257.0 * 1.00390625, 1 / 65535.0);
  EXPECT_NEAR(back.Input(1, 257), 0.9999847412109375, 1 / 65535.0);
  const Lut gamut = ReadLut(output, FourCC("gamt"));
  ASSERT_EQ(gamut.type, FourCC("mft1"));
  EXPECT_EQ(gamut.outputs, 1u);
  // Out-of-gamut nodes hold 1; a conversion that never clears the flag gives zeros.
  uint64_t outside = 0;
  for (uint64_t n = 0; n < gamut.Nodes(); ++n) outside += gamut.Node(n, 0) == 1.0;
  // Both bounds are needed: a table of all ones or all zeros would pass just one of them.
  EXPECT_GT(outside, 0u);
  EXPECT_LT(outside, gamut.Nodes());
  const Lut none = ReadLut(Callback(CallbackRecord(&LabToInkAllInGamut)), FourCC("gamt"));
  for (uint64_t n = 0; n < none.Nodes(); ++n) ASSERT_EQ(none.Node(n, 0), 0.0) << n;
}

// Little CMS at the table's nodes gives what the host's conversions gave.
TEST_F(CalibratedLutProfiles, LittleCMSReadsTheCallbackTables) {
  const std::vector<uint8_t> bytes = Callback(CallbackRecord(&LabToInk));
  LcmsProfile profile(bytes);
  ASSERT_NE(profile.handle, nullptr);
  // A grid of 9 has a node every 1/8, and each amount here is a multiple of that, so interpolation
  // adds no error of its own.
  const double nodes[][4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {0.5, 0.25, 0.75, 0}, {0, 0, 0, 1}, {0.125, 1, 0.5, 0.375}};
  for (const auto& n : nodes) {
    const std::vector<double> in = {n[0] * 100, n[1] * 100, n[2] * 100, n[3] * 100};
    const std::vector<double> lab = LcmsConvert(profile.handle, TYPE_CMYK_DBL, in, 4, true);
    ASSERT_EQ(lab.size(), 3u);
    double expected[3];
    InkToLab(n, expected);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(lab[k], expected[k], 0.01) << n[0] << n[1] << n[2] << n[3];
  }
  // Lab to CMYK at nodes of the Lab grid (L 100 k / 8, a and b 256 k / 8 - 128).
  LcmsProfile lab(cmsCreateLab4Profile(nullptr));
  // Without these flags Little CMS may resample the pipeline onto a grid of its own, and the
  // comparison would no longer read the profile's nodes.
  cmsHTRANSFORM t = cmsCreateTransform(lab.handle, TYPE_Lab_DBL, profile.handle, TYPE_CMYK_DBL,
                                       INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
  ASSERT_NE(t, nullptr);
  // Grid steps are 12.5 in L and 32 in a and b, so (75, -32, 32) is node (6, 3, 5).
  const double labs[][3] = {{50, 0, 0}, {75, -32, 32}, {25, 32, -64}};
  for (const auto& l : labs) {
    double cmyk[4], expected[4];
    uint32_t flag = 1;
    cmsDoTransform(t, l, cmyk, 1);
    LabToInk(l, expected, &flag);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(cmyk[k] / 100, expected[k], 0.002) << l[0] << " " << l[1] << " " << k;
  }
  // The loop uses only non-fatal checks, so this release is also reached after a mismatch.
  cmsDeleteTransform(t);
}

TEST_F(CalibratedLutProfiles, CallbackGridRefusals) {
  // The tag holds the grid size in one byte, and a grid needs at least two points. Truncated to a
  // byte, 70000 would become a plausible 112, so the check has to come before the narrowing.
  for (uint32_t grid : {0u, 1u, 256u, 70000u}) {
    Callback(CallbackRecord(&LabToInk, grid), QOR_ERR_PARM);
    CallbackCMYKParams input = CallbackRecord(nullptr, grid);
    Callback(input, QOR_ERR_PARM);
  }
  // 255^4 nodes of three 16-bit outputs pass 4 GB: refused before any node is asked for.
  CallbackCMYKParams huge = CallbackRecord(nullptr, 255);
  // 255 is a valid grid size in itself, which is why the error differs from the one above.
  Callback(huge, QOR_ERR_BPRO);
  // Only the table that is written is checked.
  CallbackCMYKParams input = CallbackRecord(nullptr, 5);
  // With no Lab to CMYK conversion its grid size is not used, so even 0 is accepted.
  input.labToCMYKGridPoints = 0;
  EXPECT_FALSE(Callback(input).empty());
}

}  // namespace
