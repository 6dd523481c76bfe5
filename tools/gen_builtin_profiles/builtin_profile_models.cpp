#include "builtin_profile_models.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>

#include "colorimetry.h"
#include "printer_model.h"
#include "profile/basic_tags.h"
#include "profile/curve_tag_writers.h"
#include "profile/lut_tag.h"
#include "profile/profile_builder.h"
#include "profile/profile_id_digest.h"
#include "profile/tag_fixed_point.h"
#include "profile/text_tag_writers.h"
#include "profile/transform_tag.h"
#include "qor/fourcc.h"
#include "runtime/qor_stream.h"

namespace builtin_models {
namespace {

uint32_t Sig(const char (&s)[5]) { return FourCC(s); }

constexpr uint32_t kV21 = 0x02100000, kV24 = 0x02400000, kV40 = 0x04000000, kV42 = 0x04200000;
// XYZ in the [0, 1] encoding of lut and lutAtoB tags: 1.0 is stored as 32768 of 65535.
constexpr double kXYZEncoding = 32768.0 / 65535.0;

struct Date {
  uint16_t fields[6];
};

// --- tag writers the engine itself never needs ---

// textDescriptionType under any signature, ASCII only.
class DescriptionTextTag : public CProfileTag {
 public:
  DescriptionTextTag(uint32_t signature, const char* text) : CProfileTag(signature), text_(text) {}
  uint32_t Size() override { return 90 + uint32_t(std::strlen(text_)) + 1; }
  void Write(QORStream& s) override {
    WriteTypeHead(s, Sig("desc"));
    const uint32_t n = uint32_t(std::strlen(text_)) + 1;
    s.WriteU32(n);
    s.Write(n, text_);
    s.WriteU32(0);  // Unicode language
    s.WriteU32(0);  // Unicode count
    s.WriteZeros(70);
  }

 private:
  const char* text_;
};

void WriteXYZ(QORStream& s, const Vec3& v) {
  for (double c : v) s.WriteU32(S15Fixed16Nearest(c));
}

// viewingConditionsType: absolute illuminant and surround (cd/m²) and the illuminant type.
class ViewingConditionsTag : public CProfileTag {
 public:
  ViewingConditionsTag(Vec3 illuminant, Vec3 surround, uint32_t type)
      : CProfileTag(Sig("view")), illuminant_(illuminant), surround_(surround), type_(type) {}
  uint32_t Size() override { return 36; }
  void Write(QORStream& s) override {
    WriteTypeHead(s, Sig("view"));
    WriteXYZ(s, illuminant_);
    WriteXYZ(s, surround_);
    s.WriteU32(type_);
  }

 private:
  Vec3 illuminant_, surround_;
  uint32_t type_;
};

// measurementType: 1931 observer, black backing, unknown geometry, flare, illuminant type.
class MeasurementTag : public CProfileTag {
 public:
  MeasurementTag(uint32_t flare, uint32_t illuminant)
      : CProfileTag(Sig("meas")), flare_(flare), illuminant_(illuminant) {}
  uint32_t Size() override { return 36; }
  void Write(QORStream& s) override {
    WriteTypeHead(s, Sig("meas"));
    s.WriteU32(1);
    WriteXYZ(s, {0, 0, 0});
    s.WriteU32(0);
    s.WriteU32(flare_);
    s.WriteU32(illuminant_);
  }

 private:
  uint32_t flare_, illuminant_;
};

// --- helpers ---

// Owns the tag objects of one profile until it is written.
class Assembly {
 public:
  Assembly(QORGlobals* engine, uint32_t cls, uint32_t space, uint32_t pcs, uint32_t version,
           uint32_t intent, const Date& date)
      : engine_(engine), builder_(engine, cls, space, pcs, intent, date.fields) {
    builder_.header.version = version;
  }

  QORGlobals* Engine() const { return engine_; }
  ProfileHeaderRecord& Header() { return builder_.header; }

  // Files the tag in the profile; it is handed to the builder only in Finish, once the
  // building code has set it up, since the builder takes each tag's size when it is added.
  template <class T, class... A>
  T& Add(A&&... args) {
    auto owned = std::make_unique<T>(std::forward<A>(args)...);
    T& tag = *owned;
    tags_.push_back(std::move(owned));
    order_.push_back(&tag);
    return tag;
  }

  CXYZTag& XYZ(uint32_t signature, const Vec3& v) {
    auto& t = Add<CXYZTag>(signature);
    t.X = v[0];
    t.Y = v[1];
    t.Z = v[2];
    return t;
  }

  // Keeps a serialised curve for lutAtoB tags.
  const std::vector<uint8_t>& Blob(CProfileTag& tag) {
    auto blob = std::make_unique<std::vector<uint8_t>>(tag.Size());
    WriteTagToBuffer(tag, blob->data(), uint32_t(blob->size()));
    blobs_.push_back(std::move(blob));
    return *blobs_.back();
  }
  const std::vector<uint8_t>& IdentityCurve() {
    CTRCTag identity(Sig("curv"));
    identity.table = &Keep(CurveRecord{2, 0, nullptr});
    return Blob(identity);
  }
  const std::vector<uint8_t>& TableCurve(const std::vector<uint16_t>& entries) {
    CTRCTag curve(Sig("curv"));
    curve.table = &Keep(CurveRecord{2, uint32_t(entries.size()), entries.data()});
    return Blob(curve);
  }
  const std::vector<uint8_t>& ParametricCurve(uint16_t type, std::vector<double> parameters) {
    CParametricCurveTag curve(Sig("para"));
    curve.SetFunction(type, parameters.data());
    return Blob(curve);
  }
  CurveRecord& Keep(CurveRecord r) {
    records_.push_back(std::make_unique<CurveRecord>(r));
    return *records_.back();
  }
  template <class V>
  const V& KeepData(V v) {
    auto p = std::make_shared<V>(std::move(v));
    data_.push_back(p);
    return *p;
  }

