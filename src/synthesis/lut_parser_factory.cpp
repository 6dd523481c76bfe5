// Choice of a LUT parser by format code or by file-name extension.

#include "runtime/file_paths.h"
#include "runtime/path_conversion.h"
#include "synthesis/lut_parser.h"
#include "synthesis/lut_parser_1dl.h"
#include "synthesis/lut_parser_3dl.h"
#include "synthesis/lut_parser_csp.h"
#include "synthesis/lut_parser_cube.h"
#include "synthesis/lut_parser_look.h"

namespace {

struct ExtensionFormat {
  const char* extension;
  uint32_t format;
};

// Tried in this order; no extension reaches the Assimilate parser, which is chosen by its
// code or by the retry of a failing Autodesk text.
constexpr ExtensionFormat kExtensions[] = {
    {"3DL", kLUTFormatAutodesk3dl}, {"LUT", kLUTFormat1dl}, {"CUBE", kLUTFormatCube},
    {"LOOK", kLUTFormatLook},       {"CSP", kLUTFormatCsp},
};

}  // namespace

uint32_t LUTFormatFromExtension(const std::u16string& path) {
  for (const ExtensionFormat& e : kExtensions) {
    if (HasExtension(path, e.extension)) return e.format;
  }
  return 0;
}

std::unique_ptr<QORLUTParser> MakeLUTParserOfFormat(QORGlobals* engine, uint32_t format) {
  switch (format) {
    case kLUTFormatCube:
      return std::make_unique<QORLUTParserCube>(engine);
    case kLUTFormatLook:
      return std::make_unique<QORLUTParserLook>(engine);
    case kLUTFormatCsp:
      return std::make_unique<QORLUTParserCsp>(engine);
    case kLUTFormat1dl:
      return std::make_unique<QORLUTParserDefacto1dl>(engine);
    case kLUTFormatAutodesk3dl:
      return std::make_unique<QORLUTParserAutodesk3dl>(engine);
    case kLUTFormatAssimilate3dl:
      return std::make_unique<QORLUTParserAssimilate3dl>(engine);
    default:
      return nullptr;
  }
}

std::unique_ptr<QORLUTParser> MakeLUTParser(QORGlobals* engine, const std::u16string& path, uint32_t format) {
  if (std::unique_ptr<QORLUTParser> parser = MakeLUTParserOfFormat(engine, format)) return parser;
  return MakeLUTParserOfFormat(engine, LUTFormatFromExtension(path));
}

std::unique_ptr<QORLUTParser> MakeLUTParserForName(QORGlobals* engine, const QORString* name) {
  return MakeLUTParserOfFormat(engine, LUTFormatFromExtension(WidePathFromQORString(name)));
}
