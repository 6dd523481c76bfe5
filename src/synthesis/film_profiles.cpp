/*
 * Maps a film code to fixed descriptions and asks the profile database for them in order of
 * preference, so the second theater preview is tried only when the first is not installed.
 */
#include "synthesis/film_profiles.h"

#include <initializer_list>

#include "qor/fourcc.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_ref.h"
#include "runtime/qor_string.h"
#include "system/qor_database.h"

namespace {

// The search text is released on return, while the reference to a profile found passes to the
// caller.
QORProfile* FindInstalled(QORGlobals* engine, const char* description) {
  QORRef<QORString> text(QORString::Make(engine, description, nullptr));
  return Database(engine)->FindByDescription(engine, text.Get());
}

}  // namespace

QORProfile* BuildDPXProfile(QORGlobals* engine, uint32_t code) {
  if (code == FourCC("ginp")) {
    if (QORProfile* p = FindInstalled(engine, "Kodak 5218/7218 Printing Density (by Tolvo)")) return p;
    ThrowQORError(QOR_ERR_NIMP);
  }
  if (code == FourCC("gtht")) {
    for (const char* d : {"Kodak 2383 Theater Preview 2 (by Tolvo)", "Kodak 2383 Theater Preview (by Tolvo)"})
      if (QORProfile* p = FindInstalled(engine, d)) return p;
    ThrowQORError(QOR_ERR_MISP);
  }
  ThrowQORError(QOR_ERR_PARM);
}
