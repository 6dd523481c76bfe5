/*
 * Sends a display profile look-up to the installed test source, or to the X back end when none is
 * set.
 */
#include "platform/display_profiles.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<DisplayProfileSource> gSource{nullptr};
}

DisplayLookup GetDisplayProfile(const char* device, DisplayProfile* out) {
  // Loaded once, so the null test and the call use the same pointer.
  DisplayProfileSource source = gSource.load();
  return source != nullptr ? source(device, out) : GetX11DisplayProfile(device, out);
}

void SetDisplayProfileSourceForTesting(DisplayProfileSource source) { gSource.store(source); }

}  // namespace platform
