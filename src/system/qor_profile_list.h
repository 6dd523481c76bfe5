#pragma once
// Lists of installed profiles for the host's menus: the database entries of one purpose, or
// the profiles associated with a printer. A list is a snapshot holding the descriptions
// only; it stays valid when the database is refreshed or deleted.

#include <cstdint>

#include "runtime/qor_pooled.h"

class QORDatabase;
class QORString;
struct QORDatabaseEntry;

struct ProfileListItem {
  QORString* description;  // one reference held by the list
  uint32_t code;           // built-in profile code, 0 for a file
};

class QORProfileList : public QORPooled {
 public:
  // 'parm' when the items would not fit 4 GB; 'gen ' for an unknown kind.
  static QORProfileList* CreateFromDatabase(QORGlobals* engine, QORDatabase* database, uint32_t kind);
  // currentIndex: the position of the printer's current profile, or 0xFFFFFFFF.
  static QORProfileList* CreatePrinterList(QORGlobals* engine, QORDatabase* database, uint32_t* currentIndex,
                                           QORString* printer);
  ~QORProfileList() override;

  void Validate(QORGlobals* engine) override;
  void DropReferences() override;
  // The count, for ProfileListCount.
  uint32_t LeadingWord() const override { return count_; }

  uint32_t Count() const noexcept { return count_; }
  QORString* ItemDescription(uint32_t index) const noexcept { return items_[index].description; }
  uint32_t ItemCode(uint32_t index) const noexcept { return items_[index].code; }

 private:
  explicit QORProfileList(QORGlobals* engine) : QORPooled(engine, nullptr) {}
  void Reserve(uint64_t count);
  void Append(const QORDatabaseEntry& entry);
  void ReleaseItems() noexcept;

  uint32_t count_ = 0;
  uint32_t capacity_ = 0;
  ProfileListItem* items_ = nullptr;
};

// Whether an entry belongs to a list of the kind (an unknown kind: 'gen ').
bool MatchesListKind(const QORDatabaseEntry& entry, uint32_t kind, uint8_t impp);
