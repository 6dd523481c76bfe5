/*
 * Turns a command-line argument into an open engine profile. The argument is first tested as a
 * built-in code; otherwise it is read as a file and its bytes are handed to the engine. Both
 * routes then share the reading of the header, which must succeed, and of the description, which
 * may be absent. On success the caller holds profile.ref and has to release it through the same
 * session; on failure it is null.
 */
#include "host_profiles.h"

#include <sys/stat.h>

#include <cstdio>
#include <vector>

#include "host_files.h"

// Takes the high byte first: 0x73524742 gives "sRGB".
std::string SignatureText(uint32_t signature) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = static_cast<char>((signature >> shift) & 0xFF);
    if (c < 0x20 || c > 0x7E) return {};
    text += c;
  }
  return text;
}

// On false, code may hold a partly built value and must not be used.
bool IsProfileCode(const std::string& argument, uint32_t& code) {
  std::string text = argument;
  if (text.size() == 6 && text.front() == '\'' && text.back() == '\'') text = text.substr(1, 4);
  // A file of four characters is named with a path: "./sRGB".
  if (text.size() != 4 || text.find('/') != std::string::npos) return false;
  code = 0;
  for (char c : text) {
    // Bytes from 0x80 up fail one of the two tests whether char is signed or not.
    if (c < 0x20 || c > 0x7E) return false;
    code = code << 8 | static_cast<uint8_t>(c);
  }
  return true;
}

bool OpenHostProfile(EngineSession& session, const std::string& argument, HostProfile& profile, std::string& error) {
  profile = HostProfile();
  uint32_t code = 0;
  uint32_t result = 0;
  if (IsProfileCode(argument, code)) {
    profile.label = CodeText(code);
    auto fromCode = session.Proc<QOR_ProfileFromCodeProc2>("ProfileFromCode");
    if (fromCode == nullptr) {
      error = session.Error();
      return false;
    }
    result = fromCode(&profile.ref, code);
    if (result != 0) {
      error = CallFailure("opening the built-in profile " + profile.label, result);
      struct stat st {};
      // Only a failed code gets this hint, and only when a file of that name exists; a code the
      // engine knows wins over such a file.
      if (stat(argument.c_str(), &st) == 0) {
        error += "; a four-character argument is a built-in code: name the file " + argument + " as ./" + argument;
      }
      profile.ref = nullptr;
      return false;
    }
    profile.builtIn = true;
  } else {
    profile.label = argument;
    std::vector<uint8_t> bytes;
    if (!ReadInputFile(argument, kMaxProfileFileBytes, bytes, error)) return false;
    auto make = session.Proc<QOR_MakeBufferProfileProc2>("MakeBufferProfile");
    if (make == nullptr) {
      error = session.Error();
      return false;
    }
    result = make(&profile.ref, bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (result != 0) {
      error = CallFailure("reading the profile " + argument, result);
      profile.ref = nullptr;
      return false;
    }
  }
  auto header = session.Proc<QOR_ProfileHeaderProc2>("ProfileHeader");
  result = header != nullptr ? header(profile.ref, &profile.header) : QOR_ERR_GEN;
  if (result != 0) {
    error = header != nullptr ? CallFailure("reading the header of " + profile.label, result) : session.Error();
    // The profile is already open here, so this failure has to release it, unlike those above.
    session.Release(profile.ref);
    profile.ref = nullptr;
    return false;
  }
  profile.space = profile.header.colorSpace;
  // The description is optional: a missing procedure or a failed call leaves it empty and the
  // profile still opens.
  if (auto describe = session.Proc<QOR_ProfileDescriptionProc2>("ProfileDescription")) {
    QORStringRef text = nullptr;
    if (describe(profile.ref, &text) == 0) profile.description = session.Text(text);
    session.Release(text);
  }
  return true;
}

// error comes either from the engine's start or from the opening, so one message covers both.
bool StartWithProfile(EngineSession& session, const std::string& libraryPath, const std::string& argument,
                      HostProfile& profile) {
  std::string error;
  if (!session.Start(libraryPath)) {
    error = session.Error();
  } else if (OpenHostProfile(session, argument, profile, error)) {
    return true;
  }
  std::fprintf(stderr, "qorhost: %s\n", error.c_str());
  return false;
}
