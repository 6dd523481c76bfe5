#pragma once
// A profile's device-to-PCS step chain for one intent, optimised and sorted into the slots of
// a chain plan: the state of one parameter extraction. The chain and the plan are released
// together on every way out.

#include <cstdint>
#include <memory>

#include "transform/engine/chain_plan.h"
#include "transform/engine/engine_step.h"

class QORProfile;

struct ClassifiedChain {
  // invertedGrayStep: for gray profiles reported as inverted, a falling curve goes first so
  // that device 0 means black for everything after it. 'gen ' when the chain does not fit the
  // plan; the errors of building the chain pass on.
  ClassifiedChain(QORProfile* profile, uint32_t intent, bool invertedGrayStep);

  // From PCS values relative to the illuminant to values relative to the media white.
  void MediaWhiteAdaptation(double m[12]) const;

  QORProfile* profile;
  StepChainPtr chain;
  uint32_t pcs = 0;
  int32_t illuminant[3] = {};
  std::unique_ptr<ICCChainPlan> plan;  // after chain: destroyed first
};

// The gray axis (256 points) is a straight line in XYZ within 0.001 and rises in Y.
bool GrayAxisIsStraight(ICCChainPlan& plan);

// 256 points of a device ramp: x = i / 255 on one channel, the others 0.
void EvaluateRamp(ICCChainPlan& plan, uint32_t channel, double (*points)[3]);
