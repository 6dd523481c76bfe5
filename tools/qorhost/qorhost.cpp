// qorhost: a small host of libqor. It starts the engine through the broker stand-in and
// reaches every service through the procedures of QORInterface2: "info" prints the engine's
// version, features and options (or a profile's header and tags), "convert" converts a
// PNM/PAM image between two profiles.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine_loader.h"
#include "host_commands.h"
#include "host_profiles.h"
#include "qor/interface2.h"
#include "qor/options.h"
#include "qor/qor.h"
#include "qor_broker/qor_broker.h"

namespace {

// Goes to stdout when help was asked for and to stderr through BadUsage. QOR_LIBRARY_SONAME is
// joined to the text by literal concatenation, so it has to stay a string literal.
void Usage(FILE* out) {
  std::fputs(
      "usage: qorhost --version\n"
      "       qorhost info [PROFILE] [--library PATH]\n"
      "       qorhost codes [--library PATH]\n"
      "       qorhost export CODE OUT.icc [--library PATH]\n"
      "       qorhost convert SRC DST -i IN.pnm -o OUT.pnm [--intent N] [--bpc] [--optimize]\n"
      "                       [--depth 8|16|float] [--library PATH]\n"
      "       qorhost gradient OUT.ppm [WIDTH HEIGHT [BITS]]\n"
      "  info       without PROFILE: the engine's version, features and options;\n"
      "             with PROFILE: its header, description, copyright, whether it can be a\n"
      "             source or a destination of convert (and why not), and its tags\n"
      "  codes      the built-in profiles: code, class, colour space and description\n"
      "  export     write the built-in profile CODE as an ICC file (OUT '-': standard output)\n"
      "  convert    convert a PNM/PAM image (P5 gray, P6 RGB, P7 GRAYSCALE/RGB/CMYK; 8 or 16 bits)\n"
      "             from the profile SRC to the profile DST (CMYK is written as PAM, as is any\n"
      "             OUT ending in .pam); IN or OUT '-' is standard input or output. Once the\n"
      "             conversion succeeds, a new file replaces a regular OUT (keeping its mode);\n"
      "             a symbolic link's target is replaced, a device or FIFO written directly\n"
      "  gradient   write a smooth RGB test image (default 256 x 256, 8 bits)\n"
      "  PROFILE, SRC, DST   a built-in code of four characters ('sRGB', 'pel5', 'GG22', ...;\n"
      "             see codes), else an ICC profile file; a file of four characters is named\n"
      "             with a path ('./sRGB')\n"
      "  --intent N     0 perceptual (default), 1 relative colorimetric, 2 saturation,\n"
      "                 3 absolute colorimetric, 4 the source profile's own\n"
      "  --bpc          black point compensation\n"
      "  --optimize     apply the optimized form of the transform\n"
      "  --depth D      samples the engine works on: 8, 16 or float (default: the image's;\n"
      "                 float needs gray or RGB on both sides and is written with 16 bits)\n"
      "  --library PATH the libqor to load (default: " QOR_LIBRARY_SONAME " through qorhost's run path,\n"
      "                 PREFIX/lib when installed)\n",
      out);
}

struct Feature {
  uint32_t code;
  const char* name;
};

// The names are printed between quotes, so "mon " keeps the trailing space that makes it four
// characters long.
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

// Formats an option's value by its kind: language and country as two packed letters, other values
// as a four-character signature where they look like one, else as a number. The longest numeric
// form is well below the 64 bytes of the buffer.
std::string ValueText(uint32_t code, uint32_t value) {
  char buffer[64];
  if (code == QOR_OPT_LANG || code == QOR_OPT_CTRY) {
    // The letters sit in the low 16 bits, the first one higher: 0x656E gives 'e' (0x65) and 'n'
    // (0x6E). A zero byte ends the text early, so a value of 0 prints as 0x0000 ''.
    const char two[3] = {static_cast<char>(value >> 8), static_cast<char>(value), '\0'};
    std::snprintf(buffer, sizeof buffer, "0x%04X '%s'", value, two);
    return buffer;
  }
  const std::string text = SignatureText(value);
  // A signature needs a nonzero top byte, so small values stay numbers: 255 prints as 255 (0xFF).
  // An empty SignatureText also leads to the numeric form.
  if (value > 0xFFFFFF && !text.empty()) {
    std::snprintf(buffer, sizeof buffer, "'%s'", text.c_str());
  } else {
    std::snprintf(buffer, sizeof buffer, "%u (0x%X)", value, value);
  }
  return buffer;
}

// Version and features are read straight from the library's exports before the engine is started;
// the options need a started engine and a procedure looked up through the broker. Returns 0 when
// everything could be read and 1 otherwise.
int Info(const std::string& libraryPath) {
  EngineLoader loader;
  if (!loader.Load(libraryPath)) {
    std::fprintf(stderr, "qorhost: %s\n", loader.Error().c_str());
    return 1;
  }
  const EngineExports& qor = loader.Exports();
  std::printf("library: %s\n", loader.Path().c_str());
  const uint32_t version = qor.getVersion();
  // The low two bytes hold minor and patch, the bits above them the major number: 0x020F01 prints
  // as 2.15.1.
  std::printf("version: 0x%X (%u.%u.%u)\n", version, version >> 16, (version >> 8) & 0xFF, version & 0xFF);

  std::printf("features:");
  for (const Feature& f : kFeatures) std::printf(" '%s'=%d", f.name, static_cast<int>(qor.hasFeature(f.code)));
  std::printf("\n");

  QOREngineRef engine = nullptr;
  // Success is 1 here, whereas the procedures fetched through the broker report success as 0. A
  // null engine counts as a failure even when the result is 1.
  if (qor.initialize(&QORBrokerLookup, &engine) != 1 || !engine) {
    std::fprintf(stderr, "qorhost: QORInitialize failed: the engine could not be started through the broker\n");
    for (const std::string& report : qor_broker::ErrorReports()) std::fprintf(stderr, "  reported: %s\n", report.c_str());
    return 1;
  }

  // From here on failures are collected in status instead of returned, so that terminate below
  // still runs.
  int status = 0;
  // The cast is unchecked, so the type name passed to the lookup and the type in the cast have to
  // be changed together.
  auto getOption = reinterpret_cast<QOR_GetOptionProc2>(QORBrokerLookup("QORInterface2", "GetOption", "QOR_GetOptionProc2"));
  if (!getOption) {
    std::fprintf(stderr, "qorhost: the broker has no procedure GetOption of QORInterface2\n");
    status = 1;
  } else {
    std::printf("options:\n");
    // One failing option does not end the loop: its error code is printed in its place, the rest
    // are still read, and the exit status becomes 1.
    for (uint32_t code : kOptions) {
      uint32_t value = 0;
      const uint32_t result = getOption(code, &value);
      if (result == 0) {
        std::printf("  '%s' = %s\n", SignatureText(code).c_str(), ValueText(code, value).c_str());
      } else {
        std::printf("  '%s' failed with '%s'\n", SignatureText(code).c_str(), SignatureText(result).c_str());
        status = 1;
      }
    }
  }
  std::printf("registered procedures: %zu\n", qor_broker::RegistrationCount());
  qor.terminate();
  // Read after terminate, so that anything reported during shutdown is shown too. These reports
  // leave the exit status as it is.
  for (const std::string& report : qor_broker::ErrorReports()) std::fprintf(stderr, "qorhost: reported: %s\n", report.c_str());
  if (status != 0) std::fprintf(stderr, "qorhost: reading the engine's options failed\n");
  return status;
}

// The host's own version, and the library's when it loads.
int Version(const std::string& libraryPath) {
  // Printed before the load, so the host's version appears even when the library cannot be loaded
  // and the status is 1.
  std::printf("qorhost %s\n", QORHOST_VERSION);
  EngineLoader loader;
  if (!loader.Load(libraryPath)) {
    std::fprintf(stderr, "qorhost: %s\n", loader.Error().c_str());
    return 1;
  }
  // As in Info, the version is asked for without starting the engine.
  const uint32_t version = loader.Exports().getVersion();
  std::printf("library %s: version %u.%u.%u\n", loader.Path().c_str(), version >> 16, (version >> 8) & 0xFF,
              version & 0xFF);
  return 0;
}

// Accepts plain decimal digits only, so signs, spaces and empty text fail. The limit is inclusive
// and there is no lower bound, which lets 0 through for --intent. On failure value keeps what it
// held.
bool ParseUnsigned(const std::string& text, unsigned limit, unsigned& value) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  // Nine digits give at most 999999999, which fits a 32-bit unsigned long, so strtoul cannot
  // overflow here.
  const unsigned long v = std::strtoul(text.c_str(), nullptr, 10);
  if (v > limit) return false;
  value = static_cast<unsigned>(v);
  return true;
}

