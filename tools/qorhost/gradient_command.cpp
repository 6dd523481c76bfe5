// qorhost gradient: a smooth RGB test image, so that the main job needs no shipped image.
#include <cstdio>

#include "host_commands.h"
#include "host_files.h"
#include "pnm_image.h"

int RunGradient(const std::string& output, unsigned width, unsigned height, unsigned bits) {
  if (width == 0 || height == 0 || width > 65536 || height > 65536 || (bits != 8 && bits != 16)) {
    std::fprintf(stderr, "qorhost: gradient needs 1..65536 x 1..65536 pixels and 8 or 16 bits\n");
    return 2;
  }
  PnmImage image;
  image.kind = PnmKind::kRGB;
  image.width = width;
  image.height = height;
  image.maxval = bits == 8 ? 255 : 65535;
  image.pam = output.size() >= 4 && output.compare(output.size() - 4, 4, ".pam") == 0;
  const uint32_t bytes = image.BytesPerSample();
  image.raster.resize(uint64_t{width} * height * 3 * bytes);
  const double maxval = image.maxval;
  size_t at = 0;
  // Red runs left to right, green top to bottom, blue along the other diagonal: every
  // row and column is a smooth ramp and the corners are black, red, green and yellow-ish.
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < width; ++x) {
      const double fx = width > 1 ? double(x) / (width - 1) : 0.0;
      const double fy = height > 1 ? double(y) / (height - 1) : 0.0;
      const double rgb[3] = {fx, fy, 0.5 * ((1.0 - fx) + fy * (1.0 - fx))};
      for (double v : rgb) {
        const unsigned s = static_cast<unsigned>(v * maxval + 0.5);
        if (bytes == 2) image.raster[at++] = static_cast<uint8_t>(s >> 8);
        image.raster[at++] = static_cast<uint8_t>(s);
      }
    }
  }
  std::vector<uint8_t> file;
  std::string error;
  if (!EncodePnm(image, file, error) || !WriteOutputFile(output, file, error)) {
    std::fprintf(stderr, "qorhost: %s\n", error.c_str());
    return 1;
  }
  // With the image on standard output, the report goes to standard error.
  std::fprintf(output == "-" ? stderr : stdout, "wrote %s: %u x %u RGB gradient, %u-bit\n",
               output == "-" ? "standard output" : output.c_str(), width, height, bits);
  return 0;
}
