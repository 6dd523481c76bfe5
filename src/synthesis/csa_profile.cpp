/*
 * Builds an ICC profile from a PostScript colour space record. The device space is settled first
 * by probing the record; at absolute colorimetric its white is then scaled to D50, and the first
 * form that fits is taken: matrix and curves, grey, Lab, or a lut. A lut is copied from the
 * record's own table when its encoding matches an ICC one, and is otherwise sampled. The chosen
 * form adds its tags to one builder, and a shared last step adds the description and makes the
 * profile. Tags refer to local data, so that data has to outlive the making.
 */
#include "synthesis/csa_profile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "icc/bradford.h"
#include "icc/lstar.h"
#include "icc/matrix3x4.h"
#include "icc/signatures.h"
#include "profile/basic_tags.h"
#include "profile/curve_tag_writers.h"
#include "profile/engine_buffer.h"
#include "profile/profile_builder.h"
#include "profile/qor_profile.h"
#include "profile/text_tag_writers.h"
#include "profile/transform_tag.h"
#include "runtime/qor_crc.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_ref.h"
#include "runtime/qor_string.h"
#include "synthesis/colorant_tags.h"
#include "synthesis/csa_evaluation.h"

namespace {

constexpr double kD50[3] = {0.964202880859375, 1.0, 0.82489013671875};
constexpr double kTolerance = 0.0001;

bool Near(double a, double b) noexcept { return std::fabs(a - b) < kTolerance; }

// A PostScript-order 3x3 (columns in sequence) as a 3x4 row matrix.
void PostScriptMatrix(double out[12], const double m[9]) noexcept { Matrix3x3To3x4(out, m); }

uint32_t DeviceSpace(const CSARecord& r) {
  switch (r.type) {
    case QOR_CSA_BASED_A: return FourCC("GRAY");
    case QOR_CSA_BASED_ABC:
      if (IsCSAXYZ(&r)) return FourCC("XYZ ");
      [[fallthrough]];
    case QOR_CSA_BASED_DEF:
      if (LooksLikeRGB(&r)) return FourCC("RGB ");
      if (LooksLikeYCbCr(&r)) return FourCC("YCbr");
      return FourCC("3CLR");
    case QOR_CSA_BASED_DEFG: return LooksLikeCMYK(&r) ? FourCC("CMYK") : FourCC("4CLR");
    default: ThrowQORError(QOR_ERR_PARM);
  }
}

// The D50 constants are whole multiples of 1/32768 (31595 and 27030 for X and Z), so a default
// media white passes through unchanged.
double RoundTo32768(double v) noexcept { return std::round(v * 32768.0) / 32768.0; }

uint16_t U16Rounded(double v) noexcept { return uint16_t(std::clamp(std::round(v), 0.0, 65535.0)); }

// Whether every pair of the ranges is 0..1.
bool UnitPairs(const double* ranges, int n) noexcept {
  for (int c = 0; c < n; ++c)
    if (!Near(ranges[2 * c], 0) || !Near(ranges[2 * c + 1], 1)) return false;
  return true;
}

// A decode procedure of kind 5 whose value is x - minimum: the offset it adds, in *shift.
bool IsPureShift(const CSADecodeProc& p, double lo, double hi, double* shift) {
  if (p.kind == QOR_CSA_DECODE_IDENTITY) {
    *shift = 0;
    return true;
  }
  if (p.kind != QOR_CSA_DECODE_SAMPLED) return false;
  for (int i = 0; i <= 255; ++i) {
    const double x = lo + i / 255.0 * (hi - lo);
    if (!Near(EvaluateCSADecode(&p, lo, hi, x), x - lo)) return false;
  }
  *shift = -lo;
  return true;
}

// The Lab encoding test of a DEF(G) table: its ABC stage turns (i/4, j/4, k/4) into the XYZ
// of Lab (25 i, 64 j - 128, 64 k - 128).
bool TableEncodesLab(const CSARecord& record) {
  // Retyping the copy as ABC bypasses the table, so the grid values stand for raw table output.
  // The ABC decodes are replaced by identities because BuildCSALutTags carries them into the
  // output curves; left in, they would be counted twice. The point (2, 2, 2) stands for Lab (50,
  // 0, 0).
  CSARecord abc = record;
  abc.type = QOR_CSA_BASED_ABC;
  for (CSADecodeProc& p : abc.decodeABC) p = CSADecodeProc{QOR_CSA_DECODE_IDENTITY, nullptr};
  const double* w = record.whitePoint;
  for (int i = 0; i <= 4; ++i)
    for (int j = 0; j <= 4; ++j)
      for (int k = 0; k <= 4; ++k) {
        const double L = 25.0 * i, a = 64.0 * j - 128, b = 64.0 * k - 128;
        double xyz[3];
        EvaluateCSAToXYZ(&abc, xyz, 0, i / 4.0, j / 4.0, k / 4.0, 0);
        const double expected[3] = {LStarToY(std::fmax(0.0, L + 0.232 * a)) * w[0], LStarToY(L) * w[1],
                                    LStarToY(std::fmax(0.0, L - 0.58 * b)) * w[2]};
        for (int c = 0; c < 3; ++c)
          if (!Near(xyz[c], expected[c])) return false;
      }
  return true;
}

bool TableEncodesXYZ(const CSARecord& r) {
  // The ICC 16-bit XYZ encoding puts 1.0 at 32768, so full scale is 65535 / 32768. A table value
  // of 1 has to mean just that for the bytes to be copied without conversion.
  static constexpr double kScale = 1.999969482421875;
  if (!IsIdentityMatrix3(r.matrixABC) || !AreCSADecodesIdentity(r.decodeLMN, r.rangeLMN)) return false;
  for (int i = 0; i < 9; ++i)
    if (!Near(r.matrixLMN[i], i % 4 == 0 ? kScale : 0)) return false;
  return true;
}

// Engine memory for one lut's curves and table, freed with the scope.
struct LutBlocks {
  // Make returns raw, unfilled memory, and the pointers stay valid until the scope ends. A throw
  // halfway through building a lut frees what was allocated so far.
  explicit LutBlocks(QORGlobals* e) : engine(e) {}
  ~LutBlocks() {
    for (void* b : blocks) engine->Free(b);
  }
  template <class T>
  T* Make(uint64_t count) {
    blocks.push_back(engine->Allocate(count * sizeof(T)));
    return static_cast<T*>(blocks.back());
  }
  QORGlobals* engine;
  std::vector<void*> blocks;
};

}  // namespace

