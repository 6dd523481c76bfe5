/*
 * Maps colour space codes to channel counts. An unrecognised code counts as 0, which
 * ColorSpaceChannels raises as QOR_ERR_BPRO and IsValidProfileSpace reports as false.
 */
#include "icc/color_spaces.h"

#include "runtime/qor_exception.h"

uint32_t CountedChannels(uint32_t code, uint32_t tail) noexcept {
  if ((code & 0x00FFFFFFu) != tail) return 0;
  const uint32_t lead = code >> 24;
  // The lead character is a hexadecimal digit from 2 to F: 'A' gives 0 + 10 = 10 channels. '0',
  // '1' and lower-case letters give 0.
  if (lead >= '2' && lead <= '9') return lead - '0';
  if (lead >= 'A' && lead <= 'F') return lead - 'A' + 10;
  return 0;
}

uint32_t ColorSpaceChannelCount(uint32_t space) noexcept {
  switch (space) {
    case kSpaceGray: return 1;
    case kSpaceRGB:
    case kSpaceLab:
    case kSpaceXYZ:
    case FourCC("YCbr"): return 3;
    case kSpaceCMYK: return 4;
    default: return CountedChannels(space);
  }
}

uint32_t ColorSpaceChannels(uint32_t space) {
  const uint32_t n = ColorSpaceChannelCount(space);
  if (n == 0) ThrowQORError(QOR_ERR_BPRO);
  return n;
}

bool IsValidProfileSpace(uint32_t space, bool connectionSpaceOnly) noexcept {
  if (space == kSpaceLab || space == kSpaceXYZ) return true;
  // Lab and XYZ have already passed, so they are the sole connection spaces.
  if (connectionSpaceOnly) return false;
  if (space == kSpaceGray || space == kSpaceRGB || space == kSpaceCMYK || space == FourCC("YCbr")) return true;
  return CountedChannels(space) != 0;
}
