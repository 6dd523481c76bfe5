// "QORBitDepthConverterInterface". Converters are not part of this build yet: the two New
// procedures clear their out handle, and every procedure answers a broker error with code
// 'nImp' under its method's name.
#include <cstdint>

#include "qor/options.h"
#include "runtime/dux_client.h"
#include "system/bit_depth_converter_interface.h"

namespace {

DUXErrorRef NewColorSpaceConverterProc(uint32_t, void*, const uint8_t*, uint32_t, const QOROptionList*,
                                       DUXContainerRef* outConverter) {
  if (outConverter != nullptr) *outConverter = nullptr;
  return DUXNotImplemented("QORBitDepthConv::QORBitDepthConv");
}

DUXErrorRef NewProfileConverterProc(void*, void*, const uint8_t*, uint32_t, const QOROptionList*,
                                    DUXContainerRef* outConverter) {
  if (outConverter != nullptr) *outConverter = nullptr;
  return DUXNotImplemented("QORBitDepthConv::QORBitDepthConv");
}

DUXErrorRef ConvertProc(DUXContainerRef, const uint16_t*, uint8_t*, uint32_t) {
  return DUXNotImplemented("QORBitDepthConv::Convert");
}

const DUXProcTriple kConverterProcs[] = {
    {"NewColorSpaceConverter", "QORNewBitDepthConverterColorSpaceProc",
     reinterpret_cast<DUXProcPtr>(&NewColorSpaceConverterProc)},
    {"NewProfileConverter", "QORNewBitDepthConverterProfileProc",
     reinterpret_cast<DUXProcPtr>(&NewProfileConverterProc)},
    {"Convert", "QORBitDepthConverterConvertProc", reinterpret_cast<DUXProcPtr>(&ConvertProc)},
};

}  // namespace

bool RegisterBitDepthConverterInterface() {
  return RegisterProcs(kConverterProcs, 3, "QORBitDepthConverterInterface") != 0;
}
