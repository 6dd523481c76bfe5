/*
 * Carries a colour through a PostScript CIE-based space: an optional decoded table lookup, then a
 * decode and a matrix, twice over, ending in XYZ held at zero or above. The tests that recognise a
 * space run this same evaluation on chosen colours and compare the results, in XYZ or as Lab
 * against the record's white, so they judge behaviour more than layout. The white estimate uses
 * some of those tests to choose which colours to try. No results are kept between calls, and what
 * cannot be evaluated throws from the stage that meets it.
 */
#include "synthesis/csa_evaluation.h"

#include <cmath>
#include <cstdlib>

#include "icc/lstar.h"
#include "profile/csa_evaluation_hooks.h"
#include "runtime/qor_exception.h"

namespace {

constexpr double kTolerance = 0.0001;

bool Near(double a, double b) noexcept { return std::fabs(a - b) < kTolerance; }

// Truncated toward zero and limited to 0..top; NaN takes 0.
uint64_t CellIndex(double t, uint64_t top) noexcept {
  // Written as a negated test so that NaN, which fails every such comparison, lands here too.
  if (!(t > 0)) return 0;
  if (t >= double(top)) return top;
  return uint64_t(t);
}

// One table input: cell index and fraction over m grid points, the domain [lo, hi].
struct Cell {
  uint64_t index;
  double fraction;
};

// Needs m of at least 2 and lo below hi. The index stops at m - 2 so that index + 1 is still a
// grid point: with m = 5 and the input at hi, t is 4, the index 3 and the fraction 1.
Cell TableCell(double decoded, double lo, double hi, int32_t m) noexcept {
  double t = (decoded - lo) / (hi - lo);
  t = std::fmin(std::fmax(t, 0.0), 1.0) * double(m - 1);  // NaN becomes 0
  const uint64_t i = CellIndex(t, uint64_t(m - 2));
  return {i, t - double(i)};
}

// Must run before TableCell, which would divide by zero on an empty range and whose limit m - 2
// would wrap to a huge unsigned value for m = 1. The negated comparison also refuses NaN bounds.
void CheckTableDomain(const CSARecord& r, int dims) {
  for (int d = 0; d < dims; ++d)
    if (r.tableSize[d] < 2 || !(r.rangeHIJK[2 * d] < r.rangeHIJK[2 * d + 1])) ThrowQORError(QOR_ERR_PARM);
}

double Lerp(double a, double b, double f) noexcept { return a + f * (b - a); }

// The ABC values of a DEF(G) point, from the decoded inputs.
void LookUpTable(const CSARecord& r, const double decoded[4], double abc[3]) {
  const int dims = r.type == QOR_CSA_BASED_DEF ? 3 : 4;
  if ((dims == 3 && r.tableDEF == nullptr) || (dims == 4 && r.tableDEFG == nullptr)) ThrowQORError(QOR_ERR_PARM);
  CheckTableDomain(r, dims);
  Cell c[4];
  for (int d = 0; d < dims; ++d)
    c[d] = TableCell(decoded[d], r.rangeHIJK[2 * d], r.rangeHIJK[2 * d + 1], r.tableSize[d]);
  for (int o = 0; o < 3; ++o) {
    double v;
    if (dims == 3) {
      const uint64_t m3 = uint64_t(r.tableSize[2]);
      const uint8_t* const* entry = r.tableDEF + c[0].index;
      if (entry[0] == nullptr || entry[1] == nullptr) ThrowQORError(QOR_ERR_PARM);
      // The offset counts byte triplets with the third input fastest. With m3 = 5, cell (2, 3) and
      // output 1 it is 3 * (2 * 5 + 3) + 1 = 40, and the stride of 15 leads to the next grid point
      // of the second input.
      v = InterpolateCSATable3(entry, 3 * (c[1].index * m3 + c[2].index) + o, 3 * m3, c[0].fraction, c[1].fraction,
                               c[2].fraction);
    } else {
      const uint64_t m4 = uint64_t(r.tableSize[3]);
      const uint8_t* const* const* entry = r.tableDEFG + c[0].index;
      for (int i = 0; i < 2; ++i)
        if (entry[i] == nullptr || entry[i][c[1].index] == nullptr || entry[i][c[1].index + 1] == nullptr)
          ThrowQORError(QOR_ERR_PARM);
      v = InterpolateCSATable4(entry, c[1].index, 3 * (c[2].index * m4 + c[3].index) + o, 3 * m4, c[0].fraction,
                               c[1].fraction, c[2].fraction, c[3].fraction);
    }
    abc[o] = v * (r.rangeABC[2 * o + 1] - r.rangeABC[2 * o]) + r.rangeABC[2 * o];
  }
}

// L*a*b* of an evaluated point against the record's white.
struct LabPoint {
  double L, a, b;
};

LabPoint LabOf(const CSARecord& r, double in0, double in1, double in2, double in3) {
  double xyz[3];
  EvaluateCSAToXYZ(&r, xyz, 1, in0, in1, in2, in3);
  const double lx = YToLStar(xyz[0] / r.whitePoint[0]);
  const double ly = YToLStar(xyz[1] / r.whitePoint[1]);
  const double lz = YToLStar(xyz[2] / r.whitePoint[2]);
  // YToLStar gives 116 f - 16, so the 16 cancels in the differences and dividing by 116 leaves the
  // f terms of the CIE formulas for a* and b*.
  return {ly, (lx - ly) * 500 / 116, (ly - lz) * 200 / 116};
}

// The seven colour conditions, in the order cyan, magenta, yellow, red, green, blue, black.
bool SevenColours(const LabPoint p[7]) noexcept {
  const LabPoint &cyan = p[0], &magenta = p[1], &yellow = p[2], &red = p[3], &green = p[4], &blue = p[5],
                 &black = p[6];
  // Mostly signs of a and b, so spaces with quite different primaries pass. A NaN in a tested
  // value makes the result false.
  return cyan.a < 0 && cyan.b < 0 && magenta.a > 0 && yellow.b > 0 && red.a + red.b > 0 && green.a < 0 &&
         blue.b < 0 && blue.L >= black.L && std::fabs(black.a) < 20 && std::fabs(black.b) < 20;
}

bool LooksLike3(const CSARecord* record, const double inputs[7][3]) {
  LabPoint p[7];
  for (int i = 0; i < 7; ++i) p[i] = LabOf(*record, inputs[i][0], inputs[i][1], inputs[i][2], 0);
  return SevenColours(p);
}

double WhiteY(const CSARecord* record) { return record->whitePoint[1]; }

constexpr CSAEvaluationHooks kHooks{&EvaluateCSADecode, &EvaluateCSAToXYZ, &WhiteY};

}  // namespace

