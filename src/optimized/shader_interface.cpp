// "QORShaderInterface": the host makes shader objects in broker containers and asks them for
// the family, the function name and source, and each parameter's description and bytes.
// Every procedure answers a broker error reference with one reference for the host, null
// for success.
#include <cstdint>
#include <memory>
#include <type_traits>

#include "optimized/qor_shader.h"
#include "optimized/shader_interface.h"
#include "qor/options.h"
#include "qor/shader.h"
#include "runtime/dux_client.h"
#include "runtime/dux_method_errors.h"
#include "runtime/qor_globals.h"
#include "runtime/qor_string.h"

namespace {

constexpr const char* kImplementationName = "QORShaderImpl";
constexpr const char* kInterfaceName = "QORShaderInterface";

QORShader* ShaderOf(DUXContainerRef handle) {
  auto* object = static_cast<DUXObject*>(DUXHandleToObject(handle, kImplementationName));
  auto* shader = dynamic_cast<QORShader*>(object);
  if (shader == nullptr) throw DUX_T_MT::CDUXError(DUX_CORE_ERROR_GENERIC);
  return shader;
}

DUXErrorRef NewShaderProc(uint32_t language, QORTransformRef transform, const QOROptionList* options,
                          DUXContainerRef* outShader) {
  if (outShader != nullptr) *outShader = nullptr;
  return DUXAnswer([&] {
    if (outShader == nullptr) throw DUX_T_MT::CDUXError(DUX_CORE_ERROR_GENERIC);
    // A refused allocation is no failure of the method: it stays outside its conversion.
    void* block = QORShader::operator new(sizeof(QORShader));
    QORShader* shader = nullptr;
    try {
      AsDUXError("QORShader::QORShader", [&] {
        shader = ::new (block) QORShader(GlobalEngine().load(), transform, language, options);
      });
    } catch (...) {
      QORShader::operator delete(block);
      throw;
    }
    // Until a container holds it, a failure (the broker's error, a refused atom) destroys the
    // object, which drops the transform reference it took.
    std::unique_ptr<QORShader> owned(shader);
    DUXContainerRef container = nullptr;
    DUXErrorRef error = DUXNewFullContainer(&container, static_cast<DUXObject*>(shader),
                                            DUXStringAtom(kImplementationName), &DUXContainerDeleter,
                                            DUXStringAtom(kInterfaceName));
    if (error != nullptr) throw DUX_T_MT::CDUXError::Adopt(error);
    owned.release();
    shader->container = container;
    *outShader = container;
  });
}

DUXErrorRef FamilyProc(DUXContainerRef handle, uint32_t* outFamily) {
  if (outFamily != nullptr) *outFamily = 0xFFFFFFFFu;
  return DUXAnswer([&] {
    QORShader* shader = ShaderOf(handle);
    AsDUXError("QORShader::Family", [&] {
      if (outFamily == nullptr) ThrowQORError(QOR_ERR_PARM);
      *outFamily = shader->Family();
    });
  });
}

DUXErrorRef StringsProc(DUXContainerRef handle, QORStringRef* outFunctionName, QORStringRef* outSource,
                        uint32_t* outCount) {
  if (outFunctionName != nullptr) *outFunctionName = nullptr;
  return DUXAnswer([&] {
    QORShader* shader = ShaderOf(handle);
    AsDUXError("QORShader::Strings", [&] {
      shader->Strings(reinterpret_cast<QORString**>(outFunctionName), reinterpret_cast<QORString**>(outSource),
                      outCount);
    });
  });
}

DUXErrorRef NumParametersProc(DUXContainerRef handle, uint32_t* outCount) {
  if (outCount != nullptr) *outCount = 0;
  return DUXAnswer([&] {
    QORShader* shader = ShaderOf(handle);
    AsDUXError("QORShader::NumParameters", [&] {
      if (outCount == nullptr) ThrowQORError(QOR_ERR_PARM);
      *outCount = shader->NumParameters();
    });
  });
}

DUXErrorRef ParameterProc(DUXContainerRef handle, uint32_t index, QORShaderParameterDesc* desc) {
  return DUXAnswer([&] {
    QORShader* shader = ShaderOf(handle);
    AsDUXError("QORShader::ParameterData", [&] { shader->ParameterData(index, desc); });
  });
}

DUXErrorRef CopyDataProc(DUXContainerRef handle, uint32_t index, void* destination, uint32_t* outSize) {
  return DUXAnswer([&] {
    // Checked before the method runs, so answered with the generic error.
    if (destination == nullptr && outSize == nullptr) throw DUX_T_MT::CDUXError(DUX_CORE_ERROR_GENERIC);
    QORShader* shader = ShaderOf(handle);
    AsDUXError("QORShader::CopyData", [&] { shader->CopyData(index, destination, outSize); });
  });
}

const DUXProcTriple kShaderProcs[] = {
    {"NewShader", "QORNewShaderProc", reinterpret_cast<DUXProcPtr>(&NewShaderProc)},
    {"Family", "QORFamilyProc", reinterpret_cast<DUXProcPtr>(&FamilyProc)},
    {"Strings", "QORStringsProc", reinterpret_cast<DUXProcPtr>(&StringsProc)},
    {"NumParameters", "QORNumParametersProc", reinterpret_cast<DUXProcPtr>(&NumParametersProc)},
    {"Parameter", "QORParameterProc", reinterpret_cast<DUXProcPtr>(&ParameterProc)},
    {"CopyData", "QORCopyDataProc", reinterpret_cast<DUXProcPtr>(&CopyDataProc)},
};

// The procedures have the host's types exactly.
static_assert(std::is_same_v<decltype(&NewShaderProc), QORNewShaderProc>);
static_assert(std::is_same_v<decltype(&FamilyProc), QORFamilyProc>);
static_assert(std::is_same_v<decltype(&NumParametersProc), QORNumParametersProc>);
static_assert(std::is_same_v<decltype(&ParameterProc), QORParameterProc>);
static_assert(std::is_same_v<decltype(&CopyDataProc), QORCopyDataProc>);
static_assert(std::is_same_v<decltype(&StringsProc), QORStringsProc>);

}  // namespace

bool RegisterShaderInterface() { return RegisterProcs(kShaderProcs, 6, kInterfaceName) != 0; }
