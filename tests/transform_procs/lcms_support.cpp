#include "lcms_support.h"

LcmsProfile OpenLcms(const Bytes& bytes) {
  return LcmsProfile(cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
}

Bytes LcmsSRGBBytes() {
  LcmsProfile p(cmsCreate_sRGBProfile());
  cmsUInt32Number n = 0;
  cmsSaveProfileToMem(p.get(), nullptr, &n);
  Bytes out(n);
  cmsSaveProfileToMem(p.get(), out.data(), &n);
  return out;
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
