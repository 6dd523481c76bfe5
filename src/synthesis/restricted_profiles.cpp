/*
 * Rewrites an ICC profile as a simpler one. Version 2 output is a gray TRC profile for gray data,
 * six 16-bit lut records plus a sampled gamut tag for a colour profile that can serve as output,
 * or a single A2B0 tag for one that cannot. JPEG 2000 output is a gray TRC or an RGB matrix/TRC
 * profile. BuildV2LutProfile reports a failed derivation as null, which its caller turns into an
 * error. The two profile checks are not called by the builders here.
 */
#include "synthesis/restricted_profiles.h"

#include <cmath>
#include <initializer_list>
#include <memory>
#include <optional>

#include "icc/signatures.h"
#include "profile/builtin_profiles.h"
#include "profile/profile_builder.h"
#include "profile/qor_profile.h"
#include "profile/transform_tag.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_ref.h"
#include "synthesis/lut16_params.h"
#include "synthesis/matrix_trc_params.h"
#include "synthesis/restricted_profile_writers.h"
#include "transform/construction.h"
#include "transform/qor_transform.h"

namespace {

bool OneOf(uint32_t v, std::initializer_list<uint32_t> codes) noexcept {
  for (uint32_t c : codes)
    if (v == c) return true;
  return false;
}

// The divisor 16.0 in SampleGamutTagParams is this count less one, so the two have to change
// together.
constexpr uint32_t kGamutGrid = 17;

// Tags for three records of one direction: a record equal to an earlier one adds its
// signature to that one's tag instead of a tag of its own.
void AddSharedTags(CProfileBuilder& builder, std::optional<CTransformTag> (&tags)[3], Lut16Params* const (&records)[3],
                   const uint32_t (&signatures)[3]) {
  // owner[i] is the index of the first record equal to record i. Only records that own themselves
  // are compared against, so with records 0 and 2 equal it ends as {0, 1, 0}, and tag 0 carries
  // signatures 0 and 2 while tags[2] stays empty.
  int owner[3] = {0, 1, 2};
  for (int i = 1; i < 3; ++i)
    for (int j = 0; j < i; ++j)
      if (owner[j] == j && records[i]->params == records[j]->params) {
        owner[i] = j;
        break;
      }
  for (int i = 0; i < 3; ++i) {
    if (owner[i] != i) continue;
    uint32_t sig[3] = {signatures[i], 0, 0};
    int n = 1;
    for (int k = i + 1; k < 3; ++k)
      if (owner[k] == i) sig[n++] = signatures[k];
    tags[i].emplace(sig[0], sig[1], sig[2]);
    tags[i]->SetParams(records[i]->params);
    builder.AddTag(&*tags[i]);
  }
}

}  // namespace

bool IsRestrictableProfile(QORProfile* profile) {
  const ProfileHeaderRecord& h = profile->Header();
  const uint32_t major = h.version >> 24;
  return major >= 2 && major <= 4 &&
         OneOf(h.deviceClass, {FourCC("mntr"), FourCC("prtr"), FourCC("scnr"), FourCC("spac")}) &&
         OneOf(h.colorSpace, {FourCC("CMYK"), FourCC("GRAY"), FourCC("Lab "), FourCC("RGB ")}) &&
         profile->InputCapable();
}