  std::vector<uint8_t> Finish() {
    for (CProfileTag* tag : order_) builder_.AddTag(tag);
    std::vector<uint8_t> bytes(builder_.header.size);
    QORPtrStream stream(1, bytes.data(), uint32_t(bytes.size()));
    builder_.Write(stream);
    if (ProfileMajorVersion(builder_.header) >= 4) WriteProfileID(bytes.data(), uint32_t(bytes.size()));
    return bytes;
  }

 private:
  QORGlobals* engine_;
  CProfileBuilder builder_;
  std::vector<std::unique_ptr<CProfileTag>> tags_;
  std::vector<CProfileTag*> order_;
  std::vector<std::unique_ptr<std::vector<uint8_t>>> blobs_;
  std::vector<std::unique_ptr<CurveRecord>> records_;
  std::vector<std::shared_ptr<void>> data_;
};

// n samples of f over [0, 1], clamped, as u16 table values.
template <class F>
std::vector<uint16_t> SampleCurve(uint32_t n, F f) {
  std::vector<uint16_t> t(n);
  for (uint32_t i = 0; i < n; ++i) t[i] = U16TableValue(std::clamp(f(double(i) / (n - 1)), 0.0, 1.0));
  return t;
}

// Twelve s15Fixed16 words: a 3 × 3 matrix and an offset column.
std::vector<uint32_t> MatrixWords(const Mat3& m, const Vec3& offset = {0, 0, 0}) {
  std::vector<uint32_t> w(12);
  for (int i = 0; i < 9; ++i) w[i] = S15Fixed16Nearest(m[i]);
  for (int i = 0; i < 3; ++i) w[9 + i] = S15Fixed16Nearest(offset[i]);
  return w;
}

Mat3 Scaled(const Mat3& m, double k) {
  Mat3 r = m;
  for (double& v : r) v *= k;
  return r;
}

// The maker's copyright line, with an optional tail.
std::string MakerCopyright(int year, const char* tail = "") {
  char text[128];
  std::snprintf(text, sizeof text, "Copyright %d Tolvo Systems Incorporated", year);
  return std::string(text) + tail;
}

Vec3 Column(const Mat3& m, int c) { return {m[c], m[3 + c], m[6 + c]}; }

// Adds the three colorant tags of a matrix profile.
void AddColorants(Assembly& a, const Mat3& m) {
  a.XYZ(Sig("rXYZ"), Column(m, 0));
  a.XYZ(Sig("gXYZ"), Column(m, 1));
  a.XYZ(Sig("bXYZ"), Column(m, 2));
}

// The tags most profiles open with: cprt and desc (text tags before version 4, localized ones
// from it on), the D50 wtpt, and a zero bkpt when asked.
void AddOpeningTags(Assembly& a, const std::string& copyright, const char* description, bool blackPoint) {
  if (ProfileMajorVersion(a.Header()) >= 4) {
    a.Add<CCopyrightMLUCTag>(a.Engine(), copyright.c_str());
    a.Add<CDescriptionMLUCTag>(a.Engine(), description);
  } else {
    a.Add<CCopyrightTag>(copyright.c_str());
    a.Add<CDescriptionTag>(nullptr, description);
  }
  a.XYZ(Sig("wtpt"), kD50);
  if (blackPoint) a.XYZ(Sig("bkpt"), {0, 0, 0});
}

// The tags a lutAtoB / lutBtoA pair is filed under; 0 for none.
struct LutPairTags {
  uint32_t atob[3], btoa[3];
};
constexpr LutPairTags kEveryIntent = {{FourCC("A2B0"), FourCC("A2B1"), FourCC("A2B2")},
                                      {FourCC("B2A0"), FourCC("B2A1"), FourCC("B2A2")}};
constexpr LutPairTags kPerceptualOnly = {{FourCC("A2B0"), 0, 0}, {FourCC("B2A0"), 0, 0}};

// Adds a matrix/curve lutAtoB tag (M curves 'decode', then the matrix toXYZ) and its lutBtoA
// (fromXYZ, then M curves 'encode'); their B curves are the identity.
void AddMatrixCurveLuts(Assembly& a, const std::vector<uint8_t>& decode, const std::vector<uint8_t>& encode,
                        const std::vector<uint32_t>& toXYZ, const std::vector<uint32_t>& fromXYZ,
                        const LutPairTags& tags) {
  QORGlobals* e = a.Engine();
  const auto& identity = a.IdentityCurve();
  auto& atob = a.Add<CLutTag>(e, Sig("mAB "), tags.atob[0], tags.atob[1], tags.atob[2]);
  atob.SetInputChannels(3);
  atob.SetOutputChannels(3);
  for (uint8_t i = 0; i < 3; ++i) {
    atob.SetMCurve(i, decode.data(), uint32_t(decode.size()));
    atob.SetBCurve(i, identity.data(), uint32_t(identity.size()));
  }
  atob.SetMatrix(toXYZ.data());
  auto& btoa = a.Add<CLutTag>(e, Sig("mBA "), tags.btoa[0], tags.btoa[1], tags.btoa[2]);
  btoa.SetInputChannels(3);
  btoa.SetOutputChannels(3);
  for (uint8_t i = 0; i < 3; ++i) {
    btoa.SetBCurve(i, identity.data(), uint32_t(identity.size()));
    btoa.SetMCurve(i, encode.data(), uint32_t(encode.size()));
  }
  btoa.SetMatrix(fromXYZ.data());
}

// --- the standard RGB spaces ---

std::vector<uint8_t> BuildSRGB(QORGlobals* engine) {
  Assembly a(engine, Sig("mntr"), Sig("RGB "), Sig("XYZ "), kV21, 0, {{1999, 3, 1, 0, 0, 0}});
  // The header is the publisher's, not the engine maker's.
  a.Header().cmm = Sig("IEC ");
  a.Header().creator = Sig("IEC ");
  a.Header().manufacturer = Sig("IEC ");
  a.Header().model = Sig("sRGB");
  AddOpeningTags(a, "Copyright (c) 1999 IEC", "sRGB IEC61966-2.1", true);
  AddColorants(a, RGBToD50(kSRGB));
  a.Add<DescriptionTextTag>(Sig("dmnd"), "International Electrotechnical Commission");
  a.Add<DescriptionTextTag>(Sig("dmdd"), "IEC 61966-2.1 default RGB colour space sRGB");
  a.Add<DescriptionTextTag>(Sig("vued"), "Reference viewing condition of IEC 61966-2.1");
  // 64 lx of D50 ambient light, a surround of a fifth of it.
  const double ambient = 64.0 / std::numbers::pi;
  a.Add<ViewingConditionsTag>(Vec3{kD50[0] * ambient, ambient, kD50[2] * ambient},
                              Vec3{kD50[0] * ambient / 5, ambient / 5, kD50[2] * ambient / 5}, 1);
  const Vec3 d65 = XYZFromChromaticity(kD65x, kD65y, 80.0);  // 80 cd/m² display white
  a.XYZ(Sig("lumi"), d65);
  a.Add<MeasurementTag>(0x028F /* 1 % */, 2 /* D65 */);
  a.Add<CTechnologyTag>(Sig("tech")).value = Sig("CRT ");
  auto& trc = a.Add<CTRCTag>(Sig("rTRC"), Sig("gTRC"), Sig("bTRC"));
  trc.table = &a.Keep(CurveRecord{2, 1024, a.KeepData(SampleCurve(1024, SRGBToLinear)).data()});
  return a.Finish();
}

// A gamma matrix profile of the maker; bkpt where the catalogue lists one.
std::vector<uint8_t> BuildGammaRGB(QORGlobals* engine, const char* description, const Primaries& p,
                                   double gamma, bool blackPoint, const std::string& copyright,
                                   const Date& date) {
  Assembly a(engine, Sig("mntr"), Sig("RGB "), Sig("XYZ "), kV21, 0, date);
  AddOpeningTags(a, copyright, description, blackPoint);
  a.Add<CTRCTag>(Sig("rTRC"), Sig("gTRC"), Sig("bTRC")).gamma = gamma;
  AddColorants(a, RGBToD50(p));
  return a.Finish();
}

// ROMM RGB as a version 4 output profile: matrix/curve lutAtoB and lutBtoA, and a gamut tag
// that calls every connection-space colour printable (ROMM RGB encloses the real surface
// colours).
std::vector<uint8_t> BuildROMM(QORGlobals* engine) {
  Assembly a(engine, Sig("prtr"), Sig("RGB "), Sig("XYZ "), kV40, 0, {{2001, 6, 12, 0, 0, 0}});
  QORGlobals* e = a.Engine();
  AddOpeningTags(a, MakerCopyright(2001), "ROMM-RGB", true);
  const Mat3 m = RGBToD50(kROMM);
  const auto& identity = a.IdentityCurve();
  const auto& decode = a.ParametricCurve(3, {1.8, 1.0, 0.0, 1.0 / 16.0, 1.0 / 32.0});
  const auto& encode = a.ParametricCurve(3, {1.0 / 1.8, 1.0, 0.0, 16.0, 1.0 / 512.0});
  const auto& toXYZ = a.KeepData(MatrixWords(Scaled(m, kXYZEncoding)));
  const auto& fromXYZ = a.KeepData(MatrixWords(Scaled(Inverse(m), 1.0 / kXYZEncoding)));
  AddMatrixCurveLuts(a, decode, encode, toXYZ, fromXYZ, kEveryIntent);
  static const uint8_t grid[3] = {2, 2, 2};
  static const uint8_t inGamut[8] = {};
  auto& gamut = a.Add<CLutTag>(e, Sig("mBA "), Sig("gamt"));
  gamut.SetInputChannels(3);
  gamut.SetOutputChannels(1);
  for (uint8_t i = 0; i < 3; ++i) gamut.SetBCurve(i, identity.data(), uint32_t(identity.size()));
  gamut.SetCLUT(grid, 1, inGamut, 20 + 8);
  gamut.SetACurve(0, identity.data(), uint32_t(identity.size()));
  return a.Finish();
}

// Adds a pair of matrix lutAtoB / lutBtoA tags for an extended-range RGB encoding: the
// encoded value v maps through 'decode' to linear light in [lo, hi]; the curves carry it
// scaled into [0, 1] and the matrix offsets undo the scaling.
void AddExtendedRGBLuts(Assembly& a, const Mat3& m, double lo, double hi,
                        const std::vector<uint8_t>& decodeCurve, const std::vector<uint8_t>& encodeCurve,
                        const LutPairTags& tags) {
  const double span = hi - lo;
  const Mat3 forward = Scaled(m, span * kXYZEncoding);
  const Vec3 offset = Mul(Scaled(m, kXYZEncoding), Vec3{lo, lo, lo});
  const Mat3 inverse = Scaled(Inverse(m), 1.0 / (span * kXYZEncoding));
  const Vec3 inverseOffset = {-lo / span, -lo / span, -lo / span};
  const auto& toXYZ = a.KeepData(MatrixWords(forward, offset));
  const auto& fromXYZ = a.KeepData(MatrixWords(inverse, inverseOffset));
  AddMatrixCurveLuts(a, decodeCurve, encodeCurve, toXYZ, fromXYZ, tags);
}

Mat3 D65ToD50() { return BradfordAdaptation(XYZFromChromaticity(kD65x, kD65y), kD50); }

void AddChad(Assembly& a, const Mat3& m) {
  a.Add<CChromaticAdaptationTag>(Sig("chad")).matrix = a.KeepData(std::vector<double>(m.begin(), m.end())).data();
}

// e-sRGB (PIMA 7667) in its 16-bit coding: v = (32640 R' + 12288) / 65535, R' the sRGB
// non-linear value extended as an odd function.
constexpr double kESRGBScale = 32640.0 / 65535.0, kESRGBOffset = 12288.0 / 65535.0;
double ESRGBDecode(double v) { return SRGBToLinear((v - kESRGBOffset) / kESRGBScale); }

std::vector<uint8_t> BuildESRGB(QORGlobals* engine) {
  Assembly a(engine, Sig("mntr"), Sig("RGB "), Sig("XYZ "), kV40, 0, {{2002, 9, 3, 0, 0, 0}});
  AddOpeningTags(a, "Copyright (c) 2002 Tolvo Systems Incorporated", "e-sRGB", true);
  AddChad(a, D65ToD50());
  const double lo = ESRGBDecode(0.0), hi = ESRGBDecode(1.0);
  const auto& decode = a.TableCurve(a.KeepData(SampleCurve(554, [=](double v) {
    return (ESRGBDecode(v) - lo) / (hi - lo);
  })));
  const auto& encode = a.TableCurve(a.KeepData(SampleCurve(554, [=](double u) {
    return LinearToSRGB(lo + u * (hi - lo)) * kESRGBScale + kESRGBOffset;
  })));
  AddExtendedRGBLuts(a, RGBToD50(kSRGB), lo, hi, decode, encode, kEveryIntent);
  return a.Finish();
}

// scRGB: linear light over [-4, 4) mapped linearly onto the encoded range.
std::vector<uint8_t> BuildSCRGB(QORGlobals* engine) {
  Assembly a(engine, Sig("scnr"), Sig("RGB "), Sig("XYZ "), kV42, 0, {{2007, 4, 16, 0, 0, 0}});
  AddOpeningTags(a, "Copyright (c) 2007 Tolvo Systems Incorporated", "scRGB with encoding range [-4.0, 4.0)", false);
  AddChad(a, D65ToD50());
  const auto& identity = a.IdentityCurve();
  AddExtendedRGBLuts(a, RGBToD50(kSRGB), -4.0, 4.0, identity, identity, kPerceptualOnly);
  return a.Finish();
}

// --- YCbCr encodings of sRGB ---

struct YCCCoding {
  double yScale, yOffset;  // Y' = (v × yScale − yOffset)
  double cScale, cOffset;  // Cb = (v × cScale − cOffset)
};
// sYCC (IEC 61966-2.1 amendment 1): full-range 8-bit and 16-bit codings.
constexpr YCCCoding kSYCC8 = {1.0, 0.0, 1.0, 128.0 / 255.0};
constexpr YCCCoding kSYCC16 = {1.0, 0.0, 1.0, 32768.0 / 65535.0};
// e-sYCC 8-bit (PIMA 7667): the 16-235 and 16-240 code ranges of video.
constexpr YCCCoding kESYCC8 = {255.0 / 219.0, 16.0 / 219.0, 255.0 / 224.0, 128.0 / 224.0};

// The range R'G'B' may take, and the linear light it decodes to.
constexpr double kYCCRangeLow = -0.9, kYCCRangeHigh = 1.9;

struct YCCLayout {
  uint8_t grid[3];
  uint32_t curveEntries;
  double rangeLow, rangeHigh;
};

// lutAtoB of an sRGB-based YCbCr coding: the CLUT holds the linear map from the coded
// Y'CbCr to R'G'B' (scaled into [0, 1]), the M curves the sRGB decoding, the matrix the
// sRGB primaries with the offsets of the scaled linear range.
std::vector<uint8_t> BuildYCC(QORGlobals* engine, const char* description, const YCCCoding& coding,
                              const YCCLayout& layout, int year, const Date& date) {
  Assembly a(engine, Sig("scnr"), Sig("YCbr"), Sig("XYZ "), kV40, 0, date);
  QORGlobals* e = a.Engine();
  AddOpeningTags(a, MakerCopyright(year, ". All rights reserved"), description, true);
  AddChad(a, D65ToD50());
  const double rLow = layout.rangeLow, rSpan = layout.rangeHigh - layout.rangeLow;
  const double lo = SRGBToLinear(layout.rangeLow), hi = SRGBToLinear(layout.rangeHigh);
  std::vector<uint16_t> clut;
  for (int i = 0; i < layout.grid[0]; ++i)
    for (int j = 0; j < layout.grid[1]; ++j)
      for (int k = 0; k < layout.grid[2]; ++k) {
        const double y = double(i) / (layout.grid[0] - 1) * coding.yScale - coding.yOffset;
        const double cb = double(j) / (layout.grid[1] - 1) * coding.cScale - coding.cOffset;
        const double cr = double(k) / (layout.grid[2] - 1) * coding.cScale - coding.cOffset;
        const Vec3 rgb = YCbCrToRGB(y, cb, cr);
        for (double c : rgb) clut.push_back(U16TableValue(std::clamp((c - rLow) / rSpan, 0.0, 1.0)));
      }
  const auto& clutData = a.KeepData(std::move(clut));
  const auto& decode = a.TableCurve(a.KeepData(SampleCurve(layout.curveEntries, [=](double w) {
    return (SRGBToLinear(rLow + w * rSpan) - lo) / (hi - lo);
  })));
  const Mat3 m = RGBToD50(kSRGB);
  const auto& matrix = a.KeepData(MatrixWords(Scaled(m, (hi - lo) * kXYZEncoding), Mul(Scaled(m, kXYZEncoding), Vec3{lo, lo, lo})));
  const auto& identity = a.IdentityCurve();
  auto& atob = a.Add<CLutTag>(e, Sig("mAB "), Sig("A2B0"), Sig("A2B1"), Sig("A2B2"));
  atob.SetInputChannels(3);
  atob.SetOutputChannels(3);
  for (uint8_t i = 0; i < 3; ++i) {
    atob.SetACurve(i, identity.data(), uint32_t(identity.size()));
    atob.SetMCurve(i, decode.data(), uint32_t(decode.size()));
    atob.SetBCurve(i, identity.data(), uint32_t(identity.size()));
  }
  atob.SetCLUT(a.KeepData(std::vector<uint8_t>(layout.grid, layout.grid + 3)).data(), 2, clutData.data(),
               uint32_t(20 + 2 * clutData.size()));
  atob.SetMatrix(matrix.data());
  return a.Finish();
}

// --- gray ---

std::vector<uint8_t> BuildSGray(QORGlobals* engine) {
  Assembly a(engine, Sig("mntr"), Sig("GRAY"), Sig("XYZ "), kV24, 0, {{2003, 2, 18, 0, 0, 0}});
  AddOpeningTags(a, MakerCopyright(2003), "sGray", false);
  AddChad(a, D65ToD50());
  a.Add<CTRCTag>(Sig("kTRC")).table =
      &a.Keep(CurveRecord{2, 1024, a.KeepData(SampleCurve(1024, SRGBToLinear)).data()});
  return a.Finish();
}

std::vector<uint8_t> BuildGrayGamma(QORGlobals* engine, const char* description, double gamma) {
  Assembly a(engine, Sig("mntr"), Sig("GRAY"), Sig("XYZ "), kV21, 0, {{2000, 1, 10, 0, 0, 0}});
  AddOpeningTags(a, MakerCopyright(2000), description, true);
  a.Add<CTRCTag>(Sig("kTRC")).gamma = gamma;
  return a.Finish();
}

// Dot gain: an ink coverage t = 1 − v prints as 1 − (1 − t)^γ, γ chosen so that the 50 % tone
// gains the stated percentage. The reflectance (relative to the paper) is then v^γ.
std::vector<uint8_t> BuildDotGain(QORGlobals* engine, const char* description, double gain) {
  Assembly a(engine, Sig("prtr"), Sig("GRAY"), Sig("XYZ "), kV21, 0, {{2000, 1, 10, 0, 0, 0}});
  AddOpeningTags(a, MakerCopyright(2000), description, true);
  const double gamma = std::log(0.5 - gain) / std::log(0.5);
  a.Add<CTRCTag>(Sig("kTRC")).table = &a.Keep(
      CurveRecord{2, 256, a.KeepData(SampleCurve(256, [gamma](double v) { return std::pow(v, gamma); })).data()});
  return a.Finish();
}

// --- identity spaces ---

std::vector<uint8_t> BuildLabD50(QORGlobals* engine, bool lut8) {
  Assembly a(engine, Sig("spac"), Sig("Lab "), Sig("Lab "), kV21, 0, {{2000, 1, 10, 0, 0, 0}});
  AddOpeningTags(a, MakerCopyright(2000), "Lab D50", false);
  // Grid 2 and straight tables: the sampled CLUT is the identity in either encoding.
  auto& lut = a.Add<CTransformTag>(Sig("A2B0"), Sig("B2A0"));
  lut.inputSpace = lut.outputSpace = Sig("Lab ");
  lut.bytesPerEntry = lut8 ? 1 : 2;
  lut.inputEntries = lut.outputEntries = lut8 ? 256 : 2;
  return a.Finish();
}

// Flat XYZ holds each component relative to the white's, so the D50 white is (1, 1, 1);
// PCS XYZ holds the connection space's own values.
std::vector<uint8_t> BuildXYZ(QORGlobals* engine, const char* description, bool flat) {
  Assembly a(engine, Sig("spac"), Sig("XYZ "), Sig("XYZ "), kV21, 0, {{2000, 1, 10, 0, 0, 0}});
  AddOpeningTags(a, MakerCopyright(2000), description, false);
  auto& atob = a.Add<CTransformTag>(Sig("A2B0"));
  auto& btoa = a.Add<CTransformTag>(Sig("B2A0"));
  for (CTransformTag* t : {&atob, &btoa}) t->inputSpace = t->outputSpace = Sig("XYZ ");
  if (flat) {
    for (int i = 0; i < 3; ++i) {
      atob.matrix[4 * i] = kD50[i];
      btoa.matrix[4 * i] = 1.0 / kD50[i];
    }
  }
  return a.Finish();
}

// --- CMYK printers ---

struct PrinterLayout {
  uint32_t atobGrid;
  uint32_t perceptualGrid, colorimetricGrid;
  uint32_t gamutGrid, gamutInputEntries, gamutOutputEntries;
};

std::vector<uint8_t> LabToInkTable(const PrinterModel& model, uint32_t grid, bool perceptual) {
  double black[4] = {1, 1, 1, 1};
  const double blackL = PrinterInkToLab(model, black)[0];
  std::vector<uint8_t> table;
  double ink[4];
  for (uint32_t i = 0; i < grid; ++i)
    for (uint32_t j = 0; j < grid; ++j)
      for (uint32_t k = 0; k < grid; ++k) {
        Vec3 lab = {100.0 * i / (grid - 1), 255.0 * j / (grid - 1) - 128.0, 255.0 * k / (grid - 1) - 128.0};
        // Perceptual: the connection-space black lands on the printer's black.
        if (perceptual) lab[0] = blackL + lab[0] * (100.0 - blackL) / 100.0;
        PrinterLabToInk(model, lab, ink);
        for (double v : ink) table.push_back(uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)));
      }
  return table;
}

