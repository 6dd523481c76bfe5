/*
 * Reads both settings file layouts into one table form and decodes string entries from it. Read
 * looks at the first two words to choose a layout, and both paths leave rows whose offset points
 * at a block starting with its type. Callers then fetch blocks by row while the same file stays
 * open. The string readers run on from the current file position, so ReadStringEntry must seek to
 * the data before it calls them.
 */
#include "system/settings_file.h"

#include <cstring>

#include "profile/profile_header.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_globals.h"
#include "runtime/qor_string.h"
#include "runtime/qor_work_buffers.h"
#include "system/settings_entry.h"

namespace {

constexpr uint32_t kNameKey = QOR_FOURCC('n', 'a', 'm', 'e');

[[noreturn]] void Invalid() { ThrowQORError(QOR_ERR_ISET); }

// count bytes at the file position that must end with a 0 byte; the text up to it is kept.
void ReadASCIIText(QORGlobals* engine, QORFile& file, uint32_t count, StringPayload& payload) {
  if (count == 0) return;
  QORTempBuffer text(engine, count);
  file.ReadExact(text.Data(), count);
  if (text.Data()[count - 1] != 0) Invalid();
  // The payload takes the text as a C string, so the check for the final 0 above keeps it inside
  // the buffer. A 0 byte earlier in the data would end the text there.
  payload.SetASCII(engine, reinterpret_cast<const char*>(text.Data()));
}

// units big-endian UTF-16 code units that must end with a 0 unit.
void ReadUnicodeText(QORGlobals* engine, QORFile& file, uint32_t units, uint16_t language, uint16_t country,
                     StringPayload& payload) {
  if (units == 0) return;
  QORTempBuffer text(engine, uint64_t(units) * 2);
  auto* wide = reinterpret_cast<uint16_t*>(text.Data());
  file.ReadBigEndian16Array(wide, units);
  if (wide[units - 1] != 0) Invalid();
  // The array read has already put the units in host order, so they can be used as char16_t
  // directly.
  payload.AddLocalized(engine, reinterpret_cast<const char16_t*>(wide), language, country);
}

// {u32 A, u32 U, A ASCII bytes, U UTF-16 units}. A string with neither text is what the
// writer makes of a string without texts, so it reads back as one.
void ReadPlainString(QORGlobals* engine, QORFile& file, uint32_t size, StringPayload& payload) {
  if (size < 8) Invalid();
  const uint32_t ascii = file.ReadBigEndian32();
  const uint32_t units = file.ReadBigEndian32();
  // The sum is made in 64 bits so that large counts cannot wrap to a matching size. "Hi" in both
  // forms has A = 3 and U = 3 with the terminators, so size must be 8 + 3 + 6 = 17.
  if (uint64_t(ascii) + 2 * uint64_t(units) != size - 8) Invalid();
  ReadASCIIText(engine, file, ascii, payload);
  ReadUnicodeText(engine, file, units, 0, 0, payload);
}

// {u32 n, u32 A, A ASCII bytes, n x {u16 language, u16 country, u32 L, L units}}.
void ReadLocalizedString(QORGlobals* engine, QORFile& file, uint32_t size, StringPayload& payload) {
  if (size < 8) Invalid();
  const uint32_t n = file.ReadBigEndian32();
  const uint32_t ascii = file.ReadBigEndian32();
  // This also keeps the subtraction in the next check from going below zero.
  if (uint64_t(ascii) + 8 > size || (ascii == 0 && n == 0)) Invalid();
  // Each entry takes at least 10 bytes: n is bounded before any room is made for it.
  if (n > (size - 8 - ascii) / 10) Invalid();
  ReadASCIIText(engine, file, ascii, payload);
  payload.Reserve(engine, n);
  uint64_t total = 8 + uint64_t(ascii);
  for (uint32_t i = 0; i < n; ++i) {
    if (total + 8 > size) Invalid();
    const uint16_t language = file.ReadBigEndian16();
    const uint16_t country = file.ReadBigEndian16();
    const uint32_t units = file.ReadBigEndian32();
    total += 8 + 2 * uint64_t(units);
    // Zero units are refused because even an empty text has its terminator. The running total is
    // checked before the text is read, so a large count cannot cause an oversized buffer.
    if (units == 0 || total > size) Invalid();
    ReadUnicodeText(engine, file, units, language, country, payload);
  }
  // Bytes left over after the last entry also make the string invalid.
  if (total != size) Invalid();
}

}  // namespace

SettingsFileTable::~SettingsFileTable() { engine_->Free(entries_); }

void SettingsFileTable::Allocate(uint32_t count) {
  entries_ = static_cast<SettingsTableEntry*>(engine_->Allocate(uint64_t(count) * sizeof(SettingsTableEntry)));
  count_ = count;
}

