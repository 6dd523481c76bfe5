#pragma once
// The colorimetry the built-in profiles are made from: published primaries, whites and tone
// curves, Bradford adaptation to the D50 connection space, and CIELAB.

#include <array>
#include <cmath>

namespace builtin_models {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<double, 9>;  // row-major

// The ICC connection-space white (s15Fixed16 0xF6D6, 0x10000, 0xD32C).
inline constexpr Vec3 kD50 = {0.9642, 1.0, 0.8249};
inline constexpr double kD65x = 0.3127, kD65y = 0.3290;

inline Vec3 XYZFromChromaticity(double x, double y, double Y = 1.0) {
  return {x / y * Y, Y, (1.0 - x - y) / y * Y};
}

inline Vec3 Mul(const Mat3& m, const Vec3& v) {
  return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
          m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

inline Mat3 Mul(const Mat3& a, const Mat3& b) {
  Mat3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) r[3 * i + j] += a[3 * i + k] * b[3 * k + j];
  return r;
}

inline Mat3 Inverse(const Mat3& m) {
  const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7], i = m[8];
  const double A = e * i - f * h, B = f * g - d * i, C = d * h - e * g;
  const double det = a * A + b * B + c * C;
  return {A / det, (c * h - b * i) / det, (b * f - c * e) / det,
          B / det, (a * i - c * g) / det, (c * d - a * f) / det,
          C / det, (b * g - a * h) / det, (a * e - b * d) / det};
}

inline Mat3 Diagonal(const Vec3& v) { return {v[0], 0, 0, 0, v[1], 0, 0, 0, v[2]}; }

// Bradford cone-response adaptation from one white to another.
inline Mat3 BradfordAdaptation(const Vec3& from, const Vec3& to) {
  const Mat3 bfd = {0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367, 0.0389, -0.0685, 1.0296};
  const Vec3 s = Mul(bfd, from), d = Mul(bfd, to);
  return Mul(Inverse(bfd), Mul(Diagonal({d[0] / s[0], d[1] / s[1], d[2] / s[2]}), bfd));
}

// Linear RGB to XYZ for primaries and white chromaticities (white Y = 1), adapted to D50 by
// Bradford unless the white already is D50 (then scaled to the connection-space white).
struct Primaries {
  double rx, ry, gx, gy, bx, by, wx, wy;
  bool whiteIsD50;
};

inline Mat3 RGBToXYZ(const Primaries& p, const Vec3& white) {
  const Vec3 r = XYZFromChromaticity(p.rx, p.ry), g = XYZFromChromaticity(p.gx, p.gy),
             b = XYZFromChromaticity(p.bx, p.by);
  const Mat3 cols = {r[0], g[0], b[0], r[1], g[1], b[1], r[2], g[2], b[2]};
  const Vec3 s = Mul(Inverse(cols), white);
  return Mul(cols, Diagonal(s));
}

inline Mat3 RGBToD50(const Primaries& p) {
  if (p.whiteIsD50) return RGBToXYZ(p, kD50);
  const Vec3 white = XYZFromChromaticity(p.wx, p.wy);
  return Mul(BradfordAdaptation(white, kD50), RGBToXYZ(p, white));
}

inline constexpr Primaries kSRGB = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, kD65x, kD65y, false};
inline constexpr Primaries kAppleRGB = {0.625, 0.340, 0.280, 0.595, 0.155, 0.070, kD65x, kD65y, false};
inline constexpr Primaries kRGB1998 = {0.64, 0.33, 0.21, 0.71, 0.15, 0.06, kD65x, kD65y, false};
inline constexpr Primaries kColorMatch = {0.630, 0.340, 0.295, 0.605, 0.150, 0.075, 0.3457, 0.3585, true};
inline constexpr Primaries kROMM = {0.7347, 0.2653, 0.1596, 0.8404, 0.0366, 0.0001, 0.3457, 0.3585, true};

// IEC 61966-2.1 tone curves, extended as odd functions for the extended encodings.
inline double SRGBToLinear(double v) {
  const double a = std::fabs(v);
  const double l = a <= 0.04045 ? a / 12.92 : std::pow((a + 0.055) / 1.055, 2.4);
  return v < 0 ? -l : l;
}
inline double LinearToSRGB(double l) {
  const double a = std::fabs(l);
  const double v = a <= 0.0031308 ? a * 12.92 : 1.055 * std::pow(a, 1.0 / 2.4) - 0.055;
  return l < 0 ? -v : v;
}

// ROMM RGB (ISO 22028-2): a linear toe below 1/512 of the linear range.
inline double ROMMToLinear(double v) { return v < 16.0 / 512.0 ? v / 16.0 : std::pow(v, 1.8); }

inline double LabF(double t) {
  return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0;
}
inline double LabFInverse(double f) {
  return f > 6.0 / 29.0 ? f * f * f : (116.0 * f - 16.0) * 27.0 / 24389.0;
}
inline Vec3 XYZToLab(const Vec3& xyz, const Vec3& white = kD50) {
  const double fx = LabF(xyz[0] / white[0]), fy = LabF(xyz[1] / white[1]), fz = LabF(xyz[2] / white[2]);
  return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}
inline Vec3 LabToXYZ(const Vec3& lab, const Vec3& white = kD50) {
  const double fy = (lab[0] + 16.0) / 116.0;
  return {white[0] * LabFInverse(fy + lab[1] / 500.0), white[1] * LabFInverse(fy),
          white[2] * LabFInverse(fy - lab[2] / 200.0)};
}

// Y'CbCr of ITU-R BT.601 as sYCC uses it: R'G'B' from Y' and the two colour differences.
inline Vec3 YCbCrToRGB(double y, double cb, double cr) {
  return {y + 1.402 * cr, y - 0.344136 * cb - 0.714136 * cr, y + 1.772 * cb};
}

}  // namespace builtin_models
