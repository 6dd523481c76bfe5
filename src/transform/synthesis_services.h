#pragma once
// What the transforms ask of profile synthesis. Declared here, where it is called; the
// synthesis layer above defines it (synthesis/device_link_profile.cpp).

#include <cstdint>

class QORGlobals;
class QORProfile;

// An 'RGB ' to 'RGB ' device link holding only the profile's three tone curves, derived for
// the intent; one reference. 'bPro' when no curves can be derived.
QORProfile* BuildRGBCurvesDeviceLink(QORGlobals* engine, QORProfile* profile, uint32_t intent);