void SampleGamutTagParams(QORProfile* profile, CTransformTagParams& p) {
  QORGlobals* engine = profile->Engine();
  const bool lab = profile->Header().pcs == kSpaceLab;
  p.inputSpace = profile->Header().pcs;
  p.outputSpace = FourCC("GRAY");
  p.inputChannels = 3;
  p.outputChannels = 1;
  p.gridPoints = kGamutGrid;
  QORRef<QORProfile> source(lab ? BuiltInLabProfile(engine, 0) : BuiltInPCSXYZProfile(engine));
  QORTransformFlags flags;
  flags.rle = 1;
  QORRef<QORTransform> test(
      MakeTransformFromProfiles(source.Get(), profile, 1, 0, flags, 0, 0, kQORGamutTest));
  constexpr uint32_t n = kGamutGrid;
  uint16_t* table = static_cast<uint16_t*>(engine->Allocate(2ull * n * n * n));
  p.clut = table;
  for (uint32_t i = 0; i < n; ++i)
    for (uint32_t j = 0; j < n; ++j) {
      // Nodes go through the transform one run of 17 at a time, four words each with the first
      // left 0. The last PCS component varies fastest, matching the table index (i * 17 + j) * 17
      // + k.
      uint16_t in[n][4];
      uint8_t verdict[n];
      for (uint32_t k = 0; k < n; ++k) {
        const uint32_t idx[3] = {i, j, k};
        in[k][0] = 0;
        // Node 16 becomes 32768 for Lab and 65535 for XYZ; node 8 of Lab becomes 16384.
        for (int c = 0; c < 3; ++c)
          in[k][c + 1] = uint16_t(std::lround(idx[c] / 16.0 * (lab ? 32768 : 65535)));
      }
      test->ApplyBuffer(in, verdict, n, lab ? FourCC("PLAB") : FourCC("PXYZ"), FourCC("g8k0"), 0);
      for (uint32_t k = 0; k < n; ++k) table[(i * n + j) * n + k] = verdict[k] < 128 ? 65535 : 0;
    }
  if (lab)
    for (uint32_t u = 0; u < 3; ++u) {
      // The curves map lut16 Lab codes onto the nodes. L* 100 is 0xFF00 there, which falls on
      // entry 256 (65280 / 65535 * 257) and gives 65535, the last node; entry 257 would pass that
      // and is capped. Neutral a and b, 0x8000, come out at half scale, node 8.
      uint16_t* e = static_cast<uint16_t*>(engine->Allocate(2 * 258));
      for (uint32_t i = 0; i < 258; ++i) {
        const double x = u == 0 ? i / 256.0 : i / 257.0 * (65535.0 / 65536.0);
        e[i] = uint16_t(std::fmin(std::round(x * 65535), 65535));
      }
      p.inputCurves[u] = CurveRecord{2, 258, e};
    }
  uint16_t* e = static_cast<uint16_t*>(engine->Allocate(2 * 64));
  // A step at mid-scale turns the value interpolated between nodes back into an in-or-out answer;
  // it rises only between entries 31 and 32.
  for (uint32_t i = 0; i < 64; ++i) e[i] = i < 32 ? 0 : 65535;
  p.outputCurves[0] = CurveRecord{2, 64, e};
}

QORProfile* BuildV2LutProfile(QORProfile* profile) {
  QORGlobals* engine = profile->Engine();
  std::unique_ptr<Lut16Params> records[6];
  // Records 0 to 2 run to the PCS and 3 to 5 to the device, each for intents 0, 1 and 2; r = 4 is
  // intent 1 to the device. One failure gives up the whole profile.
  for (int r = 0; r < 6; ++r) {
    records[r] = std::make_unique<Lut16Params>(engine);
    if (!DeriveLut16Params(profile, uint32_t(r % 3), r < 3 ? 1 : 0, *records[r])) return nullptr;
  }
  CProfileBuilder builder(engine, RestrictedHeader(profile, FourCC("prtr")));
  // The builder is handed tag addresses, so the tags and their records are declared at this level
  // to outlive the call that makes the profile.
  std::optional<CTransformTag> a2b[3], b2a[3];
  Lut16Params* const toPCS[3] = {records[0].get(), records[1].get(), records[2].get()};
  Lut16Params* const toDevice[3] = {records[3].get(), records[4].get(), records[5].get()};
  AddSharedTags(builder, a2b, toPCS, {FourCC("A2B0"), FourCC("A2B1"), FourCC("A2B2")});
  AddSharedTags(builder, b2a, toDevice, {FourCC("B2A0"), FourCC("B2A1"), FourCC("B2A2")});
  Lut16Params gamut(engine);
  SampleGamutTagParams(profile, gamut.params);
  CTransformTag gamt(FourCC("gamt"));
  gamt.SetParams(gamut.params);
  builder.AddTag(&gamt);
  return CopyDescriptiveTags(builder, profile);
}

