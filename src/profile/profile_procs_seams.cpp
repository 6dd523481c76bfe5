// The profile database is not part of this build yet; comparison forwards to its own code.

#include "profile/profile_procs_seams.h"

#include <atomic>

#include "profile/profile_comparison.h"
#include "profile/qor_profile.h"

namespace {
std::atomic<InstalledProfileFinder> gInstalledProfileFinder{nullptr};
}

QORProfile* FindInstalledProfile(QORGlobals* engine, QORProfile* profile) {
  InstalledProfileFinder finder = gInstalledProfileFinder.load();
  return finder != nullptr ? finder(engine, profile) : nullptr;
}

void SetInstalledProfileFinder(InstalledProfileFinder finder) noexcept { gInstalledProfileFinder.store(finder); }

bool ProfilesAreEqual(QORProfile* a, QORProfile* b) { return a->Equal(b); }

bool ProfilesAreEquivalent(QORProfile* a, QORProfile* b) { return ProfilesEquivalent(a, b); }
