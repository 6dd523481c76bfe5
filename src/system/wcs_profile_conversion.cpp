/*
 * Has the colour system open a profile and convert it to an ICC profile, then edits the tags of
 * the result. MakeICCFromWCSProfile makes the platform calls and turns every failure into false;
 * MarkConverted then builds a chain of profiles, each derived from the one before by removing or
 * adding a tag. The references p0 to p4 release the intermediate steps, and the last profile
 * passes to the caller through out.
 */
#include "system/wcs_profile_conversion.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/wcs_converter.h"
#include "profile/memory_profile.h"
#include "profile/profile_tag.h"
#include "profile/qor_profile.h"
#include "profile/text_tag_writers.h"
#include "runtime/bounded_string.h"
#include "runtime/path_conversion.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_string.h"
#include "runtime/qor_work_buffers.h"

namespace {

constexpr uint32_t kDesc = QOR_FOURCC('d', 'e', 's', 'c');
constexpr uint32_t kDesx = QOR_FOURCC('d', 'e', 's', 'x');
constexpr uint32_t kCprt = QOR_FOURCC('c', 'p', 'r', 't');

// Both colour-profile handles are closed on every way out.
class ProfileHandles {
 public:
  explicit ProfileHandles(const platform::WcsFunctions& f) : f_(f) {}
  ~ProfileHandles() {
    // The converted handle goes before the source it was made from.
    if (converted != nullptr) f_.closeColorProfile(converted);
    if (source != nullptr) f_.closeColorProfile(source);
  }
  ProfileHandles(const ProfileHandles&) = delete;
  ProfileHandles& operator=(const ProfileHandles&) = delete;
  platform::ColorProfileHandle source = nullptr;
  platform::ColorProfileHandle converted = nullptr;

 private:
  // Held by reference, so the function table must outlive this object.
  const platform::WcsFunctions& f_;
};

// "* " and the file's name up to its last dot.
std::string ConvertedDescription(const std::u16string& path) {
  std::string text = WideToUTF8(path);
  // The directory is cut first, so a dot in a directory name can't be taken for the extension:
  // "/a.b/Screen.v2.x" gives "* Screen.v2". A name without a dot stays whole.
  const size_t slash = text.rfind('/');
  if (slash != std::string::npos) text.erase(0, slash + 1);
  const size_t dot = text.rfind('.');
  if (dot != std::string::npos) text.erase(dot);
  return "* " + text;
}

// Serialises the tag into a buffer of the size it reports. The profile AddTag returns is the
// caller's to hold or pass on.
QORProfile* WithTag(QORProfile* profile, uint32_t signature, CProfileTag& tag) {
  QORGlobals* engine = profile->Engine();
  const uint32_t size = tag.Size();
  QORTempBuffer bytes(engine, size);
  WriteTagToBuffer(tag, bytes.Data(), size);
  return QORProfile::AddTag(profile, signature, size, bytes.Data());
}

QORProfile* MarkConverted(QORGlobals* engine, const std::u16string& path, QORProfile* converted) {
  // The converter's own description is kept, byte for byte, under 'desx'.
  QORRef<QORProfile> p2;
  {
    // The bytes must be read before 'desc' is removed. With a size of 0 the read is skipped and
    // 'desx' is added empty.
    const uint32_t size = converted->TagSize(kDesc);
    QORTempBuffer desc(engine, size);
    if (size != 0) converted->ReadData(converted->TagOffset(kDesc), size, desc.Data());
    QORRef<QORProfile> p1(QORProfile::RemoveTag(converted, kDesc));
    p2.Reset(QORProfile::AddTag(p1.Get(), kDesx, size, desc.Data()));
  }
  // Decides the tag types for both texts below: plain ones up to version 2, multi-language ones
  // above.
  const bool version2 = ProfileMajorVersion(p2->Header()) <= 2;

  const std::string description = ConvertedDescription(path);
  QORRef<QORProfile> p3;
  if (version2) {
    QORRef<QORString> text(QORString::Make(engine, description.c_str(), nullptr));
    CDescriptionTag tag(text.Get(), nullptr);
    p3.Reset(WithTag(p2.Get(), kDesc, tag));
  } else {
    CDescriptionMLUCTag tag(engine, description.c_str());
    p3.Reset(WithTag(p2.Get(), kDesc, tag));
  }

  char copyright[256];
  {
    // The ASCII pointer belongs to the string, so the text is copied while old still holds it. The
    // limit of 223 leaves room for the 32 characters of the suffix and the terminator: 223 + 32 +
    // 1 = 256.
    QORRef<QORString> old(p3->Copyright());
    const char* ascii = old->ASCII();
    BoundedStrNCpy(copyright, sizeof copyright, ascii != nullptr ? ascii : "", 223);
  }
  BoundedStrCat(copyright, sizeof copyright, " (Modified by Tolvo Systems Inc)");
  QORRef<QORProfile> p4(QORProfile::RemoveTag(p3.Get(), kCprt));
  if (version2) {
    CCopyrightTag tag(copyright);
    return WithTag(p4.Get(), kCprt, tag);
  }
  CCopyrightMLUCTag tag(engine, copyright);
  return WithTag(p4.Get(), kCprt, tag);
}

}  // namespace

bool MakeICCFromWCSProfile(QORGlobals* engine, const std::u16string& path, QORProfile*& out,
                           uint32_t* resourceError) noexcept {
  const platform::WcsFunctions& f = platform::ColorSystemWcsFunctions();
  if (f.openColorProfile == nullptr || f.closeColorProfile == nullptr || f.getColorProfileFromHandle == nullptr ||
      f.wcsCreateIccProfile == nullptr)
    return false;
  try {
    ProfileHandles h(f);
    // Cut at the first NUL; without one, find gives npos and substr takes the whole path.
    const std::u16string terminated = path.substr(0, path.find(u'\0'));
    // Counted in bytes with the terminator, so 10 characters give 22. The sum is 64-bit so that
    // the check below can see an overflow of the 32-bit field.
    const uint64_t pathBytes = (uint64_t(terminated.size()) + 1) * 2;
    if (pathBytes > UINT32_MAX) return false;
    const platform::ProfileLocation location{platform::kProfileFileName, terminated.c_str(), uint32_t(pathBytes)};
    h.source = f.openColorProfile(&location, platform::kProfileRead, platform::kFileShareRead, platform::kOpenExisting);
    if (h.source == nullptr) return false;
    h.converted = f.wcsCreateIccProfile(h.source, platform::kWcsIccOnly);
    if (h.converted == nullptr) return false;
    uint32_t size = 0;
    // Asking for the size alone reports failure; success here means no size was given.
    if (f.getColorProfileFromHandle(h.converted, nullptr, &size) || size == 0) return false;
    QORTempBuffer bytes(engine, size);
    uint32_t got = size;
    if (!f.getColorProfileFromHandle(h.converted, bytes.Data(), &got)) return false;
    QORRef<QORProfile> p0(MakeRAMMemoryProfile(engine, bytes.Data(), size));
    // Assigned only once MarkConverted has returned, so an exception leaves out as it was.
    out = MarkConverted(engine, path, p0.Get());
    return true;
  } catch (const QORException& e) {
    if (resourceError != nullptr && IsResourceError(e.Code())) *resourceError = e.Code();
    return false;
  } catch (...) {
    return false;
  }
}
