#pragma once
// ICC profiles written by Little CMS 2 at test time, so that tests read real third-party
// bytes without committing generated binaries.

#include <cstdint>
#include <string>
#include <vector>

enum class FixtureKind {
  kMatrixRgbV2,      // 'mntr' RGB/XYZ 2.1: rXYZ.., TRCs (gamma 2.2, 1024-entry table, gamma 1.8)
  kMatrixRgbV4,      // 'mntr' RGB/XYZ 4: sRGB parametric TRCs, chad
  kGrayV2,           // 'mntr' GRAY/XYZ 2.1: kTRC gamma 2.2
  kGrayV4,           // 'mntr' GRAY/XYZ 4: kTRC parametric (type 3)
  kLabIdentityV2,    // 'abst' Lab/Lab 2.1: identity lut16 A2B0/B2A0
  kLabIdentityV4,    // 'abst' Lab/Lab 4: identity mAB/mBA
  kXYZIdentityV4,    // 'abst' XYZ/XYZ 4: identity
  kLut8RgbLab,       // 'prtr' RGB/Lab 2.1: lut8 A2B0 (RGB->Lab), B2A0 (Lab->RGB)
  kLut16RgbLab,      // 'prtr' RGB/Lab 2.1: lut16 A2B0/B2A0, with input/output tables
  kLut8RgbXYZ,       // 'prtr' RGB/XYZ 2.1: lut8 A2B0/B2A0
  kLut16RgbXYZ,      // 'prtr' RGB/XYZ 2.1: lut16 A2B0/B2A0, the B2A0 with a matrix
  kLutAtoBRgbLab,    // 'prtr' RGB/Lab 4: mAB A-CLUT-B, mBA B-CLUT-A
  kLutAtoBRgbXYZ,    // 'prtr' RGB/XYZ 4: mAB and mBA with all five parts
  kMpeRgbXYZ,        // 'mntr' RGB/XYZ 4: D2B0/B2D0 with curve-set, matrix and CLUT elements
  kAbstractLabV2,    // 'abst' Lab/Lab 2.1: lut16 A2B0, a lightness and chroma edit
  kAbstractLabV4,    // 'abst' Lab/Lab 4: mAB A2B0, a hue and chroma edit
  kDeviceLinkV2,     // 'link' RGB/CMYK 2.1: lut16 A2B0 (sRGB to the press model)
  kDeviceLinkV4,     // 'link' RGB/CMYK 4: mAB A2B0
  kCmykPress,        // 'prtr' CMYK/Lab 2.1: lut16 A2B0-2, B2A0-2, gamt from a simple ink model
};

// Writes the profile into dir (which must exist) and returns its path; throws
// std::runtime_error when Little CMS is not available or fails.
std::string WriteFixtureProfile(FixtureKind kind, const std::string& dir);

std::vector<FixtureKind> AllFixtureKinds();

// Short name of a kind, used as the file's stem ("matrix_rgb_v2", ...).
const char* FixtureKindName(FixtureKind kind);

// True when the test support was built with Little CMS.
bool LcmsFixturesAvailable();

// The press model used by kCmykPress and the device links: ink amounts (0 no ink, 1 full)
// to D50 Lab relative to the paper (what the tables hold). Exposed for round-trip checks.
void PressInkToLab(const double cmyk[4], double lab[3]);
