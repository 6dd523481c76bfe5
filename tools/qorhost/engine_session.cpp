/*
 * Starts the engine and reaches its procedures by name, and turns its result codes into readable
 * messages. Start has to succeed first: it loads the library and initializes the engine with the
 * broker's lookup function, which Lookup later asks for each procedure. Text and the Release
 * overloads go through that same path and look their procedure up on every call. Failures of Start
 * and Lookup share one error text, so a later failure replaces an earlier one.
 */
#include "engine_session.h"

#include <cstdio>
#include <vector>

#include "qor_broker/qor_broker.h"

namespace {

struct CodeInfo {
  uint32_t code;
  const char* meaning;
};

const CodeInfo kCodes[] = {
    {QOR_ERR_GEN, "general failure"},
    {QOR_ERR_PARM, "bad argument"},
    {QOR_ERR_MEMF, "out of memory"},
    {QOR_ERR_STKF, "stack room exhausted"},
    {QOR_ERR_SCRF, "scratch memory failed"},
    {QOR_ERR_VER, "unsupported callbacks version"},
    {QOR_ERR_NIMP, "not implemented in this engine build"},
    {QOR_ERR_UOPT, "option code not recognised"},
    {QOR_ERR_USPC, "unsupported colour space"},
    {QOR_ERR_UPAC, "unsupported pixel layout"},
    {QOR_ERR_ALIG, "misaligned buffer"},
    {QOR_ERR_UPRO, "unsupported profile"},
    {QOR_ERR_BPRO, "bad profile data"},
    {QOR_ERR_BDES, "unusable profile description"},
    {QOR_ERR_MISP, "missing profile"},
    {QOR_ERR_UPRC, "no profile for this code"},
    {QOR_ERR_FNF, "file not found"},
    {QOR_ERR_IO, "input or output failed"},
    {QOR_ERR_EOF, "short read or write"},
    {QOR_ERR_FLCK, "file not replaceable"},
    {QOR_ERR_STRO, "text buffer too small"},
    {QOR_ERR_ABRT, "aborted"},
    {QOR_ERR_BCAT, "transforms cannot be concatenated"},
    {QOR_ERR_BMRG, "transforms cannot be merged"},
    {QOR_ERR_UQRY, "query not recognised"},
    {QOR_ERR_UCMS, "engine kind not available"},
    {QOR_ERR_CMME, "external CMM failed"},
    {QOR_ERR_ICME, "colour system failed"},
    {QOR_ERR_NOA, "no ASCII text"},
    {QOR_ERR_NOL, "no localized text"},
    {QOR_ERR_NOU, "no Unicode text"},
};

}  // namespace

std::string CodeText(uint32_t code) {
  std::string text = "'";
  // Bytes are taken from the highest down, so 0x6250726F reads 'bPro'. A single unprintable byte
  // turns the whole code into unquoted hex: 3 gives 0x00000003.
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = static_cast<char>((code >> shift) & 0xFF);
    if (c < 0x20 || c > 0x7E) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "0x%08X", code);
      return hex;
    }
    text += c;
  }
  return text + "'";
}

const char* CodeMeaning(uint32_t code) {
  for (const CodeInfo& info : kCodes) {
    if (info.code == code) return info.meaning;
  }
  return "";
}

std::string CallFailure(const std::string& what, uint32_t code) {
  std::string text = what + " failed with " + CodeText(code);
  const char* meaning = CodeMeaning(code);
  // A code missing from the table adds no parentheses, so the message ends with the code itself.
  if (*meaning != '\0') text += std::string(" (") + meaning + ")";
  return text;
}

EngineSession::~EngineSession() {
  // Terminates only an engine that did start. This runs before loader_ is destroyed and closes the
  // library, so the function called is still loaded.
  if (started_) loader_.Exports().terminate();
}

bool EngineSession::Start(const std::string& libraryPath) {
  if (!loader_.Load(libraryPath)) {
    error_ = loader_.Error();
    return false;
  }
  QOREngineRef engine = nullptr;
  // Success takes both a result of 1 and a non-null engine. Otherwise started_ stays false and the
  // destructor does not call terminate.
  if (loader_.Exports().initialize(&QORBrokerLookup, &engine) != 1 || engine == nullptr) {
    error_ = "QORInitialize failed: the engine could not be started through the broker";
    for (const std::string& report : qor_broker::ErrorReports()) error_ += "\n  reported: " + report;
    return false;
  }
  started_ = true;
  return true;
}

DUXProcPtr EngineSession::Lookup(const char* method, const char* suffix) {
  // "MakeColorTransform" with "Proc2" becomes "QOR_MakeColorTransformProc2". Proc casts the result
  // unchecked, so the caller's function type must fit the method and suffix.
  const std::string name = std::string("QOR_") + method + suffix;
  DUXProcPtr proc = QORBrokerLookup(QOR_INTERFACE2_NAME, method, name.c_str());
  if (proc == nullptr) error_ = std::string("the broker has no procedure ") + method + " of " QOR_INTERFACE2_NAME;
  return proc;
}

std::string EngineSession::Text(QORStringRef string) {
  if (string == nullptr) return {};
  // Texts the engine hands out fit 260 bytes of UTF-8.
  std::vector<char> buffer(1024, '\0');
  uint32_t count = 0;
  // This procedure is registered with the suffix "Proc", not the default "Proc2". If it is missing
  // or fails, the ASCII form is tried next.
  if (auto utf8 = Proc<QOR_StringUTF8Proc>("StringUTF8", "Proc")) {
    if (utf8(string, buffer.data(), &count, static_cast<uint32_t>(buffer.size())) == 0) return buffer.data();
  }
  if (auto ascii = Proc<QOR_StringASCIIProc2>("StringASCII")) {
    const uint32_t code = ascii(string, buffer.data(), &count, static_cast<uint32_t>(buffer.size()));
    // A buffer reported as too small is accepted here, so the caller gets what the call left in it
    // rather than nothing.
    if (code == 0 || code == QOR_ERR_STRO) return buffer.data();
  }
  return {};
}

void EngineSession::Release(QORStringRef string) {
  // Null returns before any lookup, so cleaning up after a failed start neither asks the broker
  // for a procedure nor overwrites the error text.
  if (string == nullptr) return;
  if (auto release = Proc<QOR_UnReferenceStringProc2>("UnReferenceString")) release(string);
}

void EngineSession::Release(QORProfileRef profile) {
  if (profile == nullptr) return;
  if (auto release = Proc<QOR_UnReferenceProfileProc2>("UnReferenceProfile")) release(profile);
}

void EngineSession::Release(QORTransformRef transform) {
  if (transform == nullptr) return;
  if (auto release = Proc<QOR_UnReferenceTransformProc2>("UnReferenceTransform")) release(transform);
}
