// "QORBitDepthConverterInterface". Converters are not part of this build yet: the two New
// procedures clear their out handle, and every procedure answers a broker error with code
// 'nImp' under its method's name.
#include <cstdint>

#include "qor/errors.h"
#include "qor/options.h"
#include "runtime/dux_client.h"
#include "runtime/qor_startup.h"

namespace {

DUXErrorRef NotImplemented(const char* method) noexcept {
  try {
    return DUX_T_MT::CDUXError(method, "QOR", QOR_ERR_NIMP).AddRefForHost();
  } catch (const DUX_T_MT::CDUXError& e) {
    return e.AddRefForHost();
  } catch (...) {
    try {
      return DUX_T_MT::CDUXError(DUX_CORE_ERROR_GENERIC).AddRefForHost();
    } catch (...) {
      return nullptr;
    }
  }
}

DUXErrorRef NewColorSpaceConverterProc(uint32_t, void*, const uint8_t*, uint32_t, const QOROptionList*,
                                       DUXContainerRef* outConverter) {
  if (outConverter != nullptr) *outConverter = nullptr;
  return NotImplemented("QORBitDepthConv::QORBitDepthConv");
}

DUXErrorRef NewProfileConverterProc(void*, void*, const uint8_t*, uint32_t, const QOROptionList*,
                                    DUXContainerRef* outConverter) {
  if (outConverter != nullptr) *outConverter = nullptr;
  return NotImplemented("QORBitDepthConv::QORBitDepthConv");
}

DUXErrorRef ConvertProc(DUXContainerRef, const uint16_t*, uint8_t*, uint32_t) {
  return NotImplemented("QORBitDepthConv::Convert");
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
