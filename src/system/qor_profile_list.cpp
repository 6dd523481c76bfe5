/*
 * Selects database entries for a menu and keeps a reference to each chosen description together
 * with its built-in code. Lists by purpose are driven by a table: MatchesListKind finds the row of
 * the requested kind and applies its tests to one entry. Printer lists instead match the file
 * names the platform associates with a printer against the paths in the database, then sort by
 * description. Both routes reserve the item array once, before any Append, and release the
 * half-made list if something throws.
 */
#include "system/qor_profile_list.h"

#include "platform/printer_profiles.h"
#include "runtime/file_paths.h"
#include "runtime/path_conversion.h"
#include "runtime/pending_error_sort.h"
#include "runtime/qor_string.h"
#include "system/qor_database.h"

namespace {

constexpr uint32_t F(const char (&s)[5]) { return QOR_FOURCC(s[0], s[1], s[2], s[3]); }

enum : uint8_t { kAnyPCS, kConnectionPCS, kPCSField };
enum : uint8_t { kAnyTech, kTechIs, kTechNoneOrPhotoCD };
// An entry's overRange flag is compared against these values; the negative one switches the test
// off.
enum : int8_t { kEitherRange = -1, kNotOverRange = 0, kOverRange = 1 };
// A space of 0 stands for 'XYZ ' or 'Lab '.
constexpr uint32_t kConnectionSpace = 0;

// A row is a set of conditions that must all hold for an entry to belong to the kind. Zero in
// deviceClass, input, output, recommended, mpGate or notKind means that condition is not applied.
struct KindRow {
  uint32_t kind;
  uint32_t space;
  uint8_t pcsTest;
  uint32_t pcsField;
  uint32_t deviceClass;  // 0: any
  uint8_t techTest;
  uint32_t technology;
  uint8_t input;
  uint8_t output;
  int8_t overRange;
  uint8_t recommended;  // only recommended entries
  uint8_t mpGate;       // MPProfiles entries only while 'impp' is set
  // The kind named here must have no notKind of its own, as in the present table, so the recursion
  // in MatchesListKind stops after one level; a cycle would never end.
  uint32_t notKind;     // the entry must fail this kind; 0: no such test
};

#define ROW_PCS(kind, space, in, out, range, rec, m, notKind) \
  {F(kind), F(space), kConnectionPCS, 0, 0, kAnyTech, 0, in, out, range, rec, m, notKind}

// RowOf takes the first row with a matching kind, so each kind needs a single row. The position of
// a row has no effect on the order of a list.
constexpr KindRow kKinds[] = {
    ROW_PCS("rStd", "RGB ", 1, 1, kEitherRange, 1, 0, 0),
    ROW_PCS("rSti", "RGB ", 1, 1, kOverRange, 1, 0, 0),
    ROW_PCS("rSto", "RGB ", 1, 1, kNotOverRange, 1, 0, 0),
    ROW_PCS("rInp", "RGB ", 1, 0, kEitherRange, 0, 1, F("rStd")),
    ROW_PCS("rIni", "RGB ", 1, 0, kOverRange, 0, 1, F("rStd")),
    ROW_PCS("rIno", "RGB ", 1, 0, kNotOverRange, 0, 1, F("rStd")),
    ROW_PCS("rOut", "RGB ", 1, 1, kEitherRange, 0, 1, F("rStd")),
    ROW_PCS("rOui", "RGB ", 1, 1, kOverRange, 0, 1, F("rStd")),
    ROW_PCS("rOuo", "RGB ", 1, 1, kNotOverRange, 0, 1, F("rStd")),
    ROW_PCS("gStd", "GRAY", 1, 1, kEitherRange, 1, 0, 0),
    ROW_PCS("gInp", "GRAY", 1, 0, kEitherRange, 0, 1, F("gStd")),
    ROW_PCS("gOut", "GRAY", 1, 1, kEitherRange, 0, 1, F("gStd")),
    {F("dStd"), F("GRAY"), kConnectionPCS, 0, F("prtr"), kAnyTech, 0, 1, 1, kEitherRange, 1, 0, 0},
    {F("dOth"), F("GRAY"), kConnectionPCS, 0, F("prtr"), kAnyTech, 0, 1, 1, kEitherRange, 0, 1, F("dStd")},
    ROW_PCS("cStd", "CMYK", 1, 1, kEitherRange, 1, 0, 0),
    ROW_PCS("cSIn", "CMYK", 1, 0, kEitherRange, 1, 0, 0),
    ROW_PCS("cInp", "CMYK", 1, 0, kEitherRange, 0, 1, F("cSIn")),
    ROW_PCS("cOut", "CMYK", 1, 1, kEitherRange, 0, 1, F("cStd")),
    {F("iYCC"), F("3CLR"), kConnectionPCS, 0, 0, kTechNoneOrPhotoCD, 0, 1, 0, kEitherRange, 0, 1, 0},
    {F("mpci"), F("RGB "), kConnectionPCS, 0, 0, kTechIs, F("dmpc"), 1, 0, kEitherRange, 0, 0, F("rStd")},
    {F("mpco"), F("RGB "), kConnectionPCS, 0, 0, kTechIs, F("dmpc"), 1, 1, kEitherRange, 0, 0, F("rStd")},
    {F("mfri"), F("RGB "), kConnectionPCS, 0, 0, kTechIs, F("mpfr"), 1, 0, kEitherRange, 0, 0, F("rStd")},
    {F("mfsi"), F("RGB "), kConnectionPCS, 0, 0, kTechIs, F("mpfs"), 1, 0, kEitherRange, 0, 0, F("rStd")},
    {F("mfso"), F("RGB "), kConnectionPCS, 0, 0, kTechIs, F("mpfs"), 1, 1, kEitherRange, 0, 0, F("rStd")},
    {F("dlRR"), F("RGB "), kPCSField, F("RGB "), F("link"), kAnyTech, 0, 0, 0, kEitherRange, 0, 1, 0},
    {F("dlCC"), F("CMYK"), kPCSField, F("CMYK"), F("link"), kAnyTech, 0, 0, 0, kEitherRange, 0, 1, 0},
    ROW_PCS("2Out", "2CLR", 1, 1, kEitherRange, 0, 1, 0),
    ROW_PCS("3Out", "3CLR", 1, 1, kEitherRange, 0, 1, 0),
    ROW_PCS("4Out", "4CLR", 1, 1, kEitherRange, 0, 1, 0),
    ROW_PCS("5Out", "5CLR", 1, 1, kEitherRange, 0, 1, 0),
    ROW_PCS("6Out", "6CLR", 1, 1, kEitherRange, 0, 1, 0),
    ROW_PCS("7Out", "7CLR", 1, 1, kEitherRange, 0, 1, 0),
    ROW_PCS("8Out", "8CLR", 1, 1, kEitherRange, 0, 1, 0),
    {F("abst"), kConnectionSpace, kConnectionPCS, 0, F("abst"), kAnyTech, 0, 0, 0, kEitherRange, 0, 1, 0},
};

#undef ROW_PCS

bool IsConnectionSpace(uint32_t space) { return space == F("XYZ ") || space == F("Lab "); }

const KindRow& RowOf(uint32_t kind) {
  for (const KindRow& row : kKinds)
    if (row.kind == kind) return row;
  // Reached when no row carries the kind, so a new list kind has to be added to the table before
  // it is requested.
  ThrowQORError(QOR_ERR_GEN);
}

}  // namespace

