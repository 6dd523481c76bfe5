/*
 * Decides whether a profile can start or end a conversion, and puts a refusal into words.
 * RoleProblem first turns away unsuitable header versions and named colour profiles by itself,
 * then asks the engine through one of two capability procedures, whose yes is final. Only after a
 * no does it look for the reason, in the profile's class and then in the ordered table kRefusals.
 * An empty string means the role is possible, so a refusal must always carry some text.
 */
#include "profile_roles.h"

namespace {

constexpr uint32_t kNamedColor = QOR_FOURCC('n', 'm', 'c', 'l');
constexpr uint32_t kAnyClass = 0;

// Why a profile of a class cannot take a role the engine refused, the first match winning.
struct Refusal {
  uint32_t deviceClass;  // kAnyClass matches every class
  ProfileRole role;
  const char* why;
};

// Rows for a single class stand before the two kAnyClass rows, which would otherwise hide them. An
// 'scnr' profile refused as destination stops at the fifth row; refused as source it falls through
// to the sixth.
constexpr Refusal kRefusals[] = {
    {QOR_FOURCC('a', 'b', 's', 't'), ProfileRole::kSource, "it is an abstract profile without an A2B0 tag"},
    {QOR_FOURCC('l', 'i', 'n', 'k'), ProfileRole::kSource, "it is a device link without an A2B0 tag"},
    {QOR_FOURCC('a', 'b', 's', 't'), ProfileRole::kDestination,
     "it is an abstract profile: it converts within the connection space and cannot end a conversion"},
    {QOR_FOURCC('l', 'i', 'n', 'k'), ProfileRole::kDestination,
     "it is a device link, which holds a whole conversion and can only be a source"},
    {QOR_FOURCC('s', 'c', 'n', 'r'), ProfileRole::kDestination,
     "it is an input-only profile: it has no transform from the connection space (no B2A0, B2A1 or "
     "B2A2 tag, nor an invertible matrix/TRC or gray TRC)"},
    {kAnyClass, ProfileRole::kSource,
     "it has no transform to the connection space (no A2B0, A2B1 or A2B2 tag, nor a matrix/TRC or "
     "gray TRC)"},
    {kAnyClass, ProfileRole::kDestination,
     "it has no transform from the connection space (no B2A0, B2A1 or B2A2 tag, nor an invertible "
     "matrix/TRC or gray TRC)"},
};

// 'nmcl' is not in the list because RoleProblem has already returned for it before this call.
bool IsDeviceOrLinkClass(uint32_t cls) {
  for (const uint32_t known : {QOR_FOURCC('s', 'c', 'n', 'r'), QOR_FOURCC('m', 'n', 't', 'r'),
                               QOR_FOURCC('p', 'r', 't', 'r'), QOR_FOURCC('s', 'p', 'a', 'c'),
                               QOR_FOURCC('a', 'b', 's', 't'), QOR_FOURCC('l', 'i', 'n', 'k')}) {
    if (cls == known) return true;
  }
  return false;
}

}  // namespace

const char* RoleName(ProfileRole role) { return role == ProfileRole::kSource ? "source" : "destination"; }

std::string RoleProblem(EngineSession& session, const HostProfile& profile, ProfileRole role) {
  // The engine converts with profiles of major version 2 to 4 (0 is read as unset).
  const uint32_t major = profile.header.version >> 24;
  // A version field of 0x04300000 gives major 4 and passes; 0x05000000 gives 5 and is refused
  // without asking the engine.
  if (major != 0 && (major < 2 || major > 4)) {
    return "it is a version " + std::to_string(major) +
           " profile; the engine converts with version 2 and 4 profiles only";
  }
  const uint32_t cls = profile.header.deviceClass;
  if (cls == kNamedColor) {
    return "it is a named colour profile: a list of named colours without a transform to or from "
           "the connection space";
  }
  // Both capability procedures have this type.
  using CapableProc = QOR_ProfileInputCapableProc2;
  const auto capableProc = session.Proc<CapableProc>(role == ProfileRole::kSource ? "ProfileInputCapable"
                                                                                   : "ProfileOutputCapable");
  if (capableProc == nullptr) return session.Error();
  uint32_t capable = 0;
  const uint32_t result = capableProc(profile.ref, &capable);
  // A nonzero result means the question itself failed; the engine's answer is in capable.
  if (result != 0) return CallFailure("asking the engine whether it can be a " + std::string(RoleName(role)), result);
  if (capable != 0) return {};
  // Must precede the table: its kAnyClass rows match an unknown class too and would blame missing
  // tags.
  if (!IsDeviceOrLinkClass(cls)) return "its class " + CodeText(cls) + " is no profile class the engine converts with";
  for (const Refusal& r : kRefusals) {
    if ((r.deviceClass == cls || r.deviceClass == kAnyClass) && r.role == role) return r.why;
  }
  return {};
}