std::vector<uint8_t> BuildPrinter(QORGlobals* engine, const char* description, const PrinterModel& model,
                                  const PrinterLayout& layout, int year, const Date& date) {
  Assembly a(engine, Sig("prtr"), Sig("CMYK"), Sig("Lab "), kV21, 0, date);
  a.Add<CDescriptionTag>(nullptr, description);
  const std::string copyright = MakerCopyright(year);
  a.Add<CCopyrightTag>(copyright.c_str());
  a.XYZ(Sig("wtpt"), model.paper);

  // Ink to Lab (8-bit Lab encoding), one table for every intent.
  std::vector<uint8_t> forward;
  const uint32_t g = layout.atobGrid;
  for (uint32_t c = 0; c < g; ++c)
    for (uint32_t m = 0; m < g; ++m)
      for (uint32_t y = 0; y < g; ++y)
        for (uint32_t k = 0; k < g; ++k) {
          const double ink[4] = {double(c) / (g - 1), double(m) / (g - 1), double(y) / (g - 1), double(k) / (g - 1)};
          const Vec3 lab = PrinterInkToLab(model, ink);
          forward.push_back(uint8_t(std::lround(std::clamp(lab[0] / 100.0 * 255.0, 0.0, 255.0))));
          forward.push_back(uint8_t(std::lround(std::clamp(lab[1] + 128.0, 0.0, 255.0))));
          forward.push_back(uint8_t(std::lround(std::clamp(lab[2] + 128.0, 0.0, 255.0))));
        }
  auto& atob = a.Add<CTransformTag>(Sig("A2B0"), Sig("A2B1"), Sig("A2B2"));
  atob.inputChannels = 4;
  atob.outputChannels = 3;
  atob.inputSpace = Sig("CMYK");
  atob.outputSpace = Sig("Lab ");
  atob.bytesPerEntry = 1;
  atob.inputEntries = atob.outputEntries = 256;
  for (int i = 0; i < 4; ++i) atob.gridPoints[i] = g;
  atob.clut = a.KeepData(std::move(forward)).data();

  auto addInverse = [&](bool perceptual, uint32_t grid, uint32_t first, uint32_t second) {
    auto& t = a.Add<CTransformTag>(first, second);
    t.inputChannels = 3;
    t.outputChannels = 4;
    t.inputSpace = Sig("Lab ");
    t.outputSpace = Sig("CMYK");
    t.bytesPerEntry = 1;
    t.inputEntries = t.outputEntries = 256;
    t.gridPoints[0] = t.gridPoints[1] = t.gridPoints[2] = grid;
    t.gridPoints[3] = 1;
    t.clut = a.KeepData(LabToInkTable(model, grid, perceptual)).data();
  };
  addInverse(true, layout.perceptualGrid, Sig("B2A0"), Sig("B2A2"));
  addInverse(false, layout.colorimetricGrid, Sig("B2A1"), 0);

  // Gamut: how far the printer misses a colour, 0 within 1 ΔE, full at 6 ΔE and beyond.
  std::vector<uint16_t> gamut;
  const uint32_t gg = layout.gamutGrid;
  double ink[4];
  for (uint32_t i = 0; i < gg; ++i)
    for (uint32_t j = 0; j < gg; ++j)
      for (uint32_t k = 0; k < gg; ++k) {
        const double t0 = double(i) / (gg - 1), t1 = double(j) / (gg - 1), t2 = double(k) / (gg - 1);
        const Vec3 lab = {t0 * 65535.0 / 652.8, t1 * 65535.0 / 256.0 - 128.0, t2 * 65535.0 / 256.0 - 128.0};
        const double miss = PrinterLabToInk(model, lab, ink);
        gamut.push_back(U16TableValue(std::clamp((miss - 1.0) / 5.0, 0.0, 1.0)));
      }
  auto& gt = a.Add<CTransformTag>(Sig("gamt"));
  gt.inputChannels = 3;
  gt.outputChannels = 1;
  gt.inputSpace = Sig("Lab ");
  gt.outputSpace = Sig("GRAY");
  gt.bytesPerEntry = 2;
  gt.inputEntries = layout.gamutInputEntries;
  gt.outputEntries = layout.gamutOutputEntries;
  gt.gridPoints[0] = gt.gridPoints[1] = gt.gridPoints[2] = gg;
  gt.gridPoints[3] = 1;
  gt.clut = a.KeepData(std::move(gamut)).data();
  return a.Finish();
}

