#pragma once
// Profile comparison that reads the profiles alone. Equality compares decoded headers and tag
// CRCs (QORProfile::Equal); equivalence compares fingerprints, which ignore descriptive text.
// Matching, which samples transforms, sits above (transform/sampled_comparison.h).

class QORProfile;

// The worker of the procedure of the same name (profile/profile_procs.h), which reaches it
// through profile/profile_procs_seams.h; keep the two headers apart where an address of the
// procedure is taken. Same object, or the same colour space and fingerprint.
bool ProfilesEquivalent(QORProfile* a, QORProfile* b);
