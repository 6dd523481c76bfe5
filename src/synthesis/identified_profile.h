#pragma once
// Profiles that carry an MD5 profile ID: the builder's bytes are written, stamped and made a
// memory profile.

class CProfileBuilder;
class QORGlobals;
class QORProfile;

// A new RAM memory profile (one reference; an equal live one may be returned).
QORProfile* MakeIdentifiedProfile(QORGlobals* engine, CProfileBuilder& builder);
