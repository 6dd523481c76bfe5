// qorhost info PROFILE: the header, texts and tags of a profile, read through the engine's
// profile procedures.
#include <cstdio>
#include <vector>

#include "host_commands.h"
#include "host_profiles.h"
#include "profile_roles.h"

namespace {

// Zero is shown as 0; another value with unprintable bytes goes to CodeText, because SignatureText
// gives "" for it.
std::string Sig(uint32_t value) {
  const std::string text = SignatureText(value);
  if (value == 0) return "0";
  return text.empty() ? CodeText(value) : "'" + text + "'";
}

// Signed fixed point with 16 fraction bits: 65536 is 1.0 and -32768 is -0.5.
double S15Fixed16(int32_t v) { return v / 65536.0; }

// Profile bytes are stored high byte first, so they are assembled by shifts, whatever the byte
// order of the machine: 00 00 01 02 gives 258.
uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// Tags the host lists at most; a larger count is reported, not read.
constexpr uint32_t kMaxListedTags = 1024;

void PrintHeader(const QORProfileHeaderRecord& h) {
  std::printf("header:\n");
  std::printf("  size           %u bytes\n", h.size);
  std::printf("  CMM            %s\n", Sig(h.cmm).c_str());
  // The major version is the top byte, the next two parts are four bits each: 0x04200000 prints
  // 4.2.0.
  std::printf("  version        %u.%u.%u\n", h.version >> 24, (h.version >> 20) & 0xF, (h.version >> 16) & 0xF);
  std::printf("  class          %s\n", Sig(h.deviceClass).c_str());
  std::printf("  colour space   %s\n", Sig(h.colorSpace).c_str());
  std::printf("  PCS            %s\n", Sig(h.pcs).c_str());
  std::printf("  date           %04u-%02u-%02u %02u:%02u:%02u\n", h.date[0], h.date[1], h.date[2], h.date[3],
              h.date[4], h.date[5]);
  std::printf("  signature      %s\n", Sig(h.signature).c_str());
  std::printf("  platform       %s\n", Sig(h.platform).c_str());
  std::printf("  flags          0x%08X\n", h.flags);
  std::printf("  manufacturer   %s\n", Sig(h.manufacturer).c_str());
  std::printf("  model          %s\n", Sig(h.model).c_str());
  std::printf("  attributes     0x%08X%08X\n", h.attributes[0], h.attributes[1]);
  std::printf("  intent         %u\n", h.intent);
  std::printf("  illuminant     X %.4f Y %.4f Z %.4f\n", S15Fixed16(h.illuminant[0]), S15Fixed16(h.illuminant[1]),
              S15Fixed16(h.illuminant[2]));
  std::printf("  creator        %s\n", Sig(h.creator).c_str());
  std::printf("  ID             ");
  for (uint8_t b : h.id) std::printf("%02x", b);
  std::printf("\n");
}

}  // namespace

// Prints what can be read and goes on after most failures, so that a damaged profile still shows
// its readable parts. Status 1 then tells that something was missing from the listing.
int RunProfileInfo(const std::string& argument, const std::string& libraryPath) {
  EngineSession session;
  HostProfile profile;
  if (!StartWithProfile(session, libraryPath, argument, profile)) return 1;
  int status = 0;
  // Reports and records a failure without leaving the function, so the release at the end is still
  // reached.
  auto fail = [&](const std::string& what, uint32_t code) {
    std::fprintf(stderr, "qorhost: %s\n", CallFailure(what, code).c_str());
    status = 1;
  };
  std::printf("profile: %s %s\n", profile.builtIn ? "built-in code" : "file", profile.label.c_str());
  std::printf("description: %s\n", profile.description.c_str());
  if (auto copyright = session.Proc<QOR_ProfileCopyrightProc2>("ProfileCopyright")) {
    QORStringRef text = nullptr;
    const uint32_t result = copyright(profile.ref, &text);
    if (result == 0) std::printf("copyright: %s\n", session.Text(text).c_str());
    session.Release(text);
  }

  PrintHeader(profile.header);
  // The test convert makes before it builds a transform.
  for (const ProfileRole role : {ProfileRole::kSource, ProfileRole::kDestination}) {
    // An empty problem means the profile fits the role. A "no" is a finding, not a failure, and
    // leaves the status alone.
    const std::string problem = RoleProblem(session, profile, role);
    std::printf("as a %s: %s\n", RoleName(role), problem.empty() ? "yes" : ("no, " + problem).c_str());
  }
  uint32_t result = 0;

  // The tag table: its signatures from the profile's bytes, offsets and sizes from the engine.
  auto copy = session.Proc<QOR_ProfileCopyDataProc2>("ProfileCopyData");
  auto size = session.Proc<QOR_ProfileSizeProc2>("ProfileSize");
  auto tagInfo = session.Proc<QOR_ProfileTagInfoProc2>("ProfileTagInfo");
  uint32_t profileSize = 0;
  uint8_t countBytes[4] = {};
  // The three procedures are needed together, so the tag listing is skipped as a whole when one is
  // missing.
  if (!copy || !size || !tagInfo) {
    std::fprintf(stderr, "qorhost: %s\n", session.Error().c_str());
    status = 1;
  } else if ((result = size(profile.ref, &profileSize)) != 0) {
    fail("reading the profile's size", result);
  } else if ((result = copy(profile.ref, 128, 4, countBytes)) != 0) {
    fail("reading the tag count", result);
  } else {
    const uint32_t count = BigEndian32(countBytes);
    // The count comes from the profile and may be any 32-bit value, so the end is computed in 64
    // bits. Ten tags of 12 bytes end at 132 + 120 = 252.
    const uint64_t tableEnd = 132 + uint64_t{count} * 12;
    // Past this test count * 12 is at most 12288, which fits the 32-bit length passed to copy
    // below.
    if (count > kMaxListedTags || tableEnd > profileSize) {
      std::printf("tags: %u (a tag table that does not fit the profile)\n", count);
      status = 1;
    } else {
      // The extra byte keeps the vector from being empty when there are no tags.
      std::vector<uint8_t> table(uint64_t{count} * 12 + 1);
      if (count > 0 && (result = copy(profile.ref, 132, count * 12, table.data())) != 0) {
        fail("reading the tag table", result);
      } else {
        std::printf("tags: %u\n", count);
        for (uint32_t i = 0; i < count; ++i) {
          // Only the signature, the first 4 bytes of a 12-byte entry, is taken from the table.
          const uint32_t signature = BigEndian32(&table[i * 12]);
          uint32_t offset = 0, tagSize = 0;
          result = tagInfo(profile.ref, signature, &offset, &tagSize);
          if (result != 0) {
            fail("reading the tag " + Sig(signature), result);
            // One unreadable tag does not stop the listing of the others.
            continue;
          }
          std::string type = "-";
          uint8_t typeBytes[4] = {};
          // The type is the first four bytes of the tag's data. It is read only when they lie
          // within the tag and the profile, with the sum in 64 bits so that a large offset cannot
          // wrap; otherwise "-" is shown and the status is unchanged.
          if (tagSize >= 4 && uint64_t{offset} + 4 <= profileSize && copy(profile.ref, offset, 4, typeBytes) == 0) {
            type = Sig(BigEndian32(typeBytes));
          }
          std::printf("  %-7s type %-7s offset %8u size %8u\n", Sig(signature).c_str(), type.c_str(), offset, tagSize);
        }
      }
    }
  }
  // Every path after a successful opening comes through here. A return added above would need its
  // own release.
  session.Release(profile.ref);
  return status;
}