// Tries to express the space as one curve per channel followed by a single matrix. False means
// that it does not fit, and out may then be partly written. In the last of the three cases the
// curves point into samples, which the caller must keep as long as it uses out.
bool ExtractCSAMatrixTRC(const CSARecord& r, uint32_t space, CSAMatrixTRC& out, double samples[768]) {
  constexpr CSADecodeProc kIdentity{QOR_CSA_DECODE_IDENTITY, nullptr};
  if (space == FourCC("XYZ ")) {
    double white[3];
    EvaluateCSAToXYZ(&r, white, 1, 1, 1, 1, 0);
    ClearMatrix3x4(out.matrix);
    for (int c = 0; c < 3; ++c) {
      out.curves[c] = kIdentity;
      out.maxima[c] = 1.0;
      // Entries 0, 5 and 10 are the diagonal of the 3x4 matrix. The input at its top gives
      // white[c], so dividing by the top gives the gain per unit: 0.96 over a range of 0..2 is
      // 0.48.
      out.matrix[5 * c] = white[c] / r.rangeABC[2 * c + 1];
    }
    return true;
  }
  if ((space != FourCC("RGB ") && space != FourCC("3CLR")) || r.type != QOR_CSA_BASED_ABC ||
      !IsUnitRange3(r.rangeABC))
    return false;
  double lmn[12], abc[12];
  PostScriptMatrix(lmn, r.matrixLMN);
  PostScriptMatrix(abc, r.matrixABC);
  // With the ABC stage doing nothing, the LMN decodes act on separate channels and can serve as
  // the curves. A mixing matrixABC ahead of them would rule that out.
  if (AreCSADecodesIdentity(r.decodeABC, r.rangeABC) && IsIdentityMatrix3(r.matrixABC) && IsUnitRange3(r.rangeLMN)) {
    for (int c = 0; c < 3; ++c) out.curves[c] = r.decodeLMN[c];
    CopyMatrix3x4(out.matrix, lmn);
  } else if (AreCSADecodesIdentity(r.decodeLMN, r.rangeLMN)) {
    for (int c = 0; c < 3; ++c) out.curves[c] = r.decodeABC[c];
    MultiplyMatrix3x4(out.matrix, lmn, abc);
  } else {
    // Here the LMN stage merely adds a constant s after matrix M. Since M x + s = M (x +
    // inverse(M) s), the constant moves in front of the matrix and into the sampled curves, and
    // the two matrices can be merged. A singular matrixABC has no such form.
    double shift[3];
    for (int c = 0; c < 3; ++c)
      if (!IsPureShift(r.decodeLMN[c], r.rangeLMN[2 * c], r.rangeLMN[2 * c + 1], &shift[c])) return false;
    double inverse[12];
    CopyMatrix3x4(inverse, abc);
    if (!InvertMatrix3x4(inverse)) return false;
    ApplyMatrix3x4Vec(inverse, shift);
    for (int c = 0; c < 3; ++c) {
      const double lo = r.rangeABC[2 * c], hi = r.rangeABC[2 * c + 1];
      double* s = samples + 256 * c;
      for (int i = 0; i < 256; ++i) s[i] = EvaluateCSADecode(&r.decodeABC[c], lo, hi, lo + i / 255.0 * (hi - lo)) + shift[c];
      out.curves[c] = CSADecodeProc{QOR_CSA_DECODE_SAMPLED, s};
    }
    MultiplyMatrix3x4(out.matrix, lmn, abc);
  }
  // The TRC tags store each curve divided by its maximum; the column it feeds takes the
  // factor back.
  for (int c = 0; c < 3; ++c) {
    // Both ends are looked at because a falling curve has its larger value at 0.
    out.maxima[c] = std::max(EvaluateCSADecode(&out.curves[c], 0, 1, 0), EvaluateCSADecode(&out.curves[c], 0, 1, 1));
    // Refuses a curve too small to divide by sensibly; the negated test also catches NaN.
    if (!(out.maxima[c] >= 0.1)) return false;
    for (int row = 0; row < 3; ++row) out.matrix[4 * row + c] *= out.maxima[c];
  }
  return true;
}

