#pragma once
// Profiles by four-character code: the built-in catalogue, the main monitor's profile for
// 'mRGB', and the codes that name no profile. Shared by ProfileFromCode and the profile values
// of settings objects.

#include <cstdint>

class QORGlobals;
class QORProfile;

// The profile with one reference, or null when the code names none ('sysC' ... 'sysR' and
// unknown codes); 'parm' for 'wCMY', 'wGry' and 'wRGB'; the monitor look-up's errors. The
// caller holds the engine lock.
QORProfile* ProfileForCode(QORGlobals* engine, uint32_t code);
