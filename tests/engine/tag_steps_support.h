#pragma once
// Helpers for the tests that turn transform tags into step chains: profiles from files or
// bytes, chains run over many pixels, Little CMS's evaluation of the same tag, and the
// encodings between them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "kernels/float_sample_buffer.h"
#include "lcms_fixtures.h"
#include "profile/memory_profile.h"
#include "profile/qor_profile.h"
#include "qor/fourcc.h"
#include "step_test_engine.h"
#include "temp_dir.h"
#include "transform/engine/engine_step.h"

#if defined(QOR_HAVE_LCMS2)
#include <lcms2.h>
#endif

// One reference to a memory profile, released at the end of the scope.
class ProfileHandle {
 public:
  ProfileHandle(QORGlobals* engine, const std::vector<uint8_t>& bytes)
      : profile_(MakeRAMMemoryProfile(engine, bytes.data(), uint32_t(bytes.size()))) {}
  ~ProfileHandle() {
    if (profile_ != nullptr) profile_->UnReference();
  }
  ProfileHandle(const ProfileHandle&) = delete;
  ProfileHandle& operator=(const ProfileHandle&) = delete;
  QORProfile* Get() const { return profile_; }
  QORProfile* operator->() const { return profile_; }

 private:
  QORProfile* profile_;
};

inline std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs a chain over pixels of `inputs` channels and returns `outputs` channels per pixel.
inline std::vector<double> RunChainPixels(const ICCEngineStep* chain, const std::vector<double>& in,
                                          uint32_t inputs, uint32_t outputs) {
  const size_t pixels = in.size() / inputs;
  std::vector<double> out(pixels * outputs);
  FloatSampleBuffer buffer;
  buffer.Init(16, 256);
  for (size_t first = 0; first < pixels; first += buffer.pixelsPerChunk) {
    const uint32_t count = uint32_t(std::min<size_t>(buffer.pixelsPerChunk, pixels - first));
    std::fill(buffer.data, buffer.data + size_t(buffer.stride) * count, 0.0f);
    for (uint32_t p = 0; p < count; ++p)
      for (uint32_t c = 0; c < inputs; ++c) buffer.At(p, c) = float(in[(first + p) * inputs + c]);
    ApplyStepChain(chain, buffer.data, count, buffer.stride);
    for (uint32_t p = 0; p < count; ++p)
      for (uint32_t c = 0; c < outputs; ++c) out[(first + p) * outputs + c] = buffer.At(p, c);
  }
  return out;
}

// Every combination of `levels` values in [lo, hi] on `channels` channels, first fastest.
inline std::vector<double> GridPixels(uint32_t channels, uint32_t levels, double lo = 0.0, double hi = 1.0) {
  size_t n = 1;
  for (uint32_t c = 0; c < channels; ++c) n *= levels;
  std::vector<double> px(n * channels);
  for (size_t i = 0; i < n; ++i) {
    size_t k = i;
    for (uint32_t c = 0; c < channels; ++c) {
      px[i * channels + c] = lo + (hi - lo) * double(k % levels) / (levels - 1);
      k /= levels;
    }
  }
  return px;
}

// The engine's PCS encodings (Lab: L/100, 0.5 + a/256; XYZ: value × 32768/65535).
inline void EngineLabToLab(const double* v, double lab[3]) {
  lab[0] = v[0] * 100.0;
  lab[1] = v[1] * 256.0 - 128.0;
  lab[2] = v[2] * 256.0 - 128.0;
}
inline void LabToEngineLab(const double lab[3], double* v) {
  v[0] = lab[0] / 100.0;
  v[1] = (lab[1] + 128.0) / 256.0;
  v[2] = (lab[2] + 128.0) / 256.0;
}
constexpr double kEngineXYZ = 32768.0 / 65535.0;

inline std::string SigName(uint32_t s) {
  std::string r(4, ' ');
  for (int i = 0; i < 4; ++i) r[size_t(i)] = char(s >> (24 - 8 * i));
  return r;
}

#if defined(QOR_HAVE_LCMS2)
// A Little CMS profile over bytes, closed at the end of the scope.
class LcmsProfile {
 public:
  explicit LcmsProfile(const std::vector<uint8_t>& bytes)
      : h_(cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()))) {}
  ~LcmsProfile() {
    if (h_) cmsCloseProfile(h_);
  }
  LcmsProfile(const LcmsProfile&) = delete;
  LcmsProfile& operator=(const LcmsProfile&) = delete;
  cmsHPROFILE Get() const { return h_; }

 private:
  cmsHPROFILE h_;
};

// The tag's own pipeline as Little CMS reads it (owned by the profile), evaluated in float.
inline std::vector<double> LcmsEvalTag(cmsHPROFILE h, uint32_t sig, const std::vector<double>& in,
                                       uint32_t inputs, uint32_t outputs) {
  auto* lut = static_cast<cmsPipeline*>(cmsReadTag(h, cmsTagSignature(sig)));
  EXPECT_NE(lut, nullptr) << SigName(sig);
  const size_t pixels = in.size() / inputs;
  std::vector<double> out(pixels * outputs);
  if (lut == nullptr) return out;
  float x[16], y[16];
  for (size_t p = 0; p < pixels; ++p) {
    for (uint32_t c = 0; c < inputs; ++c) x[c] = float(in[p * inputs + c]);
    cmsPipelineEvalFloat(x, y, lut);
    for (uint32_t c = 0; c < outputs; ++c) out[p * outputs + c] = y[c];
  }
  return out;
}

inline double DeltaE2000(const double a[3], const double b[3]) {
  const cmsCIELab la{a[0], a[1], a[2]}, lb{b[0], b[1], b[2]};
  return cmsCIE2000DeltaE(&la, &lb, 1, 1, 1);
}

inline void XYZToLabD50(const double xyz[3], double lab[3]) {
  const cmsCIEXYZ x{xyz[0], xyz[1], xyz[2]};
  cmsCIELab l;
  cmsXYZ2Lab(cmsD50_XYZ(), &l, &x);
  lab[0] = l.L, lab[1] = l.a, lab[2] = l.b;
}
#endif