QORProfile* AddCSADescriptionAndMakeProfile(QORGlobals*, CProfileBuilder& builder, QORString* description) {
  if (description != nullptr && description->HasASCII()) {
    CDescriptionTag desc(description, nullptr);
    builder.AddTag(&desc);
    return builder.MakeProfile();
  }
  // With no usable text, the profile is made once without a description, its bytes are
  // checksummed, and the number goes into the name of the second, described profile. The builder's
  // tags are therefore used twice, and the header must be final before this point.
  uint32_t checksum;
  {
    QORRef<QORProfile> plain(builder.MakeProfile());
    std::vector<uint8_t> bytes(plain->Size());
    plain->ReadData(0, plain->Size(), bytes.data());
    QORCRC crc;
    crc.Update(bytes.data(), bytes.size());
    checksum = crc.Value();
  }
  char text[64];
  std::snprintf(text, sizeof text, "Profile %u from PostScript CSA", checksum);
  CDescriptionTag desc(nullptr, text);
  builder.AddTag(&desc);
  return builder.MakeProfile();
}

// Copies the record's table into a lut instead of resampling it. A null return comes before the
// builder is touched, so the caller can go on to sample the space with the same builder. A missing
// string or a table too large throws instead.
QORProfile* BuildCSALutTags(QORGlobals* engine, const CSARecord& r, CProfileBuilder& builder, uint32_t space,
                            QORString* description) {
  if (r.type != QOR_CSA_BASED_DEF && r.type != QOR_CSA_BASED_DEFG) return nullptr;
  const int n = r.type == QOR_CSA_BASED_DEF ? 3 : 4;
  if (!UnitPairs(r.rangeDEFG, n) || !UnitPairs(r.rangeHIJK, n) || !IsUnitRange3(r.rangeABC)) return nullptr;
  const int32_t m = r.tableSize[0];
  // The lut takes one grid size for its inputs, so a table with unequal sides cannot be copied.
  for (int d = 1; d < n; ++d)
    if (r.tableSize[d] != m) return nullptr;
  // The lut formats keep the grid size in one byte.
  if (m < 2 || m > 255) ThrowQORError(QOR_ERR_PARM);
  const bool lab = TableEncodesLab(r);
  if (!lab && !TableEncodesXYZ(r)) return nullptr;
  if (!lab) builder.header.pcs = FourCC("XYZ ");

  CTransformTagParams params(engine);
  params.inputSpace = space;
  params.outputSpace = lab ? FourCC("Lab ") : FourCC("XYZ ");
  params.inputChannels = uint32_t(n);
  params.outputChannels = 3;
  LutBlocks blocks(engine);
  for (int c = 0; c < n; ++c) {
    uint16_t* e = blocks.Make<uint16_t>(256);
    const CSADecodeProc& p = r.decodeDEFG[c];
    if (p.kind == QOR_CSA_DECODE_SAMPLED && p.samples != nullptr)
      for (int i = 0; i < 256; ++i) e[i] = U16Rounded(p.samples[i] * 65535);
    else
      for (int i = 0; i < 256; ++i) e[i] = uint16_t(257 * i);
    params.inputCurves[c] = CurveRecord{2, 256, e};
  }
  const bool wide = !lab || r.tablePrecision == 2;
  uint64_t nodes = 1;
  for (int d = 0; d < n; ++d) nodes *= uint64_t(m);
  // A node takes 6 bytes at 16 bits, and the total has to fit 32 bits; 8-bit tables are held to
  // the same limit. With four inputs the largest grid that passes is 163, at 4235470566 bytes.
  if (6 * nodes > 0xFFFFFFFFull) ThrowQORError(QOR_ERR_PARM);
  const uint64_t values = 3 * nodes;
  // Strings in order: the first input varies slowest, as in the lut's table.
  const uint64_t stringBytes = 3ull * uint64_t(m) * uint64_t(m);
  const uint64_t strings = values / stringBytes;
  const auto stringAt = [&](uint64_t s) -> const uint8_t* {
    // For four inputs the running number splits into the first two inputs: with m = 9, string 20
    // is [2][2].
    const uint8_t* p = n == 3 ? r.tableDEF[s] : r.tableDEFG[s / uint64_t(m)][s % uint64_t(m)];
    if (p == nullptr) ThrowQORError(QOR_ERR_PARM);
    return p;
  };
  if ((n == 3 && r.tableDEF == nullptr) || (n == 4 && r.tableDEFG == nullptr)) ThrowQORError(QOR_ERR_PARM);
  if (wide) {
    uint16_t* t = blocks.Make<uint16_t>(values);
    for (uint64_t s = 0; s < strings; ++s) {
      const uint8_t* bytes = stringAt(s);
      // The 16-bit Lab encoding of a lut puts L = 100 at 0xFF00, which is 255 * 256, while XYZ
      // uses the full scale, 255 * 257 = 65535. Swapping the factors would shift the colours
      // slightly.
      for (uint64_t b = 0; b < stringBytes; ++b) t[s * stringBytes + b] = uint16_t(bytes[b] * (lab ? 256 : 257));
    }
    params.clut = t;
    params.precision = 2;
  } else {
    uint8_t* t = blocks.Make<uint8_t>(values);
    for (uint64_t s = 0; s < strings; ++s) std::memcpy(t + s * stringBytes, stringAt(s), stringBytes);
    params.clut = t;
    params.precision = 1;
  }
  params.gridPoints = uint32_t(m);
  for (int c = 0; c < 3; ++c) {
    uint16_t* e = blocks.Make<uint16_t>(256);
    // A table value v means 256 v - 128 for a and b, but the 8-bit Lab encoding reads e as 255 e -
    // 128, so e = v * 256 / 255. For v = 0.5 that gives 128 / 255, exactly neutral. Values pushed
    // past 1 are limited by U16Rounded.
    const double s = lab && c > 0 ? 256.0 / 255.0 : 1.0;
    const CSADecodeProc& p = r.decodeABC[c];
    for (int i = 0; i < 256; ++i) {
      const double y = p.kind == QOR_CSA_DECODE_SAMPLED && p.samples != nullptr ? p.samples[i] : i / 255.0;
      e[i] = U16Rounded(y * s * 65535);
    }
    params.outputCurves[c] = CurveRecord{2, 256, e};
  }
  CTransformTag a2b0(FourCC("A2B0"));
  a2b0.SetParams(params);
  builder.AddTag(&a2b0);
  return AddCSADescriptionAndMakeProfile(engine, builder, description);
}

