/*
 * Builds and holds the engine's table of profiles: accepted files from the folder scan, then the
 * built-in profiles, sorted and with duplicates marked. The scan signature must come first,
 * because its file count sizes the table that Build fills from the cache or a fresh scan. In a
 * scan each file becomes a scan record, which goes to the cache if one is kept and then into an
 * entry. Database builds on first use and RebuildDatabase on request, both under a busy mark on
 * the engine, and a failed build leaves no database behind.
 */
#include "system/qor_database.h"

#include <cstring>
#include <memory>
#include <new>

#include "platform/file_system.h"
#include "profile/builtin_profiles.h"
#include "profile/file_profile.h"
#include "profile/profile_query.h"
#include "profile/qor_profile.h"
#include "profile/text_tags.h"
#include "runtime/checked_multiply.h"
#include "runtime/pending_error_sort.h"
#include "runtime/qor_string.h"
#include "system/database_cache.h"
#include "system/profile_folder_scan.h"

namespace {

// Up to this size a profile's ID is worked out even if none is embedded and nobody asked for it,
// and it counts as usable. A larger file without an embedded ID has it worked out only on request,
// and its entry is not marked usable.
constexpr uint32_t kSmallProfileBytes = 8192;

void CopyDate(uint16_t out[6], const QORFileDate& date) {
  const uint16_t fields[6] = {date.year, date.month, date.day, date.hour, date.minute, date.second};
  std::memcpy(out, fields, sizeof fields);
}

// Marks the database of an engine as being built for the life of the scope, so that a host
// callback reaching back in cannot delete or rebuild it under the running build.
class BuildScope {
 public:
  // busy_ refers to the engine's own flag. A nested scope throws before it is constructed, so its
  // destructor does not run and the outer scope's mark survives.
  explicit BuildScope(QORGlobals* engine) : busy_(engine->DatabaseBusy()) {
    if (busy_) ThrowQORError(QOR_ERR_GEN);
    busy_ = 1;
  }
  ~BuildScope() { busy_ = 0; }
  BuildScope(const BuildScope&) = delete;
  BuildScope& operator=(const BuildScope&) = delete;

 private:
  uint8_t& busy_;
};

}  // namespace

QORDatabase::~QORDatabase() { FreeEntries(); }

QORDatabase* QORDatabase::Create(QORGlobals* engine, QORDatabaseProgress progress, void* refcon) {
  QORDatabase* database = new (engine) QORDatabase(engine);
  try {
    // Build reads scanCount_, so the signature has to be there first.
    database->ComputeSignature();
    database->Build(progress, refcon);
  } catch (...) {
    delete database;
    throw;
  }
  return database;
}

void QORDatabase::ComputeSignature() { ComputeScanSignature(Owner(), &scanCount_, &scanSignature_); }

void QORDatabase::Refresh(QORDatabaseProgress progress, void* refcon) {
  const uint32_t oldCount = scanCount_;
  const uint32_t oldSignature = scanSignature_;
  ComputeSignature();
  // Same count and same CRC of paths and dates: the present entries are kept and no profile is
  // opened.
  if (scanCount_ == oldCount && scanSignature_ == oldSignature) return;
  // Build overwrites entries_ without looking, so the old block has to go first. If Build then
  // throws, the old entries are gone and RebuildDatabase discards the whole object.
  FreeEntries();
  Build(progress, refcon);
}

// An ID of sixteen zero bytes is what MakeScanRecord leaves when it skips the calculation. An
// empty table gives true.
bool QORDatabase::AllEntriesHaveIDs() const noexcept {
  static const uint8_t kZero[16] = {};
  for (uint32_t i = 0; i < entryCount_; ++i)
    if (std::memcmp(entries_[i].id, kZero, 16) == 0) return false;
  return true;
}

void QORDatabase::FreeEntries() noexcept {
  if (entries_ == nullptr) return;
  // Runs to capacity_, not entryCount_, because Build constructs every slot, including those that
  // stay unfilled; these hold no description.
  for (uint32_t i = 0; i < capacity_; ++i) {
    if (entries_[i].description != nullptr) entries_[i].description->UnReference();
    entries_[i].~QORDatabaseEntry();
  }
  Owner()->Free(entries_);
  entries_ = nullptr;
  entryCount_ = 0;
  capacity_ = 0;
}

