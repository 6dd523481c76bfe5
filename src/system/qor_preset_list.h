#pragma once
// A preset list: a sorted snapshot, one file per name, of the settings files of one kind in
// the per-user and common preset folders, each with its path and display name.

#include <cstdint>
#include <string>

#include "runtime/qor_pooled.h"

class QORString;
class VisitedFolders;

struct PresetItem {
  char16_t* path;   // engine memory
  QORString* name;  // one reference
  uint16_t date[6];  // the time of writing the file holds; zero for a version 1 file
  uint32_t rank;     // PresetLocationRank
  uint8_t duplicate;
};

class QORPresetList : public QORPooled {
 public:
  // Filled, sorted and de-duplicated ('TsCO' without the recommended names); a failure
  // destroys the list and passes on.
  static QORPresetList* Create(QORGlobals* engine, uint32_t kind);

  QORPresetList(QORGlobals* engine, uint32_t kind);
  ~QORPresetList() override;

  void Validate(QORGlobals* engine) override;
  void DropReferences() override;

  uint32_t Kind() const noexcept { return kind_; }
  uint32_t Count() const noexcept { return count_; }
  const PresetItem& Item(uint32_t index) const noexcept { return items_[index]; }

  // Scans the folders of the list's kind (never creating them).
  void Fill();
  // Of several files with one name keeps the newest, then the lowest rank; orders the rest
  // by rank, then by the host's collation of the names.
  void SortAndRemoveDuplicates();
  // Drops every item whose name a recommended or per-user settings file also has.
  void SubtractRecommended();

 private:
  void Scan(VisitedFolders& visited, const std::u16string& folder, bool skipRecommended);
  void ReadItem(const std::u16string& path, uint32_t rank);
  void AppendItem(const PresetItem& item);
  void RemoveMarked() noexcept;
  void ReleaseItems() noexcept;

  uint32_t kind_;
  uint32_t count_ = 0;
  uint32_t capacity_ = 0;
  PresetItem* items_ = nullptr;
};

// The name a settings file is offered under: its 'name' entry, else its file name (without
// the extension "CSF" or "PSF"). Date and kind as ReadSettingsFileSummary gives them; errors
// of reading the file pass on.
QORString* PresetDisplayName(QORGlobals* engine, const std::u16string& path, uint16_t date[6], uint32_t* kind);
