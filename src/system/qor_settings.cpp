/*
 * Keeps the keyed values a host sets, reads, loads and saves. The setters take a reference and
 * hand the new entry to the list, which owns it from then on; the getters check the type and can
 * turn a description or a profile code into a profile. Load turns each table row into an entry
 * through ReadEntry and merges the finished list, while Save sorts the live list and passes it to
 * the writer. An entry's save flag tells the writer whether to put it in the file.
 */
#include "system/qor_settings.h"

#include <algorithm>

#include "profile/profile_procs.h"
#include "profile/qor_profile.h"
#include "runtime/qor_globals.h"
#include "runtime/qor_string.h"
#include "runtime/qor_work_buffers.h"
#include "system/profile_codes.h"
#include "system/qor_database.h"
#include "system/settings_file.h"
#include "system/settings_writer.h"

namespace {

// Only loading gives these keys flag 0. A later Set call under the same key stores an entry with
// flag 1, so a name the host sets itself is written.
constexpr uint32_t kUnsavedKeys[] = {QOR_FOURCC('n', 'a', 'm', 'e'), QOR_FOURCC('d', 'e', 's', 'c'),
                                     QOR_FOURCC('w', 'N', 'a', 'm')};

// Keys that describe one file and keys beginning with a blank are not written back.
uint8_t SaveFlagOfLoadedKey(uint32_t key) noexcept {
  // The first character of a key is its top byte: 0x20414243 >> 24 is 0x20, so that key is not
  // written.
  if (key >> 24 == 0x20) return 0;
  for (uint32_t k : kUnsavedKeys)
    if (key == k) return 0;
  return 1;
}

[[noreturn]] void Invalid() { ThrowQORError(QOR_ERR_ISET); }

// The value of one table entry, with the type it is kept under.
SettingsEntry ReadEntry(QORGlobals* engine, QORFile& file, const SettingsTableEntry& t) {
  // The 8 bytes are the type and the word after it. Without this check a size of 4 would wrap in
  // the subtraction below to 4294967292.
  if (t.size < 8 || uint64_t(t.offset) + 8 > UINT32_MAX) Invalid();
  file.Seek(t.offset);
  const uint32_t type = file.ReadBigEndian32();
  const uint32_t size = t.size - 8;
  SettingsEntry e{t.key, type, {}, 0, SaveFlagOfLoadedKey(t.key)};
  // The empty braces start the union at its u32 member. Setting the pointer makes the cases that
  // break early return a null value.
  e.value.bytes = nullptr;
  switch (type) {
    case kSettingsTypeString:
    case kSettingsTypeLocalized:
      // Both string types become one in memory; the writer chooses the file type again from the
      // texts the string holds.
      e.type = kSettingsTypeString;
      e.value.string = ReadStringEntry(engine, file, t);
      break;
    case kSettingsTypeProfile: {
      if (size == 0) break;
      file.Seek(uint64_t(t.offset) + 8);
      QORTempBuffer bytes(engine, size);
      file.ReadExact(bytes.Data(), size);
      QORProfileRef made = nullptr;
      if (uint32_t code = MakeBufferProfile(engine, &made, bytes.Data(), size)) ThrowQORError(code);
      // The handle is taken as the address of the QORPooled base, so the cast goes through that
      // type before it reaches QORProfile.
      e.value.profile = static_cast<QORProfile*>(reinterpret_cast<QORPooled*>(made));
      break;
    }
    case kSettingsTypeU32:
      if (size != 4) Invalid();
      file.Seek(uint64_t(t.offset) + 8);
      e.value.u32 = file.ReadBigEndian32();
      break;
    default:
      // Types without a case here are kept as raw bytes with their size, which lets Save write
      // them out again unread.
      e.size = size;
      if (size == 0) break;
      file.Seek(uint64_t(t.offset) + 8);
      e.value.bytes = engine->Allocate(size);
      // SettingsEntry has no destructor and the list does not own the block yet, so a failed read
      // has to free it here.
      try {
        file.ReadExact(e.value.bytes, size);
      } catch (...) {
        engine->Free(e.value.bytes);
        throw;
      }
      break;
  }
  return e;
}

}  // namespace

QORSettings::QORSettings(QORGlobals* engine, uint32_t kind) : QORPooled(engine, nullptr), kind_(kind), entries_(engine) {
  entries_.Reserve(32);
}