void QORDatabase::Build(QORDatabaseProgress progress, void* refcon) {
  QORGlobals* engine = Owner();
  // Summed in 64 bits, so the addition cannot wrap before the limit is tested. With 300 files and
  // 20 built-in profiles the table gets 320 slots.
  const uint64_t builtIns = uint64_t(RecommendedBuiltInProfileCount()) + OtherBuiltInProfileCount();
  const uint64_t count = uint64_t(scanCount_) + builtIns;
  uint64_t bytes = 0;
  if (count > UINT32_MAX || !CheckedMultiply(count, sizeof(QORDatabaseEntry), &bytes)) ThrowQORError(QOR_ERR_PARM);
  void* block = engine->Allocate(bytes);
  entries_ = static_cast<QORDatabaseEntry*>(block);
  capacity_ = uint32_t(count);
  for (uint32_t i = 0; i < capacity_; ++i) new (&entries_[i]) QORDatabaseEntry();
  entryCount_ = 0;

  // Files take at most scanCount_ slots, which leaves room for the built-in profiles appended
  // after them.
  ReadCacheOrScan(progress, refcon);
  for (uint32_t i = 0; i < RecommendedBuiltInProfileCount(); ++i) AppendBuiltIn(RecommendedBuiltInProfileCode(i), 1);
  for (uint32_t i = 0; i < OtherBuiltInProfileCount(); ++i) AppendBuiltIn(OtherBuiltInProfileCode(i), 0);
  SortAndMarkDuplicates();
}

void QORDatabase::AppendBuiltIn(uint32_t code, uint8_t recommended) {
  if (entryCount_ >= capacity_) ThrowQORError(QOR_ERR_PARM);
  MakeBuiltInEntry(entries_[entryCount_], Owner(), code, recommended);
  ++entryCount_;
}

void QORDatabase::SortAndMarkDuplicates() {
  QORGlobals* engine = Owner();
  if (entryCount_ < 2) return;
  // The first sort uses the plain comparison, which brings equal descriptions together within each
  // wcs group; the marking below looks only at the neighbour before.
  SortWithPendingError(engine, entries_, entryCount_, [](const QORDatabaseEntry& a, const QORDatabaseEntry& b) {
    return CompareDatabaseEntries(a, b, false);
  });
  // The first of a run stays unmarked. A built-in profile and two files dated 2021 and 2019 with
  // the same description and wcs flag sort in that order and get the marks 0, 1 and 1.
  for (uint32_t i = 1; i < entryCount_; ++i)
    entries_[i].duplicate = entries_[i].description->Equals(entries_[i - 1].description) ? 1 : 0;
  // Puts the entries into their final, collated order; the marks travel with them.
  SortWithPendingError(engine, entries_, entryCount_, [](const QORDatabaseEntry& a, const QORDatabaseEntry& b) {
    return CompareDatabaseEntries(a, b, true);
  });
}

void QORDatabase::AddScanRecord(const QORScanRecord& record) {
  // A file that appeared after the signature was taken is dropped without an error once the
  // counted slots are used up.
  if (entryCount_ >= scanCount_ || entryCount_ >= capacity_) return;
  // The version is tested before anything is taken, so a refused profile holds nothing.
  const uint32_t major = record.version >> 24;
  const QOROptions& options = Owner()->Options();
  // The major version is the top byte, so 0x04200000 gives 4. Major 3 is refused even when it lies
  // within the limits.
  if (major < options.minV || major > options.maxV || major == 3) ThrowQORError(QOR_ERR_UPRO);
  QORString* description = DescriptionFromTags(Owner(), record.text + record.descOffset, record.text + record.dscmOffset,
                                                record.descSize, record.dscmSize, record.platform);
  QORDatabaseEntry& e = entries_[entryCount_];
  // The description's reference belongs to this function until the entry takes it further down, so
  // a failed path copy has to give it back. The count is raised last, so a half-filled entry is
  // never counted.
  try {
    e.path = record.path;
  } catch (...) {
    description->UnReference();
    throw;
  }
  e.engine = Owner();
  e.code = 0;
  std::memcpy(e.fileDate, record.fileDate, sizeof e.fileDate);
  e.recommended = record.recommended != 0;
  e.mpProfiles = record.mpProfiles != 0;
  e.wcs = record.wcs != 0;
  e.deviceClass = record.deviceClass;
  e.space = record.space;
  e.pcs = record.pcs;
  e.technology = record.technology;
  std::memcpy(e.profileDate, record.profileDate, sizeof e.profileDate);
  e.input = record.input != 0;
  e.output = record.output != 0;
  e.overRange = record.overRange != 0;
  e.valid = record.valid != 0;
  std::memcpy(e.id, record.id, 16);
  e.idUsable = record.hasEmbeddedID != 0 || record.profileSize <= kSmallProfileBytes;
  e.description = description;
  e.duplicate = 0;
  ++entryCount_;
}

