#pragma once
// Display profiles written by Little CMS for the monitor tests.

#include <lcms2.h>

#include <cstdint>
#include <vector>

// The bytes of a Little CMS profile at a version; the profile is closed.
inline std::vector<uint8_t> LcmsBytes(cmsHPROFILE h, double version = 4.3) {
  cmsSetProfileVersion(h, version);
  cmsUInt32Number n = 0;
  cmsSaveProfileToMem(h, nullptr, &n);
  std::vector<uint8_t> out(n);
  cmsSaveProfileToMem(h, out.data(), &n);
  cmsCloseProfile(h);
  return out;
}

// An RGB display with a D65 white, the given red and green x, y (blue 0.15, 0.06) and one tone
// curve of two entries, 0 and top (1: linear; below 1: a display whose white is gray).
inline std::vector<uint8_t> RGBDisplay(double rx, double ry, double gx, double gy, float top = 1.0f) {
  const cmsFloat32Number entries[2] = {0.0f, top};
  cmsToneCurve* c = cmsBuildTabulatedToneCurveFloat(nullptr, 2, entries);
  cmsToneCurve* curves[3] = {c, c, c};
  cmsCIExyYTRIPLE primaries{{rx, ry, 1}, {gx, gy, 1}, {0.15, 0.06, 1}};
  cmsCIExyY d65{0.3127, 0.3290, 1};
  std::vector<uint8_t> b = LcmsBytes(cmsCreateRGBProfile(&d65, &primaries, curves));
  cmsFreeToneCurve(c);
  return b;
}
