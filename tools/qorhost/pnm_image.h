#pragma once
// PNM and PAM images: P5 (gray), P6 (RGB) and P7 with TUPLTYPE GRAYSCALE, RGB or CMYK,
// 8-bit (maxval 255) or 16-bit (maxval 65535). The reader is strict: every size is checked
// in 64-bit arithmetic before anything is allocated, and a short raster is refused.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class PnmKind { kGray, kRGB, kCMYK };

struct PnmImage {
  PnmKind kind = PnmKind::kRGB;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t maxval = 255;  // 255 or 65535
  bool pam = false;       // written as P7 (CMYK always is)
  // Samples in file order (16-bit samples high byte first), channels interleaved.
  std::vector<uint8_t> raster;

  uint32_t Channels() const;
  uint32_t BytesPerSample() const { return maxval > 255 ? 2u : 1u; }
};

// Largest image the reader accepts; larger headers are refused before any allocation.
constexpr uint32_t kPnmMaxDimension = 1u << 20;
constexpr uint64_t kPnmMaxPixels = uint64_t{1} << 28;

uint32_t PnmChannels(PnmKind kind);
const char* PnmKindName(PnmKind kind);  // "gray", "RGB", "CMYK"

// Parses a whole file's bytes. On failure returns false and sets error to a clear message;
// image is left empty.
bool ParsePnm(const uint8_t* data, size_t size, PnmImage& image, std::string& error);
// Reads and parses a regular file, or standard input for "-" (at most a header and the
// largest raster).
bool ReadPnmFile(const std::string& path, PnmImage& image, std::string& error);

// The file bytes of an image (P5/P6, or P7 when image.pam or the kind is CMYK). False when the
// image is inconsistent (raster size, maxval, dimensions).
bool EncodePnm(const PnmImage& image, std::vector<uint8_t>& bytes, std::string& error);
