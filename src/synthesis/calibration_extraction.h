#pragma once
// Calibration parameters derived from any profile the engine reads: its device-to-PCS chain is
// sampled through a chain plan and the simple CalRGB, CalGray, CalLab or black-ramp model
// fitted to the samples. Each derivation reports whether the model reproduces the profile
// exactly. CalRGB, CalGray and CalLab results are kept in the profile's extraction cache.
// Callers hold the engine lock.

#include <cstdint>

#include "qor/calibration.h"

class ICCChainPlan;
class QORProfile;

// 'bPro' for a profile of another colour space or PCS; the errors of the chain pass on.
uint8_t DeriveCalRGBParams(QORProfile* profile, CalRGBParams& out);
uint8_t DeriveCalGrayParams(QORProfile* profile, CalGrayParams& out);
double DeriveGamma(QORProfile* profile);
// Lab profiles whose chain is at most a* and b* curves.
uint8_t DeriveCalLabParams(QORProfile* profile, CalLabParams& out);
// Gray profiles; fills the caller's ramp entries (at least 2). Flag 1: the gray axis is a
// straight line and the profile is no monitor profile. Not cached.
uint8_t DeriveCalBlackParams(QORProfile* profile, CalBlackParams& params);

// The fits, given the plan of the profile's relative colorimetric chain.
uint8_t FitCalRGBParams(ICCChainPlan& plan, QORProfile* profile, CalRGBParams& out);
uint8_t FitCalGrayParams(ICCChainPlan& plan, QORProfile* profile, CalGrayParams& out);
double FitGamma(ICCChainPlan& plan, QORProfile* profile);
uint8_t FitCalLabParams(ICCChainPlan& plan, QORProfile* profile, CalLabParams& out);
uint8_t FitCalBlackParams(ICCChainPlan& plan, QORProfile* profile, CalBlackParams& params);
