#include "synthesis/device_model_profile.h"

#include "runtime/qor_exception.h"
#include "system/wcs_profile_conversion.h"

QORProfile* BuildProfileFromCDMP(QORGlobals* engine, const std::u16string& path) {
  QORProfile* profile = nullptr;
  if (!MakeICCFromWCSProfile(engine, path, profile)) ThrowQORError(QOR_ERR_UPRO);
  return profile;
}
