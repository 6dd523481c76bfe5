// "QORShaderInterface". Shader objects are not part of this build yet: every procedure
// clears its outs and answers a broker error with code 'nImp' under its method's name.
#include <cstdint>

#include "qor/errors.h"
#include "qor/options.h"
#include "runtime/dux_client.h"
#include "runtime/qor_startup.h"

class QORString;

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

DUXErrorRef NewShaderProc(uint32_t, void*, const QOROptionList*, DUXContainerRef* outShader) {
  if (outShader != nullptr) *outShader = nullptr;
  return NotImplemented("QORShader::QORShader");
}

DUXErrorRef FamilyProc(DUXContainerRef, uint32_t* outFamily) {
  if (outFamily != nullptr) *outFamily = 0xFFFFFFFFu;
  return NotImplemented("QORShader::Family");
}

DUXErrorRef StringsProc(DUXContainerRef, QORString** outFunctionName, QORString**, uint32_t*) {
  if (outFunctionName != nullptr) *outFunctionName = nullptr;
  return NotImplemented("QORShader::Strings");
}

DUXErrorRef NumParametersProc(DUXContainerRef, uint32_t* outCount) {
  if (outCount != nullptr) *outCount = 0;
  return NotImplemented("QORShader::NumParameters");
}

DUXErrorRef ParameterProc(DUXContainerRef, uint32_t, void*) { return NotImplemented("QORShader::ParameterData"); }

DUXErrorRef CopyDataProc(DUXContainerRef, uint32_t, void*, uint32_t*) { return NotImplemented("QORShader::CopyData"); }

const DUXProcTriple kShaderProcs[] = {
    {"NewShader", "QORNewShaderProc", reinterpret_cast<DUXProcPtr>(&NewShaderProc)},
    {"Family", "QORFamilyProc", reinterpret_cast<DUXProcPtr>(&FamilyProc)},
    {"Strings", "QORStringsProc", reinterpret_cast<DUXProcPtr>(&StringsProc)},
    {"NumParameters", "QORNumParametersProc", reinterpret_cast<DUXProcPtr>(&NumParametersProc)},
    {"Parameter", "QORParameterProc", reinterpret_cast<DUXProcPtr>(&ParameterProc)},
    {"CopyData", "QORCopyDataProc", reinterpret_cast<DUXProcPtr>(&CopyDataProc)},
};

}  // namespace

bool RegisterShaderInterface() { return RegisterProcs(kShaderProcs, 6, "QORShaderInterface") != 0; }
