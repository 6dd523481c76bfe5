// Profiles made from PostScript CIE-based colour spaces through MakeCalCSA: the form chosen,
// the tags it holds, and what Little CMS computes from it against the space itself.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "csa_test_records.h"
#include "icc/bradford.h"
#include "icc/matrix3x4.h"
#include "synthesis/csa_evaluation.h"
#include "synthesis/postscript_procs.h"
#include "synthesis_test_support.h"

namespace {

// These are whole multiples of 1/65536, the step of the ICC s15Fixed16 number: X is 63190/65536,
// or 0xF6D6. Expected values can thus be compared with stored ones without a rounding difference
// in the white.
constexpr double kD50[3] = {0.964202880859375, 1.0, 0.82489013671875};

// Fixture that builds a profile from a record and keeps the returned code beside it. The clock
// member holds the time still, which the test comparing two whole profiles relies on.
class CSAProfiles : public ::testing::Test {
 protected:
  // Returns the profile's bytes, or an empty vector when no profile came out. The result code is
  // left in the member, and the next call overwrites it, so a test has to check it before calling
  // again and before reading offsets from the bytes.
  std::vector<uint8_t> Make(const CSARecord& r, uint32_t intent = 1, QORStringRef desc = nullptr) {
    QORProfileRef out = nullptr;
    code = MakeCalCSA(e.engine, &out, &r, intent, desc);
    if (out == nullptr) return {};
    // The temporary made by Adopt lives to the end of this full expression, so the bytes are
    // copied out while the profile is still held.
    return ProfileBytes(Adopt(out).Get());
  }
  FixedClock clock;
  LUTEngine e;
  uint32_t code = 0;
};

uint32_t Field(const std::vector<uint8_t>& b, size_t at) { return BE32At(&b[at]); }

// Lab is taken against D50, so the XYZ passed in must already be adapted to D50 for neutral
// colours to get a and b near 0.
cmsCIELab Lab(const double xyz[3]) {
  const cmsCIEXYZ x{xyz[0], xyz[1], xyz[2]};
  cmsCIELab lab;
  cmsXYZ2Lab(cmsD50_XYZ(), &lab, &x);
  return lab;
}

// The worst Delta E 2000 over a grid between Little CMS's reading of the profile (device to
// XYZ at the intent) and the space itself, taken to D50 by `adapt`.
double WorstAgainstSpace(const std::vector<uint8_t>& bytes, const CSARecord& r, const double adapt[12],
                         cmsUInt32Number intent) {
  LcmsProfile p(bytes);
  // An unreadable profile, like an empty conversion further down, returns infinity so that the
  // caller's upper limit fails instead of passing on no data.
  if (p.handle == nullptr) return INFINITY;
  const int n = r.type == QOR_CSA_BASED_DEFG ? 4 : (r.type == QOR_CSA_BASED_A ? 1 : 3);
  // Doubles of any colour space, each 0..1.
  const cmsUInt32Number format = FLOAT_SH(1) | CHANNELS_SH(n) | BYTES_SH(0);
  std::vector<double> grid, expected;
  // The step count falls as channels are added to keep the grid small: 5^4 = 625 points for four
  // inputs, 9^3 = 729 for three and 9 for one.
  const int steps = n == 4 ? 5 : 9;
  const int total = int(std::pow(steps, n));
  for (int i = 0; i < total; ++i) {
    double v[4] = {0, 0, 0, 0};
    // The point number is read as digits in base steps, lowest digit first. With three inputs, i =
    // 11 gives the digits 2, 1, 0 and so the inputs 0.25, 0.125, 0.
    for (int d = 0, rest = i; d < n; ++d, rest /= steps) v[d] = (rest % steps) / double(steps - 1);
    for (int d = 0; d < n; ++d) grid.push_back(v[d]);
    double xyz[3];
    // The flag 1 makes the space read 0..1 as fractions of its own input ranges, which is how the
    // same grid values are handed to the profile.
    EvaluateCSAToXYZ(&r, xyz, 1, v[0], v[1], v[2], v[3]);
    ApplyMatrix3x4Vec(adapt, xyz);
    expected.insert(expected.end(), xyz, xyz + 3);
  }
  const std::vector<double> got = LcmsConvert(p.handle, format, grid, n, false, intent);
  if (got.empty()) return INFINITY;
  double worst = 0;
  // Both arrays hold XYZ triples in grid order, so one index addresses the same point in each.
  for (size_t i = 0; i < got.size(); i += 3) {
    const cmsCIELab a = Lab(&got[i]), b = Lab(&expected[i]);
    worst = std::max(worst, cmsCIE2000DeltaE(&a, &b, 1, 1, 1));
  }
  return worst;
}

// A fatal assertion needs a function returning void, hence the out parameter. It leaves just this
// helper, not the test that called it.
void Bradford(const CSARecord& r, double adapt[12]) { ASSERT_TRUE(MakeBradfordAdaptation(adapt, r.whitePoint, kD50)); }

void Identity(double m[12]) {
  const double id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  Matrix3x3To3x4(m, id);
}

}  // namespace

