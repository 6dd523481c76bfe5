/*
 * Checks the reader and writer of PNM and PAM images, mostly on bytes held in memory. Tables of
 * header texts, each completed with filler raster bytes, go through ParsePnm: accepted rows are
 * compared field by field, refused rows by a part of their error text. Images filled in by hand go
 * through EncodePnm and back through ParsePnm, which must return the same kind, maxval and raster.
 * The last test calls ReadPnmFile on paths that cannot be read as images. The table loops set a
 * trace, so a failure names its row or its magic.
 */
#include "pnm_image.h"

#include "folder_test.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Appends the raster after the header text, without a terminating null. The raster size is chosen
// freely, so a row can be one byte short: the 11-byte header "P6\n4 4\n255\n" with 47 raster bytes
// gives 58 bytes where 59 are needed.
std::vector<uint8_t> Bytes(const std::string& header, size_t rasterBytes, uint8_t fill = 7) {
  std::vector<uint8_t> bytes(header.begin(), header.end());
  bytes.insert(bytes.end(), rasterBytes, fill);
  return bytes;
}

// The raster field counts the bytes supplied, not those needed: the row with trailing data
// supplies 10 where one RGB pixel takes 3.
struct GoodCase {
  const char* name;
  std::string header;
  size_t raster;
  PnmKind kind;
  uint32_t width, height, maxval;
  bool pam;
};

TEST(PnmReader, AcceptsEveryKindAndDepth) {
  const GoodCase cases[] = {
      {"P5 8-bit", "P5\n3 2\n255\n", 6, PnmKind::kGray, 3, 2, 255, false},
      {"P5 16-bit", "P5 3 2 65535\n", 12, PnmKind::kGray, 3, 2, 65535, false},
      {"P6 8-bit", "P6\n2 2\n255\n", 12, PnmKind::kRGB, 2, 2, 255, false},
      {"P6 16-bit", "P6\n2 1\n65535\n", 12, PnmKind::kRGB, 2, 1, 65535, false},
      {"P6 comments", "P6 # made by hand\n2 # width\n1\n# maxval next\n255\n", 6, PnmKind::kRGB, 2, 1, 255, false},
      {"P6 CR LF", "P6\r\n2 1\r\n255\r", 6, PnmKind::kRGB, 2, 1, 255, false},
      {"P6 trailing data", "P6\n1 1\n255\n", 10, PnmKind::kRGB, 1, 1, 255, false},
      {"PAM gray", "P7\nWIDTH 2\nHEIGHT 2\nDEPTH 1\nMAXVAL 255\nTUPLTYPE GRAYSCALE\nENDHDR\n", 4, PnmKind::kGray, 2, 2,
       255, true},
      {"PAM RGB 16", "P7\nWIDTH 1\nHEIGHT 2\nDEPTH 3\nMAXVAL 65535\nTUPLTYPE RGB\nENDHDR\n", 12, PnmKind::kRGB, 1, 2,
       65535, true},
      {"PAM CMYK, comments, any order",
       "P7\n# comment\nTUPLTYPE CMYK\n  MAXVAL 255\nDEPTH 4\nHEIGHT 1\nWIDTH 3  \n\nENDHDR\n", 12, PnmKind::kCMYK, 3,
       1, 255, true},
  };
  for (const GoodCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes = Bytes(c.header, c.raster);
    PnmImage image;
    std::string error;
    ASSERT_TRUE(ParsePnm(bytes.data(), bytes.size(), image, error)) << error;
    EXPECT_EQ(image.kind, c.kind);
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    EXPECT_EQ(image.maxval, c.maxval);
    EXPECT_EQ(image.pam, c.pam);
    // Starting with size_t keeps the whole product out of 32-bit arithmetic. The 16-bit P5 row
    // gives 3 * 2 * 1 * 2 = 12 bytes; the row with trailing data gives 1 * 1 * 3 * 1 = 3, so the
    // surplus must not reach the raster.
    EXPECT_EQ(image.raster.size(), size_t{c.width} * c.height * image.Channels() * image.BytesPerSample());
  }
}

