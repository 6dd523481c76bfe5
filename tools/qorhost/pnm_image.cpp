/*
 * Converts between the bytes of a PNM or PAM file and a PnmImage. Parsing picks a header reader by
 * the second signature byte; both readers walk the bytes with a cursor, check dimensions and
 * maxval, store them in the image and only then cut out the raster, whose length is computed from
 * those fields. Encoding applies the same checks before it writes a header and appends the raster
 * unchanged. Samples are never converted or swapped on either way.
 */
#include "pnm_image.h"

#include "host_files.h"

namespace {

// A header longer than this is not an image header (PAM comments included).
constexpr size_t kMaxHeaderBytes = 64 * 1024;

// Header text quoted in a message: at most 32 bytes, others than printable ASCII as \xNN, so
// that a hostile header never writes control sequences to the terminal.
std::string Printable(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size() && i < 32; ++i) {
    const uint8_t c = static_cast<uint8_t>(text[i]);
    // The backslash is escaped as well, so that one in the header cannot be mistaken for the start
    // of an escape. Byte 0x1B becomes \x1B.
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      static const char kHex[] = "0123456789ABCDEF";
      out += {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
    }
  }
  return out;
}

// Fixed ASCII sets, so that the result does not depend on the locale as isspace can.
bool IsSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// A forward-only reader over bytes it does not own; they must outlive it. Peek does not check the
// end, so AtEnd has to be tested first.
class HeaderCursor {
 public:
  HeaderCursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  size_t Position() const { return pos_; }
  bool AtEnd() const { return pos_ >= size_; }
  uint8_t Peek() const { return data_[pos_]; }
  void Advance() { ++pos_; }

  // Skips white space and '#' comments (to the end of their line).
  void SkipSpaceAndComments() {
    while (pos_ < size_) {
      if (IsSpace(data_[pos_])) {
        ++pos_;
      } else if (data_[pos_] == '#') {
        while (pos_ < size_ && data_[pos_] != '\n' && data_[pos_] != '\r') ++pos_;
      } else {
        break;
      }
    }
  }

  // A decimal number of at most 10 digits and at most 2^32 - 1, no sign.
  bool Number(uint32_t& value, const char* what, std::string& error) {
    if (pos_ >= size_) {
      error = std::string("the header ends before the ") + what;
      return false;
    }
    if (!IsDigit(data_[pos_])) {
      error = std::string("the ") + what + " is not a decimal number";
      return false;
    }
    uint64_t v = 0;
    size_t digits = 0;
    while (pos_ < size_ && IsDigit(data_[pos_])) {
      v = v * 10 + (data_[pos_] - '0');
      ++pos_;
      // Checked after each digit, so v cannot overflow its 64 bits. 4294967295 passes and
      // 4294967296 fails; an eleventh digit fails even when the leading ones are zeros.
      if (++digits > 10 || v > 0xFFFFFFFFu) {
        error = std::string("the ") + what + " is too large";
        return false;
      }
    }
    // The number must end at white space, a comment or the end of the data: "255#" is accepted,
    // "255x" is not.
    if (pos_ < size_ && !IsSpace(data_[pos_]) && data_[pos_] != '#') {
      error = std::string("the ") + what + " is not a decimal number";
      return false;
    }
    value = static_cast<uint32_t>(v);
    return true;
  }

