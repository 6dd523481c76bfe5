/*
 * Builds matrix and gray profiles that carry a reduced header, new colour tags and the descriptive
 * tags of a source profile. A writer derives the header, opens a builder on it, adds its colour
 * tags and ends with CopyDescriptiveTags, which also makes the profile. That call must therefore
 * come last. The builder is given addresses of tag objects, so these live in the calling function
 * until the profile has been made.
 */
#include "synthesis/restricted_profile_writers.h"

#include <cstring>

#include "icc/matrix3x4.h"
#include "icc/signatures.h"
#include "profile/basic_tags.h"
#include "profile/clone_tag.h"
#include "profile/curve_tag_writers.h"
#include "profile/profile_builder.h"
#include "profile/qor_profile.h"
#include "profile/text_tag_writers.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_ref.h"
#include "runtime/qor_string.h"
#include "synthesis/colorant_tags.h"
#include "synthesis/matrix_trc_params.h"

namespace {

constexpr char kModified[] = "Modified ";
constexpr char kModifiedBy[] = " - Modified by QOR";

struct CopiedTag {
  uint32_t signature;
  uint32_t type;
};
constexpr CopiedTag kCopied[] = {
    {FourCC("calt"), FourCC("dtim")}, {FourCC("targ"), FourCC("text")}, {FourCC("chad"), FourCC("sf32")}, {FourCC("chrm"), FourCC("chrm")}, {FourCC("dmnd"), FourCC("desc")}, {FourCC("dmdd"), FourCC("desc")},
    {FourCC("lumi"), FourCC("XYZ ")}, {FourCC("meas"), FourCC("meas")}, {FourCC("bkpt"), FourCC("XYZ ")}, {FourCC("wtpt"), FourCC("XYZ ")}, {FourCC("scrd"), FourCC("desc")}, {FourCC("scrn"), FourCC("scrn")},
    {FourCC("tech"), FourCC("sig ")}, {FourCC("bfd "), FourCC("bfd ")}, {FourCC("vued"), FourCC("desc")}, {FourCC("view"), FourCC("view")},
};
constexpr size_t kCopiedCount = sizeof kCopied / sizeof kCopied[0];

bool EndsWith(const char* text, const char* suffix) noexcept {
  const size_t n = std::strlen(text), k = std::strlen(suffix);
  // The length test comes first, since a suffix longer than the text would put the pointer before
  // its start.
  return n >= k && std::memcmp(text + n - k, suffix, k) == 0;
}

// A curve record as a 'curv' tag: one entry is a gamma of entry / 256.
void SetCurve(CTRCTag& tag, const CurveRecord& curve) {
  if (curve.count == 1 && curve.entries != nullptr) {
    // An entry of 563 gives 2.19921875. The width decides whether one byte or two are read.
    const double e = curve.width == 1 ? static_cast<const uint8_t*>(curve.entries)[0]
                                      : static_cast<const uint16_t*>(curve.entries)[0];
    tag.gamma = e / 256.0;
  } else {
    // Only the address is kept, so the curve record must outlive the tag. A record without entries
    // also comes this way, even if its count is 1.
    tag.table = &curve;
  }
}

bool SameCurveRecord(const CurveRecord& a, const CurveRecord& b) noexcept {
  const bool ea = a.entries == nullptr, eb = b.entries == nullptr;
  // Two records without entries are equal whatever their counts; one with and one without are
  // different.
  if (ea || eb) return ea && eb;
  if (a.count != b.count || a.width != b.width) return false;
  return std::memcmp(a.entries, b.entries, uint64_t(a.count) * (a.width == 1 ? 1 : 2)) == 0;
}

}  // namespace

ProfileHeaderRecord RestrictedHeader(QORProfile* source, uint32_t deviceClass) {
  ProfileHeaderRecord h = source->Header();
  // Only lowers the version: 0x04200000 becomes 0x02400000, while 0x02100000 stays.
  if (h.version > 0x02400000u) h.version = 0x02400000u;
  h.deviceClass = deviceClass;
  std::memset(h.id, 0, sizeof h.id);
  std::memset(h.reserved, 0, sizeof h.reserved);
  return h;
}

