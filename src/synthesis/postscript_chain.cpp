/*
 * Builds the optimized step chain between a profile's device space and its PCS, and supplies
 * curve, matrix and text helpers for PostScript output. MakePostScriptChain checks the profile,
 * creates the steps, adds corrections for inverted gray and for black, and optimizes last so that
 * the additions are covered too. The result carries the chain with the intent, PCS and illuminant
 * used.
 */
#include "synthesis/postscript_chain.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "icc/signatures.h"
#include "profile/profile_header.h"
#include "profile/qor_profile.h"
#include "runtime/qor_exception.h"
#include "synthesis/postscript_text.h"
#include "transform/construction.h"
#include "transform/engine/pcs_adaptors.h"
#include "transform/engine/profile_steps.h"
#include "transform/engine/step_chain_optimizer.h"
#include "transform/engine/table_1d_step.h"

void PostScriptLabMatrix(double out[12]) noexcept {
  // Three rows of three factors and an offset. In the last two rows the factors cancel for equal
  // inputs and leave 0.5: three inputs of 0.5 give 0.8, 0.5, 0.5.
  const double m[12] = {0, 1.6, 0, 0, 500 / 185.6, -500 / 185.6, 0, 0.5, 0, 200 / 185.6, -200 / 185.6, 0.5};
  std::copy(m, m + 12, out);
}

// Takes the chain apart and links it again in the given order. Steps missing from the order are
// deleted and null entries are skipped. A step must be listed once at most, since linking it twice
// would corrupt the chain.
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
    // Ownership is given up before linking; otherwise the step would be deleted with `loose` while
    // the result still holds it.
    for (auto& own : loose)
      if (own.get() == step) own.release();
    AppendSteps(result, step);
  }
  return result;
}

StepChainPtr MakeInvertingCurve(QORGlobals* engine) {
  StepChainPtr curve(MakeSmall1DTableStep(engine, 0, 0));
  ICCStep1DTable* t = As1DTable(curve.get());
  // 2049 entries falling in a straight line: entry 0 is 1, entry 1024 is 0.5 and entry 2048 is 0.
  for (uint32_t i = 0; i <= 2048; ++i) t->SetEntry(i, 1 - i / 2048.0);
  return curve;
}

PostScriptChain MakePostScriptChain(QORProfile* profile, uint32_t direction, uint32_t intent) {
  static constexpr uint32_t kClasses[] = {FourCC("mntr"), FourCC("prtr"), FourCC("scnr"), FourCC("spac")};
  static constexpr uint32_t kSpaces[] = {FourCC("GRAY"), FourCC("RGB "), FourCC("CMYK"), FourCC("Lab "),
                                         FourCC("XYZ "), FourCC("YCbr"), FourCC("3CLR"), FourCC("4CLR")};
  const ProfileHeaderRecord& h = profile->Header();
  if (std::find(std::begin(kClasses), std::end(kClasses), h.deviceClass) == std::end(kClasses) ||
      std::find(std::begin(kSpaces), std::end(kSpaces), h.colorSpace) == std::end(kSpaces))
    ThrowQORError(QOR_ERR_BPRO);
  PostScriptChain c;
  // Intent 4 stands for the one in the profile header, which must then pass the same limit of 3.
  c.intent = intent == 4 ? h.intent : intent;
  if (c.intent > 3) ThrowQORError(QOR_ERR_BPRO);
  QORGlobals* engine = profile->Engine();
  c.chain = MakeProfileSteps(profile, direction, c.intent, c.pcs, c.illuminant, 0, 0, 0, 0);
  if (profile->IsInvertedGray(0, 0)) {
    StepChainPtr invert = MakeInvertingCurve(engine);
    // The inversion belongs on the device side: before the other steps when the device is the
    // input, after them when it is the output.
    if (direction == 0) {
      AppendSteps(invert, std::move(c.chain));
      c.chain = std::move(invert);
    } else {
      AppendSteps(c.chain, std::move(invert));
    }
  }
  // Device to PCS, the version 4 perceptual reference medium's black moves to zero.
  if (direction == 0 && (c.intent == 0 || c.intent == 2) && (h.version >> 24) >= 3) {
    // Black scaling works on relative values, so the chain converts to them and back and still
    // ends in the PCS it started with.
    const bool xyz = c.pcs == kSpaceXYZ;
    AppendSteps(c.chain, xyz ? MakeXYZToRelativeStep(engine, c.illuminant, 0) : MakeLabToRelativeSteps(engine, 0));
    AppendSteps(c.chain, MakeBlackScalingStep(engine, kQORPerceptualBlackL, 0, 0));
    AppendSteps(c.chain, xyz ? MakeRelativeToXYZStep(engine, c.illuminant, 0) : MakeRelativeToLabSteps(engine, 0));
  }
  ICCEngineStep* head = c.chain.release();
  if (direction == 0)
    OptimizeStepChain(head, h.colorSpace, c.pcs, false, false);
  else
    OptimizeStepChain(head, c.pcs, h.colorSpace, false, false);
  c.chain.reset(head);
  return c;
}

double BlackPointLuminance(uint16_t black) noexcept {
  // 32768 stands for L 100. A black of 16384 gives L 50 and (66 / 116)³, about 0.184; from L 8
  // down the straight segment applies, which meets the cube there at about 0.0089.
  const double L = black * 100.0 / 32768;
  return L > 8 ? std::pow((L + 16) / 116, 3) : L * 27 / 24389;
}

void WriteBlackAndWhitePoints(QOROutputBuffer& out, uint16_t black, const double white[3], const char* closing) {
  const double yb = BlackPointLuminance(black);
  out.Append("dup /BlackPoint [");
  for (int c = 0; c < 3; ++c) {
    if (c > 0) out.Append(" ", 1);
    // Black is the white point scaled by one factor, so both have the same chromaticity.
    WritePostScriptNumber(out, yb * white[c]);
  }
  out.Append("] put\n");
  out.Append("dup /WhitePoint [");
  for (int c = 0; c < 3; ++c) {
    if (c > 0) out.Append(" ", 1);
    WritePostScriptNumber(out, white[c]);
  }
  // The caller's text has to close the WhitePoint array, as no bracket is written here.
  out.Append(closing);
}