// Duplicates are refused before the row is looked up, so they appear in no list by purpose. The
// cheap field tests then run in turn, and the recursive exclusion comes last.
bool MatchesListKind(const QORDatabaseEntry& e, uint32_t kind, uint8_t impp) {
  if (e.duplicate) return false;
  const KindRow& row = RowOf(kind);
  // For 'abst' the row's space is 0, so an entry in either connection space passes; other rows
  // need the exact space.
  if (row.space == kConnectionSpace ? !IsConnectionSpace(e.space) : e.space != row.space) return false;
  if (row.pcsTest == kConnectionPCS && !IsConnectionSpace(e.pcs)) return false;
  if (row.pcsTest == kPCSField && e.pcs != row.pcsField) return false;
  if (row.deviceClass != 0 && e.deviceClass != row.deviceClass) return false;
  if (row.techTest == kTechIs && e.technology != row.technology) return false;
  if (row.techTest == kTechNoneOrPhotoCD && e.technology != 0 && e.technology != F("KPCD")) return false;
  if (row.input && !e.input) return false;
  if (row.output && !e.output) return false;
  // For 'rIno' the row asks for kNotOverRange, so an entry with overRange 1 gives true against
  // false and is refused; for 'rStd' the value is -1 and the flag is ignored.
  if (row.overRange != kEitherRange && (e.overRange != 0) != (row.overRange == kOverRange)) return false;
  if (row.recommended && !e.recommended) return false;
  // These entries are hidden while the option is off, except from the rows whose gate is 0, such
  // as 'mpco'.
  if (row.mpGate && e.mpProfiles && !impp) return false;
  // Keeps the general lists free of what the standard list shows: a recommended RGB entry with
  // input and output matches 'rStd' and so is left out of 'rOut'. A recommended one with input
  // alone fails 'rStd' and stays in 'rInp'.
  if (row.notKind != 0 && MatchesListKind(e, row.notKind, impp)) return false;
  return true;
}