TEST_F(CSAProfiles, CalRGBLikeSpaceBecomesAMatrixTRCDisplayProfile) {
  CSAFixture f;
  MakeCalRGBLike(f);
  const std::vector<uint8_t> b = Make(f.record);
  ASSERT_EQ(code, 0u);
  EXPECT_EQ(Field(b, 8), 0x02100000u);
  EXPECT_EQ(Field(b, 12), FourCC("mntr"));
  EXPECT_EQ(Field(b, 16), FourCC("RGB "));
  EXPECT_EQ(Field(b, 20), FourCC("XYZ "));
  EXPECT_EQ(BE16At(&b[30]), 0) << "the hour is 0";
  for (uint32_t tag : {FourCC("cprt"), FourCC("wtpt"), FourCC("rTRC"), FourCC("gTRC"), FourCC("bTRC"),
                       FourCC("rXYZ"), FourCC("gXYZ"), FourCC("bXYZ"), FourCC("desc")})
    EXPECT_FALSE(TagBytes(b, tag).empty()) << tag;
  // A curve tag is a 12-byte head followed by 256 entries of two bytes, 524 in total.
  EXPECT_EQ(TagBytes(b, FourCC("rTRC")).size(), 524u);
  double adapt[12];
  Bradford(f.record, adapt);
  EXPECT_LT(WorstAgainstSpace(b, f.record, adapt, INTENT_RELATIVE_COLORIMETRIC), 0.5);
  // An XYZ tag has 8 bytes of head, then X, Y and Z as signed 16.16 numbers at offsets 8, 12 and
  // 16.
  const std::vector<uint8_t> wtpt = TagBytes(b, FourCC("wtpt"));
  EXPECT_EQ(int32_t(BE32At(&wtpt[8])), 0x0000F6D6) << "D50 for the relative intents";
}

