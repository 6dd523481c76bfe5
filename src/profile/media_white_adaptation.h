#pragma once
// The adaptation from connection-space values relative to white to values relative to a
// profile's media white.

#include <cstdint>

class QORProfile;

// From s15Fixed16 values relative to white to values relative to the profile's media white
// (QORProfile::MediaWhitePoint): through the profile's 'chad' when it has one, a plain
// scaling for version 4 and later, Bradford for version 2. 'bPro' for non-positive whites or
// singular matrices.
void BuildMediaWhiteAdaptation(const int32_t white[3], QORProfile* profile, double out[12]);