// Returns 2 so that main can return the call directly; Info and Version use 1 for failures at run
// time.
int BadUsage(const std::string& message) {
  std::fprintf(stderr, "qorhost: %s\n", message.c_str());
  Usage(stderr);
  return 2;
}

}  // namespace

// Reads all arguments first and runs a command only afterwards, so options may stand before,
// between or after the operands. The first word that is no option is the command, later ones are
// operands. When an option is repeated, the last value counts.
int main(int argc, char** argv) {
  std::string command;
  std::string library;
  std::vector<std::string> operands;
  ConvertRequest convert;
  bool haveIntent = false;
  bool versionAsked = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    // Takes effect at once, but an invalid argument further left has already ended the loop with a
    // usage error.
    if (arg == "-h" || arg == "--help") {
      Usage(stdout);
      return 0;
    } else if (arg == "--version") {
      // Only noted here, because a --library that follows must still be read before the version is
      // printed.
      versionAsked = true;
    } else if (arg == "--library") {
      if (!hasValue) return BadUsage("--library needs a path");
      // Advancing i consumes the value, so a path that begins with '-' is not taken for an option.
      // The other options with a value do the same.
      library = argv[++i];
    } else if (arg == "-i" || arg == "-o") {
      if (!hasValue) return BadUsage(arg + " needs a file");
      (arg == "-i" ? convert.input : convert.output) = argv[++i];
    } else if (arg == "--intent") {
      // hasValue is tested first, which keeps argv[i + 1] inside the arguments.
      if (!hasValue || !ParseUnsigned(argv[i + 1], 4, convert.intent)) return BadUsage("--intent needs 0, 1, 2, 3 or 4");
      // Remembered separately because --intent 0 equals the default and could not be noticed from
      // the value alone.
      haveIntent = true;
      ++i;
    } else if (arg == "--bpc") {
      convert.bpc = true;
    } else if (arg == "--optimize") {
      convert.optimize = true;
    } else if (arg == "--depth") {
      // A missing value becomes an empty string and ends in the same error as an unknown depth.
      const std::string depth = hasValue ? argv[++i] : "";
      if (depth == "8") {
        convert.depth = ConvertDepth::k8;
      } else if (depth == "16") {
        convert.depth = ConvertDepth::k16;
      } else if (depth == "float") {
        convert.depth = ConvertDepth::kFloat;
      } else {
        return BadUsage("--depth needs 8, 16 or float");
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      // The length test lets a lone '-' through as an operand, which export needs for standard
      // output.
      return BadUsage("unknown option '" + arg + "'");
    } else if (command.empty()) {
      command = arg;
    } else {
      operands.push_back(arg);
    }
  }
  const bool convertOptions = !convert.input.empty() || !convert.output.empty() || haveIntent || convert.bpc ||
                              convert.optimize || convert.depth != ConvertDepth::kFile;
  // Runs ahead of the other checks, so --bpc without a command gets this message and not "no
  // command given". --library is left out of the test because other commands use it too.
  if (command != "convert" && convertOptions) return BadUsage("-i, -o, --intent, --bpc, --optimize and --depth belong to convert");
  if (versionAsked) {
    if (!command.empty() || convertOptions) return BadUsage("--version takes no command");
    return Version(library);
  }
  if (command == "info") {
    if (operands.size() > 1) return BadUsage("info takes at most one profile");
    return operands.empty() ? Info(library) : RunProfileInfo(operands[0], library);
  }
  if (command == "convert") {
    if (operands.size() != 2) return BadUsage("convert needs a source and a destination profile");
    // An option that was not given and one given an empty value both show up as an empty string
    // here.
    if (convert.input.empty() || convert.output.empty()) return BadUsage("convert needs -i IN and -o OUT");
    convert.source = operands[0];
    convert.destination = operands[1];
    return RunConvert(convert, library);
  }
  if (command == "codes") {
    if (!operands.empty()) return BadUsage("codes takes no operands");
    return RunCodes(library);
  }
  if (command == "export") {
    uint32_t code = 0;
    // The count is tested first because operands[0] may not exist. Only the verdict of
    // IsProfileCode matters; RunExport receives the code as text.
    if (operands.size() != 2 || !IsProfileCode(operands[0], code)) {
      return BadUsage("export needs a built-in code of four characters and an output file");
    }
    return RunExport(operands[0], operands[1], library);
  }
  if (command == "gradient") {
    unsigned width = 256, height = 256, bits = 8;
    // Leaves 1, 3 or 4 operands: two would be a width without a height. With "out.ppm 64 32" the
    // size is 64 x 32 and bits stays 8.
    if (operands.empty() || operands.size() == 2 || operands.size() > 4) {
      return BadUsage("gradient needs OUT, optionally WIDTH HEIGHT and BITS");
    }
    if (operands.size() >= 3 && (!ParseUnsigned(operands[1], 65536, width) || !ParseUnsigned(operands[2], 65536, height))) {
      return BadUsage("gradient needs a width and a height of 1 to 65536");
    }
    if (operands.size() == 4 && !ParseUnsigned(operands[3], 16, bits)) return BadUsage("gradient needs 8 or 16 bits");
    return RunGradient(operands[0], width, height, bits);
  }
  // Reached when the arguments held no command, for example with --library alone.
  if (command.empty()) return BadUsage("no command given");
  return BadUsage("unknown command '" + command + "'");
}