QORSettings::~QORSettings() = default;

void QORSettings::Validate(QORGlobals* engine) {
  SettingsEntry* e = entries_.Entries();
  for (uint32_t i = 0; i < entries_.Count(); ++i) {
    if (e[i].type == kSettingsTypeProfile && e[i].value.profile != nullptr) ValidateOwner(e[i].value.profile, engine);
    if (e[i].type == kSettingsTypeString && e[i].value.string != nullptr) ValidateOwner(e[i].value.string, engine);
  }
}

void QORSettings::DropReferences() { entries_.Clear(); }

void QORSettings::SetProfileEntry(uint32_t key, QORProfile* profile) {
  SettingsEntry e{key, kSettingsTypeProfile, {}, 0, 1};
  e.value.profile = profile;
  // The reference is taken before Set, because Set releases the old value first. Storing the
  // profile that is already under the key would otherwise risk dropping its last reference.
  if (profile != nullptr) profile->Reference();
  entries_.Set(e);
}

void QORSettings::SetStringEntry(uint32_t key, QORString* string) {
  SettingsEntry e{key, kSettingsTypeString, {}, 0, 1};
  e.value.string = string;
  if (string != nullptr) string->Reference();
  entries_.Set(e);
}

void QORSettings::SetU32Entry(uint32_t key, uint32_t value) {
  SettingsEntry e{key, kSettingsTypeU32, {}, 0, 1};
  e.value.u32 = value;
  entries_.Set(e);
}

// A null result with *missing false means the entry exists and stands for no profile: a null
// profile, a null string or code 0. A description or code that finds nothing throws instead.
QORProfile* QORSettings::GetProfileEntry(uint32_t key, bool* missing) {
  *missing = false;
  SettingsEntry* e = entries_.Find(key);
  if (e == nullptr) {
    *missing = true;
    return nullptr;
  }
  QORGlobals* engine = Owner();
  switch (e->type) {
    case kSettingsTypeProfile:
      // Only the stored profile gets its reference here; profiles found by description or code are
      // passed on as the lookup returns them.
      if (e->value.profile != nullptr) e->value.profile->Reference();
      return e->value.profile;
    case kSettingsTypeString: {
      if (e->value.string == nullptr) return nullptr;
      QORProfile* found = Database(engine)->FindByDescription(engine, e->value.string);
      if (found == nullptr) ThrowQORError(QOR_ERR_MISP);
      return found;
    }
    case kSettingsTypeU32: {
      if (e->value.u32 == 0) return nullptr;
      QORProfile* found = ProfileForCode(engine, e->value.u32);
      if (found == nullptr) ThrowQORError(QOR_ERR_UPRC);
      return found;
    }
    default:
      *missing = true;
      return nullptr;
  }
}

QORString* QORSettings::GetStringEntry(uint32_t key, bool* missing) {
  SettingsEntry* e = entries_.Find(key);
  *missing = e == nullptr || e->type != kSettingsTypeString;
  if (*missing) return nullptr;
  if (e->value.string != nullptr) e->value.string->Reference();
  return e->value.string;
}

uint32_t QORSettings::GetU32Entry(uint32_t key, bool* missing) {
  SettingsEntry* e = entries_.Find(key);
  *missing = e == nullptr || e->type != kSettingsTypeU32;
  return *missing ? 0 : e->value.u32;
}

void QORSettings::Load(const std::u16string& path) {
  QORGlobals* engine = Owner();
  QORFile file;
  file.OpenForRead(path);
  SettingsFileTable table(engine);
  table.Read(file);
  // A colour-settings file cannot be loaded into a proof-settings object or the other way round,
  // and this is settled before any value is read.
  if (table.Kind() != kind_) Invalid();
  // Read everything aside and merge only a file that read through.
  SettingsEntryList loaded(engine);
  // When two rows share a key, Set releases the earlier value and the later row wins.
  for (uint32_t i = 0; i < table.Count(); ++i) loaded.Set(ReadEntry(engine, file, table.Entry(i)));
  entries_.MergeFrom(loaded);
}

void QORSettings::Save(const std::u16string& path) {
  SettingsEntry* e = entries_.Entries();
  // This reorders the live list, which does no harm to lookups because Find scans it from the
  // start.
  std::sort(e, e + entries_.Count(), CompareEntriesForWriting);
  WriteSettingsFile(Owner(), path, kind_, e, entries_.Count());
}
