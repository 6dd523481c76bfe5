// The video profiles are not part of this build yet: asking for one is not implemented.
#include "profile/builtin_video_profiles.h"

#include "runtime/qor_exception.h"

QORProfile* BuildVideoProfile(QORGlobals*, uint32_t) { ThrowQORError(QOR_ERR_NIMP); }
