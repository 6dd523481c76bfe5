/*
 * Builds a profile's device-to-PCS chain, optimises it and sorts it into a plan, then samples the
 * plan along device ramps. The plan is made from the finished chain and reads its steps, so the
 * chain must stay in place while the plan is used.
 */
#include "synthesis/classified_chain.h"

#include <cmath>

#include "profile/media_white_adaptation.h"
#include "profile/qor_profile.h"
#include "transform/engine/profile_steps.h"
#include "transform/engine/step_chain_optimizer.h"
#include "transform/engine/table_1d_step.h"

namespace {

constexpr uint32_t kRampPoints = 256;

}  // namespace

ClassifiedChain::ClassifiedChain(QORProfile* p, uint32_t intent, bool invertedGrayStep) : profile(p) {
  QORGlobals* engine = profile->Engine();
  chain = MakeProfileSteps(profile, kProfileDeviceToPCS, intent, pcs, illuminant, 0, 0, 0, 0);
  if (invertedGrayStep && profile->IsInvertedGray(0, 0)) {
    StepChainPtr falling(MakeSmall1DTableStep(engine, 0, 0));
    auto* table = static_cast<ICCStep1DTable*>(falling.get());
    // Entry 0 is 1 and entry 1024 is 0.5, so device values are turned round before the profile's
    // own steps see them.
    for (uint32_t i = 0; i <= ICCStepSmall1DTable::kLast; ++i) table->SetEntry(i, 1.0 - i / 2048.0);
    AppendSteps(falling, std::move(chain));
    chain = std::move(falling);
  }
  const uint32_t space = profile->Header().colorSpace;
  // The optimiser works on the bare head pointer. Whatever it names afterwards returns to chain on
  // both ways out, so the steps keep an owner.
  ICCEngineStep* head = chain.release();
  try {
    OptimizeStepChain(head, space, pcs, false, false);
  } catch (...) {
    chain.reset(head);
    throw;
  }
  chain.reset(head);
  plan = std::make_unique<ICCChainPlan>(engine, space, pcs, illuminant, chain.get());
}

void ClassifiedChain::MediaWhiteAdaptation(double m[12]) const { BuildMediaWhiteAdaptation(illuminant, profile, m); }

bool GrayAxisIsStraight(ICCChainPlan& plan) {
  double p[kRampPoints][3];
  EvaluateRamp(plan, 0, p);
  const double dY = p[kRampPoints - 1][1] - p[0][1];
  // A flat or falling axis is refused, which also keeps the divisions below from dividing by 0.
  if (dY <= 0) return false;
  const double sX = (p[kRampPoints - 1][0] - p[0][0]) / dY, sZ = (p[kRampPoints - 1][2] - p[0][2]) / dY;
  for (const auto& q : p) {
    const double y = q[1] - p[0][1];
    // If X rises by 0.96 while Y rises by 1, a point 0.5 up in Y must lie within 0.001 of 0.48 in
    // X.
    if (std::fabs(q[0] - p[0][0] - y * sX) > 0.001 || std::fabs(q[2] - p[0][2] - y * sZ) > 0.001) return false;
  }
  return true;
}

void EvaluateRamp(ICCChainPlan& plan, uint32_t channel, double (*points)[3]) {
  for (uint32_t i = 0; i < kRampPoints; ++i) {
    double x[3] = {0, 0, 0};
    x[channel] = i / 255.0;
    plan.Evaluate(points[i], x[0], x[1], x[2]);
  }
}
