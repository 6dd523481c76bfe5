#pragma once
// The writer of every device-link profile the engine synthesises: a version 4.0 'link'
// profile around one transform tag, with a description, a copyright, an empty profile
// sequence and an MD5 profile ID. Callers hold the engine lock.

#include <cstdint>

#include "transform/synthesis_services.h"

class CProfileTag;
class QORGlobals;
class QORProfile;
struct CurveRecord;

// A new profile (one reference). The colour spaces are written as given; the tags stay the
// caller's. Without a description tag the description is "QOR Device Link".
QORProfile* BuildDeviceLinkProfile(QORGlobals* engine, uint32_t inputSpace, uint32_t outputSpace,
                                   CProfileTag* transform, CProfileTag* description);

// BuildRGBCurvesDeviceLink (declared with the transforms that call it): a link from the RGB
// profile's colour space to itself that applies, per channel, the inverse tone curve derived
// for the intent. A profile whose curves cannot be derived is refused ('bPro'); resource
// errors pass on.

// The link of BuildRGBCurvesDeviceLink from three curves already derived: an 'mAB ' A2B0
// whose only parts are the three curves as B curves.
QORProfile* BuildCurvesDeviceLink(QORGlobals* engine, uint32_t space, const CurveRecord* curves[3]);
