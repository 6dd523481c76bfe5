/*
 * Writes the saved entries as a version 2 file in two stages. First each block is planned, which
 * gives the total size and shows whether it fits; only then is the target opened and the header,
 * table and data written in order. The table offsets are computed from the plans before any data
 * goes out, so PlanBlock and the Write functions must agree on every size. All three loops over
 * the entries skip the same unsaved ones, and Commit comes last.
 */
#include "system/settings_writer.h"

#include <cstring>

#include "platform/clock.h"
#include "profile/profile_header.h"
#include "profile/qor_profile.h"
#include "runtime/buffered_writer.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_globals.h"
#include "runtime/qor_string.h"
#include "runtime/qor_work_buffers.h"
#include "runtime/replacing_file.h"
#include "system/settings_file.h"

namespace {

constexpr uint32_t kNameKey = QOR_FOURCC('n', 'a', 'm', 'e');
constexpr uint32_t kDescriptionKey = QOR_FOURCC('d', 'e', 's', 'c');

uint32_t KeyRank(uint32_t key) noexcept { return key == kNameKey ? 0 : key == kDescriptionKey ? 1 : 2; }

// Groups the entries after name and description by type, so a u32 entry comes before a profile
// entry whatever their keys are.
uint32_t TypeRank(uint32_t type) noexcept {
  switch (type) {
    case kSettingsTypeString:
      return 0;
    case kSettingsTypeU32:
      return 1;
    case kSettingsTypeProfile:
      return 2;
    default:
      return 3;
  }
}

template <class Char>
uint64_t Units(const Char* text) noexcept {
  uint64_t n = 0;
  while (text[n] != 0) ++n;
  // The terminator is counted: "Hi" gives 3 and an empty text gives 1, so a count of 0 is left to
  // mean that there is no text.
  return n + 1;
}

// The type and data size an entry is written with.
struct BlockPlan {
  uint32_t type;
  uint64_t size;
};

// Sizes exclude the 8 bytes before the data and the padding after it. A null profile or string
// gets size 0, while a string object without texts gets 8 for its two zero counts, so the two stay
// distinct when read back.
BlockPlan PlanBlock(const SettingsEntry& e) {
  switch (e.type) {
    case kSettingsTypeU32:
      return {e.type, 4};
    case kSettingsTypeProfile:
      return {e.type, e.value.profile != nullptr ? e.value.profile->Size() : 0u};
    case kSettingsTypeString: {
      const QORString* s = e.value.string;
      if (s == nullptr) return {kSettingsTypeString, 0};
      const StringPayload& p = s->Payload();
      const uint64_t ascii = p.ascii != nullptr ? Units(p.ascii) : 0;
      if (!p.HasLocalizedEntries()) {
        const char16_t* unicode = p.Unicode();
        // An ASCII "Hi" alone takes 8 + 3 = 11 bytes, and with the same UTF-16 text 17.
        return {kSettingsTypeString, 8 + ascii + (unicode != nullptr ? 2 * Units(unicode) : 0)};
      }
      uint64_t size = 8 + ascii;
      for (uint32_t i = 0; i < p.count; ++i) size += 8 + 2 * Units(p.entries[i].text);
      // The entry is a plain string type in memory, so the plan has to carry the type used in the
      // file. Two texts "Hi" without ASCII take 8 + 2 * (8 + 6) = 36 bytes.
      return {kSettingsTypeLocalized, size};
    }
    default:
      return {e.type, e.size};
  }
}

// Rounds up to a multiple of 4: 17 becomes 20 and 20 stays 20.
uint64_t Padded(uint64_t size) noexcept { return (size + 3) & ~uint64_t(3); }

// Texts with their terminator: bytes as they are, UTF-16 big-endian.
template <class Char>
void PutText(QORBufferedWriter& out, const Char* text) {
  const uint64_t units = Units(text);
  if constexpr (sizeof(Char) == 1) {
    out.Put(text, units);
  } else {
    for (uint64_t i = 0; i < units; ++i) out.U16(uint16_t(text[i]));
  }
}

void WriteProfileBytes(QORBufferedWriter& out, QORProfile* profile) {
  uint8_t chunk[4096];
  const uint32_t size = profile->Size();
  for (uint32_t at = 0; at < size;) {
    // Takes a full chunk until less remains: 10000 bytes go out as 4096, 4096 and 1808, with no
    // buffer of the whole profile's size here.
    const uint32_t piece = size - at < sizeof chunk ? size - at : uint32_t(sizeof chunk);
    profile->ReadData(at, piece, chunk);
    out.Put(chunk, piece);
    at += piece;
  }
}

// The type comes from the plan and selects the layout; the counts written must add up to the
// planned size, terminators included.
void WriteStringData(QORBufferedWriter& out, const QORString* s, uint32_t type) {
  const StringPayload& p = s->Payload();
  const uint32_t ascii = p.ascii != nullptr ? uint32_t(Units(p.ascii)) : 0;
  if (type == kSettingsTypeString) {
    const char16_t* unicode = p.Unicode();
    out.U32(ascii);
    out.U32(unicode != nullptr ? uint32_t(Units(unicode)) : 0);
    if (ascii != 0) PutText(out, p.ascii);
    if (unicode != nullptr) PutText(out, unicode);
    return;
  }
  out.U32(p.count);
  out.U32(ascii);
  if (ascii != 0) PutText(out, p.ascii);
  for (uint32_t i = 0; i < p.count; ++i) {
    out.U16(p.entries[i].language);
    out.U16(p.entries[i].country);
    out.U32(uint32_t(Units(p.entries[i].text)));
    PutText(out, p.entries[i].text);
  }
}

void WriteBlockData(QORBufferedWriter& out, const SettingsEntry& e, const BlockPlan& plan) {
  // Covers null profiles, null strings and empty byte blocks, so the cases below can use the value
  // without a null test.
  if (plan.size == 0) return;
  switch (e.type) {
    case kSettingsTypeU32:
      out.U32(e.value.u32);
      break;
    case kSettingsTypeProfile:
      WriteProfileBytes(out, e.value.profile);
      break;
    case kSettingsTypeString:
      WriteStringData(out, e.value.string, plan.type);
      break;
    default:
      out.Put(e.value.bytes, e.size);
      break;
  }
}

}  // namespace

