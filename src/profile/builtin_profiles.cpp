/*
 * Resolves codes and named requests to entries of the embedded table and opens them as memory
 * profiles. The named getters go through OpenCoded, which searches by code, or OpenUncoded, which
 * indexes by position; both end in OpenEmbedded. BuiltInProfile tries the table first and passes a
 * code on to BuildVideoProfile only if it is in the video list. The recommended and other lists
 * just enumerate codes and open nothing.
 */
#include "profile/builtin_profiles.h"

#include <iterator>

#include "profile/builtin_profile_data.h"
#include "profile/builtin_video_profiles.h"
#include "profile/memory_profile.h"
#include "qor/fourcc.h"

namespace {

constexpr uint32_t kRecommended[] = {
    FourCC("LD50"), FourCC("sRGB"), FourCC("aRGB"), FourCC("TS98"), FourCC("cmat"),
    FourCC("GG18"), FourCC("GG22"), FourCC("DG10"), FourCC("DG15"), FourCC("DG20"),
    FourCC("DG25"), FourCC("DG30"), FourCC("pel5"), FourCC("pel9"),
};
constexpr uint32_t kOthers[] = {FourCC("sGra"), FourCC("rRGB"), FourCC("esRG"), FourCC("sYC8"), FourCC("esY8")};
constexpr uint32_t kVideo[] = {
    FourCC("r6nf"), FourCC("r6ns"), FourCC("r6nS"), FourCC("r6pf"), FourCC("r6ps"),
    FourCC("r6pS"), FourCC("r7hf"), FourCC("r7hs"), FourCC("r7hS"),
};

// The bytes live as long as the library; each header's size is its array's own, which is
// what a buffer size of 0xFFFFFFFF vouches for.
QORProfile* OpenEmbedded(QORGlobals* engine, const BuiltinProfileBytes& entry) {
  return MakeROMMemoryProfile(engine, entry.bytes, 0xFFFFFFFFu);
}

// The enum value is used directly as a table index, so the enum and the table's order must change
// together.
QORProfile* OpenUncoded(QORGlobals* engine, BuiltinUncodedProfile which) {
  return OpenEmbedded(engine, kBuiltinEmbeddedProfiles[static_cast<uint32_t>(which)]);
}

QORProfile* OpenCoded(QORGlobals* engine, uint32_t code) {
  // The search stops before the entries without a code, which are reached by position only.
  for (uint32_t i = 0; i < kBuiltinCodedProfileCount; ++i)
    if (kBuiltinEmbeddedProfiles[i].code == code) return OpenEmbedded(engine, kBuiltinEmbeddedProfiles[i]);
  return nullptr;
}

}  // namespace

bool IsBuiltInVideoCode(uint32_t code) noexcept {
  for (uint32_t v : kVideo)
    if (v == code) return true;
  return false;
}

QORProfile* BuiltInProfile(QORGlobals* engine, uint32_t code) {
  // Zero marks the uncoded entries and is also what the code lists answer past their end, so it
  // names no profile here.
  if (code == 0) return nullptr;
  if (QORProfile* profile = OpenCoded(engine, code)) return profile;
  if (IsBuiltInVideoCode(code)) return BuildVideoProfile(engine, code);
  return nullptr;
}

uint32_t RecommendedBuiltInProfileCount() noexcept { return uint32_t(std::size(kRecommended)); }
uint32_t RecommendedBuiltInProfileCode(uint32_t index) noexcept {
  return index < std::size(kRecommended) ? kRecommended[index] : 0;
}
uint32_t OtherBuiltInProfileCount() noexcept { return uint32_t(std::size(kOthers)); }
uint32_t OtherBuiltInProfileCode(uint32_t index) noexcept {
  return index < std::size(kOthers) ? kOthers[index] : 0;
}

QORProfile* BuiltInLabProfile(QORGlobals* engine, uint8_t flag) {
  // Any nonzero flag selects the lut16 profile, not just 1.
  return flag == 0 ? OpenCoded(engine, FourCC("LD50")) : OpenUncoded(engine, BuiltinUncodedProfile::kLabD50Lut16);
}
QORProfile* BuiltInSRGBProfile(QORGlobals* engine) { return OpenCoded(engine, FourCC("sRGB")); }
QORProfile* BuiltInColorMatchRGBProfile(QORGlobals* engine) { return OpenCoded(engine, FourCC("cmat")); }
// 'pXYZ' and 'fXYZ' are in neither code list, so enumerating the lists does not turn them up.
QORProfile* BuiltInPCSXYZProfile(QORGlobals* engine) { return OpenCoded(engine, FourCC("pXYZ")); }
QORProfile* BuiltInFlatXYZProfile(QORGlobals* engine) { return OpenCoded(engine, FourCC("fXYZ")); }
QORProfile* BuiltInSYCC16Profile(QORGlobals* engine) { return OpenUncoded(engine, BuiltinUncodedProfile::kSYCC16); }
QORProfile* BuiltInESYCC8Profile(QORGlobals* engine) {
  return OpenUncoded(engine, BuiltinUncodedProfile::kESYCC8Converter);
}
QORProfile* BuiltInPrintingDensityProfile(QORGlobals* engine) {
  return OpenUncoded(engine, BuiltinUncodedProfile::kPrintingDensity);
}