QORProfileList::~QORProfileList() {
  ReleaseItems();
  Owner()->Free(items_);
}

void QORProfileList::Validate(QORGlobals* engine) {
  for (uint32_t i = 0; i < count_; ++i) ValidateOwner(items_[i].description, engine);
}

void QORProfileList::DropReferences() {
  ReleaseItems();
  Owner()->Free(items_);
  // Clearing the pointer keeps the destructor from freeing the same block again.
  items_ = nullptr;
  capacity_ = 0;
}

void QORProfileList::ReleaseItems() noexcept {
  for (uint32_t i = 0; i < count_; ++i) items_[i].description->UnReference();
  count_ = 0;
}

// Meant to be called once on a list without an array, since a previous block is not freed here.
// The limit is checked in 64 bits before the count is narrowed.
void QORProfileList::Reserve(uint64_t count) {
  if (count * sizeof(ProfileListItem) > UINT32_MAX) ThrowQORError(QOR_ERR_PARM);
  items_ = static_cast<ProfileListItem*>(Owner()->Allocate(count * sizeof(ProfileListItem)));
  capacity_ = uint32_t(count);
}

void QORProfileList::Append(const QORDatabaseEntry& entry) {
  // The array never grows, and testing first means a refused entry gains no reference.
  if (count_ >= capacity_) ThrowQORError(QOR_ERR_PARM);
  entry.description->Reference();
  items_[count_++] = ProfileListItem{entry.description, entry.code};
}

QORProfileList* QORProfileList::CreateFromDatabase(QORGlobals* engine, QORDatabase* database, uint32_t kind) {
  QORProfileList* list = new (engine) QORProfileList(engine);
  try {
    const uint8_t impp = engine->Options().impp;
    uint64_t matching = 0;
    // The first pass counts and the second fills, so both must use the same kind and the same impp
    // value for the reserved size to fit. Items keep database order.
    for (uint32_t i = 0; i < database->EntryCount(); ++i) matching += MatchesListKind(database->Entry(i), kind, impp);
    list->Reserve(matching);
    for (uint32_t i = 0; i < database->EntryCount(); ++i)
      if (MatchesListKind(database->Entry(i), kind, impp)) list->Append(database->Entry(i));
  } catch (...) {
    list->UnReference();
    throw;
  }
  return list;
}

QORProfileList* QORProfileList::CreatePrinterList(QORGlobals* engine, QORDatabase* database, uint32_t* currentIndex,
                                                  QORString* printer) {
  *currentIndex = 0xFFFFFFFFu;
  QORProfileList* list = new (engine) QORProfileList(engine);
  try {
    platform::PrinterProfiles associated;
    // Without associated profiles the list is returned empty and the index stays 0xFFFFFFFF.
    if (platform::GetPrinterProfiles(WidePathFromQORString(printer), &associated) && !associated.names.empty()) {
      std::u16string currentName;
      if (!associated.current.empty()) GetFileNamePart(associated.current, currentName);
      // One slot per name is enough, because the inner loop stops at the first entry that matches
      // a name.
      list->Reserve(associated.names.size());
      QORString* current = nullptr;
      for (const std::u16string& name : associated.names) {
        // The name is a file name: it matches the file-name part of a path exactly.
        for (uint32_t i = 0; i < database->EntryCount(); ++i) {
          const QORDatabaseEntry& e = database->Entry(i);
          // Built-in entries are passed over, since the match is made on the file name of a path.
          if (e.IsBuiltIn()) continue;
          std::u16string fileName;
          GetFileNamePart(e.path, fileName);
          if (fileName != name) continue;
          list->Append(e);
          // Remembers the description, not the position, because the sort below moves the items.
          // The pointer stays valid through the reference Append has just taken.
          if (current == nullptr && !currentName.empty() && currentName == name) current = e.description;
          break;
        }
      }
      SortWithPendingError(engine, list->items_, list->count_, [](const ProfileListItem& a, const ProfileListItem& b) {
        return a.description->Collate(b.description);
      });
      if (current != nullptr) {
        for (uint32_t i = 0; i < list->count_; ++i) {
          // The description text finds the current profile again after sorting; the first item
          // with equal text gives the index.
          if (list->items_[i].description->Equals(current)) {
            *currentIndex = i;
            break;
          }
        }
      }
    }
  } catch (...) {
    *currentIndex = 0xFFFFFFFFu;
    list->UnReference();
    throw;
  }
  return list;
}