  // One header line of a PAM file without its line end; false at the end of the data.
  bool Line(std::string& line) {
    if (pos_ >= size_) return false;
    const size_t start = pos_;
    while (pos_ < size_ && data_[pos_] != '\n') ++pos_;
    line.assign(reinterpret_cast<const char*>(data_ + start), pos_ - start);
    // Accepts lines ended by CR LF as well as by LF.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Steps over the line feed, so that after the ENDHDR line the position is the first raster
    // byte. A last line without a line feed is still returned, and the next call gives false.
    if (pos_ < size_) ++pos_;
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// The product is taken in 64 bits because two allowed sides can exceed 32: 1048576 x 1048576 is
// 2^40. An image of 32768 x 8192 has exactly 2^28 pixels and passes.
bool CheckDimensions(uint32_t width, uint32_t height, std::string& error) {
  if (width == 0 || height == 0) {
    error = "the image has no pixels (width or height 0)";
    return false;
  }
  if (width > kPnmMaxDimension || height > kPnmMaxDimension ||
      uint64_t{width} * uint64_t{height} > kPnmMaxPixels) {
    error = "the image is too large (" + std::to_string(width) + " x " + std::to_string(height) + ")";
    return false;
  }
  return true;
}

// Just these two values, so that samples fill whole bytes at full range and need no rescaling.
bool CheckMaxval(uint32_t maxval, std::string& error) {
  if (maxval != 255 && maxval != 65535) {
    error = "maxval " + std::to_string(maxval) + " is not supported (255 or 65535)";
    return false;
  }
  return true;
}

// The first factor makes the whole product 64-bit. An RGB image of 640 x 480 with maxval 65535
// needs 640 * 480 * 3 * 2 = 1843200 bytes.
uint64_t RasterBytes(const PnmImage& image) {
  return uint64_t{image.width} * image.height * image.Channels() * image.BytesPerSample();
}

// Needs kind, width, height and maxval already set in image, since they give the length.
bool TakeRaster(const uint8_t* data, size_t size, size_t offset, PnmImage& image, std::string& error) {
  const uint64_t need = RasterBytes(image);
  // An offset past the end counts as nothing left; a plain subtraction would wrap to a huge value.
  const uint64_t have = offset <= size ? size - offset : 0;
  if (have < need) {
    error = "the file is truncated: the raster needs " + std::to_string(need) + " bytes, the file holds " +
            std::to_string(have) + " after the header";
    return false;
  }
  // Bytes after the raster are ignored. The copy is made only once the data is known to hold it,
  // so a short file with large dimensions allocates no raster.
  image.raster.assign(data + offset, data + offset + need);
  return true;
}

// The caller has checked the two signature bytes and set image.kind. Width, height and maxval
// follow in that order.
bool ParsePlain(const uint8_t* data, size_t size, PnmImage& image, std::string& error) {
  HeaderCursor cursor(data, size);
  cursor.Advance();
  cursor.Advance();
  uint32_t width = 0, height = 0, maxval = 0;
  const char* names[] = {"width", "height", "maxval"};
  uint32_t* values[] = {&width, &height, &maxval};
  for (int i = 0; i < 3; ++i) {
    const size_t before = cursor.Position();
    cursor.SkipSpaceAndComments();
    // Catches digits stuck to the signature: "P6640 480 255" is refused instead of being read as
    // width 640.
    if (cursor.Position() == before) {
      error = std::string("no white space before the ") + names[i];
      return false;
    }
    if (!cursor.Number(*values[i], names[i], error)) return false;
  }
  // Exactly one white-space character ends the header.
  if (cursor.AtEnd() || !IsSpace(cursor.Peek())) {
    error = "the header ends without the white space that precedes the raster";
    return false;
  }
  // Skips one byte and no more: the next may be a sample that happens to equal a white-space
  // character, such as 0x20.
  cursor.Advance();
  if (!CheckDimensions(width, height, error) || !CheckMaxval(maxval, error)) return false;
  image.width = width;
  image.height = height;
  image.maxval = maxval;
  image.pam = false;
  return TakeRaster(data, size, cursor.Position(), image, error);
}

// Reads keyword lines in whatever order they come until ENDHDR, then checks them together, because
// DEPTH and TUPLTYPE can only be compared once both are known.
bool ParsePam(const uint8_t* data, size_t size, PnmImage& image, std::string& error) {
  HeaderCursor cursor(data, size);
  std::string line;
  cursor.Line(line);
  if (line != "P7") {
    error = "the PAM signature line is not \"P7\"";
    return false;
  }
  bool haveWidth = false, haveHeight = false, haveDepth = false, haveMaxval = false, haveType = false;
  uint32_t width = 0, height = 0, depth = 0, maxval = 0;
  std::string tupleType;
  for (;;) {
    // Tested between lines, so that data without an ENDHDR is given up early instead of being
    // scanned to its end.
    if (cursor.Position() > kMaxHeaderBytes) {
      error = "the PAM header is longer than " + std::to_string(kMaxHeaderBytes) + " bytes";
      return false;
    }
    if (!cursor.Line(line)) {
      error = "the PAM header ends without ENDHDR";
      return false;
    }
    size_t start = 0;
    while (start < line.size() && IsSpace(static_cast<uint8_t>(line[start]))) ++start;
    // Blank lines and comment lines carry no field.
    if (start == line.size() || line[start] == '#') continue;
    size_t end = start;
    while (end < line.size() && !IsSpace(static_cast<uint8_t>(line[end]))) ++end;
    // For "WIDTH 640 " the keyword spans 0 to 5 and the value 6 to 9, which leaves out the
    // trailing space.
    const std::string keyword = line.substr(start, end - start);
    size_t valueStart = end;
    while (valueStart < line.size() && IsSpace(static_cast<uint8_t>(line[valueStart]))) ++valueStart;
    size_t valueEnd = line.size();
    while (valueEnd > valueStart && IsSpace(static_cast<uint8_t>(line[valueEnd - 1]))) --valueEnd;
    const std::string value = line.substr(valueStart, valueEnd - valueStart);
    if (keyword == "ENDHDR") {
      if (!value.empty()) {
        error = "text follows ENDHDR on its line";
        return false;
      }
      break;
    }
    // Each known keyword selects its "seen" flag and, when numeric, its destination. The code
    // below then treats them alike; a null number marks TUPLTYPE, whose value is text.
    bool* seen = nullptr;
    uint32_t* number = nullptr;
    if (keyword == "WIDTH") {
      seen = &haveWidth, number = &width;
    } else if (keyword == "HEIGHT") {
      seen = &haveHeight, number = &height;
    } else if (keyword == "DEPTH") {
      seen = &haveDepth, number = &depth;
    } else if (keyword == "MAXVAL") {
      seen = &haveMaxval, number = &maxval;
    } else if (keyword == "TUPLTYPE") {
      seen = &haveType;
    } else {
      error = "unknown PAM header keyword \"" + Printable(keyword) + "\"";
      return false;
    }
    // A repeated field is refused, so that neither of two values wins silently.
    if (*seen) {
      error = "the PAM header repeats " + keyword;
      return false;
    }
    *seen = true;
    if (number == nullptr) {
      tupleType = value;
      continue;
    }
    HeaderCursor field(reinterpret_cast<const uint8_t*>(value.data()), value.size());
    std::string what = keyword;
    if (!field.Number(*number, what.c_str(), error)) return false;
    // Number stops at white space or '#', so "640 480" gets through it as 640; the rest of the
    // value is caught here.
    if (!field.AtEnd()) {
      error = "the " + keyword + " value is not a decimal number";
      return false;
    }
  }
  if (!haveWidth || !haveHeight || !haveDepth || !haveMaxval) {
    error = "the PAM header lacks WIDTH, HEIGHT, DEPTH or MAXVAL";
    return false;
  }
  if (!haveType) {
    error = "the PAM header has no TUPLTYPE (GRAYSCALE, RGB or CMYK)";
    return false;
  }
  if (tupleType == "GRAYSCALE") {
    image.kind = PnmKind::kGray;
  } else if (tupleType == "RGB") {
    image.kind = PnmKind::kRGB;
  } else if (tupleType == "CMYK") {
    image.kind = PnmKind::kCMYK;
  } else {
    error = "TUPLTYPE \"" + Printable(tupleType) + "\" is not supported (GRAYSCALE, RGB or CMYK)";
    return false;
  }
  // The raster length comes from the kind, not from DEPTH, so a mismatch would cut the raster at
  // the wrong length.
  if (depth != PnmChannels(image.kind)) {
    error = "DEPTH " + std::to_string(depth) + " does not match TUPLTYPE " + tupleType;
    return false;
  }
  if (!CheckDimensions(width, height, error) || !CheckMaxval(maxval, error)) return false;
  image.width = width;
  image.height = height;
  image.maxval = maxval;
  image.pam = true;
  return TakeRaster(data, size, cursor.Position(), image, error);
}

}  // namespace

uint32_t PnmChannels(PnmKind kind) {
  switch (kind) {
    case PnmKind::kGray:
      return 1;
    case PnmKind::kRGB:
      return 3;
    case PnmKind::kCMYK:
      return 4;
  }
  // Reached only by a value outside the enumeration.
  return 0;
}

const char* PnmKindName(PnmKind kind) {
  switch (kind) {
    case PnmKind::kGray:
      return "gray";
    case PnmKind::kRGB:
      return "RGB";
    case PnmKind::kCMYK:
      return "CMYK";
  }
  return "?";
}

uint32_t PnmImage::Channels() const { return PnmChannels(kind); }

bool ParsePnm(const uint8_t* data, size_t size, PnmImage& image, std::string& error) {
  image = PnmImage();
  // Parsing fills a separate image that is moved out only on success, so the caller never sees a
  // half-filled one.
  PnmImage parsed;
  if (size < 2 || data[0] != 'P') {
    error = "not a PNM or PAM image (no 'P' signature)";
    return false;
  }
  bool ok = false;
  switch (data[1]) {
    case '5':
      parsed.kind = PnmKind::kGray;
      ok = ParsePlain(data, size, parsed, error);
      break;
    case '6':
      parsed.kind = PnmKind::kRGB;
      ok = ParsePlain(data, size, parsed, error);
      break;
    case '7':
      ok = ParsePam(data, size, parsed, error);
      break;
    case '1':
    case '2':
    case '3':
    case '4':
      error = std::string("P") + static_cast<char>(data[1]) +
              " images are not supported (P5, P6 or P7 with 8- or 16-bit samples)";
      return false;
    default:
      error = "not a PNM or PAM image (unknown signature)";
      return false;
  }
  if (ok) image = std::move(parsed);
  return ok;
}

bool ReadPnmFile(const std::string& path, PnmImage& image, std::string& error) {
  image = PnmImage();
  std::vector<uint8_t> bytes;
  // The limit is 65536 bytes of header plus 2^28 pixels of 4 channels and 2 bytes, 2147549184 in
  // all. The file's bytes stay in memory until the return, next to the raster copied from them.
  if (!ReadInputFile(path, kMaxHeaderBytes + kPnmMaxPixels * 4 * 2, bytes, error)) return false;
  if (!ParsePnm(bytes.data(), bytes.size(), image, error)) {
    error = (path == "-" ? std::string("standard input") : path) + ": " + error;
    return false;
  }
  return true;
}

// bytes is cleared first, so it must not be the raster of image itself.
bool EncodePnm(const PnmImage& image, std::vector<uint8_t>& bytes, std::string& error) {
  bytes.clear();
  if (!CheckDimensions(image.width, image.height, error) || !CheckMaxval(image.maxval, error)) return false;
  if (image.raster.size() != RasterBytes(image)) {
    error = "the raster does not hold width x height pixels";
    return false;
  }
  std::string header;
  const std::string w = std::to_string(image.width), h = std::to_string(image.height);
  const std::string m = std::to_string(image.maxval);
  // CMYK has no plain form, so it becomes P7 whatever image.pam says.
  if (image.pam || image.kind == PnmKind::kCMYK) {
    const char* type = image.kind == PnmKind::kGray ? "GRAYSCALE" : image.kind == PnmKind::kRGB ? "RGB" : "CMYK";
    header = "P7\nWIDTH " + w + "\nHEIGHT " + h + "\nDEPTH " + std::to_string(image.Channels()) + "\nMAXVAL " + m +
             "\nTUPLTYPE " + type + "\nENDHDR\n";
  } else {
    // A 2 x 1 RGB image with maxval 255 gets the 11 bytes "P6\n2 1\n255\n" and then 6 raster
    // bytes. The single line feed after maxval is the one ParsePlain skips.
    header = std::string(image.kind == PnmKind::kGray ? "P5" : "P6") + "\n" + w + " " + h + "\n" + m + "\n";
  }
  bytes.reserve(header.size() + image.raster.size());
  bytes.insert(bytes.end(), header.begin(), header.end());
  bytes.insert(bytes.end(), image.raster.begin(), image.raster.end());
  return true;
}
