// qorhost codes and qorhost export: the engine's built-in profiles, listed with their
// descriptions or written out as ICC files.
#include <cstdio>
#include <vector>

#include "host_commands.h"
#include "host_files.h"
#include "host_profiles.h"

namespace {

// The codes of the engine's built-in catalogue; the procedure tables offer no way to list them.
constexpr const char* kBuiltInCodes[] = {
    "sRGB", "aRGB", "TS98", "cmat", "lrRG", "rRGB", "esRG", "scF4", "sYC8", "esY8", "sGra", "GG18",
    "GG22", "DG10", "DG15", "DG20", "DG25", "DG30", "LD50", "pXYZ", "fXYZ", "pel5", "pel9", "cbpr",
    "cbde", "r6nf", "r6ns", "r6nS", "r6pf", "r6ps", "r6pS", "r7hf", "r7hs", "r7hS"};

}  // namespace

// A profile that cannot be opened gets its own row with the reason and the loop goes on, so the
// result is 1 only when the engine fails to start and 0 even if codes are unavailable.
int RunCodes(const std::string& libraryPath) {
  EngineSession session;
  if (!session.Start(libraryPath)) {
    std::fprintf(stderr, "qorhost: %s\n", session.Error().c_str());
    return 1;
  }
  std::printf("built-in profiles (code, class, colour space, description):\n");
  for (const char* code : kBuiltInCodes) {
    HostProfile profile;
    std::string error;
    if (!OpenHostProfile(session, code, profile, error)) {
      std::printf("  '%s'  not available: %s\n", code, error.c_str());
      continue;
    }
    std::printf("  '%s'  %-6s %-6s \"%s\"\n", code, CodeText(profile.header.deviceClass).c_str(),
                CodeText(profile.space).c_str(), profile.description.c_str());
    // Given back before the next code is opened and while the session still runs, so the listing
    // does not pile up references.
    session.Release(profile.ref);
  }
  return 0;
}

int RunExport(const std::string& code, const std::string& output, const std::string& libraryPath) {
  EngineSession session;
  HostProfile profile;
  if (!StartWithProfile(session, libraryPath, code, profile)) return 1;
  auto size = session.Proc<QOR_ProfileSizeProc2>("ProfileSize");
  auto copy = session.Proc<QOR_ProfileCopyDataProc2>("ProfileCopyData");
  uint32_t bytesCount = 0;
  // The size comes first because the copy needs a buffer of that length. If either procedure is
  // missing, neither is called and the general error stands in, so control still reaches the
  // release below.
  uint32_t result = size != nullptr && copy != nullptr ? size(profile.ref, &bytesCount) : QOR_ERR_GEN;
  std::vector<uint8_t> bytes(bytesCount);
  if (result == 0 && bytesCount > 0) result = copy(profile.ref, 0, bytesCount, bytes.data());
  // Releasing before the result is tested covers success and failure with one call; the bytes are
  // already in the vector by then.
  session.Release(profile.ref);
  if (result != 0) {
    // A missing procedure is explained by the session's own error text, since no call was made; a
    // call that failed has only its code to explain.
    std::fprintf(stderr, "qorhost: %s\n",
                 size && copy ? CallFailure("reading the bytes of " + profile.label, result).c_str()
                              : session.Error().c_str());
    return 1;
  }
  std::string error;
  if (!WriteOutputFile(output, bytes, error)) {
    std::fprintf(stderr, "qorhost: %s\n", error.c_str());
    return 1;
  }
  // With the profile on standard output, the report goes to standard error.
  std::fprintf(output == "-" ? stderr : stdout, "wrote %s: %s (\"%s\"), %u bytes\n",
               output == "-" ? "standard output" : output.c_str(), profile.label.c_str(),
               profile.description.c_str(), bytesCount);
  return 0;
}
