// qorhost: a small host of libqor. "qorhost info" starts the engine through the broker
// stand-in and prints its version, features and option values.
#include <cstdio>
#include <cstring>
#include <string>

#include "engine_loader.h"
#include "qor/interface2.h"
#include "qor/options.h"
#include "qor/qor.h"
#include "qor_broker/qor_broker.h"

namespace {

std::string FourCCText(uint32_t code) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = static_cast<char>((code >> shift) & 0xFF);
    if (c < 0x20 || c > 0x7E) return {};
    text += c;
  }
  return text;
}

void Usage(FILE* out) {
  std::fputs(
      "usage: qorhost info [--library PATH]\n"
      "  info    load the engine through the broker, print its version, features and options\n"
      "  --library PATH   the libqor.so to load (default: beside qorhost, else the build's)\n",
      out);
}

struct Feature {
  uint32_t code;
  const char* name;
};

const Feature kFeatures[] = {{QOR_FEATURE_PRESETS, "pres"},    {QOR_FEATURE_DATABASE, "dbas"},
                             {QOR_FEATURE_EXTENSIONS, "extn"}, {QOR_FEATURE_MISMATCH, "mism"},
                             {QOR_FEATURE_MONITOR, "mon "},    {QOR_FEATURE_SETTINGS, "sett"},
                             {QOR_FEATURE_TRANSFORM, "tran"},  {QOR_FEATURE_XFORM, "xfrm"}};

// Every readable option ('aLev' and 'pOpt' are write-only).
const uint32_t kOptions[] = {QOR_OPT_LANG, QOR_OPT_CTRY, QOR_OPT_KPTC, QOR_OPT_KPRS, QOR_OPT_PPOK, QOR_OPT_PALL,
                             QOR_OPT_GR2K, QOR_OPT_OVRN, QOR_OPT_FPPF, QOR_OPT_RNDR, QOR_OPT_DTH8, QOR_OPT_RSTD,
                             QOR_OPT_RLE,  QOR_OPT_OPTL, QOR_OPT_CMS,  QOR_OPT_CMM,  QOR_OPT_SETE, QOR_OPT_LCL,
                             QOR_OPT_STFC, QOR_OPT_MINV, QOR_OPT_MAXV, QOR_OPT_IMPP, QOR_OPT_VMON, QOR_OPT_XCMM,
                             QOR_OPT_GHQO, QOR_OPT_GFTF, QOR_OPT_LPO,  QOR_OPT_LTO};

std::string ValueText(uint32_t code, uint32_t value) {
  char buffer[64];
  if (code == QOR_OPT_LANG || code == QOR_OPT_CTRY) {
    const char two[3] = {static_cast<char>(value >> 8), static_cast<char>(value), '\0'};
    std::snprintf(buffer, sizeof buffer, "0x%04X '%s'", value, two);
    return buffer;
  }
  const std::string text = FourCCText(value);
  if (value > 0xFFFFFF && !text.empty()) {
    std::snprintf(buffer, sizeof buffer, "'%s'", text.c_str());
  } else {
    std::snprintf(buffer, sizeof buffer, "%u (0x%X)", value, value);
  }
  return buffer;
}

int Info(const std::string& libraryPath) {
  EngineLoader loader;
  if (!loader.Load(libraryPath)) {
    std::fprintf(stderr, "qorhost: %s\n", loader.Error().c_str());
    return 1;
  }
  const EngineExports& qor = loader.Exports();
  std::printf("library: %s\n", loader.Path().c_str());
  const uint32_t version = qor.getVersion();
  std::printf("version: 0x%X (%u.%u.%u)\n", version, version >> 16, (version >> 8) & 0xFF, version & 0xFF);

  std::printf("features:");
  for (const Feature& f : kFeatures) std::printf(" '%s'=%d", f.name, static_cast<int>(qor.hasFeature(f.code)));
  std::printf("\n");

  QOREngineRef engine = nullptr;
  if (qor.initialize(&QORBrokerLookup, &engine) != 1 || !engine) {
    std::fprintf(stderr, "qorhost: QORInitialize failed: the engine could not be started through the broker\n");
    for (const std::string& report : qor_broker::ErrorReports()) std::fprintf(stderr, "  reported: %s\n", report.c_str());
    return 1;
  }

  int status = 0;
  auto getOption = reinterpret_cast<QOR_GetOptionProc2>(QORBrokerLookup("QORInterface2", "GetOption", "QOR_GetOptionProc2"));
  if (!getOption) {
    std::fprintf(stderr, "qorhost: the broker has no procedure GetOption of QORInterface2\n");
    status = 1;
  } else {
    std::printf("options:\n");
    for (uint32_t code : kOptions) {
      uint32_t value = 0;
      const uint32_t result = getOption(code, &value);
      if (result == 0) {
        std::printf("  '%s' = %s\n", FourCCText(code).c_str(), ValueText(code, value).c_str());
      } else {
        std::printf("  '%s' failed with '%s'\n", FourCCText(code).c_str(), FourCCText(result).c_str());
        status = 1;
      }
    }
  }
  std::printf("registered procedures: %zu\n", qor_broker::RegistrationCount());
  qor.terminate();
  for (const std::string& report : qor_broker::ErrorReports()) std::fprintf(stderr, "qorhost: reported: %s\n", report.c_str());
  if (status != 0) std::fprintf(stderr, "qorhost: reading the engine's options failed\n");
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::string command;
  std::string library;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--library" && i + 1 < argc) {
      library = argv[++i];
    } else if (arg == "-h" || arg == "--help") {
      Usage(stdout);
      return 0;
    } else if (command.empty() && arg[0] != '-') {
      command = arg;
    } else {
      std::fprintf(stderr, "qorhost: unexpected argument '%s'\n", arg.c_str());
      Usage(stderr);
      return 2;
    }
  }
  if (command == "info") return Info(library);
  if (command.empty()) {
    std::fprintf(stderr, "qorhost: no command given\n");
  } else {
    std::fprintf(stderr, "qorhost: unknown command '%s'\n", command.c_str());
  }
  Usage(stderr);
  return 2;
}
