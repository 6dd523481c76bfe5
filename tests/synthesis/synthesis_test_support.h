#pragma once
// Helpers of the synthesis tests: profiles made through the procedures, and Little CMS as the
// independent reader of what they hold.

#include <gtest/gtest.h>
#include <algorithm>
#include <lcms2.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "lut_test_support.h"
#include "platform/clock.h"
#include "qor/interface2.h"

// A profile handed out by a Make procedure, released at the end of the scope.
inline QORRef<QORProfile> Adopt(QORProfileRef handle) {
  return QORRef<QORProfile>(static_cast<QORProfile*>(reinterpret_cast<QORPooled*>(handle)));
}

// Fixes the clock for the test's lifetime.
struct FixedClock {
  explicit FixedClock(platform::SystemTime t = {2026, 12, 26, 22, 30, 0}) { platform::SetSystemTimeForTesting(&t); }
  ~FixedClock() { platform::SetSystemTimeForTesting(nullptr); }
};

// Little CMS over the bytes of a profile; closes it at the end.
struct LcmsProfile {
  explicit LcmsProfile(const std::vector<uint8_t>& bytes)
      : handle(cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()))) {}
  explicit LcmsProfile(cmsHPROFILE h) : handle(h) {}
  ~LcmsProfile() {
    if (handle != nullptr) cmsCloseProfile(handle);
  }
  LcmsProfile(const LcmsProfile&) = delete;
  cmsHPROFILE handle;
};

// Device values (doubles, 0..1 or the format's range) converted by Little CMS into XYZ (Y 1
// for the white) or Lab D50 doubles; empty when no transform can be made.
inline std::vector<double> LcmsConvert(cmsHPROFILE source, cmsUInt32Number inputFormat, const std::vector<double>& in,
                                       uint32_t channels, bool toLab,
                                       cmsUInt32Number intent = INTENT_RELATIVE_COLORIMETRIC) {
  LcmsProfile pcs(toLab ? cmsCreateLab4Profile(nullptr) : cmsCreateXYZProfile());
  cmsHTRANSFORM t = cmsCreateTransform(source, inputFormat, pcs.handle, toLab ? TYPE_Lab_DBL : TYPE_XYZ_DBL, intent,
                                       cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
  if (t == nullptr) return {};
  const size_t n = in.size() / channels;
  std::vector<double> out(3 * n);
  cmsDoTransform(t, in.data(), out.data(), static_cast<cmsUInt32Number>(n));
  cmsDeleteTransform(t);
  return out;
}

// Largest Delta E 2000 between two runs of interleaved Lab triples; infinity when either
// conversion failed or they differ in length.
inline double WorstDeltaE2000(const std::vector<double>& x, const std::vector<double>& y) {
  if (x.empty() || x.size() != y.size()) return INFINITY;
  double worst = 0;
  for (size_t i = 0; i + 2 < x.size(); i += 3) {
    cmsCIELab a{x[i], x[i + 1], x[i + 2]}, b{y[i], y[i + 1], y[i + 2]};
    worst = std::max(worst, cmsCIE2000DeltaE(&a, &b, 1, 1, 1));
  }
  return worst;
}

// One lut tag of a profile evaluated as stored, each output times the scale (65535 / 32768
// gives PCS XYZ); NaN when the tag is missing.
inline std::array<double, 3> LcmsEvalTag(cmsHPROFILE p, cmsTagSignature tag, const double in[3], double scale) {
  const cmsPipeline* lut = static_cast<const cmsPipeline*>(cmsReadTag(p, tag));
  std::array<double, 3> out{NAN, NAN, NAN};
  if (lut == nullptr) return out;
  const cmsFloat32Number i[3] = {float(in[0]), float(in[1]), float(in[2])};
  cmsFloat32Number o[3];
  cmsPipelineEvalFloat(i, o, lut);
  for (int c = 0; c < 3; ++c) out[c] = o[c] * scale;
  return out;
}