// --- colour-vision simulation ---

// Dichromat simulation of Viénot, Brettel and Mollon (1999) in linear sRGB: the colours a
// protanope or deuteranope confuses collapse onto one. Source side: sRGB decoded, simulated
// and converted to XYZ; destination side: plain sRGB encoding, so that the simulated colours
// come out as sRGB.
std::vector<uint8_t> BuildColourVision(QORGlobals* engine, const char* description, const Mat3& simulation) {
  Assembly a(engine, Sig("spac"), Sig("RGB "), Sig("XYZ "), kV42, 0, {{2008, 5, 20, 0, 0, 0}});
  QORGlobals* e = a.Engine();
  a.Add<CDescriptionMLUCTag>(e, description);
  a.Add<CCopyrightMLUCTag>(e, MakerCopyright(2008, ". Simulation model.").c_str());
  a.XYZ(Sig("wtpt"), kD50);
  const Mat3 m = RGBToD50(kSRGB);
  const auto& decode = a.ParametricCurve(3, {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045});
  const auto& encode =
      a.ParametricCurve(4, {1.0 / 2.4, std::pow(1.055, 2.4), 0.0, 12.92, 0.0031308, -0.055, 0.0});
  const auto& toXYZ = a.KeepData(MatrixWords(Scaled(Mul(m, simulation), kXYZEncoding)));
  const auto& fromXYZ = a.KeepData(MatrixWords(Scaled(Inverse(m), 1.0 / kXYZEncoding)));
  AddMatrixCurveLuts(a, decode, encode, toXYZ, fromXYZ, kPerceptualOnly);
  return a.Finish();
}

