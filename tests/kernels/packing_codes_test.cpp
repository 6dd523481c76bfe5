/*
 * Tests the rules that connect four-character packing codes, colour spaces and buffer descriptors.
 * The first tests check what a code or colour space says on its own: bytes per pixel, the
 * canonical code it maps to and its channel count. The later ones start from a BufferDescriptor,
 * which is either packed, with a code and one data pointer, or general, with a space, a sample
 * size and one plane per channel. They derive its code, check its alignment and move it to another
 * origin. CodeOf and the check lambda turn a thrown error into a plain number, so success and
 * refusal can be compared alike.
 */
#include "kernels/packing_codes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "icc/color_spaces.h"
#include "runtime/qor_exception.h"

namespace {

// The array parameter accepts exactly four characters plus the terminator, so a code of the wrong
// length fails to compile.
uint32_t C(const char (&s)[5]) { return FourCC(s); }

// Returns the error code in the place of a packing code, which lets one expected column hold
// either of them.
uint32_t CodeOf(const BufferDescriptor& d) {
  try {
    return DescriptorPackingCode(d);
  } catch (const QORException& e) {
    return e.Code();
  }
}

// Leaves packing at 0 and the planes empty. Callers that need addresses or steps fill in the
// planes afterwards.
BufferDescriptor General(uint32_t space, uint32_t channels, uint32_t size, uint32_t flags = 0) {
  BufferDescriptor d{};
  d.space = space;
  d.channels = channels;
  d.bytesPerSample = size;
  d.flags = flags;
  return d;
}

TEST(PackingCodes, BytesPerPixelOfEveryCode) {
  struct Case {
    const char* code;
    int32_t size;
  };
  // -1 means the code is unknown, while 'null' is a known code of size 0. Case matters: 'Aclr' has
  // ten 1-byte channels, 'ACLR' ten 2-byte ones, and 'aclr' does not exist. Record codes count in
  // hexadecimal from 'CS01' to 'CS13', so 'CS0:', whose last character follows '9' in ASCII, must
  // not pass as a digit.
  const Case cases[] = {
      {"null", 0},  {"g8k0", 1},  {"g8w0", 1},  {"G15K", 2},  {"gfk0", 4},  {"2clr", 2},
      {"rgb ", 3},  {"lab ", 3},  {"abc ", 3},  {"3clr", 3},  {"prgb", 4},  {"plab", 4},
      {"pabc", 4},  {"cmyk", 4},  {"cmyw", 4},  {"abcd", 4},  {"4clr", 4},  {"5clr", 5},
      {"9clr", 9},  {"Aclr", 10}, {"Fclr", 15}, {"2CLR", 4},  {"3CLR", 6},  {"PRGB", 8},
      {"PLAB", 8},  {"pABC", 8},  {"PXYZ", 8},  {"XRGB", 8},  {"CMYK", 8},  {"ABCD", 8},
      {"4CLR", 8},  {"5CLR", 10}, {"9CLR", 18}, {"ACLR", 20}, {"FCLR", 30}, {"fRGB", 16},
      {"fXYZ", 16}, {"CS01", 16}, {"CS09", 16}, {"CS0A", 16}, {"CS0F", 16}, {"CS10", 16},
      {"CS13", 16}, {"CS0:", -1}, {"CS00", -1}, {"CS14", -1}, {"Gclr", -1}, {"4clR", -1},
      {"aclr", -1}, {"RGB ", -1}, {"pXYZ", -1}, {"0CLR", -1}, {"1clr", -1},
  };
  for (const Case& c : cases) {
    const uint32_t code = QOR_FOURCC(c.code[0], c.code[1], c.code[2], c.code[3]);
    EXPECT_EQ(BytesPerPixel(code), c.size) << c.code;
  }
  EXPECT_EQ(BytesPerPixel(0), -1);
}

TEST(PackingCodes, NormalizeAliasesAndRecords) {
  // From 'CS09' on, the channel count is the record number minus 4: 'CS10' is 16, hence 12
  // channels and 'Cclr'. 'CS04' and 'CS05' both become 'PLAB', so the normalised code no longer
  // tells these two apart. A code without an alias, even an invalid one such as 'CS0:', comes back
  // unchanged.
  const char* pairs[][2] = {
      {"CS01", "G15K"}, {"CS02", "PRGB"}, {"XRGB", "PRGB"}, {"CS03", "CMYK"}, {"CS04", "PLAB"},
      {"CS05", "PLAB"}, {"CS06", "PXYZ"}, {"CS07", "pABC"}, {"CS08", "ABCD"}, {"CS09", "5clr"},
      {"CS0A", "6clr"}, {"CS0E", "Aclr"}, {"CS0F", "Bclr"}, {"CS10", "Cclr"}, {"CS13", "Fclr"},
      {"cmyw", "cmyk"}, {"g8w0", "g8k0"}, {"rgb ", "prgb"}, {"lab ", "plab"}, {"abc ", "pabc"},
      {"3clr", "pabc"}, {"CS0:", "CS0:"}, {"PRGB", "PRGB"}, {"3CLR", "3CLR"}, {"fRGB", "fRGB"},
  };
  for (const auto& p : pairs) {
    const uint32_t from = QOR_FOURCC(p[0][0], p[0][1], p[0][2], p[0][3]);
    const uint32_t to = QOR_FOURCC(p[1][0], p[1][1], p[1][2], p[1][3]);
    EXPECT_EQ(NormalizePackingCode(from), to) << p[0];
  }
}

TEST(PackingCodes, ColorSpaceChannelCounts) {
  EXPECT_EQ(ColorSpaceChannelCount(C("GRAY")), 1u);
  // The generic '3CLR' counts like the named three-channel spaces.
  for (uint32_t s : {C("RGB "), C("Lab "), C("XYZ "), C("YCbr"), C("3CLR")}) EXPECT_EQ(ColorSpaceChannelCount(s), 3u);
  EXPECT_EQ(ColorSpaceChannelCount(C("CMYK")), 4u);
  EXPECT_EQ(ColorSpaceChannelCount(C("4CLR")), 4u);
  EXPECT_EQ(ColorSpaceChannelCount(C("2CLR")), 2u);
  EXPECT_EQ(ColorSpaceChannelCount(C("5CLR")), 5u);
  EXPECT_EQ(ColorSpaceChannelCount(C("FCLR")), 15u);
  // The hexadecimal digit runs from '2' to 'F'. 'GCLR' and '1CLR' lie just outside and give 0, the
  // answer for an unsupported space, which 'HSV ' gets as well.
  EXPECT_EQ(ColorSpaceChannelCount(C("GCLR")), 0u);
  EXPECT_EQ(ColorSpaceChannelCount(C("1CLR")), 0u);
  EXPECT_EQ(ColorSpaceChannelCount(C("HSV ")), 0u);
  EXPECT_EQ(ColorSpaceChannelCount(0), 0u);
}

TEST(PackingCodes, DescriptorPackingCodeTable) {
  struct Case {
    uint32_t space, channels, size, flags, expected;
  };
  const uint32_t uPac = QOR_ERR_UPAC;
  // The channel count must match the space, so 'FCLR' with 14 channels is refused. Space 0 with no
  // channels is 'null' for both sample sizes tried. Lab has no float form here: size 4 gives
  // 'PLAB', the same as size 2. For XYZ, size 4 means 'fXYZ' unless the 10-bit flag is set, which
  // selects 'PXYZ'.
  const Case cases[] = {
      {0, 0, 1, 0, C("null")},          {0, 0, 7, 0, C("null")},          {0, 1, 1, 0, uPac},
      {C("GRAY"), 1, 1, 0, C("g8k0")},  {C("GRAY"), 1, 2, 0, C("G15K")},  {C("GRAY"), 1, 4, 0, C("gfk0")},
      {C("GRAY"), 1, 3, 0, uPac},       {C("GRAY"), 3, 1, 0, uPac},       {C("RGB "), 3, 1, 0, C("prgb")},
      {C("RGB "), 3, 2, 0, C("PRGB")},  {C("RGB "), 3, 4, 0, C("fRGB")},  {C("Lab "), 3, 1, 0, C("plab")},
      {C("Lab "), 3, 2, 0, C("PLAB")},  {C("Lab "), 3, 4, 0, C("PLAB")},  {C("XYZ "), 3, 1, 0, C("PXYZ")},
      {C("XYZ "), 3, 2, 0, C("PXYZ")},  {C("XYZ "), 3, 4, 0, C("fXYZ")},
      {C("XYZ "), 3, 4, QOR_BUFFER_PACKED_10_BIT, C("PXYZ")},
      {C("YCbr"), 3, 1, 0, C("pabc")},  {C("3CLR"), 3, 2, 0, C("pABC")},  {C("YCbr"), 3, 4, 0, uPac},
      {C("CMYK"), 4, 1, 0, C("cmyk")},  {C("CMYK"), 4, 2, 0, C("CMYK")},  {C("CMYK"), 4, 4, 0, uPac},
      {C("4CLR"), 4, 1, 0, C("abcd")},  {C("4CLR"), 4, 2, 0, C("ABCD")},  {C("2CLR"), 2, 1, 0, C("2clr")},
      {C("2CLR"), 2, 2, 0, C("2CLR")},  {C("7CLR"), 7, 1, 0, C("7clr")},  {C("BCLR"), 11, 2, 0, C("BCLR")},
      {C("FCLR"), 15, 2, 0, C("FCLR")}, {C("FCLR"), 15, 4, 0, uPac},      {C("FCLR"), 14, 1, 0, uPac},
      {C("HSV "), 3, 1, 0, uPac},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CodeOf(General(c.space, c.channels, c.size, c.flags)), c.expected)
        << std::hex << c.space << " " << c.channels << " " << c.size;
  }
  // In a packed descriptor the code decides alone, although space and channels are 0. It is
  // returned as given: 'XRGB' is not normalised to 'PRGB'.
  BufferDescriptor packed{};
  packed.packing = C("XRGB");
  EXPECT_EQ(CodeOf(packed), C("XRGB"));
}

