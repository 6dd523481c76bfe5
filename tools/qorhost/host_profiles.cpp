#include "host_profiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

std::string SignatureText(uint32_t signature) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = static_cast<char>((signature >> shift) & 0xFF);
    if (c < 0x20 || c > 0x7E) return {};
    text += c;
  }
  return text;
}

bool IsProfileCode(const std::string& argument, uint32_t& code) {
  std::string text = argument;
  if (text.size() == 6 && text.front() == '\'' && text.back() == '\'') {
    text = text.substr(1, 4);
  } else {
    if (text.size() != 4) return false;
    struct stat st {};
    if (stat(text.c_str(), &st) == 0) return false;  // a file of that name wins
  }
  if (text.size() != 4) return false;
  code = 0;
  for (char c : text) {
    if (c < 0x20 || c > 0x7E) return false;
    code = code << 8 | static_cast<uint8_t>(c);
  }
  return true;
}

bool ReadWholeFile(const std::string& path, uint64_t limit, std::string& bytes, std::string& error) {
  bytes.clear();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    error = path + " is not a regular file";
    return false;
  }
  if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > limit) {
    close(fd);
    error = path + " is larger than " + std::to_string(limit) + " bytes";
    return false;
  }
  bytes.resize(static_cast<size_t>(st.st_size));
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = "cannot read " + path + ": " + std::strerror(errno);
      close(fd);
      return false;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  bytes.resize(done);
  return true;
}

bool OpenHostProfile(EngineSession& session, const std::string& argument, HostProfile& profile, std::string& error) {
  profile = HostProfile();
  uint32_t code = 0;
  uint32_t result = 0;
  if (IsProfileCode(argument, code)) {
    profile.label = "'" + SignatureText(code) + "'";
    auto fromCode = session.Proc<QOR_ProfileFromCodeProc2>("ProfileFromCode");
    if (fromCode == nullptr) {
      error = session.Error();
      return false;
    }
    result = fromCode(&profile.ref, code);
    if (result != 0) {
      error = CallFailure("opening the built-in profile " + profile.label, result);
      profile.ref = nullptr;
      return false;
    }
  } else {
    profile.label = argument;
    std::string bytes;
    if (!ReadWholeFile(argument, kMaxProfileFileBytes, bytes, error)) return false;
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
  if (auto space = session.Proc<QOR_ProfileColorSpaceProc2>("ProfileColorSpace")) {
    result = space(profile.ref, &profile.space);
    if (result != 0) {
      error = CallFailure("reading the colour space of " + profile.label, result);
      session.Release(profile.ref);
      profile.ref = nullptr;
      return false;
    }
  }
  if (auto describe = session.Proc<QOR_ProfileDescriptionProc2>("ProfileDescription")) {
    QORStringRef text = nullptr;
    if (describe(profile.ref, &text) == 0) profile.description = session.Text(text);
    session.Release(text);
  }
  return true;
}