void MakeScanRecord(QORScanRecord& record, QORGlobals* engine, const std::u16string& path, const QORFileDate& date,
                    uint8_t recommended, uint8_t mpProfiles) {
  record.path = path;
  CopyDate(record.fileDate, date);
  record.recommended = recommended;
  record.mpProfiles = mpProfiles;
  // The holder releases the profile on every way out, including the errors thrown below.
  QORRef<QORProfile> profile(MakeFileProfile(engine, path));
  QORProfile* p = profile.Get();
  const ProfileHeaderRecord& h = p->Header();
  record.profileSize = h.size;
  record.version = h.version;
  record.deviceClass = h.deviceClass;
  record.space = h.colorSpace;
  record.pcs = h.pcs;
  record.platform = h.platform;
  p->LatestDate(record.profileDate);
  record.wcs = p->TagSize(QOR_FOURCC('M', 'S', '0', '0')) != 0 || p->TagSize(QOR_FOURCC('d', 'e', 's', 'x')) != 0;

  const uint32_t desc = QOR_FOURCC('d', 'e', 's', 'c');
  const uint32_t dscm = QOR_FOURCC('d', 's', 'c', 'm');
  const uint32_t descSize = p->TagSize(desc);
  // The 'desc' and 'dscm' tags share one text area, the second right behind the first: sizes 100
  // and 50 put 'dscm' at offset 100. A missing or empty 'desc' is an error, while 'dscm' may be
  // missing.
  if (descSize < 1 || descSize > kScanTextBytes) ThrowQORError(QOR_ERR_BPRO);
  const uint32_t dscmSize = p->TagSize(dscm);
  // descSize is already known to fit, so the subtraction cannot wrap, whereas a sum of the two
  // sizes could.
  if (dscmSize > kScanTextBytes - descSize) ThrowQORError(QOR_ERR_BPRO);
  p->ReadData(p->TagOffset(desc), descSize, record.text);
  if (dscmSize != 0) p->ReadData(p->TagOffset(dscm), dscmSize, record.text + descSize);
  record.descSize = descSize;
  record.descOffset = 0;
  record.dscmSize = dscmSize;
  record.dscmOffset = descSize;

  record.technology = p->Technology();
  record.input = p->InputCapable();
  record.output = p->OutputCapable();
  record.overRange = p->IsOverRange();
  record.valid = 1;
  record.hasEmbeddedID = p->HasEmbeddedID();
  if (!record.hasEmbeddedID && h.size > kSmallProfileBytes && !engine->IdentifiersWanted())
    std::memset(record.id, 0, 16);
  else
    p->ID(record.id);
}

void MakeBuiltInEntry(QORDatabaseEntry& entry, QORGlobals* engine, uint32_t code, uint8_t recommended) {
  entry.engine = engine;
  entry.code = code;
  entry.path.clear();
  entry.recommended = recommended;
  entry.mpProfiles = 0;
  QORRef<QORProfile> profile(BuiltInProfile(engine, code));
  // The catalogue returns null for a code it does not have.
  if (profile.Get() == nullptr) ThrowQORError(QOR_ERR_UPRC);
  QORProfile* p = profile.Get();
  entry.wcs = p->TagSize(QOR_FOURCC('M', 'S', '0', '0')) != 0;
  // Held locally until the last line, so that a failure in between leaves no reference in the
  // entry.
  QORRef<QORString> description(p->Description());
  const ProfileHeaderRecord& h = p->Header();
  entry.deviceClass = h.deviceClass;
  entry.space = h.colorSpace;
  entry.pcs = h.pcs;
  entry.technology = p->Technology();
  entry.input = p->InputCapable();
  entry.output = p->OutputCapable();
  entry.overRange = p->IsOverRange();
  entry.valid = 1;
  p->ID(entry.id);
  entry.idUsable = 1;
  entry.description = description.Release();
}

