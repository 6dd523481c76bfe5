// "QORShaderInterface". Shader objects are not part of this build yet: every procedure
// clears its outs and answers a broker error with code 'nImp' under its method's name.
#include <cstdint>

#include "optimized/shader_interface.h"
#include "qor/options.h"
#include "runtime/dux_client.h"

class QORString;

namespace {

DUXErrorRef NewShaderProc(uint32_t, void*, const QOROptionList*, DUXContainerRef* outShader) {
  if (outShader != nullptr) *outShader = nullptr;
  return DUXNotImplemented("QORShader::QORShader");
}

DUXErrorRef FamilyProc(DUXContainerRef, uint32_t* outFamily) {
  if (outFamily != nullptr) *outFamily = 0xFFFFFFFFu;
  return DUXNotImplemented("QORShader::Family");
}

DUXErrorRef StringsProc(DUXContainerRef, QORString** outFunctionName, QORString**, uint32_t*) {
  if (outFunctionName != nullptr) *outFunctionName = nullptr;
  return DUXNotImplemented("QORShader::Strings");
}

DUXErrorRef NumParametersProc(DUXContainerRef, uint32_t* outCount) {
  if (outCount != nullptr) *outCount = 0;
  return DUXNotImplemented("QORShader::NumParameters");
}

DUXErrorRef ParameterProc(DUXContainerRef, uint32_t, void*) { return DUXNotImplemented("QORShader::ParameterData"); }

DUXErrorRef CopyDataProc(DUXContainerRef, uint32_t, void*, uint32_t*) { return DUXNotImplemented("QORShader::CopyData"); }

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
