// Feeds the input to every LUT parser, the first byte choosing the format and the values of
// 'lpo ' and 'lto ', the rest being the text; a text a parser accepts is made into a device
// link, which is then opened like any profile.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz_engine.h"
#include "profile/qor_profile.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_globals.h"
#include "synthesis/lut_device_link.h"
#include "synthesis/lut_parser.h"

namespace {

constexpr uint32_t kFormats[] = {kLUTFormatCube,          kLUTFormatAutodesk3dl, kLUTFormatAssimilate3dl,
                                 kLUTFormat1dl,           kLUTFormatCsp,         kLUTFormatLook};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  QORGlobals* engine = FuzzEngine();
  const uint8_t selector = data[0];
  const uint32_t format = kFormats[(selector & 0x0F) % 6];
  const uint32_t lpo = selector & 0x40 ? 100 : 0;
  const uint32_t lto = selector & 0x80 ? 100 : 0;
  std::unique_ptr<QORLUTParser> parser = MakeLUTParserOfFormat(engine, format);
  try {
    parser->Parse(data + 1, size - 1, lpo, lto);
    QORRef<QORProfile> link(BuildDeviceLinkFromLUTParser(*parser, nullptr, u"fuzz.lut"));
    uint8_t id[16];
    link->ID(id);
  } catch (const QORException&) {
  }
  return 0;
}
