#include "synthesis/device_model_profile.h"

#include "runtime/qor_exception.h"
#include "system/wcs_profile_conversion.h"

QORProfile* BuildProfileFromCDMP(QORGlobals* engine, const std::u16string& path) {
  QORProfile* profile = nullptr;
  // Memory that ran out is reported as such, not as a profile that cannot be converted.
  uint32_t resource = 0;
  if (!MakeICCFromWCSProfile(engine, path, profile, &resource))
    ThrowQORError(resource != 0 ? resource : QOR_ERR_UPRO);
  return profile;
}
