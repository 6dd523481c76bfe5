/*
 * Wraps Little CMS for the tests: it opens profiles from bytes, writes built ones back to bytes,
 * and picks double-precision formats, with smart pointers closing the profiles.
 */
#include "lcms_support.h"

LcmsProfile OpenLcms(const Bytes& bytes) {
  return LcmsProfile(cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
}

Bytes LcmsProfileBytes(cmsHPROFILE profile) {
  cmsUInt32Number n = 0;
  // Without a buffer the first call only stores the needed size in n; the second fills a buffer of
  // that size.
  cmsSaveProfileToMem(profile, nullptr, &n);
  Bytes out(n);
  cmsSaveProfileToMem(profile, out.data(), &n);
  return out;
}

Bytes LcmsGrayBytes(double gamma) {
  cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
  LcmsProfile gray(cmsCreateGrayProfile(cmsD50_xyY(), curve));
  cmsFreeToneCurve(curve);
  return LcmsProfileBytes(gray.get());
}

Bytes LcmsSRGBBytes() {
  LcmsProfile p(cmsCreate_sRGBProfile());
  return LcmsProfileBytes(p.get());
}

cmsUInt32Number DoubleFormat(cmsColorSpaceSignature space) {
  switch (space) {
    case cmsSigRgbData: return TYPE_RGB_DBL;
    case cmsSigCmykData: return TYPE_CMYK_DBL;
    case cmsSigGrayData: return TYPE_GRAY_DBL;
    case cmsSigLabData: return TYPE_Lab_DBL;
    default: return 0;
  }
}
