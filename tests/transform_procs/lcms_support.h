#pragma once
// Little CMS 2 as the reference: profiles from bytes, device colours to Lab, Delta E 2000.

#include <lcms2.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

struct LcmsProfileCloser {
  void operator()(void* p) const { cmsCloseProfile(p); }
};
using LcmsProfile = std::unique_ptr<void, LcmsProfileCloser>;
struct LcmsTransformCloser {
  void operator()(void* t) const { cmsDeleteTransform(t); }
};
using LcmsTransform = std::unique_ptr<void, LcmsTransformCloser>;

LcmsProfile OpenLcms(const Bytes& bytes);
// The bytes Little CMS writes for a profile.
Bytes LcmsProfileBytes(cmsHPROFILE profile);
// Little CMS's gray profile of the D50 white and a gamma kTRC, as bytes.
Bytes LcmsGrayBytes(double gamma);
// Little CMS's own sRGB, as bytes both engines read.
Bytes LcmsSRGBBytes();
// The double-precision sample format of an ICC colour space (0 when not served).
cmsUInt32Number DoubleFormat(cmsColorSpaceSignature space);
