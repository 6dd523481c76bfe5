/*
 * Supplies the device pixels and the Lab readings for comparing color results. GridSamples lays
 * out raw samples at a depth, LcmsFormat gives the layout under which Little CMS reads them,
 * ToUnit turns raw samples into doubles from 0 to 1, and DeviceToLab takes those doubles to Lab.
 * Space and depth must stay the same along that path, because the bytes themselves carry neither.
 * The functions share no state.
 */
#include "lcms_reference.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine_host.h"

const char* DepthName(Depth depth) {
  switch (depth) {
    case Depth::k8:
      return "8-bit";
    case Depth::k16:
      return "16-bit";
    case Depth::kFloat:
      return "float";
  }
  return "?";
}

uint32_t DepthBytes(Depth depth) { return depth == Depth::k8 ? 1 : depth == Depth::k16 ? 2 : 4; }

cmsUInt32Number LcmsFormat(uint32_t space, Depth depth) {
  switch (space) {
    case FourCC("GRAY"):
      return depth == Depth::k8 ? TYPE_GRAY_8 : depth == Depth::k16 ? TYPE_GRAY_16 : TYPE_GRAY_FLT;
    case FourCC("CMYK"):
      // Float CMYK has no format here and gives 0.
      return depth == Depth::k8 ? TYPE_CMYK_8_REV : depth == Depth::k16 ? TYPE_CMYK_16 : 0;
    default:
      return depth == Depth::k8 ? TYPE_RGB_8 : depth == Depth::k16 ? TYPE_RGB_16 : TYPE_RGB_FLT;
  }
}

std::vector<double> ToUnit(uint32_t space, Depth depth, const std::vector<uint8_t>& samples) {
  const size_t n = samples.size() / DepthBytes(depth);
  std::vector<double> unit(n);
  const bool cmyk = space == FourCC("CMYK");
  for (size_t i = 0; i < n; ++i) {
    double v;
    if (depth == Depth::k8) {
      v = samples[i] / 255.0;
      if (cmyk) v = 1.0 - v;  // the complement of the ink
    } else if (depth == Depth::k16) {
      uint16_t w;
      std::memcpy(&w, &samples[2 * i], 2);
      v = w / 65535.0;
    } else {
      float f;
      std::memcpy(&f, &samples[4 * i], 4);
      // NaN is caught first because std::clamp would hand it on.
      v = std::isnan(f) ? 0.0 : std::clamp(static_cast<double>(f), 0.0, 1.0);
    }
    unit[i] = v;
  }
  return unit;
}

std::vector<cmsCIELab> DeviceToLab(cmsHPROFILE profile, uint32_t space, const std::vector<double>& unit) {
  const uint32_t channels = SpaceChannels(space);
  const size_t pixels = unit.size() / channels;
  std::vector<double> input = unit;
  cmsUInt32Number format = TYPE_RGB_DBL;
  if (space == FourCC("CMYK")) {
    format = TYPE_CMYK_DBL;
    for (double& v : input) v *= 100.0;  // ink percent
  } else if (space == FourCC("GRAY")) {
    format = TYPE_GRAY_DBL;
  }
  // A null white point means D50 to Little CMS.
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  cmsHTRANSFORM t = cmsCreateTransform(profile, format, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                       cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
  std::vector<cmsCIELab> out(pixels);
  // Without a transform the result still holds one entry per pixel, all zero.
  if (t != nullptr) {
    cmsDoTransform(t, input.data(), out.data(), static_cast<cmsUInt32Number>(pixels));
    cmsDeleteTransform(t);
  }
  cmsCloseProfile(lab);
  return out;
}

std::vector<uint8_t> GridSamples(uint32_t space, Depth depth, uint32_t& count) {
  const uint32_t channels = SpaceChannels(space);
  // This keeps the grids to 256 gray, 17^3 = 4913 RGB and 9^4 = 6561 CMYK pixels.
  const uint32_t levels = channels == 1 ? 256 : channels == 3 ? 17 : 9;
  count = 1;
  for (uint32_t c = 0; c < channels; ++c) count *= levels;
  const uint32_t bytes = DepthBytes(depth);
  std::vector<uint8_t> samples(size_t{count} * channels * bytes);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t k = i;
    for (uint32_t c = 0; c < channels; ++c) {
      // The pixel index is read as a number in base levels, first channel fastest: RGB pixel 18
      // has digits 1, 1, 0, so 1/16, 1/16, 0, and 8-bit samples 16, 16, 0.
      const double v = double(k % levels) / (levels - 1);
      k /= levels;
      uint8_t* at = &samples[(size_t{i} * channels + c) * bytes];
      if (depth == Depth::k8) {
        *at = static_cast<uint8_t>(std::lround(v * 255));
      } else if (depth == Depth::k16) {
        const uint16_t w = static_cast<uint16_t>(std::lround(v * 65535));
        std::memcpy(at, &w, 2);
      } else {
        const float f = static_cast<float>(v);
        std::memcpy(at, &f, 4);
      }
    }
  }
  return samples;
}
