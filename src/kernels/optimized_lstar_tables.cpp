// The two L* tables of the optimized kernels, computed at compile time into read-only data.

#include <array>
#include <cstdint>

#include "kernels/optimized_kernel_math.h"

namespace {

constexpr double kKappa = 24389.0 / 27.0;     // 903.2962963
constexpr double kEpsilon = 216.0 / 24389.0;  // (6/29)^3

constexpr double Cube(double t) { return t * t * t; }

// Newton's iteration from above; stops when it no longer moves.
constexpr double CubeRoot(double y) {
  // max(y, 1) is never below the root for the positive y used here, which is what makes each
  // Newton step go down.
  double x = y > 1.0 ? y : 1.0;
  for (int i = 0; i < 200; ++i) {
    const double next = (2.0 * x + y / (x * x)) / 3.0;
    if (next >= x) break;
    x = next;
  }
  return x;
}

constexpr uint16_t RoundU16(double v) {
  const double r = v + 0.5;
  // The limit comes before the cast because a double beyond 65535 has no defined uint16_t value.
  return r >= 65535.0 ? 65535 : static_cast<uint16_t>(r);
}

constexpr std::array<uint16_t, 1334> MakeLStarToXYZ() {
  std::array<uint16_t, 1334> t{};
  for (int i = 0; i < 1334; ++i) {
    // Index i stands for the L* word 32 * i, with 32768 as 100. Entry 1024 is L* 100 and y 1;
    // entry 1333 is L* 130.2, where y just passes 2 and the result saturates.
    const double l = i * 32 / 327.68;
    const double y = l > 8.0 ? Cube((l + 16.0) / 116.0) : l / kKappa;
    t[i] = RoundU16(32768.0 * y);
  }
  return t;
}

constexpr std::array<uint16_t, 2049> MakeXYZToLStar() {
  std::array<uint16_t, 2049> t{};
  for (int i = 0; i < 2049; ++i) {
    // y runs from 0 to 2 in steps of 1/1024. Entry 1 takes the linear branch: 903.3 / 1024 *
    // 327.68 is about 289.
    const double y = i * 32 / 32768.0;
    const double l = y > kEpsilon ? 116.0 * CubeRoot(y) - 16.0 : kKappa * y;
    t[i] = RoundU16(327.68 * l);
  }
  return t;
}

static_assert(MakeLStarToXYZ()[1024] == 32768 && MakeLStarToXYZ()[1333] == 65535);
static_assert(MakeXYZToLStar()[1] == 289 && MakeXYZToLStar()[1024] == 32768 && MakeXYZToLStar()[2048] == 42648);

}  // namespace

constinit const std::array<uint16_t, 1334> kLStarToXYZTable = MakeLStarToXYZ();
constinit const std::array<uint16_t, 2049> kXYZToLStarTable = MakeXYZToLStar();
