/*
 * Translates colour spaces, record packings and buffer layouts into the numbers external CMMs
 * expect. A space leads to a packing code through one table, and a packing leads to a colour type
 * through a second. Buffer descriptors are matched against a table of fixed formats first, and
 * generic 'nCLR' layouts are computed afterwards. An unknown space or layout gives a null or zero
 * result, while an unknown packing throws.
 */
#include "transform/external_formats.h"

#include "icc/signatures.h"
#include "qor/fourcc.h"
#include "qor/packing.h"
#include "runtime/qor_exception.h"

namespace {

struct SpaceCode {
  uint32_t space;
  uint32_t code;
};
// 'YCbr' and '3CLR' share CS07. CS05 has no row here because no colour space leads to it;
// BuildExternalTransform assigns it when it substitutes a Lab profile.
constexpr SpaceCode kSpaceCodes[] = {
    {FourCC("GRAY"), QORPacking_CS01}, {FourCC("RGB "), QORPacking_CS02}, {FourCC("CMYK"), QORPacking_CS03},
    {FourCC("Lab "), QORPacking_CS04}, {FourCC("XYZ "), QORPacking_CS06}, {FourCC("YCbr"), QORPacking_CS07},
    {FourCC("3CLR"), QORPacking_CS07}, {FourCC("4CLR"), QORPacking_CS08}, {FourCC("5CLR"), QORPacking_CS09},
    {FourCC("6CLR"), QORPacking_CS0A}, {FourCC("7CLR"), QORPacking_CS0B}, {FourCC("8CLR"), QORPacking_CS0C},
    {FourCC("9CLR"), QORPacking_CS0D}, {FourCC("ACLR"), QORPacking_CS0E}, {FourCC("BCLR"), QORPacking_CS0F},
    {FourCC("CCLR"), QORPacking_CS10}, {FourCC("DCLR"), QORPacking_CS11}, {FourCC("ECLR"), QORPacking_CS12},
    {FourCC("FCLR"), QORPacking_CS13},
};

struct ColorType {
  uint32_t packing;
  uint32_t type;
};
// Different packings may share a type: CS03 and CS08 are both 7, CS04 and CS05 both 5.
constexpr ColorType kColorTypes[] = {
    {QORPacking_CS01, 1},  {QORPacking_CS02, 2},  {QORPacking_CS03, 7},  {QORPacking_CS08, 7},
    {QORPacking_CS04, 5},  {QORPacking_CS05, 5},  {QORPacking_CS06, 3},  {QORPacking_CS07, 6},
    {QORPacking_CS09, 8},  {QORPacking_CS0A, 9},  {QORPacking_CS0B, 10}, {QORPacking_CS0C, 11},
    {QORPacking_CS0D, 13}, {QORPacking_CS0E, 14}, {QORPacking_CS0F, 15}, {QORPacking_CS10, 16},
    {QORPacking_CS11, 17}, {QORPacking_CS12, 18}, {QORPacking_CS13, 19},
};

// One bitmap format: space, channels, bytes per sample, column step, the encoding flags the
// samples must carry, whether the planes are inverted.
struct BitmapFormat {
  uint32_t space;
  uint32_t channels;
  uint32_t bytes;
  // In bytes from one pixel to the next, so it can exceed channels times bytes: the second GRAY
  // row has one-byte samples four bytes apart.
  int32_t columnStep;
  uint32_t flags;
  bool inverted;
  uint32_t code;
};
constexpr uint32_t kFull = QOR_BUFFER_FULL_RANGE_16;
// No two rows agree in space, channels, bytes and column step together; ExternalBufferFormat
// relies on this when it stops at the first row that matches them.
constexpr BitmapFormat kFormats[] = {
    {FourCC("GRAY"), 1, 1, 1, 0, false, 0x0511},  {FourCC("GRAY"), 1, 1, 4, 0, false, 0x0209},
    {FourCC("GRAY"), 1, 2, 2, kFull, false, 0x0505}, {FourCC("GRAY"), 1, 4, 4, 0, false, 0x0611},
    {FourCC("RGB "), 3, 1, 3, 0, false, 0x0004},  {FourCC("RGB "), 3, 2, 6, kFull, false, 0x000A},
    {FourCC("RGB "), 3, 4, 12, 0, false, 0x0612}, {FourCC("Lab "), 3, 1, 3, 0, false, 0x0203},
    {FourCC("Lab "), 3, 2, 6, QOR_BUFFER_LAB_SCALED_16, false, 0x0503},
    {FourCC("XYZ "), 3, 1, 3, 0, false, 0x0201},  {FourCC("XYZ "), 3, 2, 6, 0, false, 0x0501},
    {FourCC("CMYK"), 4, 1, 4, 0, true, 0x0305},   {FourCC("CMYK"), 4, 2, 8, kFull, true, 0x0521},
};

// The channel count of 'nCLR' (n from 2 to 15), else 0.
uint32_t GenericChannels(uint32_t space) {
  // Compares the last three characters only; the first is decoded below, so '9CLR' gives 9, 'ACLR'
  // gives 10 and '1CLR' gives 0.
  if ((space & 0x00FFFFFFu) != (FourCC("2CLR") & 0x00FFFFFFu)) return 0;
  const uint32_t digit = space >> 24;
  if (digit >= '2' && digit <= '9') return digit - '0';
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return 0;
}

// The planes: one sample apart in channel order, equal steps, the given inversion.
bool PlanesAdjacent(const BufferDescriptor& d, bool inverted) {
  const BufferPlane* p = d.planes;
  for (uint32_t c = 0; c < d.channels; ++c) {
    if (p[c].columnStep != p[0].columnStep || p[c].rowStep != p[0].rowStep) return false;
    if ((p[c].invert != 0) != inverted) return false;
    // For 16-bit RGB with the first plane at address P, the others must be at P + 2 and P + 4; a
    // buffer in BGR order fails.
    const uintptr_t expected = reinterpret_cast<uintptr_t>(p[0].plane) + uintptr_t(c) * d.bytesPerSample;
    if (reinterpret_cast<uintptr_t>(p[c].plane) != expected) return false;
  }
  // The loop has shown all row steps equal, so testing the first rejects every bottom-up buffer.
  return p[0].rowStep >= 0;
}

// 16-bit samples carry exactly the format's flags; other sizes ignore the full-range flag.
bool FlagsMatch(const BufferDescriptor& d, uint32_t required) {
  // An 8-bit buffer with the full-range flag therefore still matches a row requiring 0, but any
  // other flag makes it fail.
  const uint32_t flags = d.bytesPerSample == 2 ? d.flags : d.flags & ~kFull;
  return flags == required;
}

}  // namespace