// A sampled procedure holds 256 values spread evenly from min to max, joined by straight lines.
// Over 0..1, x = 0.5 gives p = 127.5, halfway between samples 127 and 128. The index stops at 254,
// so x = max reads samples 254 and 255 with fraction 1.
double EvaluateCSADecode(const CSADecodeProc* proc, double min, double max, double x) {
  const double c = std::fmin(std::fmax(x, min), max);
  if (proc->kind == QOR_CSA_DECODE_IDENTITY) return c;
  if (proc->kind != QOR_CSA_DECODE_SAMPLED || proc->samples == nullptr) ThrowQORError(QOR_ERR_PARM);
  const double* s = proc->samples;
  if (!(min < max)) return s[0];
  const double p = (c - min) / (max - min) * 255;
  const uint64_t i = CellIndex(p, 254);
  return s[i] + (s[i + 1] - s[i]) * (p - double(i));
}

// The two strings are neighbours along the outermost input, weighted by fi. Inside a string, 3
// bytes lead to the next point along fk and the stride to the next along fj. Neighbours are read
// even at fraction 0, so the caller must keep them in bounds.
double InterpolateCSATable3(const uint8_t* const* entry, uint64_t offset, uint64_t stride, double fi, double fj,
                            double fk) {
  double plane[2];
  for (int n = 0; n < 2; ++n) {
    const uint8_t* s = entry[n];
    const double atJ = Lerp(s[offset], s[offset + 3], fk);
    const double nextJ = Lerp(s[offset + stride], s[offset + stride + 3], fk);
    plane[n] = Lerp(atJ, nextJ, fj);
  }
  return Lerp(plane[0], plane[1], fi) / 255;
}