TEST(PackingCodes, AlignmentCheck) {
  // The 8-byte aligned base makes the offset alone decide the alignment of a plane.
  alignas(8) unsigned char bytes[64] = {};
  auto check = [&](uint32_t size, size_t offset, uint32_t channels = 1) {
    BufferDescriptor d = General(C("GRAY"), channels, size);
    // All planes start on multiples of 8, and then the last one is moved to the tested offset.
    // With one channel that is the only plane.
    for (uint32_t i = 0; i < channels; ++i) d.planes[i].plane = bytes + 8 * i;
    d.planes[channels - 1].plane = bytes + offset;
    try {
      CheckDescriptorAlignment(d);
      return 0u;
    } catch (const QORException& e) {
      return e.Code();
    }
  };
  EXPECT_EQ(check(1, 1), 0u);
  EXPECT_EQ(check(2, 2), 0u);
  EXPECT_EQ(check(2, 1), QOR_ERR_ALIG);
  EXPECT_EQ(check(4, 4), 0u);
  EXPECT_EQ(check(4, 2), QOR_ERR_ALIG);
  EXPECT_EQ(check(3, 4), QOR_ERR_ALIG);  // other sizes of 3 or more need 8-byte alignment
  EXPECT_EQ(check(8, 8), 0u);
  EXPECT_EQ(check(2, 3, 3), QOR_ERR_ALIG);  // the last plane counts too
  BufferDescriptor packed{};
  packed.packing = C("PRGB");
  packed.data = bytes + 1;
  // The same odd address would be refused for a general descriptor with 2-byte samples, but a
  // packed one is accepted.
  EXPECT_NO_THROW(CheckDescriptorAlignment(packed));
}

