// The linear-gamma form of an RGB profile: its derived colorimetry with gammas of 1 and no
// black, as a matrix/TRC display profile.
#include <cstring>
#include <string>

#include "profile/qor_profile.h"
#include "qor/fourcc.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_ref.h"
#include "runtime/qor_string.h"
#include "synthesis/calibrated_profiles.h"
#include "synthesis/calibration_extraction.h"

namespace {

constexpr size_t kDescriptionLimit = 240;

// The source's ASCII description, cut, with " (linear)".
QORString* LinearDescription(QORGlobals* engine, QORProfile* source) {
  QORRef<QORString> described(source->Description());
  if (described.Get() == nullptr) ThrowQORError(QOR_ERR_BPRO);
  const char* ascii = described->ASCII();
  std::string text = ascii != nullptr ? std::string(ascii, strnlen(ascii, kDescriptionLimit)) : std::string();
  text += " (linear)";
  return QORString::Make(engine, text.c_str(), nullptr);
}

}  // namespace

QORProfile* BuildLinearRGBProfile(QORGlobals* engine, QORProfile* source, QORString* description) {
  CalRGBParams params{};
  DeriveCalRGBParams(source, params);
  for (int c = 0; c < 3; ++c) {
    params.gamma[c] = 1.0;
    params.black[c] = 0.0;
  }
  const bool overRange = source->IsOverRange();
  QORRef<QORString> made(description == nullptr ? LinearDescription(engine, source) : nullptr);
  QORRef<QORProfile> built(BuildCalRGBProfile(engine, params, 1, description != nullptr ? description : made.Get()));
  if (!overRange) return built.Release();
  // 'ciis' of type 'sig ': focal plane colorimetry estimates.
  uint8_t ciis[12] = {'s', 'i', 'g', ' ', 0, 0, 0, 0, 'f', 'p', 'c', 'e'};
  return QORProfile::AddTag(built.Get(), FourCC("ciis"), sizeof ciis, ciis);
}
