#pragma once
// What the CSA and CRD writers share: the profile's chain made ready for a plan, the chain
// taken apart and put together again after reshaping, and the constants of the engine's PCS
// encodings that the written stages undo or produce.

#include <cstdint>
#include <vector>

#include "transform/engine/engine_step.h"

struct QOROutputBuffer;
class QORProfile;

// 32768/65535: PCS XYZ as the chain carries it.
inline constexpr double kPostScriptXYZScale = 0.5000076295109483;

// The 3x4 matrix from the three L*(ratio)/100 x 0.625 values to the engine's Lab encoding.
void PostScriptLabMatrix(double out[12]) noexcept;

// The steps of chain, in the order given (nulls skipped), linked into a new chain; steps of
// chain left out are deleted. New steps in order must not be linked to others.
StepChainPtr RelinkSteps(StepChainPtr chain, const std::vector<ICCEngineStep*>& order) noexcept;

// The inverting curve of an inverted gray profile: entry i is 1 - i/2048.
StepChainPtr MakeInvertingCurve(QORGlobals* engine);

// The profile's optimised chain in one direction (0 device to PCS, 1 PCS to device) for the
// intent (4: the header's), with the PCS and illuminant; an inverted gray profile gets its
// inverting curve on the device side, and device-to-PCS chains of version 4 perceptual and
// saturation intents move the reference medium's black to zero. 'bPro' for classes and data
// colour spaces the writers do not serve and for intents outside 0-3.
struct PostScriptChain {
  StepChainPtr chain;
  uint32_t intent;
  uint32_t pcs = 0;
  int32_t illuminant[3] = {0, 0, 0};
};
PostScriptChain MakePostScriptChain(QORProfile* profile, uint32_t direction, uint32_t intent);

// Luminance of a black point given as L (32768 for L* 100), with its sign.
double BlackPointLuminance(uint16_t black) noexcept;

// "dup /BlackPoint [...] put" and "dup /WhitePoint [...] put" + closing.
void WriteBlackAndWhitePoints(QOROutputBuffer& out, uint16_t black, const double white[3], const char* closing);