TEST(PackingCodes, OffsetPackedDescriptor) {
  BufferDescriptor d{};
  d.packing = C("prgb");
  d.originRow = 5;
  d.originColumn = 7;
  alignas(8) unsigned char pixels[512];
  d.data = pixels;
  BufferDescriptor out{};
  out.space = 0x1234;  // a packed descriptor writes nothing else
  // The arguments are row 2, column 3 and 10 pixels per row. The data pointer moves by (2 * 10 +
  // 3) * 4 = 92 bytes, and the origin (5, 7) grows to (7, 10).
  OffsetBufferDescriptor(out, d, 2, 3, 10);
  EXPECT_EQ(out.packing, C("prgb"));
  EXPECT_EQ(static_cast<unsigned char*>(out.data) - pixels, 92);
  EXPECT_EQ(out.originRow, 7u);
  EXPECT_EQ(out.originColumn, 10u);
  EXPECT_EQ(out.space, 0x1234u);
}

TEST(PackingCodes, OffsetsBeyondTwoGigabytesUse64Bits) {
  // Addresses only: nothing is dereferenced.
  BufferDescriptor d{};
  d.packing = C("fRGB");
  d.data = reinterpret_cast<void*>(uintptr_t{0x100000000000});
  BufferDescriptor out{};
  // The pixel index 1600000001 still fits in 32 bits, but multiplied by 16 it does not, so the
  // widening has to happen before the multiplication.
  OffsetBufferDescriptor(out, d, 40000, 1, 40000);  // 1.6e9 pixels of 16 bytes
  EXPECT_EQ(reinterpret_cast<uintptr_t>(out.data), uintptr_t{0x100000000000} + (40000ull * 40000 + 1) * 16);

  BufferDescriptor g = General(C("RGB "), 3, 2);
  // The three planes test a large row step, the same step with negative sign for a bottom-up
  // image, and a large column step. The offsets are about 7.2e9, -7.2e9 and 4.8e9 bytes, all
  // beyond 32 bits.
  const int32_t steps[3][2] = {{240000, 6}, {-240000, -6}, {2, 240000}};
  for (int i = 0; i < 3; ++i) {
    g.planes[i].plane = reinterpret_cast<void*>(uintptr_t{0x200000000000});
    g.planes[i].rowStep = steps[i][0];
    g.planes[i].columnStep = steps[i][1];
    g.planes[i].invert = static_cast<uint32_t>(i);
    g.planes[i].reserved = 77;
  }
  g.flags = QOR_BUFFER_FULL_RANGE_16;
  // The pixels-per-row argument is 0 because planes carry their own steps; the expected addresses
  // depend on those steps alone.
  OffsetBufferDescriptor(out, g, 30000, 20000, 0);
  EXPECT_EQ(out.space, C("RGB "));
  EXPECT_EQ(out.channels, 3u);
  EXPECT_EQ(out.bytesPerSample, 2u);
  EXPECT_EQ(out.flags, uint32_t{QOR_BUFFER_FULL_RANGE_16});
  for (int i = 0; i < 3; ++i) {
    // Computed in signed 64 bits. Converting a negative offset to uintptr_t and adding it wraps
    // around to the correct lower address.
    const int64_t offset = int64_t{30000} * steps[i][0] + int64_t{20000} * steps[i][1];
    EXPECT_EQ(reinterpret_cast<uintptr_t>(out.planes[i].plane),
              uintptr_t{0x200000000000} + static_cast<uintptr_t>(offset));
    EXPECT_EQ(out.planes[i].rowStep, steps[i][0]);
    EXPECT_EQ(out.planes[i].columnStep, steps[i][1]);
    EXPECT_EQ(out.planes[i].invert, static_cast<uint32_t>(i));
    EXPECT_EQ(out.planes[i].reserved, 77u);
  }
}

TEST(PackingCodes, OffsetInPlace) {
  alignas(8) unsigned char pixels[64];
  BufferDescriptor d = General(C("GRAY"), 1, 1);
  d.planes[0] = {pixels, 8, 1, 0, 0};
  // Source and destination are the same object, so no field may be overwritten before it has been
  // used. The plane moves by 2 * 8 + 3 * 1 = 19 bytes.
  OffsetBufferDescriptor(d, d, 2, 3, 0);
  EXPECT_EQ(static_cast<unsigned char*>(d.planes[0].plane) - pixels, 19);
  EXPECT_EQ(d.originRow, 2u);
}

}  // namespace
