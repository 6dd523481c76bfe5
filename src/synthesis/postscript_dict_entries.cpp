// The descriptive entries every CSA and CRD carries.

#include <cstdio>
#include <cstring>

#include "profile/qor_profile.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_ref.h"
#include "runtime/qor_string.h"
#include "synthesis/postscript_text.h"

namespace {

// Wraps a string value in its dictionary entry. The head carries the "dup /Name " part, and the
// count is explicit because the colour space code is passed without a terminator.
void WriteStringEntry(QOROutputBuffer& out, const char* head, const char* text, uint32_t count) {
  out.Append(head);
  WritePostScriptString(out, reinterpret_cast<const uint8_t*>(text), count);
  out.Append(" put\n");
}

// A text of the profile; absent or unusable texts leave the entry out.
template <class Query>
void WriteTextEntry(QOROutputBuffer& out, const char* head, Query&& query) {
  QORRef<QORString> text;
  try {
    text.Reset(query());
  } catch (const QORException& e) {
    // Resource errors travel on to the caller. Any other failure to fetch the text costs only this
    // entry, and the rest of the dictionary is still written.
    RethrowIfResourceError(e);
    return;
  }
  if (text.Get() == nullptr || !text->HasASCII()) return;
  const char* ascii = text->ASCII();
  WriteStringEntry(out, head, ascii, uint32_t(std::strlen(ascii)));
}

}  // namespace

void WritePostScriptDictEntries(QOROutputBuffer& out, QORProfile* profile, uint32_t intent) {
  static constexpr const char* kIntents[4] = {"Perceptual", "RelativeColorimetric", "Saturation",
                                              "AbsoluteColorimetric"};
  // Checked before anything is appended, and before the intent indexes the four names.
  if (intent > 3) ThrowQORError(QOR_ERR_BPRO);
  uint16_t d[6];
  profile->LatestDate(d);
  char date[64];
  // Fields are zero-padded so that the digits keep their places: 2024, 3, 5, 7, 8, 9 gives
  // 20240305070809.
  const int n = std::snprintf(date, sizeof date, "%04d%02d%02d%02d%02d%02d", d[0], d[1], d[2], d[3], d[4], d[5]);
  WriteStringEntry(out, "dup /CreationDate ", date, uint32_t(n));
  WriteStringEntry(out, "dup /RenderingIntent ", kIntents[intent], uint32_t(std::strlen(kIntents[intent])));
  WriteTextEntry(out, "dup /Description ", [&] { return profile->Description(); });
  const uint32_t space = profile->Header().colorSpace;
  // Shifting takes the signature's high byte first whatever the host byte order, so 'RGB ' is
  // written with its trailing space.
  const char code[4] = {char(space >> 24), char(space >> 16), char(space >> 8), char(space)};
  WriteStringEntry(out, "dup /ColorSpace ", code, 4);
  WriteTextEntry(out, "dup /Copyright ", [&] { return profile->Copyright(); });
  uint8_t id[16];
  profile->ID(id);
  char hex[34];
  // Each call writes two digits and a null that the next call overwrites. The last null lands at
  // index 32, so exactly 32 digits are appended below.
  for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02X", id[i]);
  out.Append("dup /ProfileID <");
  out.Append(hex, 32);
  out.Append("> put\n");
}