TEST_F(CSAProfiles, CurvesBelowOneScaleTheirMatrixColumns) {
  // The curves in DecodeLMN reach only part of 1 (a white scale, as CSA writers emit it):
  // each TRC holds its curve divided by the maximum and the colorant it feeds takes the
  // factor back.
  CSAFixture f;
  // DecodeABC and MatrixABC keep the fixture's identity, so the inputs reach DecodeLMN unchanged
  // and the curves sit there alone.
  f.record.type = QOR_CSA_BASED_ABC;
  const double peak[3] = {0.9642, 0.7, 0.8249};
  for (int c = 0; c < 3; ++c)
    f.record.decodeLMN[c] = f.Sampled(0, 1, [=](double x) { return peak[c] * std::pow(x, 2.2); });
  // As an example of the factor moving, the second curve peaks at 0.7: its TRC can rise to 1 if
  // the X of its column falls from 0.3576 to 0.3576 * 0.7 = 0.2503.
  const double m[9] = {0.4124, 0.2126, 0.0193, 0.3576, 0.7152, 0.1192, 0.1805, 0.0722, 0.9505};
  std::memcpy(f.record.matrixLMN, m, sizeof m);
  const std::vector<uint8_t> b = Make(f.record);
  ASSERT_EQ(code, 0u);
  EXPECT_EQ(Field(b, 12), FourCC("mntr"));
  double adapt[12];
  Bradford(f.record, adapt);
  EXPECT_LT(WorstAgainstSpace(b, f.record, adapt, INTENT_RELATIVE_COLORIMETRIC), 0.5);

  // Offsets in DecodeLMN (pure shifts) carried back into the curves of DecodeABC.
  CSAFixture s;
  MakeCalRGBLike(s);
  for (int c = 0; c < 3; ++c) {
    const double rowSum = s.record.matrixABC[c] + s.record.matrixABC[3 + c] + s.record.matrixABC[6 + c];
    // A shift of 0.02 times the row sum equals adding 0.02 to each decoded A, B and C before the
    // matrix. For X that is 0.02 * 0.9505 = 0.01901. Shifts without this common origin could not
    // be carried back so simply.
    const double lo = -0.02 * rowSum;
    s.record.rangeLMN[2 * c] = lo;
    s.record.rangeLMN[2 * c + 1] = 1.2;
    // The samples carry no range of their own, so they must be taken over the same lo..1.2 just
    // written to RangeLMN; otherwise the lookup would read them at the wrong places.
    s.record.decodeLMN[c] = s.Sampled(lo, 1.2, [lo](double x) { return x - lo; });
  }
  const std::vector<uint8_t> shifted = Make(s.record);
  ASSERT_EQ(code, 0u);
  EXPECT_EQ(Field(shifted, 12), FourCC("mntr"));
  Bradford(s.record, adapt);
  EXPECT_LT(WorstAgainstSpace(shifted, s.record, adapt, INTENT_RELATIVE_COLORIMETRIC), 0.5);
}

TEST_F(CSAProfiles, AbsoluteIntentAdaptsTheWhiteOnce) {
  CSAFixture f;
  MakeCalRGBLike(f);
  const std::vector<uint8_t> b = Make(f.record, 3);
  ASSERT_EQ(code, 0u);
  const std::vector<uint8_t> wtpt = TagBytes(b, FourCC("wtpt"));
  EXPECT_NEAR(int32_t(BE32At(&wtpt[8])) / 65536.0, 0.9505, 1e-4) << "the estimated white";
  EXPECT_NEAR(int32_t(BE32At(&wtpt[16])) / 65536.0, 1.089, 1e-4);
  // The white scaled onto D50 and nothing more (Little CMS reads version 2 display
  // profiles as media-relative, so the relative reading shows the scaling).
  double scale[12] = {};
  // In a 3x4 matrix stored by rows the diagonal lies at 0, 5 and 10, hence 5 * c. X is scaled by
  // 0.9642 / 0.9505, about 1.0144, with no mixing between channels as Bradford would bring.
  for (int c = 0; c < 3; ++c) scale[5 * c] = kD50[c] / f.record.whitePoint[c];
  EXPECT_LT(WorstAgainstSpace(b, f.record, scale, INTENT_RELATIVE_COLORIMETRIC), 0.5);

  // An input profile sampled from a table: absolute colorimetry gives back the space's XYZ.
  CSAFixture t;
  const double m[9] = {0.4124, 0.2126, 0.0193, 0.3576, 0.7152, 0.1192, 0.1805, 0.0722, 0.9505};
  // The bytes stand for XYZ from 0 to 1.1, because the white's Z of 1.089 would not fit in 0..1.
  // That Z is stored as round(1.089 * 255 / 1.1) = 252.
  t.TableDEF(9, [&](double d, double e, double g) {
    const double rgb[3] = {std::pow(d, 2.2), std::pow(e, 2.2), std::pow(g, 2.2)};
    std::array<uint8_t, 3> bytes;
    for (int c = 0; c < 3; ++c)
      bytes[c] = uint8_t(std::lround(255 / 1.1 * (m[c] * rgb[0] + m[3 + c] * rgb[1] + m[6 + c] * rgb[2])));
    return bytes;
  });
  // Both upper limits have to match the 1.1 used in the table: RangeABC scales the bytes back, and
  // RangeLMN would otherwise cut Z at 1.
  for (int c = 0; c < 3; ++c) t.record.rangeABC[2 * c + 1] = t.record.rangeLMN[2 * c + 1] = 1.1;
  const std::vector<uint8_t> lut = Make(t.record, 3);
  ASSERT_EQ(code, 0u);
  EXPECT_FALSE(TagBytes(lut, FourCC("A2B0")).empty());
  // One byte step is 1.1 / 255 = 0.0043, so the white read from the table can be off by half of
  // that; 0.005 leaves room for it.
  EXPECT_NEAR(int32_t(BE32At(&TagBytes(lut, FourCC("wtpt"))[8])) / 65536.0, 0.9505, 0.005);
  double identity[12];
  Identity(identity);
  EXPECT_LT(WorstAgainstSpace(lut, t.record, identity, INTENT_ABSOLUTE_COLORIMETRIC), 1.0);
}