constexpr Mat3 kProtanopia = {0.11238, 0.88762, 0.0, 0.11238, 0.88762, 0.0, 0.00401, -0.00401, 1.0};
constexpr Mat3 kDeuteranopia = {0.29275, 0.70725, 0.0, 0.29275, 0.70725, 0.0, -0.02234, 0.02234, 1.0};

// --- film printing density ---

// Printing density of a camera negative: 0.002 density per 10-bit code and a negative gamma
// of 0.535, so that exposure grows tenfold every 267.5 codes. The profile's white is code 1023,
// 18.35 times the diffuse white of code 685, relative to which the scene is measured.
constexpr double kFilmGamma = 0.535;
double FilmExposure(double v) { return std::pow(10.0, (1023.0 * v - 1023.0) * 0.002 / kFilmGamma); }
double FilmCode(double exposure) {
  return exposure <= 0 ? 0.0 : 1.0 + std::log10(exposure) * kFilmGamma / (0.002 * 1023.0);
}
// Base-and-fog flare removed by the perceptual rendering.
constexpr double kFilmFlare = 0.0005;
constexpr Primaries kFilmPrimaries = {0.71, 0.29, 0.17, 0.79, 0.13, 0.05, 0.3457, 0.3585, true};

std::vector<uint8_t> BuildPrintingDensity(QORGlobals* engine) {
  Assembly a(engine, Sig("scnr"), Sig("RGB "), Sig("XYZ "), kV42, 1, {{2006, 11, 21, 0, 0, 0}});
  a.Header().attributes[0] = 1;  // bytes 00 00 00 01 00 00 00 00
  QORGlobals* e = a.Engine();
  a.Add<CCopyrightMLUCTag>(e, uint16_t(2006));
  a.Add<CDescriptionMLUCTag>(e, "Kodak 5218/7218 Printing Density (by Tolvo)");
  const Mat3 m = RGBToD50(kFilmPrimaries);
  const auto& identity = a.IdentityCurve();
  const auto& exposure = a.TableCurve(a.KeepData(SampleCurve(1024, FilmExposure)));
  const auto& straight = a.ParametricCurve(4, {1.0, 1.0, 0.0, 1.0, 0.0, 0.0, 0.0});
  const auto& deflare = a.ParametricCurve(4, {1.0, 1.0 / (1.0 - kFilmFlare), -kFilmFlare / (1.0 - kFilmFlare), 0.0,
                                              kFilmFlare, 0.0, 0.0});
  const auto& toXYZ = a.KeepData(MatrixWords(Scaled(m, kXYZEncoding)));
  const auto& fromXYZ = a.KeepData(MatrixWords(Scaled(Inverse(m), 1.0 / kXYZEncoding)));
  static const uint8_t grid[3] = {2, 2, 2};
  std::vector<uint16_t> identityCLUT;
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      for (int k = 0; k < 2; ++k)
        for (int v : {i, j, k}) identityCLUT.push_back(uint16_t(v * 65535));
  const auto& clut = a.KeepData(std::move(identityCLUT));
  auto atob = [&](const std::vector<uint8_t>& mCurve, uint32_t first, uint32_t second) {
    auto& t = a.Add<CLutTag>(e, Sig("mAB "), first, second);
    t.SetInputChannels(3);
    t.SetOutputChannels(3);
    for (uint8_t i = 0; i < 3; ++i) {
      t.SetACurve(i, exposure.data(), uint32_t(exposure.size()));
      t.SetMCurve(i, mCurve.data(), uint32_t(mCurve.size()));
      t.SetBCurve(i, identity.data(), uint32_t(identity.size()));
    }
    t.SetCLUT(grid, 2, clut.data(), 20 + 2 * 24);
    t.SetMatrix(toXYZ.data());
  };
  atob(deflare, Sig("A2B0"), Sig("A2B2"));
  atob(straight, Sig("A2B1"), 0);
  const auto& unity = a.ParametricCurve(0, {1.0});
  auto btoa = [&](double flare, uint32_t first, uint32_t second) {
    const auto& toCode = a.TableCurve(a.KeepData(SampleCurve(2048, [flare](double u) {
      return FilmCode(flare + u * (1.0 - flare));
    })));
    auto& t = a.Add<CLutTag>(e, Sig("mBA "), first, second);
    t.SetInputChannels(3);
    t.SetOutputChannels(3);
    for (uint8_t i = 0; i < 3; ++i) {
      t.SetBCurve(i, identity.data(), uint32_t(identity.size()));
      t.SetMCurve(i, toCode.data(), uint32_t(toCode.size()));
      t.SetACurve(i, unity.data(), uint32_t(unity.size()));
    }
    t.SetMatrix(fromXYZ.data());
    t.SetCLUT(grid, 2, clut.data(), 20 + 2 * 24);
  };
  btoa(kFilmFlare, Sig("B2A0"), Sig("B2A2"));
  btoa(0.0, Sig("B2A1"), 0);
  const double white = 1.0 / FilmExposure(685.0 / 1023.0);
  a.XYZ(Sig("wtpt"), {kD50[0] * white, kD50[1] * white, kD50[2] * white});
  a.Add<CTechnologyTag>(Sig("tech")).value = Sig("mpfs");
  return a.Finish();
}

}  // namespace
}  // namespace builtin_models