void SettingsFileTable::Read(QORFile& file) {
  const uint64_t fileSize = file.Size();
  file.Seek(0);
  const uint32_t first = file.ReadBigEndian32();
  const uint32_t second = file.ReadBigEndian32();
  // The version 1 test needs both words; anything else is judged by the version field of the
  // header.
  if (first == kSettingsKindColor && second == 1)
    ReadVersion1(file, fileSize);
  else
    ReadVersion2(file, fileSize);
}

// Continues at byte 8, where Read stopped after the first two words, so it must not be called from
// another position.
void SettingsFileTable::ReadVersion1(QORFile& file, uint64_t fileSize) {
  const uint32_t n = file.ReadBigEndian32();
  if (n > kSettingsV1MaxEntries || 12 + 12 * uint64_t(n) > fileSize) Invalid();
  Allocate(n);
  kind_ = kSettingsKindColor;
  uint64_t at = 12;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t key = file.ReadBigEndian32();
    file.ReadBigEndian32();  // the type, read again with the data
    const uint32_t length = file.ReadBigEndian32();
    const uint64_t next = at + 12 + length;
    if (next > fileSize || next > UINT32_MAX) Invalid();
    // The row starts at the type, 4 bytes past the key, so that type, length and data look like a
    // version 2 block. An entry at 12 with length 4 gives offset 16 and size 12, and the next
    // entry is at 28. The limit on next also keeps length + 8 from wrapping.
    entries_[i] = SettingsTableEntry{key, uint32_t(at + 4), length + 8};
    at = next;
    file.Seek(at);
  }
}

void SettingsFileTable::ReadVersion2(QORFile& file, uint64_t fileSize) {
  uint8_t raw[kSettingsHeaderSize];
  file.Seek(0);
  file.ReadExact(raw, sizeof raw);
  const ProfileHeaderRecord header = DecodeProfileHeader(raw);
  if (header.version >> 16 != kSettingsVersion >> 16) ThrowQORError(QOR_ERR_VSET);
  kind_ = header.signature;
  const uint16_t date[6] = {header.year, header.month, header.day, header.hour, header.minute, header.second};
  std::memcpy(date_, date, sizeof date_);
  // The size field bounds every offset; the file's real size bounds the size field.
  if (header.size > fileSize) Invalid();
  const uint32_t n = file.ReadBigEndian32();
  // A row takes 12 bytes, so this bounds the allocation by the size field, which is itself bounded
  // by the file.
  if (n > header.size / 12) Invalid();
  Allocate(n);
  if (n == 0) return;
  file.ReadExact(entries_, uint64_t(n) * sizeof(SettingsTableEntry));
  const uint64_t dataStart = kSettingsTableOffset + 12 * uint64_t(n);
  for (uint32_t i = 0; i < n; ++i) {
    SettingsTableEntry& e = entries_[i];
    // The raw big-endian rows are converted in place. All three fields are read into a temporary
    // before e is overwritten.
    e = SettingsTableEntry{ReadBE32(reinterpret_cast<uint8_t*>(&e.key)), ReadBE32(reinterpret_cast<uint8_t*>(&e.offset)),
                           ReadBE32(reinterpret_cast<uint8_t*>(&e.size))};
    const uint64_t end = uint64_t(e.offset) + e.size;
    // Blocks may not overlap the header or table: with 2 rows the data starts at 132 + 24 = 156.
    // Sizes below 8 pass here and are refused when the entry is read.
    if (end > UINT32_MAX || e.offset < dataStart || end > header.size) Invalid();
  }
}

QORString* ReadStringEntry(QORGlobals* engine, QORFile& file, const SettingsTableEntry& entry) {
  if (entry.size < 8) Invalid();
  file.Seek(entry.offset);
  const uint32_t type = file.ReadBigEndian32();
  // Skips the word after the type, whose value is not checked.
  file.Seek(uint64_t(entry.offset) + 8);
  const uint32_t size = entry.size - 8;
  if (type != kSettingsTypeString && type != kSettingsTypeLocalized) Invalid();
  if (size == 0) return nullptr;
  StringPayloadHolder payload(engine);
  if (type == kSettingsTypeString)
    ReadPlainString(engine, file, size, payload.Payload());
  else
    ReadLocalizedString(engine, file, size, payload.Payload());
  return QORString::FromPayload(engine, payload.Release());
}

// The date and kind are stored before the string is decoded, so they are already filled in if
// decoding throws. A null result means either no name entry or one with no data.
QORString* ReadSettingsFileSummary(QORGlobals* engine, const std::u16string& path, uint16_t date[6], uint32_t* kind) {
  QORFile file;
  file.OpenForRead(path);
  SettingsFileTable table(engine);
  table.Read(file);
  std::memcpy(date, table.Date(), 6 * sizeof(uint16_t));
  *kind = table.Kind();
  for (uint32_t i = 0; i < table.Count(); ++i)
    if (table.Entry(i).key == kNameKey) return ReadStringEntry(engine, file, table.Entry(i));
  return nullptr;
}
