/*
 * Builds a preset list by walking the preset folders of one kind, reading a summary of every
 * settings file found, and then ordering and thinning the result. Fill walks the folders through
 * Scan and ReadItem, which append items to a growing array in engine memory. Each item owns its
 * path block and one name reference, and both are given up together wherever an item is dropped.
 * Duplicates are first marked in the items and then squeezed out by RemoveMarked, so marking has
 * to come before removal.
 */
#include "system/qor_preset_list.h"

#include <cstring>

#include "profile/profile_query.h"
#include "runtime/file_paths.h"
#include "runtime/folder_walker.h"
#include "runtime/qor_globals.h"
#include "runtime/qor_ref.h"
#include "runtime/qor_string.h"
#include "system/preset_folders.h"
#include "system/settings_file.h"

namespace {

// The folders a list of each kind scans, in order.
struct PresetFolderRow {
  uint32_t listKind;
  uint32_t folderKind;
  uint8_t perUser;
};

// The recommended list also takes in the per-user colour folder, which is why subtracting that
// list from the "other" list removes per-user names too.
constexpr PresetFolderRow kFolderRows[] = {
    {kPresetKindColor, kPresetKindColor, 1},       {kPresetKindColor, kPresetKindColor, 0},
    {kPresetKindProof, kPresetKindProof, 1},       {kPresetKindProof, kPresetKindProof, 0},
    {kPresetKindRecommended, kPresetKindRecommended, 0}, {kPresetKindRecommended, kPresetKindColor, 1},
    {kPresetKindOther, kPresetKindOther, 0},
};

// The recommended and "other" lists hold colour settings files, so just the proof list expects a
// different kind inside the file.
uint32_t FileKindOf(uint32_t listKind) noexcept { return listKind == kPresetKindProof ? kPresetKindProof : kPresetKindColor; }

QORString* NameFromFileName(QORGlobals* engine, const std::u16string& path) {
  std::u16string name;
  if (HasExtension(path, "CSF") || HasExtension(path, "PSF"))
    GetFileBaseName(path, name);
  else
    GetFileNamePart(path, name);
  return MakeStringFromUnicode(engine, name.c_str(), nullptr);
}

// Stable insertion sort: lists are short, and an inconsistent host collation can never make
// it step outside the array.
template <class Less>
void SortItems(PresetItem* items, uint32_t count, Less&& less) {
  for (uint32_t i = 1; i < count; ++i) {
    PresetItem moving = items[i];
    uint32_t j = i;
    // The shifting leaves a gap that still holds a copy of its neighbour. If the comparison
    // throws, the moving item must fill that gap, or one item would be lost and another released
    // twice.
    try {
      while (j > 0 && less(moving, items[j - 1])) {
        items[j] = items[j - 1];
        --j;
      }
    } catch (...) {
      items[j] = moving;
      throw;
    }
    items[j] = moving;
  }
}

// Orders files of one name so that the one to keep comes first: with dates in 2003 and 2005, the
// 2005 file leads, and equal dates fall back to the lower rank.
bool ByName(const PresetItem& a, const PresetItem& b) {
  if (int32_t c = a.name->Compare(b.name)) return c < 0;
  if (int c = CompareDateTime(a.date, b.date)) return c > 0;  // the later file first
  return a.rank < b.rank;
}

}  // namespace

QORString* PresetDisplayName(QORGlobals* engine, const std::u16string& path, uint16_t date[6], uint32_t* kind) {
  if (QORString* name = ReadSettingsFileSummary(engine, path, date, kind)) return name;
  return NameFromFileName(engine, path);
}

// The subtraction runs last because it compares names of an already thinned list; on failure the
// one reference held here is given back, which destroys the list.
QORPresetList* QORPresetList::Create(QORGlobals* engine, uint32_t kind) {
  QORPresetList* list = new (engine) QORPresetList(engine, kind);
  try {
    list->Fill();
    list->SortAndRemoveDuplicates();
    if (kind == kPresetKindOther) list->SubtractRecommended();
  } catch (...) {
    list->UnReference();
    throw;
  }
  return list;
}

QORPresetList::QORPresetList(QORGlobals* engine, uint32_t kind) : QORPooled(engine, nullptr), kind_(kind) {
  items_ = static_cast<PresetItem*>(engine->Allocate(16 * sizeof(PresetItem)));
  capacity_ = 16;
}

QORPresetList::~QORPresetList() {
  ReleaseItems();
  Owner()->Free(items_);
}

void QORPresetList::Validate(QORGlobals* engine) {
  for (uint32_t i = 0; i < count_; ++i) ValidateOwner(items_[i].name, engine);
}

// The array itself stays allocated and the count becomes 0, so the destructor's second release
// finds nothing and then frees the block.
void QORPresetList::DropReferences() { ReleaseItems(); }

void QORPresetList::ReleaseItems() noexcept {
  for (uint32_t i = 0; i < count_; ++i) {
    items_[i].name->UnReference();
    Owner()->Free(items_[i].path);
  }
  count_ = 0;
}