uint32_t ExternalColorSpaceCode(uint32_t space) {
  for (const SpaceCode& e : kSpaceCodes)
    if (e.space == space) return e.code;
  return QORPacking_null;
}

uint32_t ExternalColorType(uint32_t packing) {
  for (const ColorType& e : kColorTypes)
    if (e.packing == packing) return e.type;
  ThrowQORError(QOR_ERR_ICME);
}

uint32_t ExternalBufferFormat(const BufferDescriptor& d) {
  // The channel limits must be checked before any plane is read, as the descriptor's planes are
  // indexed by channel.
  if (d.packing != 0 || d.channels == 0 || d.channels > QOR_MAX_BUFFER_PLANES) return 0;
  const int32_t step = d.planes[0].columnStep;
  for (const BitmapFormat& f : kFormats) {
    if (f.space != d.space || f.channels != d.channels || f.bytes != d.bytesPerSample || f.columnStep != step) continue;
    // No later row can fit these dimensions, so a mismatch in flags or planes ends the search.
    if (!FlagsMatch(d, f.flags) || !PlanesAdjacent(d, f.inverted)) return 0;
    return f.code;
  }
  const uint32_t n = GenericChannels(d.space);
  if (n == 0 || n != d.channels || !PlanesAdjacent(d, false)) return 0;
  // The step must equal the packed pixel size. '6CLR' in 8 bits with step 6 gives 0x0206, while
  // '3CLR' with step 3 falls outside 5 to 8 and gives 0x0703.
  if (d.bytesPerSample == 1 && step == int32_t(n) && FlagsMatch(d, 0)) return n >= 5 && n <= 8 ? 0x0200 + n : 0x0700 + n;
  // '6CLR' in 16 bits needs step 12 and the full-range flag, and gives 0x0806.
  if (d.bytesPerSample == 2 && step == int32_t(2 * n) && FlagsMatch(d, kFull)) return 0x0800 + n;
  return 0;
}