double InterpolateCSATable4(const uint8_t* const* const* entry, uint64_t j, uint64_t offset, uint64_t stride,
                            double fi, double fj, double fk, double fl) {
  // entry[0] + j is itself a pair of neighbouring strings, so a row is an ordinary three-input
  // lookup with the second input outermost.
  const double row0 = InterpolateCSATable3(entry[0] + j, offset, stride, fj, fk, fl);
  const double row1 = InterpolateCSATable3(entry[1] + j, offset, stride, fj, fk, fl);
  return Lerp(row0, row1, fi);
}

void EvaluateCSAToXYZ(const CSARecord* record, double xyz[3], uint8_t normalised, double in0, double in1,
                      double in2, double in3) {
  const CSARecord& r = *record;
  const double in[4] = {in0, in1, in2, in3};
  double abc[3] = {0, 0, 0};
  switch (r.type) {
    case QOR_CSA_BASED_A:
    case QOR_CSA_BASED_ABC: {
      const int n = r.type == QOR_CSA_BASED_A ? 1 : 3;
      for (int c = 0; c < n; ++c) {
        const double lo = r.rangeABC[2 * c], hi = r.rangeABC[2 * c + 1];
        abc[c] = normalised ? in[c] * (hi - lo) + lo : in[c];
      }
      break;
    }
    case QOR_CSA_BASED_DEF:
    case QOR_CSA_BASED_DEFG: {
      const int n = r.type == QOR_CSA_BASED_DEF ? 3 : 4;
      double decoded[4] = {0, 0, 0, 0};
      for (int c = 0; c < n; ++c) {
        const double lo = r.rangeDEFG[2 * c], hi = r.rangeDEFG[2 * c + 1];
        decoded[c] = EvaluateCSADecode(&r.decodeDEFG[c], lo, hi, normalised ? in[c] * (hi - lo) + lo : in[c]);
      }
      LookUpTable(r, decoded, abc);
      break;
    }
    default: ThrowQORError(QOR_ERR_PARM);
  }
  // For type A the other two components stay 0, so the first three entries of matrixABC decide the
  // result.
  const int abcChannels = r.type == QOR_CSA_BASED_A ? 1 : 3;
  for (int c = 0; c < abcChannels; ++c)
    abc[c] = EvaluateCSADecode(&r.decodeABC[c], r.rangeABC[2 * c], r.rangeABC[2 * c + 1], abc[c]);
  const double* m = r.matrixABC;
  double lmn[3];
  // Matrices are stored by column, as in PostScript: m[0..2] is what A adds to L, M and N, m[3..5]
  // what B adds.
  for (int c = 0; c < 3; ++c) lmn[c] = abc[0] * m[c] + abc[1] * m[3 + c] + abc[2] * m[6 + c];
  for (int c = 0; c < 3; ++c)
    lmn[c] = EvaluateCSADecode(&r.decodeLMN[c], r.rangeLMN[2 * c], r.rangeLMN[2 * c + 1], lmn[c]);
  const double* n = r.matrixLMN;
  for (int c = 0; c < 3; ++c) {
    const double v = lmn[0] * n[c] + lmn[1] * n[3 + c] + lmn[2] * n[6 + c];
    // A NaN is not below 0 and passes through; the Near comparisons of the recognisers then fail
    // on it.
    xyz[c] = v < 0 ? 0 : v;
  }
}

bool IsUnitRange3(const double range[6]) noexcept {
  for (int c = 0; c < 3; ++c)
    if (!Near(range[2 * c], 0) || !Near(range[2 * c + 1], 1)) return false;
  return true;
}

bool IsIdentityMatrix3(const double m[9]) noexcept {
  for (int i = 0; i < 9; ++i)
    if (!Near(m[i], i % 4 == 0 ? 1 : 0)) return false;
  return true;
}

// Compares sampled procedures with y = x at evenly spaced points, so one need not be marked as an
// identity to count as one. An unknown kind throws instead of returning false.
bool AreCSADecodesIdentity(const CSADecodeProc procs[3], const double ranges[6]) {
  for (int c = 0; c < 3; ++c) {
    if (procs[c].kind == QOR_CSA_DECODE_IDENTITY) continue;
    if (procs[c].kind != QOR_CSA_DECODE_SAMPLED) ThrowQORError(QOR_ERR_PARM);
    const double lo = ranges[2 * c], hi = ranges[2 * c + 1];
    for (int i = 0; i < 255; ++i) {
      const double x = lo + i / 255.0 * (hi - lo);
      if (!Near(EvaluateCSADecode(&procs[c], lo, hi, x), x)) return false;
    }
  }
  return true;
}

