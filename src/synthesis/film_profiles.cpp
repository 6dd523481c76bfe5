#include "synthesis/film_profiles.h"

#include <initializer_list>

#include "qor/fourcc.h"
#include "runtime/qor_exception.h"
#include "synthesis/installed_profile_lookup.h"

QORProfile* BuildDPXProfile(QORGlobals* engine, uint32_t code) {
  if (code == FourCC("ginp")) {
    if (QORProfile* p = FindInstalledProfileByDescription(engine, "Kodak 5218/7218 Printing Density (by Tolvo)"))
      return p;
    ThrowQORError(QOR_ERR_NIMP);
  }
  if (code == FourCC("gtht")) {
    for (const char* d : {"Kodak 2383 Theater Preview 2 (by Tolvo)", "Kodak 2383 Theater Preview (by Tolvo)"})
      if (QORProfile* p = FindInstalledProfileByDescription(engine, d)) return p;
    ThrowQORError(QOR_ERR_MISP);
  }
  ThrowQORError(QOR_ERR_PARM);
}