TEST_F(CSAProfiles, GrayAndLabForms) {
  CSAFixture g;
  g.record.type = QOR_CSA_BASED_A;
  g.record.decodeABC[0] = g.Sampled(0, 1, [](double x) { return std::pow(x, 1.8); });
  // A one-component space takes its three matrix values from the first column; here they are the
  // record's white.
  g.record.matrixABC[0] = 0.9505, g.record.matrixABC[1] = 1, g.record.matrixABC[2] = 1.089;
  const std::vector<uint8_t> gray = Make(g.record);
  ASSERT_EQ(code, 0u);
  EXPECT_EQ(Field(gray, 12), FourCC("prtr"));
  EXPECT_EQ(Field(gray, 16), FourCC("GRAY"));
  EXPECT_EQ(Field(gray, 20), FourCC("XYZ "));
  const std::vector<uint8_t> k = TagBytes(gray, FourCC("kTRC"));
  ASSERT_EQ(k.size(), 524u);
  EXPECT_NEAR(BE16At(&k[12 + 2 * 128]) / 65535.0, std::pow(128 / 255.0, 1.8), 2e-4);

  CSAFixture lab;
  // Set ahead of MakeLabSpace because the DecodeLMN samples are built from these values.
  lab.record.whitePoint[0] = 0.9642, lab.record.whitePoint[2] = 0.8249;
  MakeLabSpace(lab);
  const std::vector<uint8_t> full = Make(lab.record);
  ASSERT_EQ(code, 0u);
  EXPECT_EQ(Field(full, 12), FourCC("spac"));
  EXPECT_EQ(Field(full, 16), FourCC("Lab "));
  EXPECT_EQ(Field(full, 20), FourCC("Lab "));
  // Device side and connection space are both Lab here, so one table serves in both directions.
  EXPECT_EQ(TagBytes(full, FourCC("A2B0")), TagBytes(full, FourCC("B2A0")));
  EXPECT_EQ(Field(TagBytes(full, FourCC("A2B0")), 0), FourCC("mft1"));

  CSAFixture half;
  MakeLabSpace(half, 50, 21);  // every point inside RangeLMN
  const std::vector<uint8_t> partial = Make(half.record);
  ASSERT_EQ(code, 0u);
  EXPECT_EQ(Field(partial, 12), FourCC("scnr"));
  EXPECT_TRUE(TagBytes(partial, FourCC("B2A0")).empty());
  const std::vector<uint8_t> a2b0 = TagBytes(partial, FourCC("A2B0"));
  // An mft1 tag has a 48-byte head, then one 256-byte input table per channel, L first. Byte 255
  // means L = 100, so the space's limit of 50 falls at 127.5 and rounds to 128. Byte 100 is L =
  // 39.2 and passes unchanged, while entries from 129 up hold the limit.
  const uint8_t* lTable = &a2b0[48];
  EXPECT_EQ(lTable[100], 100);
  for (int i = 129; i < 256; ++i) EXPECT_EQ(lTable[i], 128) << i;
}

