#include "synthesis/postscript_chain.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "icc/signatures.h"
#include "profile/qor_profile.h"
#include "runtime/qor_exception.h"
#include "synthesis/postscript_text.h"
#include "transform/engine/table_1d_step.h"

void PostScriptLabMatrix(double out[12]) noexcept {
  const double m[12] = {0, 1.6, 0, 0, 500 / 185.6, -500 / 185.6, 0, 0.5, 0, 200 / 185.6, -200 / 185.6, 0.5};
  std::copy(m, m + 12, out);
}

StepChainPtr RelinkSteps(StepChainPtr chain, const std::vector<ICCEngineStep*>& order) noexcept {
  std::vector<std::unique_ptr<ICCEngineStep>> loose;
  for (ICCEngineStep* step = chain.release(); step != nullptr;) {
    ICCEngineStep* next = step->DetachNext();
    loose.emplace_back(step);
    step = next;
  }
  StepChainPtr result;
  for (ICCEngineStep* step : order) {
    if (step == nullptr) continue;
    for (auto& own : loose)
      if (own.get() == step) own.release();
    AppendSteps(result, step);
  }
  return result;
}

StepChainPtr MakeInvertingCurve(QORGlobals* engine) {
  StepChainPtr curve(MakeSmall1DTableStep(engine, 0, 0));
  ICCStep1DTable* t = As1DTable(curve.get());
  for (uint32_t i = 0; i <= 2048; ++i) t->SetEntry(i, 1 - i / 2048.0);
  return curve;
}

void CheckPostScriptProfile(QORProfile* profile) {
  static constexpr uint32_t kClasses[] = {FourCC("mntr"), FourCC("prtr"), FourCC("scnr"), FourCC("spac")};
  static constexpr uint32_t kSpaces[] = {FourCC("GRAY"), FourCC("RGB "), FourCC("CMYK"), FourCC("Lab "),
                                         FourCC("XYZ "), FourCC("YCbr"), FourCC("3CLR"), FourCC("4CLR")};
  const ProfileHeaderRecord& h = profile->Header();
  if (std::find(std::begin(kClasses), std::end(kClasses), h.deviceClass) == std::end(kClasses) ||
      std::find(std::begin(kSpaces), std::end(kSpaces), h.colorSpace) == std::end(kSpaces))
    ThrowQORError(QOR_ERR_BPRO);
}

double BlackPointLuminance(uint16_t black) noexcept {
  const double L = black * 100.0 / 32768;
  return L > 8 ? std::pow((L + 16) / 116, 3) : L * 27 / 24389;
}

void WriteBlackAndWhitePoints(QOROutputBuffer& out, uint16_t black, const double white[3], const char* closing) {
  const double yb = BlackPointLuminance(black);
  out.Append("dup /BlackPoint [");
  for (int c = 0; c < 3; ++c) {
    if (c > 0) out.Append(" ", 1);
    WritePostScriptNumber(out, yb * white[c]);
  }
  out.Append("] put\n");
  out.Append("dup /WhitePoint [");
  for (int c = 0; c < 3; ++c) {
    if (c > 0) out.Append(" ", 1);
    WritePostScriptNumber(out, white[c]);
  }
  out.Append(closing);
}