// Accepts a space where an input alone drives its own coordinate in a straight line and leaves the
// other two at 0. If the three inputs at their tops give X = 0.96, the first at half range must
// give (0.48, 0, 0). A gamma curve or a mixing matrix fails.
bool IsCSAXYZ(const CSARecord* record) {
  const CSARecord& r = *record;
  if (r.type != QOR_CSA_BASED_ABC) return false;
  for (int c = 0; c < 3; ++c)
    if (r.rangeABC[2 * c] != 0 || !(r.rangeABC[2 * c] < r.rangeABC[2 * c + 1])) return false;
  double white[3];
  EvaluateCSAToXYZ(record, white, 1, 1, 1, 1, 0);
  for (int i = 0; i <= 255; ++i) {
    const double t = i / 255.0;
    for (int axis = 0; axis < 3; ++axis) {
      double in[3] = {0, 0, 0}, xyz[3];
      in[axis] = t;
      EvaluateCSAToXYZ(record, xyz, 1, in[0], in[1], in[2], 0);
      for (int c = 0; c < 3; ++c)
        if (!Near(xyz[c], c == axis ? t * white[c] : 0)) return false;
    }
  }
  return true;
}

bool LooksLikeRGB(const CSARecord* record) {
  static constexpr double kInputs[7][3] = {{0, 1, 1}, {1, 0, 1}, {1, 1, 0}, {1, 0, 0},
                                           {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
  return LooksLike3(record, kInputs);
}

// The probes are rough luma and colour-difference fractions with 0.5 as neutral: black is (0, 0.5,
// 0.5), and red is dark with the third input at its top.
bool LooksLikeYCbCr(const CSARecord* record) {
  static constexpr double kInputs[7][3] = {{0.7, 0.7, 0.0}, {0.4, 0.8, 0.9}, {0.9, 0.0, 0.6}, {0.3, 0.3, 1.0},
                                           {0.6, 0.2, 0.1}, {0.1, 1.0, 0.4}, {0.0, 0.5, 0.5}};
  return LooksLike3(record, kInputs);
}

bool LooksLikeCMYK(const CSARecord* record) {
  static constexpr double kInputs[8][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 1, 1, 0},
                                           {1, 0, 1, 0}, {1, 1, 0, 0}, {0, 0, 0, 1}, {1, 1, 1, 1}};
  LabPoint p[8];
  for (int i = 0; i < 8; ++i) p[i] = LabOf(*record, kInputs[i][0], kInputs[i][1], kInputs[i][2], kInputs[i][3]);
  // Blue's lightness is compared with full ink, black's hue with K alone.
  LabPoint seven[7] = {p[0], p[1], p[2], p[3], p[4], p[5], p[6]};
  seven[6].L = p[7].L;
  return SevenColours(seven);
}

bool CoversFullLabRange(const CSARecord* record) noexcept {
  const CSARecord& r = *record;
  if (r.type != QOR_CSA_BASED_ABC && r.type != QOR_CSA_BASED_DEF) return false;
  const double* g = r.type == QOR_CSA_BASED_ABC ? r.rangeABC : r.rangeDEFG;
  return g[0] <= 0.0001 && g[1] >= 99.9999 && g[2] <= -127.9999 && g[4] <= -127.9999 && g[3] >= 126.9999 &&
         g[5] >= 126.9999;
}

void CSALabRanges(const CSARecord* record, double labRanges[6]) noexcept {
  const double* g = record->type == QOR_CSA_BASED_ABC ? record->rangeABC : record->rangeDEFG;
  static constexpr double kLimits[6] = {0, 100, -128, 127, -128, 127};
  for (int c = 0; c < 3; ++c) {
    labRanges[2 * c] = std::fmax(g[2 * c], kLimits[2 * c]);
    labRanges[2 * c + 1] = std::fmin(g[2 * c + 1], kLimits[2 * c + 1]);
  }
}

bool IsCSALab(const CSARecord* record, const double labRanges[6]) {
  const CSARecord& r = *record;
  static constexpr double kLabMatrix[9] = {1, 1, 1, 1, 0, 0, 0, 0, -1};
  // A space with the usual PostScript Lab layout has LMN ranges of 0..1 that clip saturated
  // colours, so points beyond them are skipped: L = 100 with a = 127 needs 1 + 127 / 500 = 1.254.
  // A space with another layout has to match at all 125 grid points.
  bool structural = r.type == QOR_CSA_BASED_ABC && CoversFullLabRange(record) && IsUnitRange3(r.rangeLMN) &&
                    IsIdentityMatrix3(r.matrixLMN);
  for (int i = 0; structural && i < 9; ++i) structural = Near(r.matrixABC[i], kLabMatrix[i]);
  const double* w = r.whitePoint;
  for (int i = 0; i <= 4; ++i)
    for (int j = 0; j <= 4; ++j)
      for (int k = 0; k <= 4; ++k) {
        const double L = labRanges[0] + i / 4.0 * (labRanges[1] - labRanges[0]);
        const double a = labRanges[2] + j / 4.0 * (labRanges[3] - labRanges[2]);
        const double b = labRanges[4] + k / 4.0 * (labRanges[5] - labRanges[4]);
        if (structural) {
          const double f[3] = {(L + 16) / 116 + a / 500, (L + 16) / 116, (L + 16) / 116 - b / 200};
          bool outside = false;
          for (int c = 0; c < 3; ++c) outside |= f[c] < r.rangeLMN[2 * c] || f[c] > r.rangeLMN[2 * c + 1];
          if (outside) continue;
        }
        double xyz[3];
        EvaluateCSAToXYZ(record, xyz, 0, L, a, b, 0);
        // (L + 16) / 116 + a / 500 is the f of a lightness L + 116 / 500 * a, hence 0.232;
        // likewise 116 / 200 gives 0.58. The limit at 0 matches the evaluation, which raises
        // negative XYZ to 0.
        const double expected[3] = {LStarToY(std::fmax(0.0, L + 0.232 * a)) * w[0], LStarToY(L) * w[1],
                                    LStarToY(std::fmax(0.0, L - 0.58 * b)) * w[2]};
        for (int c = 0; c < 3; ++c)
          if (!Near(xyz[c], expected[c])) return false;
      }
  return true;
}

// Tries candidate colours and keeps the one of greatest Y. If none has a positive Y the output
// stays zero, so a caller has to test it before dividing. On a tie the earlier candidate stays.
void EstimateCSAWhitePoint(const CSARecord* record, double out[3]) {
  const CSARecord& r = *record;
  out[0] = out[1] = out[2] = 0;
  double best[3] = {0, 0, 0};
  const auto consider = [&](uint8_t normalised, double a, double b, double c, double d) {
    double xyz[3];
    EvaluateCSAToXYZ(record, xyz, normalised, a, b, c, d);
    if (xyz[1] > best[1])
      for (int i = 0; i < 3; ++i) best[i] = xyz[i];
  };
  static constexpr double kLevels[3] = {0, 0.5, 1};
  switch (r.type) {
    case QOR_CSA_BASED_A:
      // A grey scale may run either way, so both ends are tried.
      consider(1, 0, 0, 0, 0);
      consider(1, 1, 0, 0, 0);
      break;
    case QOR_CSA_BASED_ABC:
    case QOR_CSA_BASED_DEF: {
      double lab[6];
      CSALabRanges(record, lab);
      if (IsCSALab(record, lab)) {
        consider(0, 100, 0, 0, 0);
      } else if (LooksLikeYCbCr(record)) {
        consider(1, 1, 128 / 255.0, 128 / 255.0, 0);
      } else {
        // Nothing is assumed about the direction of the channels: the 27 combinations include (1,
        // 1, 1), white of an additive space, and (0, 0, 0), white of a subtractive one.
        for (double a : kLevels)
          for (double b : kLevels)
            for (double c : kLevels) consider(1, a, b, c, 0);
      }
      break;
    }
    case QOR_CSA_BASED_DEFG:
      for (double a : kLevels)
        for (double b : kLevels)
          for (double c : kLevels)
            for (double d : kLevels) consider(1, a, b, c, d);
      break;
    default: return;
  }
  for (int i = 0; i < 3; ++i) out[i] = best[i];
}

void InstallCSAEvaluationHooks() noexcept { SetCSAEvaluationHooks(&kHooks); }
