#pragma once
// Whether a profile can start or end a conversion, and why not: one test that both `info`
// and `convert` use.

#include <string>

#include "host_profiles.h"

enum class ProfileRole { kSource, kDestination };

// "source" or "destination".
const char* RoleName(ProfileRole role);

// Why the profile cannot take the role, "" when it can. The engine's capability procedures
// decide; the header explains a refusal (its class, its version, the tags it lacks).
std::string RoleProblem(EngineSession& session, const HostProfile& profile, ProfileRole role);
