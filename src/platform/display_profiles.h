#pragma once
// The profile the system associates with a display. On Linux that is the "ICC profiles in X"
// convention: the profile's bytes in the root-window property _ICC_PROFILE of the first
// screen, _ICC_PROFILE_<n> for screen n. libX11 is loaded at run time, so the engine loads and
// answers "none" on machines without X. Tests install a source of their own.

#include <cstdint>
#include <vector>

#include "platform/file_system.h"

namespace platform {

// What a source found: profile bytes (the X back end) or the path of a profile file.
struct DisplayProfile {
  std::vector<uint8_t> bytes;
  WidePath path;
};

enum class DisplayLookup {
  kFound,
  kNone,           // the display has no profile, or no display is open
  kNoSuchDisplay,  // a named display that cannot be opened
};

// device: an X display name as XOpenDisplay takes it (":0", ":1.1"), or null for $DISPLAY.
using DisplayProfileSource = DisplayLookup (*)(const char* device, DisplayProfile* out);

DisplayLookup GetDisplayProfile(const char* device, DisplayProfile* out);
// Null restores the X back end.
void SetDisplayProfileSourceForTesting(DisplayProfileSource source);

// The X back end itself.
DisplayLookup GetX11DisplayProfile(const char* device, DisplayProfile* out);

}  // namespace platform
