/*
 * Builds a set of small ICC profiles with known colour behaviour and saves each as a file, with
 * Little CMS doing the encoding. The maths at the top converts between sRGB, XYZ and Lab and
 * models a four-ink press, which a damped solver inverts. Sampler callbacks turn that maths into
 * grid values, pipelines wrap the grids in curves and matrices, and a switch over the fixture kind
 * chooses the profile to make. WriteFixtureProfile drives this chain and closes the profile
 * afterwards. When Little CMS is not compiled in, the names and the press model remain, but
 * writing a profile throws.
 */
#include "lcms_fixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "qor/fourcc.h"

#if defined(QOR_HAVE_LCMS2)
#include <lcms2.h>
#endif

namespace {

// --- Colour maths shared by the samplers (D50, sRGB primaries adapted by Bradford) ---

constexpr double kD50[3] = {0.9642, 1.0, 0.8249};
constexpr double kRgbToXYZ[3][3] = {
    {0.4360747, 0.3850649, 0.1430804},
    {0.2225045, 0.7168786, 0.0606169},
    {0.0139322, 0.0971045, 0.7141733},
};

// Adjugate divided by the determinant, with no test for a zero determinant, so the caller must
// rule out a singular matrix first, as SolveCmy does. Entries of m are still read after out has
// been partly written, so the two must be different arrays.
void Invert3x3(const double m[3][3], double out[3][3]) {
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  out[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
  out[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
  out[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
  out[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
  out[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
  out[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
  out[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
  out[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
  out[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
}

// The output must not be the input vector, since row 1 still needs v[0] after out[0] is stored.
void MulVec(const double m[3][3], const double v[3], double out[3]) {
  for (int r = 0; r < 3; ++r) out[r] = m[r][0] * v[0] + m[r][1] * v[1] + m[r][2] * v[2];
}

// The input is clamped first, so values outside 0..1 act as the nearest end. The two branches meet
// at the limit: 0.04045 / 12.92 is about 0.0031308, the switch point of SrgbEncode.
double SrgbDecode(double v) {
  v = std::clamp(v, 0.0, 1.0);
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
double SrgbEncode(double v) {
  v = std::clamp(v, 0.0, 1.0);
  return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

// The cube root above the limit joins a straight line below it. At t = 216/24389 the line gives (8
// + 16) / 116 = 6/29, the cube root of the same t, and that is why LabFInv switches at 6/29.
double LabF(double t) { return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16) / 116; }
double LabFInv(double f) {
  return f > 6.0 / 29.0 ? f * f * f : (116 * f - 16) * 27.0 / 24389.0;
}

void XYZToLab(const double xyz[3], double lab[3]) {
  const double fx = LabF(xyz[0] / kD50[0]), fy = LabF(xyz[1] / kD50[1]), fz = LabF(xyz[2] / kD50[2]);
  lab[0] = 116 * fy - 16;
  lab[1] = 500 * (fx - fy);
  lab[2] = 200 * (fy - fz);
}
// Undoes XYZToLab by getting fy from L first, then fx = fy + a/500 and fz = fy - b/200. Both
// functions must divide and multiply by the same white, kD50.
void LabToXYZ(const double lab[3], double xyz[3]) {
  const double fy = (lab[0] + 16) / 116;
  xyz[0] = LabFInv(fy + lab[1] / 500) * kD50[0];
  xyz[1] = LabFInv(fy) * kD50[1];
  xyz[2] = LabFInv(fy - lab[2] / 200) * kD50[2];
}

void RgbToXYZ(const double rgb[3], double xyz[3]) {
  const double lin[3] = {SrgbDecode(rgb[0]), SrgbDecode(rgb[1]), SrgbDecode(rgb[2])};
  MulVec(kRgbToXYZ, lin, xyz);
}
// The inverse is worked out from kRgbToXYZ on each call, so both directions follow a change to
// that matrix. Colours outside sRGB give linear values below 0 or above 1, which SrgbEncode clips
// channel by channel.
void XYZToRgb(const double xyz[3], double rgb[3]) {
  double inv[3][3], lin[3];
  Invert3x3(kRgbToXYZ, inv);
  MulVec(inv, xyz, lin);
  for (int i = 0; i < 3; ++i) rgb[i] = SrgbEncode(lin[i]);
}

// --- The press model ---
//
// A broad-band subtractive model: white paper reflects three bands (R, G, B); each ink at
// coverage t, after a mid-tone dot gain t + 0.4 t (1 - t), lets through a band the fraction
// 1 - t' (1 - T), with T the ink's band transmittance below. The band reflectances multiply,
// are turned into XYZ with the sRGB/D50 matrix and into Lab relative to the paper, which
// is what the colorimetric A2B tables of a v2 profile hold (the paper's own XYZ is 'wtpt').
constexpr double kInkBands[4][3] = {
    {0.08, 0.62, 0.92},  // cyan
    {0.88, 0.10, 0.55},  // magenta
    {0.96, 0.90, 0.07},  // yellow
    {0.05, 0.05, 0.06},  // black
};
// Used for the white point only. PressBands starts from 1.0 and not from these values, so changing
// them moves 'wtpt' but leaves the Lab tables as they are.
constexpr double kPaperBands[3] = {0.93, 0.92, 0.87};

// With cyan at 0.5 the gain gives 0.5 + 0.4 * 0.25 = 0.6, so the red band passes 1 - 0.6 * (1 -
// 0.08) = 0.448. The gain term vanishes at 0 and 1, which keeps bare paper and solid ink exact.
void PressBands(const double ink[4], double bands[3]) {
  for (int b = 0; b < 3; ++b) bands[b] = 1.0;
  for (int i = 0; i < 4; ++i) {
    const double t = std::clamp(ink[i], 0.0, 1.0);
    const double g = t + 0.4 * t * (1 - t);
    for (int b = 0; b < 3; ++b) bands[b] *= 1 - g * (1 - kInkBands[i][b]);
  }
}

void PaperXYZ(double xyz[3]) { MulVec(kRgbToXYZ, kPaperBands, xyz); }

// Plain Euclidean distance in Lab. The tolerances 0.01, 0.5 and 2.0 used by the solver and its
// callers are in this unit.
double DeltaE(const double a[3], const double b[3]) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                   (a[2] - b[2]) * (a[2] - b[2]));
}

// Cyan, magenta and yellow for a Lab target at a fixed black, by damped Gauss-Newton.
double SolveCmy(const double target[3], double k, double cmy[3]) {
  // Black stays at k throughout; only the first three entries move. The error can only fall from
  // this mid-tone start, because a trial is kept only when it is better.
  double ink[4] = {0.5, 0.5, 0.5, k};
  double lab[3];
  PressInkToLab(ink, lab);
  double err = DeltaE(lab, target);
  // Ends on one of four conditions: the error is at most 0.01, 40 rounds have run, the Jacobian is
  // singular, or no step helps. A target the inks cannot reach leaves with a larger error, which
  // the callers use as a measure of how far off it is.
  for (int iter = 0; iter < 40 && err > 0.01; ++iter) {
    double jac[3][3];
    for (int j = 0; j < 3; ++j) {
      double probe[4] = {ink[0], ink[1], ink[2], k};
      // The probe steps towards the middle of the range, so it stays inside 0..1. Stepping from
      // 1.0 to 1.0001 would be clamped by PressBands and give a zero derivative.
      const double h = probe[j] > 0.5 ? -1e-4 : 1e-4;
      probe[j] += h;
      double l2[3];
      PressInkToLab(probe, l2);
      for (int r = 0; r < 3; ++r) jac[r][j] = (l2[r] - lab[r]) / h;
    }
    const double det = jac[0][0] * (jac[1][1] * jac[2][2] - jac[1][2] * jac[2][1]) -
                       jac[0][1] * (jac[1][0] * jac[2][2] - jac[1][2] * jac[2][0]) +
                       jac[0][2] * (jac[1][0] * jac[2][1] - jac[1][1] * jac[2][0]);
    // This test has to come before Invert3x3, which divides by the same determinant.
    if (std::fabs(det) < 1e-12) break;
    double inv[3][3], step[3];
    Invert3x3(jac, inv);
    const double diff[3] = {target[0] - lab[0], target[1] - lab[1], target[2] - lab[2]};
    MulVec(inv, diff, step);
    double scale = 1.0;
    bool improved = false;
    // Tries the full step, then 1/2, 1/4 and so on down to 1/32, and takes the first one that
    // lowers the error. Clamping the trial keeps the inks in range, and it can also turn a good
    // step into a bad one, which the shorter steps then make up for.
    for (int tries = 0; tries < 6 && !improved; ++tries, scale *= 0.5) {
      double trial[4] = {std::clamp(ink[0] + scale * step[0], 0.0, 1.0),
                         std::clamp(ink[1] + scale * step[1], 0.0, 1.0),
                         std::clamp(ink[2] + scale * step[2], 0.0, 1.0), k};
      double l2[3];
      PressInkToLab(trial, l2);
      const double e2 = DeltaE(l2, target);
      if (e2 < err) {
        // Ink, Lab and error must be updated together, because the next Jacobian takes its
        // differences from lab at the current ink.
        std::copy(trial, trial + 3, ink);
        std::copy(l2, l2 + 3, lab);
        err = e2;
        improved = true;
      }
    }
    if (!improved) break;
  }
  std::copy(ink, ink + 3, cmy);
  return err;
}

// Lab -> CMYK with grey-component replacement starting at `gcrStart` of the common part.
double PressLabToInk(const double lab[3], double gcrStart, double ink[4]) {
  double cmy0[3];
  const double e0 = SolveCmy(lab, 0.0, cmy0);
  const double grey = std::min({cmy0[0], cmy0[1], cmy0[2]});
  // With gcrStart 0.3, a grey part of 0.65 gives (0.65 - 0.3) / 0.7 = 0.5 black, and 0.3 or less
  // gives none. gcrStart must be below 1, or the division fails.
  const double k = std::clamp((grey - gcrStart) / (1 - gcrStart), 0.0, 1.0);
  if (k > 0) {
    double cmy1[3];
    const double e1 = SolveCmy(lab, k, cmy1);
    // Black is accepted if it costs at most 0.5 in Lab distance. Otherwise the three-ink answer is
    // used with black at 0.
    if (e1 <= e0 + 0.5) {
      ink[0] = cmy1[0], ink[1] = cmy1[1], ink[2] = cmy1[2], ink[3] = k;
      return e1;
    }
  }
  ink[0] = cmy0[0], ink[1] = cmy0[1], ink[2] = cmy0[2], ink[3] = 0;
  return e0;
}

}  // namespace

// Has to agree with the solver, which inverts this very function by numerical differences.
void PressInkToLab(const double cmyk[4], double lab[3]) {
  double bands[3];
  PressBands(cmyk, bands);
  // Relative to the paper: bare paper (all bands 1) maps to the D50 white.
  static const double kOnes[3] = {1, 1, 1};
  double xyz[3], white[3];
  MulVec(kRgbToXYZ, bands, xyz);
  MulVec(kRgbToXYZ, kOnes, white);
  double rel[3];
  // The Z row of the matrix sums to about 0.8252 while kD50 has 0.8249, so dividing by the
  // matrix's own white is what makes zero ink come out as exactly L 100, a 0, b 0, up to rounding.
  for (int i = 0; i < 3; ++i) rel[i] = xyz[i] / white[i] * kD50[i];
  XYZToLab(rel, lab);
}

// Kept by hand. A new kind also needs a name in FixtureKindName and a case in MakeProfileOf.
std::vector<FixtureKind> AllFixtureKinds() {
  return {FixtureKind::kMatrixRgbV2,  FixtureKind::kMatrixRgbV4,    FixtureKind::kGrayV2,
          FixtureKind::kGrayV4,       FixtureKind::kLabIdentityV2,  FixtureKind::kLabIdentityV4,
          FixtureKind::kXYZIdentityV4, FixtureKind::kLut8RgbLab,    FixtureKind::kLut16RgbLab,
          FixtureKind::kLut8RgbXYZ,   FixtureKind::kLut16RgbXYZ,    FixtureKind::kLutAtoBRgbLab,
          FixtureKind::kLutAtoBRgbXYZ, FixtureKind::kMpeRgbXYZ,     FixtureKind::kAbstractLabV2,
          FixtureKind::kAbstractLabV4, FixtureKind::kDeviceLinkV2,  FixtureKind::kDeviceLinkV4,
          FixtureKind::kCmykPress};
}

// The result becomes the file name in WriteFixtureProfile, so two kinds must not share a name or
// one file would overwrite the other.
const char* FixtureKindName(FixtureKind kind) {
  switch (kind) {
    case FixtureKind::kMatrixRgbV2: return "matrix_rgb_v2";
    case FixtureKind::kMatrixRgbV4: return "matrix_rgb_v4";
    case FixtureKind::kGrayV2: return "gray_v2";
    case FixtureKind::kGrayV4: return "gray_v4";
    case FixtureKind::kLabIdentityV2: return "lab_identity_v2";
    case FixtureKind::kLabIdentityV4: return "lab_identity_v4";
    case FixtureKind::kXYZIdentityV4: return "xyz_identity_v4";
    case FixtureKind::kLut8RgbLab: return "lut8_rgb_lab";
    case FixtureKind::kLut16RgbLab: return "lut16_rgb_lab";
    case FixtureKind::kLut8RgbXYZ: return "lut8_rgb_xyz";
    case FixtureKind::kLut16RgbXYZ: return "lut16_rgb_xyz";
    case FixtureKind::kLutAtoBRgbLab: return "lutatob_rgb_lab";
    case FixtureKind::kLutAtoBRgbXYZ: return "lutatob_rgb_xyz";
    case FixtureKind::kMpeRgbXYZ: return "mpe_rgb_xyz";
    case FixtureKind::kAbstractLabV2: return "abstract_lab_v2";
    case FixtureKind::kAbstractLabV4: return "abstract_lab_v4";
    case FixtureKind::kDeviceLinkV2: return "device_link_v2";
    case FixtureKind::kDeviceLinkV4: return "device_link_v4";
    case FixtureKind::kCmykPress: return "cmyk_press";
  }
  return "unknown";
}

#if !defined(QOR_HAVE_LCMS2)

// Lets a caller find out in advance that WriteFixtureProfile can only throw in this build.
bool LcmsFixturesAvailable() { return false; }

std::string WriteFixtureProfile(FixtureKind, const std::string&) {
  throw std::runtime_error("test support built without Little CMS");
}

#else

bool LcmsFixturesAvailable() { return true; }

namespace {

// Closes the profile on normal return and on an exception alike. A null handle is skipped.
struct ProfileHolder {
  cmsHPROFILE h = nullptr;
  ~ProfileHolder() {
    if (h) cmsCloseProfile(h);
  }
};

// Being noreturn, it can end MakeProfileOf without a value to return.
[[noreturn]] void Fail(const char* what) {
  throw std::runtime_error(std::string("Little CMS fixture: ") + what);
}

// Hands the pointer back, so a Little CMS call can be wrapped where its result is used and a null
// turns into an exception at once.
template <typename T>
T* Check(T* p, const char* what) {
  if (!p) Fail(what);
  return p;
}

void CheckOk(cmsBool ok, const char* what) {
  if (!ok) Fail(what);
}

void WriteTexts(cmsHPROFILE h, const char* description) {
  cmsMLU* desc = Check(cmsMLUalloc(nullptr, 1), "mlu");
  cmsMLU* cprt = Check(cmsMLUalloc(nullptr, 1), "mlu");
  cmsMLUsetASCII(desc, "en", "US", description);
  cmsMLUsetASCII(cprt, "en", "US", "No copyright, test fixture");
  // cmsWriteTag keeps its own copy of the data, so both texts can be freed right after. They are
  // freed before the result is checked, so that a failed write does not leak them.
  const bool ok = cmsWriteTag(h, cmsSigProfileDescriptionTag, desc) &&
                  cmsWriteTag(h, cmsSigCopyrightTag, cprt);
  cmsMLUfree(desc);
  cmsMLUfree(cprt);
  CheckOk(ok, "text tags");
}

cmsHPROFILE NewProfile(double version, cmsProfileClassSignature cls, cmsColorSpaceSignature space,
                       cmsColorSpaceSignature pcs, const char* description) {
  cmsHPROFILE h = Check(cmsCreateProfilePlaceholder(nullptr), "placeholder");
  // The version must be set before any tag is written, since Little CMS picks the tag type from
  // it: pipelines become lut8 or lut16 at 2.1 but lutAtoB or lutBtoA at 4.3, and texts change form
  // as well.
  cmsSetProfileVersion(h, version);
  cmsSetDeviceClass(h, cls);
  cmsSetColorSpace(h, space);
  cmsSetPCS(h, pcs);
  cmsSetHeaderRenderingIntent(h, INTENT_PERCEPTUAL);
  WriteTexts(h, description);
  return h;
}

void WriteWhite(cmsHPROFILE h, const cmsCIEXYZ* white) {
  CheckOk(cmsWriteTag(h, cmsSigMediaWhitePointTag, white), "wtpt");
}

// Takes ownership of the pipeline.
void WritePipeline(cmsHPROFILE h, cmsTagSignature sig, cmsPipeline* p) {
  // The tag holds a copy, so the pipeline is freed whether or not the write worked, and only then
  // is the result checked.
  const cmsBool ok = cmsWriteTag(h, sig, p);
  cmsPipelineFree(p);
  CheckOk(ok, "pipeline tag");
}

// The pipeline owns the stage from here on and frees it with itself, so callers must not free it.
// A null stage is caught here, which lets callers pass an allocation directly.
void AddStage(cmsPipeline* p, cmsStage* s) {
  CheckOk(cmsPipelineInsertStage(p, cmsAT_END, Check(s, "stage")), "insert stage");
}

// Samples f at evenly spaced points from 0 to 1, both ends included, so entries must be at least
// 2. Two entries of Linear give 0 and 65535, which is an exact identity by interpolation.
cmsToneCurve* TableCurve(int entries, double (*f)(double)) {
  std::vector<cmsUInt16Number> t(static_cast<size_t>(entries));
  for (int i = 0; i < entries; ++i) {
    t[size_t(i)] = cmsUInt16Number(std::lround(std::clamp(f(double(i) / (entries - 1)), 0.0, 1.0) * 65535));
  }
  return Check(cmsBuildTabulatedToneCurve16(nullptr, cmsUInt32Number(entries), t.data()), "curve");
}

// A stage of three tabulated curves from per-channel functions.
cmsStage* CurveStage(int channels, int entries, double (*f)(double)) {
  // Room for four channels at most. The stage duplicates the curves, so these are freed here.
  cmsToneCurve* c[4] = {};
  for (int i = 0; i < channels; ++i) c[i] = TableCurve(entries, f);
  cmsStage* s = cmsStageAllocToneCurves(nullptr, cmsUInt32Number(channels), c);
  for (int i = 0; i < channels; ++i) cmsFreeToneCurve(c[i]);
  return s;
}

double Pow22(double x) { return std::pow(x, 2.2); }
double Linear(double x) { return x; }
// An S-shaped bend that leaves 0, 0.5 and 1 in place: 0.25 becomes 0.30 and 0.75 becomes 0.70. Its
// slope stays positive, so the curve remains invertible.
double SoftS(double x) { return x + 0.05 * std::sin(2 * M_PI * x); }

// kLab is the v2 16-bit encoding and kLabV4 the v4 one. They differ slightly: L 100 is 0xFF00 in
// v2 and 0xFFFF in v4, and a = 0 is 0x8000 against 0x8080. The choice must match the profile
// version, or 0xFF00 would be read as L 99.6.
enum class Pcs { kLab, kLabV4, kXYZ };

void EncodePcs(Pcs pcs, const double v[3], cmsUInt16Number out[3]) {
  if (pcs == Pcs::kXYZ) {
    cmsCIEXYZ xyz = {v[0], v[1], v[2]};
    cmsFloat2XYZEncoded(out, &xyz);
  } else {
    cmsCIELab lab = {v[0], v[1], v[2]};
    if (pcs == Pcs::kLab)
      cmsFloat2LabEncodedV2(out, &lab);
    else
      cmsFloat2LabEncoded(out, &lab);
  }
}

void DecodePcs(Pcs pcs, const cmsUInt16Number in[3], double v[3]) {
  if (pcs == Pcs::kXYZ) {
    cmsCIEXYZ xyz;
    cmsXYZEncoded2Float(&xyz, in);
    v[0] = xyz.X, v[1] = xyz.Y, v[2] = xyz.Z;
  } else {
    cmsCIELab lab;
    if (pcs == Pcs::kLab)
      cmsLabEncoded2FloatV2(&lab, in);
    else
      cmsLabEncoded2Float(&lab, in);
    v[0] = lab.L, v[1] = lab.a, v[2] = lab.b;
  }
}

// CLUT samplers for RGB luts whose device side is sRGB-encoded.
struct RgbCargo {
  // Must agree with the connection space and version given to NewProfile, because the samplers
  // encode or decode by it.
  Pcs pcs;
  bool tables = false;         // the grid follows Pow22 input tables
  const double* diag = nullptr;  // the grid follows a diagonal lut16 matrix on encoded XYZ
};

// Little CMS calls a sampler once for each grid node, with the node's coordinates as 16-bit
// values. Returning 0 would stop the sampling and make it fail, so the samplers here return 1.
int SampleRgbToPcs(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
  const RgbCargo& c = *static_cast<const RgbCargo*>(cargo);
  double rgb[3];
  for (int i = 0; i < 3; ++i) {
    rgb[i] = in[i] / 65535.0;
    // The curve in front of the grid has already applied Pow22, so a node at 0.5 is reached by a
    // device value of 0.5^(1/2.2), about 0.73. Undoing the curve here stores the colour of that
    // device value.
    if (c.tables) rgb[i] = std::pow(rgb[i], 1 / 2.2);
  }
  double xyz[3];
  RgbToXYZ(rgb, xyz);
  if (c.pcs == Pcs::kXYZ) {
    EncodePcs(c.pcs, xyz, out);
  } else {
    double lab[3];
    XYZToLab(xyz, lab);
    EncodePcs(c.pcs, lab, out);
  }
  return 1;
}

int SamplePcsToRgb(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
  const RgbCargo& c = *static_cast<const RgbCargo*>(cargo);
  double v[3], xyz[3], rgb[3];
  cmsUInt16Number pcs[3] = {in[0], in[1], in[2]};
  if (c.diag) {
    // The matrix stage has already scaled the encoded XYZ, so the node is divided back before
    // decoding. The X node at 65535 stands for an encoded X of 65535 * 0.9642, about 63189.
    for (int i = 0; i < 3; ++i) pcs[i] = cmsUInt16Number(std::lround(std::clamp(in[i] / c.diag[i], 0.0, 65535.0)));
  }
  DecodePcs(c.pcs, pcs, v);
  if (c.pcs == Pcs::kXYZ)
    std::copy(v, v + 3, xyz);
  else
    LabToXYZ(v, xyz);
  XYZToRgb(xyz, rgb);
  for (int i = 0; i < 3; ++i) out[i] = cmsUInt16Number(std::lround(std::clamp(rgb[i], 0.0, 1.0) * 65535));
  return 1;
}

// Makes a pipeline of a single grid with the same number of nodes on each axis, so 4 inputs at 9
// nodes mean 6561 sampler calls. The cargo is needed only during this call and may be a local of
// the caller.
cmsPipeline* ClutPipeline(int in, int out, int grid, cmsSAMPLER16 sampler, void* cargo) {
  cmsPipeline* p = Check(cmsPipelineAlloc(nullptr, cmsUInt32Number(in), cmsUInt32Number(out)), "pipeline");
  cmsStage* clut = Check(cmsStageAllocCLut16bit(nullptr, cmsUInt32Number(grid), cmsUInt32Number(in),
                                                cmsUInt32Number(out), nullptr),
                         "clut");
  CheckOk(cmsStageSampleCLut16bit(clut, sampler, cargo, 0), "sample clut");
  AddStage(p, clut);
  return p;
}

// RGB device luts (lut8 / lut16 in v2): A2B0 with gamma input tables before the grid,
// B2A0 with identity tables (256 output entries); the XYZ lut16 B2A0 has a matrix too.
cmsHPROFILE MakeRgbLutProfile(bool eightBit, Pcs pcs) {
  const bool xyz = pcs == Pcs::kXYZ;
  cmsHPROFILE h = NewProfile(2.1, cmsSigOutputClass, cmsSigRgbData, xyz ? cmsSigXYZData : cmsSigLabData,
                             eightBit ? (xyz ? "lut8 RGB XYZ" : "lut8 RGB Lab")
                                      : (xyz ? "lut16 RGB XYZ" : "lut16 RGB Lab"));
  WriteWhite(h, cmsD50_XYZ());
  RgbCargo cargo{pcs, true};
  cmsPipeline* a2b = Check(cmsPipelineAlloc(nullptr, 3, 3), "pipeline");
  // The lut8 format stores curves of exactly 256 entries, so even the identity curves below use
  // that size in the 8-bit case. lut16 allows other sizes.
  AddStage(a2b, CurveStage(3, eightBit ? 256 : 1024, Pow22));
  cmsStage* clut = Check(cmsStageAllocCLut16bit(nullptr, eightBit ? 9 : 17, 3, 3, nullptr), "clut");
  CheckOk(cmsStageSampleCLut16bit(clut, SampleRgbToPcs, &cargo, 0), "sample");
  AddStage(a2b, clut);
  AddStage(a2b, CurveStage(3, eightBit ? 256 : 2, Linear));
  // Makes Little CMS write lut8 instead of lut16 for this v2 profile, so it must be set before the
  // tag is written.
  if (eightBit) cmsPipelineSetSaveAs8bitsFlag(a2b, TRUE);
  WritePipeline(h, cmsSigAToB0Tag, a2b);

  // Matrices of lut16 apply to XYZ input only.
  static const double kDiag[3] = {1 / 0.9642, 1.0, 1 / 0.8249};
  RgbCargo back{pcs};
  cmsPipeline* b2a = Check(cmsPipelineAlloc(nullptr, 3, 3), "pipeline");
  if (xyz && !eightBit) {
    const double m[9] = {kDiag[0], 0, 0, 0, kDiag[1], 0, 0, 0, kDiag[2]};
    AddStage(b2a, cmsStageAllocMatrix(nullptr, 3, 3, m, nullptr));
    // Tells the sampler about the matrix just added. The two must go together: the scaling brings
    // the D50 white to the same encoded value, 32768, on all three axes.
    back.diag = kDiag;
  }
  AddStage(b2a, CurveStage(3, eightBit ? 256 : 2, Linear));
  cmsStage* clut2 = Check(cmsStageAllocCLut16bit(nullptr, eightBit ? 9 : 17, 3, 3, nullptr), "clut");
  CheckOk(cmsStageSampleCLut16bit(clut2, SamplePcsToRgb, &back, 0), "sample");
  AddStage(b2a, clut2);
  AddStage(b2a, CurveStage(3, 256, Linear));
  if (eightBit) cmsPipelineSetSaveAs8bitsFlag(b2a, TRUE);
  WritePipeline(h, cmsSigBToA0Tag, b2a);
  return h;
}

// v4 lutAtoB / lutBtoA.
int SampleNearIdentity(const cmsUInt16Number in[], cmsUInt16Number out[], void*) {
  for (int i = 0; i < 3; ++i) {
    const double x = in[i] / 65535.0;
    // Each channel is bent a little by the next one, so the grid is not separable. With both at
    // 0.5 the result is 0.5 + 0.02 = 0.52, while 0 and 1 stay put.
    const double y = x + 0.02 * std::sin(M_PI * in[(i + 1) % 3] / 65535.0) * x * (1 - x) * 4;
    out[i] = cmsUInt16Number(std::lround(std::clamp(y, 0.0, 1.0) * 65535));
  }
  return 1;
}

// The Lab variant uses only curves and a grid; the XYZ variant also carries a matrix and M curves.
// Both must use v4 encodings.
cmsHPROFILE MakeLutAtoBProfile(bool xyz) {
  cmsHPROFILE h = NewProfile(4.3, cmsSigOutputClass, cmsSigRgbData, xyz ? cmsSigXYZData : cmsSigLabData,
                             xyz ? "lutAtoB RGB XYZ" : "lutAtoB RGB Lab");
  WriteWhite(h, cmsD50_XYZ());
  if (!xyz) {
    RgbCargo to{Pcs::kLabV4, true};
    cmsPipeline* a2b = Check(cmsPipelineAlloc(nullptr, 3, 3), "pipeline");
    AddStage(a2b, CurveStage(3, 256, Pow22));
    cmsStage* clut = Check(cmsStageAllocCLut16bit(nullptr, 11, 3, 3, nullptr), "clut");
    CheckOk(cmsStageSampleCLut16bit(clut, SampleRgbToPcs, &to, 0), "sample");
    AddStage(a2b, clut);
    AddStage(a2b, CurveStage(3, 2, Linear));
    WritePipeline(h, cmsSigAToB0Tag, a2b);

    RgbCargo back{Pcs::kLabV4};
    cmsPipeline* b2a = Check(cmsPipelineAlloc(nullptr, 3, 3), "pipeline");
    AddStage(b2a, CurveStage(3, 2, Linear));
    cmsStage* clut2 = Check(cmsStageAllocCLut16bit(nullptr, 17, 3, 3, nullptr), "clut");
    CheckOk(cmsStageSampleCLut16bit(clut2, SamplePcsToRgb, &back, 0), "sample");
    AddStage(b2a, clut2);
    // This curve follows the grid, and SamplePcsToRgb does not compensate for it, so a device
    // value of 0.25 leaves B2A0 as 0.30.
    AddStage(b2a, CurveStage(3, 256, SoftS));
    WritePipeline(h, cmsSigBToA0Tag, b2a);
    return h;
  }
  // XYZ: A curves (sRGB decode), a near-identity grid, M curves, matrix, B curves.
  const double enc = 32768.0 / 65535.0;
  double m[9], off[3] = {0, 0, 0};
  // Encoded XYZ puts 1.0 at 32768 of 65535, so the matrix is scaled by that ratio. White, with Y =
  // 1, leaves it as about 0.50001.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m[r * 3 + c] = kRgbToXYZ[r][c] * enc;
  cmsPipeline* a2b = Check(cmsPipelineAlloc(nullptr, 3, 3), "pipeline");
  AddStage(a2b, CurveStage(3, 1024, SrgbDecode));
  cmsStage* clut = Check(cmsStageAllocCLut16bit(nullptr, 5, 3, 3, nullptr), "clut");
  CheckOk(cmsStageSampleCLut16bit(clut, SampleNearIdentity, nullptr, 0), "sample");
  AddStage(a2b, clut);
  AddStage(a2b, CurveStage(3, 2, Linear));
  AddStage(a2b, cmsStageAllocMatrix(nullptr, 3, 3, m, off));
  AddStage(a2b, CurveStage(3, 2, Linear));
  WritePipeline(h, cmsSigAToB0Tag, a2b);

  double inv[3][3], mi[9];
  Invert3x3(kRgbToXYZ, inv);
  // The inverse has to divide by the same ratio, so that an encoded Y of about 0.50001 counts as
  // 1.0 again.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) mi[r * 3 + c] = inv[r][c] / enc;
  cmsPipeline* b2a = Check(cmsPipelineAlloc(nullptr, 3, 3), "pipeline");
  // The elements run in the reverse order of the A2B side: B curves, matrix, M curves, grid, A
  // curves. The grid bends the same way in both directions, so a round trip comes back close to
  // its start but not exactly.
  AddStage(b2a, CurveStage(3, 2, Linear));
  AddStage(b2a, cmsStageAllocMatrix(nullptr, 3, 3, mi, off));
  AddStage(b2a, CurveStage(3, 1024, SrgbEncode));
  cmsStage* clut2 = Check(cmsStageAllocCLut16bit(nullptr, 3, 3, 3, nullptr), "clut");
  CheckOk(cmsStageSampleCLut16bit(clut2, SampleNearIdentity, nullptr, 0), "sample");
  AddStage(b2a, clut2);
  AddStage(b2a, CurveStage(3, 2, Linear));
  WritePipeline(h, cmsSigBToA0Tag, b2a);
  return h;
}

// Multi-process elements: float curve sets with formula and sampled segments, matrices and
// float grids.
cmsToneCurve* SegmentedDecode() {
  // Samples at steps of 1/32. Little CMS copies them when it builds the curve, so a local array is
  // enough.
  float samples[33];
  for (int i = 0; i < 33; ++i) samples[i] = float(SrgbDecode(i / 32.0));
  cmsCurveSegment seg[3] = {};
  seg[0].x0 = -1e22f;
  seg[0].x1 = 0.0f;
  seg[0].Type = 6;  // (a x + b)^g + c with a = b = c = 0: constant 0
  seg[0].Params[0] = 1;
  seg[1].x0 = 0.0f;
  seg[1].x1 = 1.0f;
  seg[1].Type = 0;
  seg[1].nGridPoints = 33;
  seg[1].SampledPoints = samples;
  seg[2].x0 = 1.0f;
  seg[2].x1 = 1e22f;
  seg[2].Type = 6;  // identity beyond 1
  seg[2].Params[0] = 1;
  seg[2].Params[1] = 1;
  return Check(cmsBuildSegmentedToneCurve(nullptr, 3, seg), "segmented curve");
}

// A pure power, whereas SegmentedDecode samples the sRGB curve, so the two are only near inverses.
// Negative input gives 0, and values above 1 continue along the power curve without clipping.
cmsToneCurve* SegmentedEncode() {
  cmsCurveSegment seg[2] = {};
  seg[0].x0 = -1e22f;
  seg[0].x1 = 0.0f;
  seg[0].Type = 6;
  seg[0].Params[0] = 1;
  seg[1].x0 = 0.0f;
  seg[1].x1 = 1e22f;
  seg[1].Type = 6;  // x^(1/2.2)
  seg[1].Params[0] = 1 / 2.2;
  seg[1].Params[1] = 1;
  return Check(cmsBuildSegmentedToneCurve(nullptr, 2, seg), "segmented curve");
}

int SampleFloatNearIdentity(const cmsFloat32Number in[], cmsFloat32Number out[], void*) {
  for (int i = 0; i < 3; ++i) {
    const double x = in[i];
    // Fixed at 0 and 1 and bent in between by the previous channel: 0.5 becomes 0.50375 when that
    // channel is 1. There is no clamp, as the grid holds floats.
    out[i] = float(x + 0.03 * x * (1 - x) * (in[(i + 2) % 3] - 0.5));
  }
  return 1;
}

cmsStage* CurveSetStage(cmsToneCurve* (*make)()) {
  cmsToneCurve* c[3] = {make(), make(), make()};
  cmsStage* s = cmsStageAllocToneCurves(nullptr, 3, c);
  for (cmsToneCurve* x : c) cmsFreeToneCurve(x);
  return s;
}

cmsHPROFILE MakeMpeProfile() {
  cmsHPROFILE h = NewProfile(4.3, cmsSigDisplayClass, cmsSigRgbData, cmsSigXYZData, "MPE RGB XYZ");
  WriteWhite(h, cmsD50_XYZ());
  double m[9], off[3] = {0, 0, 0};
  // Unlike the lutAtoB matrix, this one is not scaled by the 16-bit XYZ ratio, since these
  // elements work on floating-point values.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m[r * 3 + c] = kRgbToXYZ[r][c];
  cmsPipeline* d2b = Check(cmsPipelineAlloc(nullptr, 3, 3), "pipeline");
  AddStage(d2b, CurveSetStage(SegmentedDecode));
  AddStage(d2b, cmsStageAllocMatrix(nullptr, 3, 3, m, off));
  cmsStage* clut = Check(cmsStageAllocCLutFloat(nullptr, 3, 3, 3, nullptr), "clut");
  CheckOk(cmsStageSampleCLutFloat(clut, SampleFloatNearIdentity, nullptr, 0), "sample");
  AddStage(d2b, clut);
  WritePipeline(h, cmsSigDToB0Tag, d2b);

  double inv[3][3], mi[9];
  Invert3x3(kRgbToXYZ, inv);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) mi[r * 3 + c] = inv[r][c];
  cmsPipeline* b2d = Check(cmsPipelineAlloc(nullptr, 3, 3), "pipeline");
  AddStage(b2d, cmsStageAllocMatrix(nullptr, 3, 3, mi, off));
  AddStage(b2d, CurveSetStage(SegmentedEncode));
  cmsStage* clut2 = Check(cmsStageAllocCLutFloat(nullptr, 5, 3, 3, nullptr), "clut");
  CheckOk(cmsStageSampleCLutFloat(clut2, SampleFloatNearIdentity, nullptr, 0), "sample");
  AddStage(b2d, clut2);
  WritePipeline(h, cmsSigBToD0Tag, b2d);
  return h;
}

int SampleAbstract(const cmsUInt16Number in[], cmsUInt16Number out[], void*) {
  double lab[3];
  DecodePcs(Pcs::kLab, in, lab);
  // Lightness is squeezed towards the middle, 0 to 5, 50 to 50 and 100 to 95, and a and b grow by
  // a fifth. They are clamped to the encodable range, so a = 110 becomes 127 and not 132.
  const double edited[3] = {std::clamp(lab[0] * 0.9 + 5, 0.0, 100.0), std::clamp(lab[1] * 1.2, -128.0, 127.0),
                            std::clamp(lab[2] * 1.2, -128.0, 127.0)};
  EncodePcs(Pcs::kLab, edited, out);
  return 1;
}

// Hue turned by 10 degrees, chroma raised by a tenth (v4 Lab encoding).
int SampleAbstractV4(const cmsUInt16Number in[], cmsUInt16Number out[], void*) {
  double lab[3];
  DecodePcs(Pcs::kLabV4, in, lab);
  const double c = std::cos(10 * M_PI / 180), s = std::sin(10 * M_PI / 180);
  // For a = 50, b = 0 this gives about a = 54.2, b = 9.6. Lightness passes through unchanged.
  const double edited[3] = {lab[0], std::clamp(1.1 * (lab[1] * c - lab[2] * s), -128.0, 127.0),
                            std::clamp(1.1 * (lab[1] * s + lab[2] * c), -128.0, 127.0)};
  EncodePcs(Pcs::kLabV4, edited, out);
  return 1;
}

// The press profile.
struct PressCargo {
  // Handed on to PressLabToInk, so it must be below 1.
  double gcrStart;
};

int SamplePressForward(const cmsUInt16Number in[], cmsUInt16Number out[], void*) {
  const double ink[4] = {in[0] / 65535.0, in[1] / 65535.0, in[2] / 65535.0, in[3] / 65535.0};
  double lab[3];
  PressInkToLab(ink, lab);
  EncodePcs(Pcs::kLab, lab, out);
  return 1;
}

int SamplePressInverse(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
  double lab[3], ink[4];
  DecodePcs(Pcs::kLab, in, lab);
  PressLabToInk(lab, static_cast<const PressCargo*>(cargo)->gcrStart, ink);
  for (int i = 0; i < 4; ++i) out[i] = cmsUInt16Number(std::lround(std::clamp(ink[i], 0.0, 1.0) * 65535));
  return 1;
}

int SamplePressGamut(const cmsUInt16Number in[], cmsUInt16Number out[], void*) {
  double lab[3], ink[4];
  DecodePcs(Pcs::kLab, in, lab);
  // The inks are thrown away; only the remaining error counts. A distance above 2 marks the node
  // as out of gamut with 0xFFFF, and 0 means it can be printed.
  const double err = PressLabToInk(lab, 0.5, ink);
  out[0] = err > 2.0 ? 0xFFFF : 0;
  return 1;
}

cmsHPROFILE MakePressProfile() {
  cmsHPROFILE h = NewProfile(2.1, cmsSigOutputClass, cmsSigCmykData, cmsSigLabData, "Press CMYK ink model");
  double paper[3];
  PaperXYZ(paper);
  const cmsCIEXYZ white = {paper[0], paper[1], paper[2]};
  WriteWhite(h, &white);
  const cmsTagSignature a2b[3] = {cmsSigAToB0Tag, cmsSigAToB1Tag, cmsSigAToB2Tag};
  const cmsTagSignature b2a[3] = {cmsSigBToA0Tag, cmsSigBToA1Tag, cmsSigBToA2Tag};
  const double gcr[3] = {0.3, 0.5, 0.6};  // perceptual, colorimetric, saturation
  // The three forward tables are identical, as the press model has no intent. The inverse tables
  // differ only in where black starts: a later start keeps more grey in the three colour inks.
  for (int i = 0; i < 3; ++i) {
    WritePipeline(h, a2b[i], ClutPipeline(4, 3, 9, SamplePressForward, nullptr));
    PressCargo cargo{gcr[i]};
    WritePipeline(h, b2a[i], ClutPipeline(3, 4, 17, SamplePressInverse, &cargo));
  }
  WritePipeline(h, cmsSigGamutTag, ClutPipeline(3, 1, 17, SamplePressGamut, nullptr));
  return h;
}

cmsHPROFILE MakeDeviceLink(double version) {
  // Both source profiles must stay open while the transform is built, and the holders close them
  // on each way out, exceptions included.
  ProfileHolder press{MakePressProfile()};
  ProfileHolder srgb{Check(cmsCreate_sRGBProfile(), "sRGB")};
  // With the perceptual intent the press side goes through B2A0, so the link carries the black
  // start of 0.3.
  cmsHTRANSFORM t = Check(cmsCreateTransform(srgb.h, TYPE_RGB_16, press.h, TYPE_CMYK_16, INTENT_PERCEPTUAL,
                                             cmsFLAGS_NOCACHE),
                          "transform");
  cmsHPROFILE link = cmsTransform2DeviceLink(t, version, 0);
  // The link is a profile of its own, so the transform is deleted before the null check and does
  // not leak when that check throws.
  cmsDeleteTransform(t);
  Check(link, "device link");
  WriteTexts(link, version < 4 ? "Device link sRGB to press v2" : "Device link sRGB to press v4");
  return link;
}

// Returns an open profile that the caller must close.
cmsHPROFILE MakeProfileOf(FixtureKind kind) {
  cmsCIExyY d65;
  cmsWhitePointFromTemp(&d65, 6504);
  const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
  switch (kind) {
    case FixtureKind::kMatrixRgbV2: {
      // Three different curves on purpose of coverage within one profile: a 2.2 gamma, a
      // 1024-entry sRGB table and a 1.8 gamma. Equal RGB values therefore do not give neutral
      // colours.
      const double g22[1] = {2.2}, g18[1] = {1.8};
      cmsToneCurve* c[3] = {cmsBuildParametricToneCurve(nullptr, 1, g22), TableCurve(1024, SrgbDecode),
                            cmsBuildParametricToneCurve(nullptr, 1, g18)};
      cmsHPROFILE h = cmsCreateRGBProfile(&d65, &primaries, c);
      for (cmsToneCurve* x : c) cmsFreeToneCurve(x);
      Check(h, "RGB profile");
      // Set before the texts, so that they are written in their v2 form.
      cmsSetProfileVersion(h, 2.1);
      WriteTexts(h, "Matrix RGB v2");
      return h;
    }
    case FixtureKind::kMatrixRgbV4: {
      // Types 5, 4 and 3 in Little CMS numbering. Type 5 is type 4 with two added offsets; both
      // are 0 here, so red and green follow the same sRGB curve. Blue is (0.95 x + 0.05)^2.2,
      // which starts slightly above 0.
      const double p5[7] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045, 0, 0};
      const double p4[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
      const double p3[4] = {2.2, 0.95, 0.05, 0.0};
      cmsToneCurve* c[3] = {cmsBuildParametricToneCurve(nullptr, 5, p5), cmsBuildParametricToneCurve(nullptr, 4, p4),
                            cmsBuildParametricToneCurve(nullptr, 3, p3)};
      cmsHPROFILE h = cmsCreateRGBProfile(&d65, &primaries, c);
      for (cmsToneCurve* x : c) cmsFreeToneCurve(x);
      Check(h, "RGB profile");
      WriteTexts(h, "Matrix RGB v4");
      return h;
    }
    case FixtureKind::kGrayV2:
    case FixtureKind::kGrayV4: {
      const bool v4 = kind == FixtureKind::kGrayV4;
      const double g22[1] = {2.2};
      const double p4[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
      cmsToneCurve* c = v4 ? cmsBuildParametricToneCurve(nullptr, 4, p4) : cmsBuildParametricToneCurve(nullptr, 1, g22);
      cmsHPROFILE h = cmsCreateGrayProfile(cmsD50_xyY(), Check(c, "curve"));
      cmsFreeToneCurve(c);
      Check(h, "gray profile");
      if (!v4) cmsSetProfileVersion(h, 2.1);
      WriteTexts(h, v4 ? "Gray v4" : "Gray v2");
      return h;
    }
    case FixtureKind::kLabIdentityV2: {
      // A null white point makes Little CMS use D50.
      cmsHPROFILE h = Check(cmsCreateLab2Profile(nullptr), "Lab v2");
      WriteTexts(h, "Lab identity v2");
      return h;
    }
    case FixtureKind::kLabIdentityV4: {
      cmsHPROFILE h = Check(cmsCreateLab4Profile(nullptr), "Lab v4");
      WriteTexts(h, "Lab identity v4");
      return h;
    }
    case FixtureKind::kXYZIdentityV4: {
      cmsHPROFILE h = Check(cmsCreateXYZProfile(), "XYZ");
      WriteTexts(h, "XYZ identity v4");
      return h;
    }
    case FixtureKind::kLut8RgbLab: return MakeRgbLutProfile(true, Pcs::kLab);
    case FixtureKind::kLut16RgbLab: return MakeRgbLutProfile(false, Pcs::kLab);
    case FixtureKind::kLut8RgbXYZ: return MakeRgbLutProfile(true, Pcs::kXYZ);
    case FixtureKind::kLut16RgbXYZ: return MakeRgbLutProfile(false, Pcs::kXYZ);
    case FixtureKind::kLutAtoBRgbLab: return MakeLutAtoBProfile(false);
    case FixtureKind::kLutAtoBRgbXYZ: return MakeLutAtoBProfile(true);
    case FixtureKind::kMpeRgbXYZ: return MakeMpeProfile();
    case FixtureKind::kAbstractLabV2: {
      cmsHPROFILE h = NewProfile(2.1, cmsSigAbstractClass, cmsSigLabData, cmsSigLabData, "Abstract Lab v2");
      WriteWhite(h, cmsD50_XYZ());
      WritePipeline(h, cmsSigAToB0Tag, ClutPipeline(3, 3, 17, SampleAbstract, nullptr));
      return h;
    }
    case FixtureKind::kAbstractLabV4: {
      cmsHPROFILE h = NewProfile(4.3, cmsSigAbstractClass, cmsSigLabData, cmsSigLabData, "Abstract Lab v4");
      WriteWhite(h, cmsD50_XYZ());
      cmsPipeline* p = Check(cmsPipelineAlloc(nullptr, 3, 3), "pipeline");
      AddStage(p, CurveStage(3, 2, Linear));
      cmsStage* clut = Check(cmsStageAllocCLut16bit(nullptr, 17, 3, 3, nullptr), "clut");
      CheckOk(cmsStageSampleCLut16bit(clut, SampleAbstractV4, nullptr, 0), "sample");
      AddStage(p, clut);
      AddStage(p, CurveStage(3, 2, Linear));
      WritePipeline(h, cmsSigAToB0Tag, p);
      return h;
    }
    case FixtureKind::kDeviceLinkV2: return MakeDeviceLink(2.1);
    case FixtureKind::kDeviceLinkV4: return MakeDeviceLink(4.3);
    case FixtureKind::kCmykPress: return MakePressProfile();
  }
  Fail("unknown kind");
}

}  // namespace

// For kGrayV2 and the directory "out" the result is "out/gray_v2.icc". A failure at any step
// throws, and the holder still closes a profile that was handed back.
std::string WriteFixtureProfile(FixtureKind kind, const std::string& dir) {
  ProfileHolder p{MakeProfileOf(kind)};
  const std::string path = dir + "/" + FixtureKindName(kind) + ".icc";
  CheckOk(cmsSaveProfileToFile(p.h, path.c_str()), "save");
  return path;
}

#endif
