#pragma once
// The decomposition and over-range classes' tests: exact transforms between real profiles
// (over-range ones too), output comparison, and a probe transform whose pixel work is known.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "optimized_fixture.h"
#include "qor/fourcc.h"
#include "qor/packing.h"
#include "raised_code.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_ref.h"
#include "transform/qor_transform.h"

inline constexpr uint32_t kRGB = FourCC("RGB ");
inline constexpr uint32_t kLab = FourCC("Lab ");
inline constexpr uint32_t kXYZ = FourCC("XYZ ");

inline constexpr int32_t kAccessFault = int32_t(QOR_ERR_SCRF);

class MatrixTest : public OptimizedTest {
 protected:
  // A profile of the system's colour folder.
  static std::string System(const char* name) { return std::string("/usr/share/color/icc/") + name; }
  // The exact transform, relative colorimetric, over-range on request; one reference.
  QORTransform* ExactBetween(const std::string& source, const std::string& destination, bool overRange = false) {
    QORRef<QORProfile> s(Open(source.c_str())), d(Open(destination.c_str()));
    if (s.Get() == nullptr || d.Get() == nullptr) return nullptr;
    QORTransformFlags flags = kQORProbeFlags;
    flags.ovrn = overRange ? 1 : 0;
    return MakeTransformFromProfiles(s.Get(), d.Get(), 1, 0, flags, 0, 0, 0);
  }
  void FailScratchAccess(uint64_t n) { host.FailScratchAccess(n, kAccessFault); }
};

// Largest and mean absolute difference of the data channels of two pixel buffers.
struct Difference {
  double largest = 0, mean = 0;
};
template <class T>
Difference Compare(const std::vector<T>& a, const std::vector<T>& b, uint32_t samplesPerPixel) {
  Difference d;
  uint64_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    if (i % samplesPerPixel == 0) continue;  // the pad
    const double e = std::fabs(double(a[i]) - double(b[i]));
    d.largest = std::max(d.largest, e);
    d.mean += e;
    ++n;
  }
  if (n) d.mean /= double(n);
  return d;
}

// 'prgb' pixels of a g^3 grid over the 8-bit codes, R slowest.
inline std::vector<uint8_t> Grid8(uint32_t g) {
  std::vector<uint8_t> v;
  for (uint32_t r = 0; r < g; ++r)
    for (uint32_t gg = 0; gg < g; ++gg)
      for (uint32_t b = 0; b < g; ++b) {
        v.push_back(0);
        v.push_back(uint8_t(r * 255 / (g - 1)));
        v.push_back(uint8_t(gg * 255 / (g - 1)));
        v.push_back(uint8_t(b * 255 / (g - 1)));
      }
  return v;
}

// 'PXYZ' words of a g^3 grid from 0 to top on each axis.
inline std::vector<uint16_t> GridXYZ(uint32_t g, uint32_t top) {
  std::vector<uint16_t> v;
  for (uint32_t x = 0; x < g; ++x)
    for (uint32_t y = 0; y < g; ++y)
      for (uint32_t z = 0; z < g; ++z) {
        v.push_back(0);
        v.push_back(uint16_t(x * top / (g - 1)));
        v.push_back(uint16_t(y * top / (g - 1)));
        v.push_back(uint16_t(z * top / (g - 1)));
      }
  return v;
}

// A transform over 'fRGB' (and 'prgb' in, for table builders that probe 8-bit) whose result
// is known: each component c becomes scale c + offset. Loads, references and applies are
// counted; the n-th OnLoad from now can fail.
class FloatProbe : public QORTransform {
 public:
  FloatProbe(QORGlobals* engine, float scale, float offset)
      : QORTransform(engine, nullptr, kQORColorTransform, kRGB, kRGB, 0, 0, 0), scale_(scale), offset_(offset) {
    nativeInputs[0] = QORPacking_fRGB;
    nativeOutputs[0] = QORPacking_fRGB;
    overRange = 1;
  }
  void ApplyPixels(const void* source, void* destination, uint32_t count, uint32_t sourcePacking,
                   uint32_t destinationPacking) override {
    EXPECT_EQ(sourcePacking, uint32_t(QORPacking_fRGB));
    EXPECT_EQ(destinationPacking, uint32_t(QORPacking_fRGB));
    EXPECT_GT(LoadCount(), 0u) << "applied while unloaded";
    ++applies;
    if (failApply) ThrowQORError(QOR_ERR_PARM);
    const auto* s = static_cast<const float*>(source);
    auto* d = static_cast<float*>(destination);
    for (uint32_t i = 0; i < count; ++i) {
      d[4 * i] = 0;
      for (int k = 1; k <= 3; ++k) d[4 * i + k] = s[4 * i + k] * scale_ + offset_;
    }
  }
  void OnLoad() override {
    if (++onLoads == failOnLoadAt) ThrowQORError(QOR_ERR_MEMF);
  }
  void OnUnload() override { ++onUnloads; }

  float Expected(float x) const { return x * scale_ + offset_; }

  int applies = 0;
  int onLoads = 0;
  int onUnloads = 0;
  int failOnLoadAt = 0;
  bool failApply = false;

 private:
  float scale_, offset_;
};
