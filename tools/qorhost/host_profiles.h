#pragma once
// Profiles named on the command line: a file, or a built-in code of four characters
// ('sRGB', 'pel5', ...), opened through the engine's procedures.

#include <cstdint>
#include <string>

#include "engine_session.h"

struct HostProfile {
  QORProfileRef ref = nullptr;
  bool builtIn = false;     // opened by its code
  std::string label;        // the file path or the code as "'sRGB'"
  std::string description;  // the profile's description, "" when it has none
  uint32_t space = 0;       // header colour space
  QORProfileHeaderRecord header{};
};

// True when the argument names a built-in code: four printable characters without a '/',
// optionally in single quotes. A file of such a name is named with a path ("./sRGB").
bool IsProfileCode(const std::string& argument, uint32_t& code);

// Largest profile file the host reads.
constexpr uint64_t kMaxProfileFileBytes = uint64_t{512} << 20;

// Opens the profile; false with error set (the engine's code and a clear message).
bool OpenHostProfile(EngineSession& session, const std::string& argument, HostProfile& profile, std::string& error);
// Starts the engine and opens the profile; false after reporting the failure on standard error.
bool StartWithProfile(EngineSession& session, const std::string& libraryPath, const std::string& argument,
                      HostProfile& profile);

// Four printable characters of a signature, "" when it has others.
std::string SignatureText(uint32_t signature);