bool CompareEntriesForWriting(const SettingsEntry& a, const SettingsEntry& b) noexcept {
  if (KeyRank(a.key) != KeyRank(b.key)) return KeyRank(a.key) < KeyRank(b.key);
  if (TypeRank(a.type) != TypeRank(b.type)) return TypeRank(a.type) < TypeRank(b.type);
  // Keys compare as signed numbers, so one with its top bit set, such as 0x80000000, sorts before
  // one starting with a letter. Keys are unique in a list, so no two entries tie.
  return int32_t(a.key) < int32_t(b.key);
}

void WriteSettingsFile(QORGlobals* engine, const std::u16string& path, uint32_t kind, const SettingsEntry* entries,
                       uint32_t count) {
  QORTempBuffer planBuffer(engine, uint64_t(count) * sizeof(BlockPlan));
  auto* plans = reinterpret_cast<BlockPlan*>(planBuffer.Data());
  uint32_t saved = 0;
  uint64_t blocks = 0;
  for (uint32_t i = 0; i < count; ++i) {
    // The plan slot of an unsaved entry is left unfilled, so the later loops must skip it by the
    // same test.
    if (!entries[i].save) continue;
    plans[i] = PlanBlock(entries[i]);
    blocks += 8 + Padded(plans[i].size);
    ++saved;
  }
  const uint64_t tableEnd = kSettingsTableOffset + 12 * uint64_t(saved);
  const uint64_t total = tableEnd + blocks;
  // One check here makes the 32-bit casts of offsets and sizes below exact, and it comes before
  // the target is opened.
  if (total > UINT32_MAX) ThrowQORError(QOR_ERR_ISET);

  ProfileHeaderRecord header{};
  header.size = uint32_t(total);
  header.version = kSettingsVersion;
  StampProfileHeaderDate(header, platform::ReadSystemTime());
  header.signature = kind;
  uint8_t raw[kSettingsHeaderSize];
  EncodeProfileHeader(header, raw);

  QORReplacingFile target(path);
  QORBufferedWriter out(target.File());
  out.Put(raw, sizeof raw);
  out.U32(saved);
  uint64_t offset = tableEnd;
  for (uint32_t i = 0; i < count; ++i) {
    if (!entries[i].save) continue;
    out.U32(entries[i].key);
    out.U32(uint32_t(offset));
    // The row gives the size without padding, while the offset moves on by the padded size. A
    // single u32 entry has offset 132 + 12 = 144 and size 12, and the file ends at 156.
    out.U32(uint32_t(plans[i].size + 8));
    offset += 8 + Padded(plans[i].size);
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (!entries[i].save) continue;
    out.U32(plans[i].type);
    out.U32(0);
    WriteBlockData(out, entries[i], plans[i]);
    out.Zeros(Padded(plans[i].size) - plans[i].size);
  }
  // The buffered bytes must reach the target before Commit, or the new file would be put in place
  // incomplete.
  out.Flush();
  target.Commit();
}
