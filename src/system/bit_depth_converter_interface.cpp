// "QORBitDepthConverterInterface": the host makes converters in broker containers and
// converts rows through them. Every procedure answers a broker error reference with one
// reference for the host, null for success.
#include <cstdint>
#include <exception>
#include <new>

#include "profile/qor_profile.h"
#include "qor/errors.h"
#include "qor/options.h"
#include "runtime/dux_client.h"
#include "runtime/dux_method_errors.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_globals.h"
#include "system/bit_depth_converter.h"
#include "system/bit_depth_converter_interface.h"

namespace {

constexpr const char* kImplementationName = "QORBitDepthConverterImpl";
constexpr const char* kInterfaceName = "QORBitDepthConverterInterface";

// Allocates and constructs the converter (memory back to the broker on failure) and wraps
// it in a full container whose deleter runs the deleting destructor.
template <class Make>
DUXErrorRef NewConverter(DUXContainerRef* outConverter, Make&& make) noexcept {
  if (outConverter != nullptr) *outConverter = nullptr;
  return DUXAnswer([&] {
    if (outConverter == nullptr) throw DUX_T_MT::CDUXError(DUX_CORE_ERROR_GENERIC);
    // A refused allocation is no failure of the method: it stays outside its conversion.
    void* block = QORBitDepthConv::operator new(sizeof(QORBitDepthConv));
    QORBitDepthConv* converter = nullptr;
    try {
      AsDUXError("QORBitDepthConv::QORBitDepthConv", [&] {
        QORGlobals* engine = GlobalEngine().load();
        ValidateGlobals(engine);
        converter = make(engine, block);
      });
    } catch (...) {
      QORBitDepthConv::operator delete(block);
      throw;
    }
    DUXContainerRef container = nullptr;
    DUXErrorRef error =
        DUXNewFullContainer(&container, static_cast<DUXObject*>(converter), DUXStringAtom(kImplementationName),
                            &DUXContainerDeleter, DUXStringAtom(kInterfaceName));
    if (error != nullptr) {
      delete converter;
      throw DUX_T_MT::CDUXError::Adopt(error);
    }
    converter->container = container;
    *outConverter = container;
  });
}

DUXErrorRef NewColorSpaceConverterProc(uint32_t code, void* destination, const uint8_t* depths, uint32_t intent,
                                       const QOROptionList* options, DUXContainerRef* outConverter) {
  return NewConverter(outConverter, [&](QORGlobals* engine, void* block) {
    QORProfile* to = ValidateObjectAs<QORProfile>(destination, engine);
    return ::new (block) QORBitDepthConv(engine, code, to, depths, intent, options);
  });
}

DUXErrorRef NewProfileConverterProc(void* source, void* destination, const uint8_t* depths, uint32_t intent,
                                    const QOROptionList* options, DUXContainerRef* outConverter) {
  return NewConverter(outConverter, [&](QORGlobals* engine, void* block) {
    QORProfile* from = ValidateObjectAs<QORProfile>(source, engine);
    QORProfile* to = ValidateObjectAs<QORProfile>(destination, engine);
    return ::new (block) QORBitDepthConv(engine, from, to, depths, intent, options);
  });
}

DUXErrorRef ConvertProc(DUXContainerRef handle, const uint16_t* source, uint8_t* destination, uint32_t count) {
  return DUXAnswer([&] {
    auto* object = static_cast<DUXObject*>(DUXHandleToObject(handle, kImplementationName));
    auto* converter = dynamic_cast<QORBitDepthConv*>(object);
    // A converter whose engine was terminated holds nothing Convert may touch.
    if (converter == nullptr || !converter->EngineIsLive()) throw DUX_T_MT::CDUXError(DUX_CORE_ERROR_GENERIC);
    AsDUXError("QORBitDepthConv::Convert", [&] { converter->Convert(source, destination, count); });
  });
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
  return RegisterProcs(kConverterProcs, 3, kInterfaceName) != 0;
}
