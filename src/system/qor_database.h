#pragma once
// The database of installed profiles, owned by the engine: every profile file the folder
// scan finds plus the built-in profiles, each entry holding what the lists and look-ups need
// without opening the profile again. An unchanged file set is read back from the cache file.

#include <cstdint>
#include <string>

#include "qor/interface2.h"
#include "runtime/qor_file.h"
#include "runtime/qor_globals.h"
#include "runtime/qor_root.h"

class QORProfile;
class QORString;

// Progress of a building scan: (index from 0, total files, refcon); 0 aborts with 'abrt'.
using QORDatabaseProgress = QORDatabaseProgressProc;

inline constexpr uint32_t kScanTextBytes = 24576;

struct QORDatabaseEntry {
  QORGlobals* engine = nullptr;
  uint32_t code = 0;  // built-in code; 0 for a file
  std::u16string path;
  uint16_t fileDate[6] = {};
  uint8_t recommended = 0;
  uint8_t mpProfiles = 0;
  uint8_t wcs = 0;
  uint32_t deviceClass = 0;
  uint32_t space = 0;
  uint32_t pcs = 0;
  uint32_t technology = 0;
  uint16_t profileDate[6] = {};
  uint8_t input = 0;
  uint8_t output = 0;
  uint8_t overRange = 0;
  uint8_t valid = 0;
  QORString* description = nullptr;  // one reference held
  uint8_t id[16] = {};
  uint8_t idUsable = 0;
  uint8_t duplicate = 0;

  bool IsBuiltIn() const noexcept { return code != 0; }
};

// The summary of one scanned profile file, the unit of the cache file.
struct QORScanRecord {
  std::u16string path;
  uint16_t fileDate[6] = {};
  uint32_t recommended = 0;
  uint32_t mpProfiles = 0;
  uint32_t wcs = 0;
  uint32_t profileSize = 0;
  uint32_t version = 0;
  uint32_t deviceClass = 0;
  uint32_t space = 0;
  uint32_t pcs = 0;
  uint32_t technology = 0;
  uint16_t profileDate[6] = {};
  uint32_t platform = 0;
  uint32_t input = 0;
  uint32_t output = 0;
  uint32_t overRange = 0;
  uint32_t valid = 0;
  uint32_t hasEmbeddedID = 0;
  uint8_t id[16] = {};
  uint32_t descSize = 0;
  uint32_t descOffset = 0;
  uint32_t dscmSize = 0;
  uint32_t dscmOffset = 0;
  uint8_t text[kScanTextBytes];
};

class QORDatabase : public QORRoot {
 public:
  ~QORDatabase() override;

  // Computes the scan signature and builds the entries; a failed build destroys the half-made
  // database and passes the failure on.
  static QORDatabase* Create(QORGlobals* engine, QORDatabaseProgress progress, void* refcon);
  // Rebuilds the entries only when the file count or the signature changed.
  void Refresh(QORDatabaseProgress progress, void* refcon);

  bool AllEntriesHaveIDs() const noexcept;
  // Look-ups in database order: a profile with one reference, or null. By ID: usable IDs of
  // entries that are no duplicates first, then duplicates, then every ID. By description:
  // entries that are no duplicates, by equal text, then (for a description without Unicode
  // text) by equal ASCII text or Unicode text equal to its ASCII text.
  QORProfile* FindByID(QORGlobals* engine, const uint8_t id[16]) const;
  QORProfile* FindByDescription(QORGlobals* engine, QORString* description) const;
  void FreeEntries() noexcept;
  void ComputeSignature();
  // Appends an entry made from a record; 'uPro' for a refused version.
  void AddScanRecord(const QORScanRecord& record);

  uint32_t ScanCount() const noexcept { return scanCount_; }
  uint32_t ScanSignature() const noexcept { return scanSignature_; }
  uint32_t EntryCount() const noexcept { return entryCount_; }
  const QORDatabaseEntry& Entry(uint32_t index) const noexcept { return entries_[index]; }

  // The cache file (system/database_cache.cpp).
  void ReadCacheOrScan(QORDatabaseProgress progress, void* refcon);

 private:
  explicit QORDatabase(QORGlobals* engine) : QORRoot(engine) {}
  void Build(QORDatabaseProgress progress, void* refcon);
  void AppendBuiltIn(uint32_t code, uint8_t recommended);
  void SortAndMarkDuplicates();

  uint32_t scanCount_ = 0;
  uint32_t scanSignature_ = 0;
  uint32_t entryCount_ = 0;
  uint32_t capacity_ = 0;
  QORDatabaseEntry* entries_ = nullptr;

};

// The building scan: every profile file made into a record, appended to the cache bytes when
// they are given, and added to the database.
void ScanIntoDatabase(QORDatabase* database, QORDatabaseProgress progress, void* refcon, std::string* cache);

// Fills a record from the file; the errors of opening and parsing pass on.
void MakeScanRecord(QORScanRecord& record, QORGlobals* engine, const std::u16string& path, const QORFileDate& date,
                    uint8_t recommended, uint8_t mpProfiles);
void MakeBuiltInEntry(QORDatabaseEntry& entry, QORGlobals* engine, uint32_t code, uint8_t recommended);
int CompareDatabaseEntries(const QORDatabaseEntry& a, const QORDatabaseEntry& b, bool collate);

// The engine's database, made on first use (no progress callback). While a build runs (a
// host progress callback calling back in), 'gen '.
QORDatabase* Database(QORGlobals* engine);
// Makes the database, or refreshes the one there; a failed refresh deletes it and passes the
// failure on.
void RebuildDatabase(QORGlobals* engine, QORDatabaseProgress progress, void* refcon);
// Deletes the database unless a build is running ('gen ' then).
void DeleteDatabaseIfIdle(QORGlobals* engine);