void QORPresetList::Fill() {
  // One visited set serves all rows, so a folder reached by two routes is read once.
  VisitedFolders visited(Owner());
  for (const PresetFolderRow& row : kFolderRows) {
    if (row.listKind != kind_) continue;
    std::u16string folder;
    if (GetPresetFolder(folder, row.folderKind, 0, row.perUser)) Scan(visited, folder, kind_ == kPresetKindOther);
  }
}

void QORPresetList::Scan(VisitedFolders& visited, const std::u16string& folder, bool skipRecommended) {
  // Insert reports a folder seen before, which also ends the recursion when shortcuts lead back to
  // a parent.
  if (visited.Insert(folder)) return;
  std::u16string recommended;
  if (skipRecommended && !GetPresetFolder(recommended, kPresetKindRecommended, 0, 0)) recommended.clear();
  const char* extension = kind_ == kPresetKindProof ? "PSF" : "CSF";
  const uint32_t rank = PresetLocationRank(folder);
  FolderWalker walker(folder);
  std::u16string entry, target;
  uint8_t isShortcut = 0, isFolder = 0;
  uint32_t fileType = 0;
  while (walker.Next(entry, target, isShortcut, isFolder, fileType, nullptr)) {
    if (isFolder) {
      if (skipRecommended && !recommended.empty() && target == recommended) continue;
      // Passing false limits the recommended-folder exclusion to the direct children of the
      // starting folder.
      Scan(visited, target, false);
    } else if (HasExtension(entry, extension)) {
      ReadItem(target, rank);
    }
  }
}

void QORPresetList::ReadItem(const std::u16string& path, uint32_t rank) {
  QORGlobals* engine = Owner();
  PresetItem item{};
  item.rank = rank;
  uint32_t kind = 0;
  try {
    // The reference holder releases the name on every early exit; it lets go only after the item
    // is stored, when the list becomes the owner.
    QORRef<QORString> name(ReadSettingsFileSummary(engine, path, item.date, &kind));
    // The throw is caught below, so a file of another kind is skipped rather than failing the
    // list.
    if (kind != FileKindOf(kind_)) ThrowQORError(QOR_ERR_ISET);
    if (name.Get() == nullptr) name.Reset(NameFromFileName(engine, path));
    const uint64_t bytes = (uint64_t(path.size()) + 1) * sizeof(char16_t);
    item.path = static_cast<char16_t*>(engine->Allocate(bytes));
    std::memcpy(item.path, path.c_str(), bytes);
    item.name = name.Get();
    try {
      AppendItem(item);
    } catch (...) {
      engine->Free(item.path);
      throw;
    }
    name.Release();
  } catch (const QORException& e) {
    // An unreadable, foreign or broken file is left out; only running out of memory fails the list.
    if (e.Code() == QOR_ERR_MEMF) throw;
  }
}

void QORPresetList::AppendItem(const PresetItem& item) {
  if (count_ == capacity_) {
    // Capacity doubles, from 16 to 32 and so on, computed in 64 bits so the size check cannot
    // wrap. The old block is freed after the copy, so a failed allocation leaves the list intact.
    const uint64_t capacity = uint64_t(capacity_) * 2;
    if (capacity * sizeof(PresetItem) > UINT32_MAX) ThrowQORError(QOR_ERR_MEMF);
    auto* grown = static_cast<PresetItem*>(Owner()->Allocate(capacity * sizeof(PresetItem)));
    std::memcpy(grown, items_, count_ * sizeof(PresetItem));
    Owner()->Free(items_);
    items_ = grown;
    capacity_ = uint32_t(capacity);
  }
  items_[count_++] = item;
}

void QORPresetList::RemoveMarked() noexcept {
  uint32_t kept = 0;
  for (uint32_t i = 0; i < count_; ++i) {
    if (items_[i].duplicate) {
      items_[i].name->UnReference();
      Owner()->Free(items_[i].path);
    } else {
      items_[kept++] = items_[i];
    }
  }
  count_ = kept;
}

void QORPresetList::SortAndRemoveDuplicates() {
  SortItems(items_, count_, ByName);
  // Equal names are neighbours after the sort, so A (2005), A (2003), B gets the marks 0, 1, 0 and
  // the older A goes.
  for (uint32_t i = 1; i < count_; ++i) items_[i].duplicate = items_[i].name->Equals(items_[i - 1].name);
  RemoveMarked();
  // The name order served the duplicate search alone; this second sort gives the order the list is
  // shown in.
  SortItems(items_, count_, [](const PresetItem& a, const PresetItem& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    return a.name->Collate(b.name) < 0;
  });
}

void QORPresetList::SubtractRecommended() {
  // A temporary recommended list is filled here and released on return; its names are compared,
  // never moved into this list.
  QORRef<QORPresetList> recommended(new (Owner()) QORPresetList(Owner(), kPresetKindRecommended));
  recommended->Fill();
  recommended->SortAndRemoveDuplicates();
  if (recommended->Count() == 0) return;
  for (uint32_t i = 0; i < count_; ++i)
    for (uint32_t j = 0; j < recommended->Count() && !items_[i].duplicate; ++j)
      items_[i].duplicate = items_[i].name->Equals(recommended->Item(j).name);
  RemoveMarked();
}
