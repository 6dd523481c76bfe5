/*
 * Turns LUT text into an RGB device link. The file and buffer entry points each choose a parser,
 * copy the text into a temporary buffer, parse it with the caller's options and end in
 * BuildDeviceLinkFromLUTParser. That sends csp tables to the float link builder and the others to
 * BuildLutTagLink, which spreads the table over the stages of an 'mAB ' tag. The parser must be
 * filled before either builder runs, since they read its dimensions, table and data range.
 */
#include "synthesis/lut_device_link.h"

#include <cstring>
#include <memory>

#include "profile/lut_tag.h"
#include "profile/qor_profile.h"
#include "profile/text_tag_writers.h"
#include "runtime/file_paths.h"
#include "runtime/path_conversion.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_file.h"
#include "runtime/qor_globals.h"
#include "runtime/qor_string.h"
#include "runtime/qor_work_buffers.h"
#include "synthesis/device_link_profile.h"
#include "synthesis/lut_csp_device_link.h"
#include "synthesis/lut_curve_blob.h"
#include "synthesis/lut_parser.h"

namespace {

constexpr uint32_t kRGB = FourCC("RGB ");

// Curve blob slots of the parser: A curves 0-2, the M curves of a 1D table 3-5, the empty
// curve 6.
constexpr uint32_t kMCurveSlot = 3;
constexpr uint32_t kEmptyCurveSlot = 6;

// The 2 × 2 × 2 identity CLUT, first input slowest.
constexpr uint16_t kIdentityCLUT[24] = {
    0,     0, 0, 0,     0, 65535, 0,     65535, 0, 0,     65535, 65535,
    65535, 0, 0, 65535, 0, 65535, 65535, 65535, 0, 65535, 65535, 65535,
};
constexpr uint8_t kIdentityGrid[3] = {2, 2, 2};

struct LUTOptions {
  uint32_t lpo;
  uint32_t lto;
};

// The engine's options with the caller's list applied to a copy.
LUTOptions ReadOptions(QORGlobals* engine, const QOROptionList* list) {
  QOROptions options = engine->Options();
  options.SetList(engine, list);
  return {options.lpo, options.lto};
}

// Parses; a failing Autodesk 3dl text gets one more try as Assimilate 3dl when `retry` allows
// it. A resource error is never replaced by the second parse's refusal.
void ParseWithRetry(std::unique_ptr<QORLUTParser>& parser, const QORTempBuffer& text, LUTOptions options,
                    bool retry) {
  try {
    parser->Parse(text.Data(), text.Size(), options.lpo, options.lto);
  } catch (const QORException& e) {
    // Other formats, and callers that allow no retry, get the first exception unchanged.
    if (!retry || parser->format != kLUTFormatAutodesk3dl) throw;
    RethrowIfResourceError(e);
    // Read before the reset, which destroys the parser that holds the pointer. The new parser
    // starts without anything the failed parse left behind, and if it fails too, its own error
    // reaches the caller.
    QORGlobals* engine = parser->engine;
    parser.reset();
    parser = MakeLUTParserOfFormat(engine, kLUTFormatAssimilate3dl);
    parser->Parse(text.Data(), text.Size(), options.lpo, options.lto);
  }
}

// The description tag: the caller's string, else one made from the file name part.
std::unique_ptr<CDescriptionMLUCTag> DescriptionTag(QORGlobals* engine, QORString* description,
                                                    const std::u16string& namePart) {
  if (description != nullptr) return std::make_unique<CDescriptionMLUCTag>(engine, description);
  QORRef<QORString> name(MakeStringFromUnicode(engine, namePart.c_str(), nullptr));
  return std::make_unique<CDescriptionMLUCTag>(engine, name.Get());
}

// An 'mAB ' tag runs its A curves, CLUT, M curves, matrix and B curves in that order. A 3D table
// goes into the CLUT with empty M curves; a 1D table goes into the M curves behind an identity
// CLUT.
QORProfile* BuildLutTagLink(QORLUTParser& parser, CDescriptionMLUCTag& description) {
  QORGlobals* engine = parser.engine;
  CLutTag lut(engine, FourCC("mAB "), FourCC("A2B0"));
  lut.SetInputChannels(3);
  lut.SetOutputChannels(3);
  parser.SetInputCurves(lut);

  // A curve with count 0 is the identity. This one blob serves all B curves and, for a 3D table,
  // the M curves too.
  uint8_t* empty = parser.NewCurveBlob(kEmptyCurveSlot, kEmptyCurveBlobSize);
  WriteCurveBlobHead(empty, 0);
  if (parser.dimensions == 3) {
    // The tag keeps each grid count in one byte, so 256 would be stored as 0.
    if (parser.size > 255) ThrowQORError(QOR_ERR_PARM);
    for (uint8_t& g : parser.gridPoints) g = static_cast<uint8_t>(parser.size);
    // The size covers the 20-byte head of an ICC CLUT element as well as the values, which take 2
    // bytes each.
    lut.SetCLUT(parser.gridPoints, 2, parser.table, 20 + parser.TableByteSize());
    for (uint8_t c = 0; c < 3; ++c) lut.SetMCurve(c, empty, kEmptyCurveBlobSize);
  } else {
    lut.SetCLUT(kIdentityGrid, 2, kIdentityCLUT, 20 + sizeof kIdentityCLUT);
    // Checked before the size is computed, because 12 + 2 x entries is 32-bit arithmetic and could
    // wrap. 1024 entries need 2060 bytes.
    if (parser.size > QORLUTParser::kMaxCurveEntries) ThrowQORError(QOR_ERR_PARM);
    const uint32_t bytes = CurveBlobSize(parser.size);
    for (uint8_t c = 0; c < 3; ++c) {
      uint8_t* blob = parser.NewCurveBlob(kMCurveSlot + c, bytes);
      WriteCurveBlobHead(blob, parser.size);
      // The table interleaves the channels, so entry e of channel c is at 3e + c, while each curve
      // blob holds one channel in big-endian order.
      for (uint32_t e = 0; e < parser.size; ++e) StoreBE16(blob + kCurveBlobHead + 2 * e, parser.table[3 * e + c]);
      lut.SetMCurve(c, blob, bytes);
    }
  }
  // The matrix maps the table's 0..1 back onto the range of the file's values.
  const uint32_t r = ToS15Fixed16(parser.dataMaximum - parser.dataMinimum);
  const uint32_t m = ToS15Fixed16(parser.dataMinimum);
  // Nine coefficients followed by three offsets. For file values from -0.5 to 1.5, r is 2 and m is
  // -0.5, so a table value of 0.25 becomes 0 and 1 becomes 1.5.
  const uint32_t matrix[12] = {r, 0, 0, 0, r, 0, 0, 0, r, m, m, m};
  lut.SetMatrix(matrix);
  for (uint8_t c = 0; c < 3; ++c) lut.SetBCurve(c, empty, kEmptyCurveBlobSize);
  return BuildDeviceLinkProfile(engine, kRGB, kRGB, &lut, &description);
}

}  // namespace