TEST_F(CSAProfiles, TablesTakenAsTheyAreOrSampled) {
  // A DEF table of 8-bit Lab codes (L/100, (a + 128)/256, (b + 128)/256) that MatrixABC and
  // DecodeLMN decode, the way CSA writers emit Lab tables.
  CSAFixture f;
  f.TableDEF(17, [](double d, double e, double g) {
    return std::array<uint8_t, 3>{uint8_t(std::lround(d * 255)), uint8_t(std::lround(e * 200 + 20)),
                                  uint8_t(std::lround(g * 180 + 40))};
  });
  // The table gives A, B and C as 0..1, with L = 100A, a = 256B - 128 and b = 256C - 128. The
  // matrix takes the parts that scale with them: L/116 to all three channels, a/500 to the first
  // and -b/200 to the third.
  const double m[9] = {100 / 116.0, 100 / 116.0, 100 / 116.0, 256 / 500.0, 0, 0, 0, 0, -256 / 200.0};
  std::memcpy(f.record.matrixABC, m, sizeof m);
  f.record.whitePoint[0] = 0.9642, f.record.whitePoint[2] = 0.8249;
  // These are the constant parts the matrix cannot hold: 16/116 for L, -128/500 for a and +128/200
  // for b. At B = 0.5 the a terms cancel, 0.256 - 0.256 = 0, which is neutral.
  const double offsets[3] = {16 / 116.0 - 128 / 500.0, 16 / 116.0, 16 / 116.0 + 128 / 200.0};
  // Wide enough that no table value is cut: the first channel reaches at most 100/116 + 256/500 =
  // 1.374, and the third goes down to -1.28.
  const double ranges[6] = {0, 1.4, 0, 0.9, -1.3, 0.9};
  std::memcpy(f.record.rangeLMN, ranges, sizeof ranges);
  for (int c = 0; c < 3; ++c) {
    const double w = f.record.whitePoint[c], o = offsets[c];
    f.record.decodeLMN[c] =
        f.Sampled(ranges[2 * c], ranges[2 * c + 1], [w, o](double t) { return LStarToY(116 * (t + o) - 16) * w; });
  }
  const std::vector<uint8_t> b8 = Make(f.record);
  ASSERT_EQ(code, 0u);
  EXPECT_EQ(Field(b8, 12), FourCC("scnr"));
  EXPECT_EQ(Field(b8, 20), FourCC("Lab "));
  const std::vector<uint8_t> lut8 = TagBytes(b8, FourCC("A2B0"));
  ASSERT_EQ(Field(lut8, 0), FourCC("mft1"));
  EXPECT_EQ(lut8[10], 17);
  // The grid follows the head and three input tables. The first string is the plane at D = 0, and
  // it must come first in the grid, byte for byte.
  EXPECT_EQ(0, std::memcmp(&lut8[48 + 3 * 256], f.strings[0].data(), f.strings[0].size()))
      << "the CLUT holds the table's bytes";

  f.record.tablePrecision = 2;
  const std::vector<uint8_t> b16 = Make(f.record);
  const std::vector<uint8_t> lut16 = TagBytes(b16, FourCC("A2B0"));
  ASSERT_EQ(Field(lut16, 0), FourCC("mft2"));
  // An mft2 head is 52 bytes and its three input tables have 256 two-byte entries each.
  const size_t clut = 52 + 2 * 3 * 256;
  // The 16-bit Lab coding of this tag type puts L = 100 at 0xFF00, so a byte is multiplied by 256,
  // not 257. Entry 5 is the third byte of the second point: round(180/16 + 40) = 51 becomes 13056.
  EXPECT_EQ(BE16At(&lut16[clut + 2 * 5]), f.strings[0][5] * 256);

  // Too many grid points for a lut: refused before a grid byte could wrap.
  CSAFixture big;
  big.record = f.record;
  std::vector<uint8_t> plane(256 * 256 * 3, 128);
  // The 256 pointers share one plane, which gives a 256-point table on each axis without storing
  // 48 MB.
  std::vector<const uint8_t*> strings(256, plane.data());
  big.record.tableDEF = strings.data();
  for (int d = 0; d < 3; ++d) big.record.tableSize[d] = 256;
  Make(big.record);
  EXPECT_EQ(code, QOR_ERR_PARM);

  // DEFG sizes that differ: a lut sampled on 11 points per input.
  CSAFixture g;
  const int sizes[4] = {9, 9, 9, 8};
  g.TableDEFG(sizes, [](double c, double mg, double y, double k) {
    return std::array<uint8_t, 3>{uint8_t(std::lround(255 * (1 - c) * (1 - k))), uint8_t(std::lround(255 * (1 - mg) * (1 - k))),
                                  uint8_t(std::lround(255 * (1 - y) * (1 - k)))};
  });
  MakeCalRGBLike(g, 1.0);
  // MakeCalRGBLike sets the type to ABC, so the type has to be put back for the table to be used.
  // The table and its sizes are left as they were.
  g.record.type = QOR_CSA_BASED_DEFG;
  const std::vector<uint8_t> s = Make(g.record);
  ASSERT_EQ(code, 0u);
  const std::vector<uint8_t> sampled = TagBytes(s, FourCC("A2B0"));
  // In a lut tag, byte 8 is the number of inputs and byte 10 the grid points. There is one grid
  // count for all inputs, so sizes 9 and 8 cannot be kept side by side.
  EXPECT_EQ(sampled[8], 4);
  EXPECT_EQ(sampled[10], 11);
  double adapt[12];
  Bradford(g.record, adapt);
  EXPECT_LT(WorstAgainstSpace(s, g.record, adapt, INTENT_RELATIVE_COLORIMETRIC), 1.5);
}

