#pragma once
// The profile database's look-up by description, as profile synthesis uses it.

class QORGlobals;
class QORProfile;

// The installed profile whose description is the text (one reference), or null when none is.
// Database failures pass on.
QORProfile* FindInstalledProfileByDescription(QORGlobals* engine, const char* description);