std::vector<BuiltinProfileModel> BuildBuiltinProfileModels(QORGlobals* engine) {
  using namespace builtin_models;
  std::vector<BuiltinProfileModel> out;
  auto add = [&out](uint32_t code, const char* symbol, uint32_t size, std::vector<uint8_t> bytes) {
    out.push_back({code, symbol, size, std::move(bytes)});
  };
  const std::string longCopyright = MakerCopyright(2000, ". All rights reserved worldwide.");
  const std::string copyright2000 = MakerCopyright(2000);
  const Date rgbDate = {{2000, 1, 10, 0, 0, 0}};
  add(FourCC("sRGB"), "kSRGB", 3144, BuildSRGB(engine));
  add(FourCC("aRGB"), "kAppleRGB", 552, BuildGammaRGB(engine, "Apple RGB", kAppleRGB, 1.8, true, longCopyright, rgbDate));
  add(FourCC("TS98"), "kTolvoRGB1998", 560,
      BuildGammaRGB(engine, "Tolvo RGB (1998)", kRGB1998, 563.0 / 256.0, true, longCopyright, rgbDate));
  add(FourCC("cmat"), "kColorMatchRGB", 560, BuildGammaRGB(engine, "ColorMatch RGB", kColorMatch, 1.8, true, longCopyright, rgbDate));
  add(FourCC("lrRG"), "kLinearROMMRGB", 496, BuildGammaRGB(engine, "Linear ROMM-RGB", kROMM, 1.0, false, copyright2000, rgbDate));
  add(FourCC("rRGB"), "kROMMRGB", 992, BuildROMM(engine));
  add(FourCC("esRG"), "kESRGB", 7460, BuildESRGB(engine));
  add(FourCC("scF4"), "kSCRGB", 796, BuildSCRGB(engine));
  add(FourCC("sYC8"), "kSYCC8", 4056,
      BuildYCC(engine, "sYCC 8-bit", kSYCC8, {{2, 2, 2}, 548, kYCCRangeLow, kYCCRangeHigh}, 2003, {{2003, 2, 18, 0, 0, 0}}));
  add(FourCC("esY8"), "kESYCC8", 16420,
      BuildYCC(engine, "e-sYCC 8-bit", kESYCC8, {{10, 10, 10}, 1616, kYCCRangeLow, kYCCRangeHigh}, 2003, {{2003, 2, 18, 0, 0, 0}}));
  add(FourCC("sGra"), "kSGray", 2464, BuildSGray(engine));
  add(FourCC("GG18"), "kGrayGamma18", 408, BuildGrayGamma(engine, "Gray Gamma 1.8", 1.8));
  add(FourCC("GG22"), "kGrayGamma22", 408, BuildGrayGamma(engine, "Gray Gamma 2.2", 2.2));
  add(FourCC("DG10"), "kDotGain10", 912, BuildDotGain(engine, "Dot Gain 10%", 0.10));
  add(FourCC("DG15"), "kDotGain15", 912, BuildDotGain(engine, "Dot Gain 15%", 0.15));
  add(FourCC("DG20"), "kDotGain20", 912, BuildDotGain(engine, "Dot Gain 20%", 0.20));
  add(FourCC("DG25"), "kDotGain25", 912, BuildDotGain(engine, "Dot Gain 25%", 0.25));
  add(FourCC("DG30"), "kDotGain30", 912, BuildDotGain(engine, "Dot Gain 30%", 0.30));
  add(FourCC("LD50"), "kLabD50", 1972, BuildLabD50(engine, true));
  add(FourCC("pXYZ"), "kPCSXYZ", 612, BuildXYZ(engine, "PCS XYZ", false));
  add(FourCC("fXYZ"), "kFlatXYZ", 612, BuildXYZ(engine, "Flat XYZ", true));
  add(FourCC("pel5"), "kPelorin5CMYK", 43528,
      BuildPrinter(engine, "Pelorin 5 Lumen CMYK", Pelorin5Model(), {6, 14, 14, 18, 2, 2}, 2004, {{2004, 8, 2, 0, 0, 0}}));
  add(FourCC("pel9"), "kLumen9CMYK", 86544,
      BuildPrinter(engine, "Lumen 9 CMYK", Lumen9Model(), {8, 17, 22, 14, 2, 256}, 2005, {{2005, 3, 14, 0, 0, 0}}));
  add(FourCC("cbpr"), "kProtanopia", 876, BuildColourVision(engine, "P-type (Protanopia)", kProtanopia));
  add(FourCC("cbde"), "kDeuteranopia", 880, BuildColourVision(engine, "D-type (Deuteranopia)", kDeuteranopia));
  add(0u, "kLabD50Lut16", 488, BuildLabD50(engine, false));
  add(0u, "kSYCC16", 4060,
      BuildYCC(engine, "sYCC 16-bit", kSYCC16, {{2, 2, 2}, 548, kYCCRangeLow, kYCCRangeHigh}, 2003, {{2003, 2, 18, 0, 0, 0}}));
  // The bit-depth converter's e-sYCC: the same coding over a wider R'G'B' range.
  add(0u, "kESYCC8Converter", 16420,
      BuildYCC(engine, "e-sYCC 8-bit", kESYCC8, {{10, 10, 10}, 1616, -1.0, 2.0}, 2003, {{2003, 2, 18, 0, 0, 0}}));
  add(0u, "kPrintingDensity", 38592, BuildPrintingDensity(engine));
  return out;
}