TEST_F(CSAProfiles, DescriptionsAndRefusals) {
  CSAFixture f;
  MakeCalRGBLike(f);
  const std::vector<uint8_t> a = Make(f.record), b = Make(f.record);
  const std::vector<uint8_t> desc = TagBytes(a, FourCC("desc"));
  // The text starts after an 8-byte type head and a 4-byte length, and the string constructor
  // stops at its terminating zero.
  const std::string text(reinterpret_cast<const char*>(&desc[12]));
  EXPECT_EQ(text.rfind("Profile ", 0), 0u);
  EXPECT_NE(text.find(" from PostScript CSA"), std::string::npos);
  EXPECT_EQ(a, b) << "the same record on one day gives the same profile";

  QORRef<QORString> named(QORString::Make(e.engine, "Press space", nullptr));
  // The static_cast to the base comes first because reinterpret_cast does not adjust the address.
  const std::vector<uint8_t> n = Make(f.record, 1, reinterpret_cast<QORStringRef>(static_cast<QORPooled*>(named.Get())));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&TagBytes(n, FourCC("desc"))[12])), "Press space");
  // With no narrow text to write, the generated description is used and the call still succeeds.
  QORRef<QORString> unicodeOnly(QORString::Make(e.engine, nullptr, u"x"));
  const std::vector<uint8_t> u =
      Make(f.record, 1, reinterpret_cast<QORStringRef>(static_cast<QORPooled*>(unicodeOnly.Get())));
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&TagBytes(u, FourCC("desc"))[12])).rfind("Profile ", 0), 0u);

  // A non-null start value shows that a failed call clears the output instead of leaving it
  // untouched.
  QORProfileRef out = reinterpret_cast<QORProfileRef>(1);
  EXPECT_EQ(MakeCalCSA(e.engine, &out, nullptr, 1, nullptr), QOR_ERR_PARM);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(MakeCalCSA(e.engine, nullptr, &f.record, 1, nullptr), QOR_ERR_PARM);
  CSARecord bad = f.record;
  bad.type = 9;
  Make(bad);
  EXPECT_EQ(code, QOR_ERR_PARM);
  // Starting again from the valid record restores the type, so the zero white is the sole cause of
  // the next refusal.
  bad = f.record;
  bad.whitePoint[1] = 0;
  bad.whitePoint[0] = bad.whitePoint[2] = 0;
  Make(bad);
  EXPECT_EQ(code, QOR_ERR_PARM) << "no adaptation from a zero white";
}