std::u16string LUTFileNamePart(const std::u16string& path) {
  std::u16string name;
  GetFileNamePart(path, name);
  // Cuts again at a backslash left in the name, so "a/b\c.cube" gives "c.cube". A path that ends
  // in a separator gives an empty name.
  const size_t slash = name.find_last_of(u'\\');
  return slash == std::u16string::npos ? name : name.substr(slash + 1);
}

QORProfile* BuildDeviceLinkFromLUTParser(QORLUTParser& parser, QORString* description,
                                         const std::u16string& namePart) {
  // A parser that has not produced a 1D or 3D table is refused before any tag is made.
  if (parser.dimensions != 1 && parser.dimensions != 3) ThrowQORError(QOR_ERR_PARM);
  std::unique_ptr<CDescriptionMLUCTag> tag = DescriptionTag(parser.engine, description, namePart);
  if (parser.format == kLUTFormatCsp) return BuildCspDeviceLink(parser, *tag);
  return BuildLutTagLink(parser, *tag);
}

QORProfile* BuildDeviceLinkFromLUTFile(QORGlobals* engine, const QORString* path, uint32_t format,
                                       QORString* description, const QOROptionList* options) {
  const std::u16string wide = WidePathFromQORString(path);
  // The parser is chosen before the file is looked up, so an unsupported format reports 'parm'
  // even when the file does not exist.
  std::unique_ptr<QORLUTParser> parser = MakeLUTParser(engine, wide, format);
  if (!parser) ThrowQORError(QOR_ERR_PARM);
  uint64_t time = 0, size = 0;
  if (!GetFileTimeAndSize(wide, &time, &size)) ThrowQORError(QOR_ERR_FNF);
  QORTempBuffer text(engine, size);
  {
    // The inner block ends the file object's life before parsing begins.
    QORFile file;
    file.OpenForRead(wide);
    file.ReadExact(text.Data(), size);
  }
  // The extension's Autodesk parser gets the second try; an explicit code does not.
  ParseWithRetry(parser, text, ReadOptions(engine, options), format == 0);
  return BuildDeviceLinkFromLUTParser(*parser, description, LUTFileNamePart(wide));
}

QORProfile* BuildDeviceLinkFromLUTBuffer(QORGlobals* engine, const void* bytes, uint64_t count,
                                         const QORString* name, QORString* description,
                                         const QOROptionList* options) {
  std::unique_ptr<QORLUTParser> parser = MakeLUTParserForName(engine, name);
  if (!parser) ThrowQORError(QOR_ERR_PARM);
  if (bytes == nullptr && count != 0) ThrowQORError(QOR_ERR_PARM);
  QORTempBuffer text(engine, count);
  // Skipped for an empty buffer, where the source may be null and memcpy must not be given a null
  // pointer.
  if (count != 0) std::memcpy(text.Data(), bytes, count);
  // The format came from the name's extension and not from an explicit code, so the second try is
  // allowed.
  ParseWithRetry(parser, text, ReadOptions(engine, options), true);
  const std::u16string namePart = LUTFileNamePart(WidePathFromQORString(name));
  // Tested only after parsing, so a text that cannot be parsed reports its own error first.
  if (namePart.empty() && description == nullptr) ThrowQORError(QOR_ERR_PARM);
  return BuildDeviceLinkFromLUTParser(*parser, description, namePart);
}
