#pragma once
// An ICC profile made from a device-model (WCS) profile file on request of the host.

#include <string>

class QORGlobals;
class QORProfile;

// A new profile (one reference); 'uPro' when no converter exists or the conversion fails,
// a resource error as it is.
QORProfile* BuildProfileFromCDMP(QORGlobals* engine, const std::u16string& path);