// Entries without the wcs flag come first, then the description decides. With collate off the
// order serves to find duplicates, with collate on it is the final one.
int CompareDatabaseEntries(const QORDatabaseEntry& a, const QORDatabaseEntry& b, bool collate) {
  if (a.wcs != b.wcs) return a.wcs ? 1 : -1;
  int c = collate ? a.description->Collate(b.description) : a.description->Compare(b.description);
  if (c != 0) return c < 0 ? -1 : 1;
  if (a.IsBuiltIn() != b.IsBuiltIn()) return a.IsBuiltIn() ? -1 : 1;
  // Built-in entries carry no path or file date, so two with the same description count as equal.
  if (a.IsBuiltIn()) return 0;
  // Later dates first.
  c = CompareDateTime(a.profileDate, b.profileDate);
  if (c != 0) return c > 0 ? -1 : 1;
  c = CompareDateTime(a.fileDate, b.fileDate);
  if (c != 0) return c > 0 ? -1 : 1;
  if (a.recommended != b.recommended) return a.recommended ? -1 : 1;
  // The path is the last resort, so files alike in all else still get a fixed order that does not
  // depend on the scan.
  const std::string pa = platform::ToSystemPath(a.path);
  const std::string pb = platform::ToSystemPath(b.path);
  c = pa.compare(pb);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

namespace {

struct ScanContext {
  QORDatabase* database;
  QORDatabaseProgress progress;
  void* refcon;
  // Null when no cache is being written.
  std::string* cache;
  uint32_t index;
  // One record, overwritten for each file.
  QORScanRecord* record;
};

// These two codes end the whole scan; others cost only the file at hand.
bool PassesScan(uint32_t code) { return code == QOR_ERR_MEMF || code == QOR_ERR_STKF; }

void OnScannedFile(void* context, const std::u16string& path, const QORFileDate& date, uint8_t recommended,
                   uint8_t mpProfiles) {
  auto* c = static_cast<ScanContext*>(context);
  if (c->progress != nullptr) {
    const uint32_t go = c->progress(c->index, c->database->ScanCount(), c->refcon);
    ++c->index;
    // Thrown outside the try blocks below, which would otherwise swallow it and go on with the
    // next file.
    if (go == 0) ThrowQORError(QOR_ERR_ABRT);
  }
  QORScanRecord& record = *c->record;
  try {
    MakeScanRecord(record, c->database->Owner(), path, date, recommended, mpProfiles);
  } catch (const QORException& e) {
    // A file that fails still gets a place in the cache, even when its error goes on to end the
    // scan.
    if (c->cache != nullptr) AppendNullRecord(*c->cache);
    if (PassesScan(e.Code())) throw;
    return;
  }
  // Written before the entry is tried, so a profile refused by the version limits is in the cache
  // all the same.
  if (c->cache != nullptr) AppendScanRecord(record, *c->cache);
  try {
    c->database->AddScanRecord(record);
  } catch (const QORException& e) {
    if (PassesScan(e.Code())) throw;
  }
}

}  // namespace

void ScanIntoDatabase(QORDatabase* database, QORDatabaseProgress progress, void* refcon, std::string* cache) {
  // Kept on the heap because the record carries its whole text area with it.
  auto record = std::make_unique<QORScanRecord>();
  ScanContext context{database, progress, refcon, cache, 0, record.get()};
  ScanProfileFolders(database->Owner(), &OnScannedFile, &context);
}

QORDatabase* Database(QORGlobals* engine) {
  // Refused even when a database exists, since a running rebuild may have freed its entries.
  if (engine->DatabaseBusy()) ThrowQORError(QOR_ERR_GEN);
  QORRoot*& slot = engine->DatabaseSlot();
  if (slot == nullptr) {
    BuildScope scope(engine);
    QORDatabase* made = QORDatabase::Create(engine, nullptr, nullptr);
    // Filled only after Create has succeeded; after a failure the slot stays null and the next
    // call tries again.
    slot = made;
  }
  return static_cast<QORDatabase*>(slot);
}

void RebuildDatabase(QORGlobals* engine, QORDatabaseProgress progress, void* refcon) {
  BuildScope scope(engine);
  QORRoot*& slot = engine->DatabaseSlot();
  if (slot == nullptr) {
    QORDatabase* made = QORDatabase::Create(engine, progress, refcon);
    slot = made;
    return;
  }
  try {
    static_cast<QORDatabase*>(slot)->Refresh(progress, refcon);
  } catch (...) {
    // Refresh may have failed with the table empty or half built, so the database is deleted and
    // the next Database call builds a new one.
    engine->DeleteDatabase();
    throw;
  }
}

void DeleteDatabaseIfIdle(QORGlobals* engine) {
  // Keeps a progress callback from deleting the database whose build is calling it.
  if (engine->DatabaseBusy()) ThrowQORError(QOR_ERR_GEN);
  engine->DeleteDatabase();
}