QORProfile* BuildV2RestrictedProfile(QORGlobals* engine, QORProfile* profile) {
  const ProfileHeaderRecord& h = profile->Header();
  QORProfile* made = nullptr;
  if (h.colorSpace == FourCC("GRAY")) {
    GrayTRCParams gray(engine);
    // A monitor keeps its class; other gray profiles become printer profiles.
    if (DeriveGrayTRC(profile, 1, gray))
      made = BuildGrayTRCProfile(profile, gray.gray, h.deviceClass == FourCC("mntr") ? FourCC("mntr") : FourCC("prtr"));
  } else if (OneOf(h.colorSpace, {FourCC("RGB "), FourCC("XYZ "), FourCC("YCbr"), FourCC("Lab "), FourCC("3CLR"),
                                  FourCC("4CLR"), FourCC("CMYK")})) {
    if (profile->OutputCapable()) {
      made = BuildV2LutProfile(profile);
    } else {
      Lut16Params record(engine);
      if (DeriveLut16Params(profile, 1, 1, record)) {
        CProfileBuilder builder(engine, RestrictedHeader(profile, FourCC("scnr")));
        CTransformTag a2b0(FourCC("A2B0"));
        a2b0.SetParams(record.params);
        builder.AddTag(&a2b0);
        made = CopyDescriptiveTags(builder, profile);
      }
    }
  }
  if (made == nullptr) ThrowQORError(QOR_ERR_UPRO);
  return made;
}

QORProfile* BuildJPEG2000RestrictedProfile(QORGlobals* engine, QORProfile* profile) {
  const uint32_t space = profile->Header().colorSpace;
  QORProfile* made = nullptr;
  if (space == FourCC("GRAY")) {
    GrayTRCParams gray(engine);
    if (DeriveGrayTRC(profile, 1, gray)) made = BuildGrayTRCProfile(profile, gray.gray, FourCC("scnr"));
  } else if (space == FourCC("RGB ")) {
    MatrixTRCParams rgb(engine);
    if (DeriveRGBMatrixTRC(profile, 1, rgb)) made = BuildMatrixTRCProfile(profile, rgb, FourCC("scnr"));
  }
  if (made == nullptr) ThrowQORError(QOR_ERR_UPRO);
  return made;
}

bool PassesRGBCornerTest(QORProfile* profile) {
  QORRef<QORProfile> lab(BuiltInLabProfile(profile->Engine(), 0));
  QORTransformFlags flags;
  flags.rle = 1;
  QORRef<QORTransform> t(MakeTransformFromProfiles(profile, lab.Get(), 1, 0, flags, 0, 0, kQORColorTransform));
  static constexpr uint8_t kColours[7][3] = {{0, 255, 255}, {255, 0, 255}, {255, 255, 0}, {255, 0, 0},
                                             {0, 255, 0},   {0, 0, 255},   {0, 0, 0}};
  int L[7], a[7], b[7];
  for (int i = 0; i < 7; ++i) {
    const uint8_t in[4] = {0, kColours[i][0], kColours[i][1], kColours[i][2]};
    uint8_t out[4] = {0, 0, 0, 0};
    t->ApplyBuffer(in, out, 1, FourCC("prgb"), FourCC("plab"), 0);
    L[i] = out[1], a[i] = out[2], b[i] = out[3];
  }
  enum { kCyan, kMagenta, kYellow, kRed, kGreen, kBlue, kBlack };
  // Lab bytes have a and b neutral at 128, so below is green or blue and above is red or yellow.
  // Black may stray 19 steps from neutral either way (109 to 147) and may not be lighter than
  // blue.
  return a[kCyan] < 128 && b[kCyan] < 128 && a[kMagenta] > 128 && b[kYellow] > 128 && a[kRed] + b[kRed] > 128 &&
         a[kGreen] < 128 && b[kBlue] < 128 && L[kBlack] <= L[kBlue] && a[kBlack] >= 109 && a[kBlack] <= 147 &&
         b[kBlack] >= 109 && b[kBlack] <= 147;
}
