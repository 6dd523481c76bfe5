// The profile database is not part of this build yet: no profile counts as installed. The
// database replaces this file with its own look-up.
#include "synthesis/installed_profile_lookup.h"

QORProfile* FindInstalledProfileByDescription(QORGlobals*, const char*) { return nullptr; }