QORProfile* BuildProfileFromCSA(QORGlobals* engine, const CSARecord& record, uint32_t intent,
                                QORString* description) {
  // A working copy, because the white scaling below changes matrixLMN and the caller's record must
  // stay as it is.
  CSARecord r = record;
  const uint32_t space = DeviceSpace(r);

  // At absolute colorimetric the space's own white lands on D50 through MatrixLMN and is
  // kept as the media white; that scaling is the one adaptation of the space.
  double white[3] = {kD50[0], kD50[1], kD50[2]};
  bool scaledToD50 = false;
  if (intent == 3 && space != FourCC("XYZ ")) {
    double e[3];
    EstimateCSAWhitePoint(&r, e);
    if (e[0] > 0 && e[1] > 0 && e[2] > 0) {
      for (int c = 0; c < 3; ++c) {
        // Entries c, 3 + c and 6 + c feed output c, so one factor scales that coordinate. An
        // estimated X of 0.95 gives about 1.015, which brings the white to D50's 0.9642.
        const double f = kD50[c] / e[c];
        for (int k = 0; k < 3; ++k) r.matrixLMN[3 * k + c] *= f;
        white[c] = e[c];
      }
      scaledToD50 = true;
    }
  }
  double adapt[12];
  // The matrix already leads to D50, so a Bradford step on top would adapt the space twice.
  if (scaledToD50) {
    static constexpr double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    Matrix3x3To3x4(adapt, kIdentity);
  } else if (!MakeBradfordAdaptation(adapt, r.whitePoint, kD50)) {
    ThrowQORError(QOR_ERR_PARM);
  }

  enum class Form { kMatrixTRC, kGray, kFullLab, kPartialLab, kLut };
  CSAMatrixTRC mtrc{};
  double curveSamples[768];
  double labRanges[6] = {};
  Form form = Form::kLut;
  if (ExtractCSAMatrixTRC(r, space, mtrc, curveSamples)) {
    form = Form::kMatrixTRC;
  } else if (r.type == QOR_CSA_BASED_A) {
    form = Form::kGray;
  } else if (r.type == QOR_CSA_BASED_ABC || r.type == QOR_CSA_BASED_DEF) {
    CSALabRanges(&r, labRanges);
    if (IsCSALab(&r, labRanges)) form = CoversFullLabRange(&r) ? Form::kFullLab : Form::kPartialLab;
  }

  uint32_t deviceClass = FourCC("scnr"), colorSpace = space, pcs = FourCC("Lab ");
  switch (form) {
    case Form::kMatrixTRC:
      deviceClass = space == FourCC("RGB ") ? FourCC("mntr") : FourCC("scnr");
      pcs = FourCC("XYZ ");
      break;
    case Form::kGray:
      deviceClass = FourCC("prtr");
      pcs = FourCC("XYZ ");
      break;
    case Form::kFullLab: deviceClass = FourCC("spac"), colorSpace = FourCC("Lab "); break;
    case Form::kPartialLab: colorSpace = FourCC("Lab "); break;
    case Form::kLut: break;
  }
  CProfileBuilder builder(engine, deviceClass, colorSpace, pcs, intent);
  // The time of day would otherwise enter the checksum that names an undescribed profile, and the
  // name would change from one run to the next.
  builder.header.hour = builder.header.minute = builder.header.second = 0;
  builder.header.manufacturer = 0;

  char copyright[64];
  std::snprintf(copyright, sizeof copyright, "Copyright %4d Tolvo Systems Incorporated", builder.header.year);
  CCopyrightTag cprt(copyright);
  builder.AddTag(&cprt);
  CXYZTag wtpt(FourCC("wtpt"));
  wtpt.X = RoundTo32768(white[0]);
  wtpt.Y = RoundTo32768(white[1]);
  wtpt.Z = RoundTo32768(white[2]);
  builder.AddTag(&wtpt);

  // Tag objects of every form live until the profile is made.
  CTRCTag trc[3] = {CTRCTag(FourCC("rTRC")), CTRCTag(FourCC("gTRC")), CTRCTag(FourCC("bTRC"))};
  std::optional<ColorantTags> colorants;
  CTRCTag kTRC(FourCC("kTRC"));
  CTransformTag labLut(FourCC("A2B0"), form == Form::kFullLab ? FourCC("B2A0") : 0);
  CTransformTag sampled(FourCC("A2B0"));
  // Kept outside the switch because labLut holds pointers to these curves until the profile is
  // made.
  uint8_t limits[3][256];
  CurveRecord limitCurves[3];

  switch (form) {
    case Form::kMatrixTRC: {
      double m[12];
      // The space's own matrix acts first and the adaptation second, so the colorants come out
      // relative to D50.
      MultiplyMatrix3x4(m, adapt, mtrc.matrix);
      QuantizeMatrix3x4(m, 65536.0);
      for (int c = 0; c < 3; ++c) {
        trc[c].decode = &mtrc.curves[c];
        trc[c].decodeScale = mtrc.maxima[c];
        builder.AddTag(&trc[c]);
      }
      colorants.emplace(builder, m);
      break;
    }
    case Form::kGray:
      kTRC.colorSpace = &r;
      builder.AddTag(&kTRC);
      break;
    case Form::kFullLab:
    case Form::kPartialLab:
      labLut.bytesPerEntry = 1;
      labLut.inputEntries = labLut.outputEntries = 256;
      labLut.inputSpace = labLut.outputSpace = FourCC("Lab ");
      if (form == Form::kPartialLab) {
        // Range limits in 8-bit Lab codes: a top L of 80 becomes 204 and a lowest a of -100
        // becomes 28. Codes outside the limits are then held at the nearer one.
        const double lo[3] = {labRanges[0] * 255 / 100, labRanges[2] + 128, labRanges[4] + 128};
        const double hi[3] = {labRanges[1] * 255 / 100, labRanges[3] + 128, labRanges[5] + 128};
        for (int c = 0; c < 3; ++c) {
          for (int i = 0; i < 256; ++i) limits[c][i] = uint8_t(std::clamp(double(i), lo[c], hi[c]) + 0.5);
          limitCurves[c] = CurveRecord{1, 256, limits[c]};
          labLut.inputCurves[c] = &limitCurves[c];
        }
      }
      builder.AddTag(&labLut);
      break;
    case Form::kLut: {
      // A result here is a finished profile. On null the builder is still as it was, and the
      // sampled table below takes over.
      if (QORProfile* table = BuildCSALutTags(engine, r, builder, space, description)) return table;
      const uint32_t inputs = r.type == QOR_CSA_BASED_DEFG ? 4 : 3;
      sampled.inputSpace = space;
      sampled.outputSpace = FourCC("Lab ");
      sampled.inputChannels = inputs;
      sampled.outputChannels = 3;
      if (r.tablePrecision != 2) {
        sampled.bytesPerEntry = 1;
        sampled.inputEntries = sampled.outputEntries = 256;
      }
      // Falls back to 11 points for four inputs, 14641 nodes, and to 33 for three, 35937 nodes, so
      // the table stays moderate in size.
      const uint32_t grid = r.gridPoints >= 3 && r.gridPoints <= 64 ? r.gridPoints : (inputs == 4 ? 11 : 33);
      for (uint32_t d = 0; d < 4; ++d) sampled.gridPoints[d] = d < inputs ? grid : 1;
      sampled.colorSpace = &r;
      // Evaluation gives XYZ relative to the space's own white; the sampled table needs this
      // matrix to reach D50.
      CopyMatrix3x4(sampled.colorSpaceMatrix, adapt);
      builder.AddTag(&sampled);
      break;
    }
  }
  return AddCSADescriptionAndMakeProfile(engine, builder, description);
}
