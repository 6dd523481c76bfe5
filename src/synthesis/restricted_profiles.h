#pragma once
// Replacements of version 3 and 4 profiles for readers that know less: version 2 profiles
// whose transforms are all 16-bit lut tags, and JPEG 2000 input profiles of the gray TRC or
// RGB matrix/TRC kind. Callers hold the engine lock; new profiles hold one reference.

#include <cstdint>

class QORGlobals;
class QORProfile;
struct CTransformTagParams;

// Version 2 to 4, a device class and data colour space these rewrites serve, input-capable.
bool IsRestrictableProfile(QORProfile* profile);

// 'uPro' when nothing could be built.
QORProfile* BuildV2RestrictedProfile(QORGlobals* engine, QORProfile* profile);
// Null when a derivation of one of its tables fails.
QORProfile* BuildV2LutProfile(QORProfile* profile);
// The 'gamt' record: 17^3 nodes over the PCS, 65535 outside the profile's gamut.
void SampleGamutTagParams(QORProfile* profile, CTransformTagParams& params);
QORProfile* BuildJPEG2000RestrictedProfile(QORGlobals* engine, QORProfile* profile);

// Whether the seven corner colours of an RGB profile land where an RGB space puts them.
bool PassesRGBCornerTest(QORProfile* profile);
