#pragma once
// What the profile procedures need of pieces that are built elsewhere: the profile database
// (a seam until it lands) and profile comparison (profile/profile_comparison.h).

#include <cstdint>

class QORGlobals;
class QORProfile;

// The installed profile that carries the description of `profile` (one reference), or null.
QORProfile* FindInstalledProfile(QORGlobals* engine, QORProfile* profile);
// Until the database exists, tests stand one in through this hook (null: none installed).
using InstalledProfileFinder = QORProfile* (*)(QORGlobals* engine, QORProfile* profile);
void SetInstalledProfileFinder(InstalledProfileFinder finder) noexcept;

// Comparison: same header record, same tag count and the same CRC for every tag.
bool ProfilesAreEqual(QORProfile* a, QORProfile* b);
// Same colour space and fingerprint.
bool ProfilesAreEquivalent(QORProfile* a, QORProfile* b);