#pragma once
// The LUT file parsers: each reads one text format into a table of 16-bit values (three per
// node of a 3D table or per entry of a 1D table), the range of file values the table was
// scaled from, an input curve and, for cube files, a domain per channel. The device-link
// builder turns that into a lut tag. Parsers live on the runtime heap; their tables and curve
// blobs come from the engine allocator.

#include <cstdint>
#include <memory>
#include <string>

class CLutTag;
class QORGlobals;
class QORString;
class LUTTextStream;

class QORLUTParser {
 public:
  static constexpr uint32_t kUnset = 0xFFFFFFFFu;
  // Curve blobs hold 12 + 2 × entries bytes below 2^31.
  static constexpr uint32_t kMaxCurveEntries = (2147483635u) / 2;

  QORLUTParser(QORGlobals* engine, uint32_t format) noexcept : engine(engine), format(format) {}
  virtual ~QORLUTParser();
  QORLUTParser(const QORLUTParser&) = delete;
  QORLUTParser& operator=(const QORLUTParser&) = delete;

  // Reads the text (ended early by a NUL byte) with the values of the options 'lpo ' and
  // 'lto '; fills the tables or raises ('parm' for every refusal of the text, 'memF').
  virtual void Parse(const uint8_t* text, uint64_t length, uint32_t lpo, uint32_t lto);
  // Makes the input curve blobs and sets them as the tag's A curves (after a successful Parse).
  virtual void SetInputCurves(CLutTag& tag);

  // Frees tables of an earlier size line, then allocates the input curve table and the main
  // table for the current size and dimensions ('parm' unset or beyond 32 bits, 'memF').
  void AllocateTables();
  // size^dimensions × 3 and × 6; 'parm' when unset or beyond 32 bits.
  uint32_t TableValueCount() const;
  uint32_t TableByteSize() const;
  // Keeps a blob of `size` bytes among the parser's curve blobs (freed with the parser).
  uint8_t* NewCurveBlob(uint32_t slot, uint32_t size);

  QORGlobals* const engine;
  const uint32_t format;
  uint32_t dimensions = kUnset;
  uint16_t* inputCurve = nullptr;  // big-endian entries, one curve for all channels
  uint32_t size = kUnset;
  uint8_t gridPoints[3] = {};
  uint16_t* table = nullptr;  // host order, three values per node or entry
  uint8_t* curveBlobs[9] = {};
  double dataMinimum = 0.0;
  double dataMaximum = 1.0;
  double domainMinimum[3] = {0.0, 0.0, 0.0};
  double domainMaximum[3] = {1.0, 1.0, 1.0};

 protected:
  // Stores the identity ramp of size entries in the input curve table.
  void FillIdentityRamp() noexcept;
  // Refuses ('parm') before allocating when the text after the position cannot hold `values`
  // numbers (each needs a character and a separator, the last no separator).
  static void CheckValuesFit(const LUTTextStream& stream, uint64_t values);
  // Returns a block to the engine allocator (null ignored).
  void FreeEngineBlock(void* block) const noexcept;
};

// Format codes.
constexpr uint32_t kLUTFormatCube = 0x63756265u;              // 'cube'
constexpr uint32_t kLUTFormatAutodesk3dl = 0x33646C20u;       // '3dl '
constexpr uint32_t kLUTFormatAssimilate3dl = 0x33646C73u;     // '3dls'
constexpr uint32_t kLUTFormat1dl = 0x31646C73u;               // '1dls'
constexpr uint32_t kLUTFormatCsp = 0x63737020u;               // 'csp '
constexpr uint32_t kLUTFormatLook = 0x6C6F6F6Bu;              // 'look'

// The format named by the path's extension ("3DL", "LUT", "CUBE", "LOOK", "CSP", any case);
// 0 for none.
uint32_t LUTFormatFromExtension(const std::u16string& path);
// The parser of the format code, else of the file name's extension; null for neither.
std::unique_ptr<QORLUTParser> MakeLUTParser(QORGlobals* engine, const std::u16string& path, uint32_t format);
// The parser named by the extension of the string's path alone; null for none.
std::unique_ptr<QORLUTParser> MakeLUTParserForName(QORGlobals* engine, const QORString* name);
// A parser of exactly that format code; null for a code that names no format.
std::unique_ptr<QORLUTParser> MakeLUTParserOfFormat(QORGlobals* engine, uint32_t format);

// s15Fixed16 of x: floor(x × 65536 + 0.5); 'parm' for NaN and values it cannot hold.
uint32_t ToS15Fixed16(double x);