QORProfile* CopyDescriptiveTags(CProfileBuilder& builder, QORProfile* source) {
  QORRef<QORString> description;
  try {
    description.Reset(source->Description());
  } catch (const QORException& e) {
    // A resource error keeps its own code. Any other failure to read the description becomes
    // 'bDes', as does an empty text.
    RethrowIfResourceError(e);
    ThrowQORError(QOR_ERR_BDES);
  }
  if (description.Get() == nullptr || !description->HasASCII() || description->ASCII()[0] == 0)
    ThrowQORError(QOR_ERR_BDES);
  CDescriptionTag desc(description.Get(), nullptr);
  const char* ascii = description->ASCII();
  // Avoids stacking the prefix when a profile is restricted again: "Modified X" is kept as it is.
  // The text must be longer than the nine characters of the prefix, so the bare prefix is prefixed
  // once more.
  if (!(std::strlen(ascii) > 9 && std::strncmp(ascii, kModified, 9) == 0)) desc.SetPrefix(kModified);
  builder.AddTag(&desc);

  QORRef<QORString> copyright;
  try {
    copyright.Reset(source->Copyright());
  } catch (const QORException& e) {
    RethrowIfResourceError(e);
  }
  CTextTag cprt(FourCC("cprt"));
  if (copyright.Get() != nullptr && copyright->HasASCII() && copyright->ASCII()[0] != 0) {
    // Points into the string held by the reference above, which must stay alive until the profile
    // is made.
    cprt.text = copyright->ASCII();
    if (!EndsWith(cprt.text, kModifiedBy)) cprt.secondText = kModifiedBy;
    builder.AddTag(&cprt);
  }

  // Clones that fail to read (a resource error aside) are simply not copied.
  CCloneTag* clones[kCopiedCount] = {};
  // Frees the clones on return and on exceptions alike. Slots not yet filled are null, which
  // delete accepts. On return it runs after MakeProfile has finished, so the clones still exist
  // while the builder needs them.
  struct Release {
    CCloneTag** c;
    ~Release() {
      for (size_t i = 0; i < kCopiedCount; ++i) delete c[i];
    }
  } release{clones};
  for (size_t i = 0; i < kCopiedCount; ++i) {
    clones[i] = new CCloneTag(source, kCopied[i].signature, kCopied[i].type);
    // A clone that is not valid stays in the array, so it is freed with the others.
    if (clones[i]->Valid()) builder.AddTag(clones[i]);
  }

  CIDTag ts01(FourCC("TS01"));
  source->SourceID(ts01.id);
  builder.AddTag(&ts01);
  return builder.MakeProfile();
}

QORProfile* BuildMatrixTRCProfile(QORProfile* source, const MatrixTRCParams& p, uint32_t deviceClass) {
  ProfileHeaderRecord h = RestrictedHeader(source, deviceClass);
  // The source may use another PCS, but colorants and curves describe XYZ, so the header must say
  // so.
  h.pcs = FourCC("XYZ ");
  CProfileBuilder builder(source->Engine(), h);
  // Rows X, Y, Z; columns red, green, blue.
  double m[12];
  Matrix3x3To3x4(m, p.matrix);
  // Uses the 1/65536 step of the fixed-point numbers in XYZ tags, before the colorants are made
  // from the matrix.
  QuantizeMatrix3x4(m, 65536.0);
  ColorantTags colorants(builder, m);
  CTRCTag shared(FourCC("rTRC"), FourCC("gTRC"), FourCC("bTRC"));
  CTRCTag three[3] = {CTRCTag(FourCC("rTRC")), CTRCTag(FourCC("gTRC")), CTRCTag(FourCC("bTRC"))};
  const CurveRecord* curves[3] = {&p.red, &p.green, &p.blue};
  // Equal curves go into one tag object that carries three signatures; otherwise each channel gets
  // its own. Comparing red with green and with blue is enough to show that the three agree.
  if (SameCurveRecord(p.red, p.green) && SameCurveRecord(p.red, p.blue)) {
    SetCurve(shared, p.red);
    builder.AddTag(&shared);
  } else {
    for (int c = 0; c < 3; ++c) {
      SetCurve(three[c], *curves[c]);
      builder.AddTag(&three[c]);
    }
  }
  return CopyDescriptiveTags(builder, source);
}

QORProfile* BuildGrayTRCProfile(QORProfile* source, const CurveRecord& gray, uint32_t deviceClass) {
  ProfileHeaderRecord h = RestrictedHeader(source, deviceClass);
  h.pcs = FourCC("XYZ ");
  CProfileBuilder builder(source->Engine(), h);
  CTRCTag trc(FourCC("kTRC"));
  SetCurve(trc, gray);
  builder.AddTag(&trc);
  return CopyDescriptiveTags(builder, source);
}