struct BadCase {
  const char* name;
  std::string header;
  size_t raster;
  const char* message;  // a part of the error text
};

TEST(PnmReader, RefusesMalformedInputWithAClearMessage) {
  // The expected texts also pin the order of the checks. The rows with too many pixels supply only
  // a few raster bytes, yet must be reported as too large and not as truncated. In the last row 2
  // * 2 pixels of 4 channels and 2 bytes need 32 bytes, and 31 are given.
  const BadCase cases[] = {
      {"empty", "", 0, "not a PNM"},
      {"not an image", "GIF89a", 0, "not a PNM"},
      {"ASCII PPM", "P3\n1 1\n255\n", 3, "P3 images are not supported"},
      {"bitmap", "P4\n8 1\n", 1, "P4 images are not supported"},
      {"truncated raster", "P6\n4 4\n255\n", 47, "truncated: the raster needs 48 bytes, the file holds 47"},
      {"truncated 16-bit raster", "P5\n2 2\n65535\n", 7, "truncated"},
      {"header cut before maxval", "P6\n4 4\n", 0, "ends before the maxval"},
      {"no space after maxval", "P6\n1 1\n255", 0, "white space that precedes the raster"},
      {"no space after magic", "P61 1\n255\n", 3, "no white space before the width"},
      {"negative width", "P6\n-1 1\n255\n", 3, "width is not a decimal number"},
      {"width with letters", "P6\n1x 1\n255\n", 3, "width is not a decimal number"},
      {"zero width", "P6\n0 1\n255\n", 0, "no pixels"},
      {"width beyond 32 bits", "P6\n99999999999 1\n255\n", 3, "width is too large"},
      {"pixel count beyond the limit", "P6\n1048576 1048576\n255\n", 3, "too large"},
      {"dimension beyond the limit", "P5\n2000000 1\n255\n", 3, "too large"},
      {"maxval 1023", "P6\n1 1\n1023\n", 6, "maxval 1023 is not supported"},
      {"maxval 0", "P6\n1 1\n0\n", 3, "maxval 0 is not supported"},
      {"PAM bad signature line", "P7 332\nWIDTH 1\n", 0, "signature line"},
      {"PAM without ENDHDR", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\n", 0, "without ENDHDR"},
      {"PAM without TUPLTYPE", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nENDHDR\n", 3, "no TUPLTYPE"},
      {"PAM without HEIGHT", "P7\nWIDTH 1\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n", 3, "lacks"},
      {"PAM alpha", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", 4,
       "TUPLTYPE \"RGB_ALPHA\" is not supported"},
      {"PAM depth mismatch", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nTUPLTYPE CMYK\nENDHDR\n", 3,
       "DEPTH 3 does not match TUPLTYPE CMYK"},
      {"PAM repeated key", "P7\nWIDTH 1\nWIDTH 2\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nTUPLTYPE GRAYSCALE\nENDHDR\n", 2,
       "repeats WIDTH"},
      {"PAM unknown key", "P7\nWIDTH 1\nCOLOR 1\n", 0, "unknown PAM header keyword"},
      // Header bytes are quoted escaped: a hostile file never writes control codes to a terminal.
      {"PAM control codes in a keyword", "P7\nWI\x1b[2J\\ 1\n", 0, "keyword \"WI\\x1B[2J\\x5C\""},
      {"PAM control codes in the tuple type",
       "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nTUPLTYPE R\x07\xff\nENDHDR\n", 3,
       "TUPLTYPE \"R\\x07\\xFF\" is not supported"},
      {"PAM two numbers", "P7\nWIDTH 1 2\nHEIGHT 1\n", 0, "WIDTH value is not a decimal number"},
      {"PAM huge", "P7\nWIDTH 1048576\nHEIGHT 1048576\nDEPTH 4\nMAXVAL 65535\nTUPLTYPE CMYK\nENDHDR\n", 8, "too large"},
      {"PAM truncated", "P7\nWIDTH 2\nHEIGHT 2\nDEPTH 4\nMAXVAL 65535\nTUPLTYPE CMYK\nENDHDR\n", 31, "truncated"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes = Bytes(c.header, c.raster);
    PnmImage image;
    // A stale value: the width must be 0 after the refusal, so ParsePnm has to reset the image and
    // not just leave it alone.
    image.width = 5;
    std::string error;
    // For the empty row the size is 0 and the data pointer may be null.
    EXPECT_FALSE(ParsePnm(bytes.data(), bytes.size(), image, error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(image.width, 0u);
    EXPECT_TRUE(image.raster.empty());
  }
}

TEST(PnmReader, RefusesAnOverlongPamHeader) {
  std::string header = "P7\n";
  while (header.size() < 70000) header += "# a comment line that goes on and on\n";
  // The fields after the comments are valid and the one raster byte is present, so the header's
  // length is the only reason left to refuse it.
  header += "WIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nTUPLTYPE GRAYSCALE\nENDHDR\n";
  const std::vector<uint8_t> bytes = Bytes(header, 1);
  PnmImage image;
  std::string error;
  EXPECT_FALSE(ParsePnm(bytes.data(), bytes.size(), image, error));
  EXPECT_NE(error.find("longer than"), std::string::npos) << error;
}

TEST(PnmWriter, RoundTripsEveryKind) {
  // The pam flag asks for P7 where P5 or P6 would do. CMYK gets P7 even without the flag, since P5
  // and P6 hold only one or three channels.
  const struct {
    PnmKind kind;
    uint32_t maxval;
    bool pam;
    const char* magic;
  } cases[] = {{PnmKind::kGray, 255, false, "P5"},  {PnmKind::kRGB, 65535, false, "P6"},
               {PnmKind::kRGB, 255, true, "P7"},    {PnmKind::kCMYK, 65535, false, "P7"},
               {PnmKind::kGray, 65535, true, "P7"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.magic);
    PnmImage image;
    image.kind = c.kind;
    image.width = 3;
    image.height = 2;
    image.maxval = c.maxval;
    image.pam = c.pam;
    image.raster.resize(size_t{3} * 2 * image.Channels() * image.BytesPerSample());
    // The largest raster here has 3 * 2 * 4 * 2 = 48 bytes. As 37 is odd, the values cannot repeat
    // within 256 bytes, so a shifted raster or swapped sample bytes would show. The sequence
    // starts 1, 38, 75; at i = 7 the sum 260 is stored as 4.
    for (size_t i = 0; i < image.raster.size(); ++i) image.raster[i] = static_cast<uint8_t>(i * 37 + 1);
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(EncodePnm(image, bytes, error)) << error;
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 2), c.magic);
    PnmImage back;
    ASSERT_TRUE(ParsePnm(bytes.data(), bytes.size(), back, error)) << error;
    EXPECT_EQ(back.kind, image.kind);
    EXPECT_EQ(back.maxval, image.maxval);
    EXPECT_EQ(back.raster, image.raster);
  }
}

TEST(PnmWriter, RefusesAnInconsistentImage) {
  PnmImage image;
  image.width = 2;
  image.height = 2;
  // Four pixels cannot share 11 bytes evenly, so this size is wrong for every kind and depth.
  image.raster.resize(11);
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_FALSE(EncodePnm(image, bytes, error));
  image.raster.resize(12);
  // With 12 bytes the raster divides evenly, three to a pixel; now the maxval is one that the
  // writer must refuse.
  image.maxval = 4095;
  EXPECT_FALSE(EncodePnm(image, bytes, error));
}

using PnmFiles = FolderTest;

TEST_F(PnmFiles, ReaderRefusesFoldersAndMissingFiles) {
  PnmImage image;
  std::string error;
  // On Linux a folder can be opened for reading, so a successful open alone does not prove that
  // there is a file to parse.
  EXPECT_FALSE(ReadPnmFile(dir_, image, error));
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  EXPECT_FALSE(ReadPnmFile(dir_ + "/none.ppm", image, error));
  EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}

}  // namespace
