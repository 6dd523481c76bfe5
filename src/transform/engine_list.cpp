/*
 * Builds the linked list of selectable colour engines and checks a requested (kind, identifier)
 * pair against it. EngineList keeps the list in a slot of the engine and calls MakeEngineList
 * while that slot is empty. The built-in engine comes first, then the system engine with its
 * registered modules in name order, then the direct CMM. The list owns its entries through the
 * next chain, and each entry holds a reference on its name.
 */
#include "transform/engine_list.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/direct_cmm_api.h"
#include "platform/dynamic_library.h"
#include "platform/registry.h"
#include "platform/system_version.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_ref.h"
#include "runtime/qor_string.h"
#include "transform/external_bindings.h"

namespace {

constexpr uint32_t kEncodingWindows = 0x4D534654;  // 'MSFT'
constexpr char kMatchersKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ICM\\ICMatchers";
constexpr char kOlderMatchersKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\ICM\\ICMatchers";

QOREngineListEntry* NewEntry(QORGlobals* engine, uint32_t kind, uint32_t cmm, const char* literal) {
  // The local reference goes away on return; the entry keeps the name alive through the one its
  // constructor takes.
  QORRef<QORString> name(MakeLocalizedString(engine, literal));
  return new (engine) QOREngineListEntry(engine, kind, cmm, name.Get());
}

// A full path: POSIX absolute, or a drive letter's ':' followed by a separator.
bool IsFullPath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return true;
  // In "C:\a.dll" the colon is at 1 and the separator at 2, so it passes; "a.dll" has no colon and
  // "C:a.dll" no separator, so both fail.
  const size_t colon = path.find(':');
  return colon != std::string::npos && colon + 1 < path.size() && (path[colon + 1] == '\\' || path[colon + 1] == '/');
}

// The display name of a registered module; false when it does not load, lacks "CMGetInfo"
// or has no description string.
bool ModuleDescription(const std::string& path, std::string* description) {
  void* module = platform::LoadLibraryAtPath(path);
  if (module == nullptr) return false;
  auto info = reinterpret_cast<QORCMGetInfo>(platform::LibrarySymbol(module, "CMGetInfo"));
  char text[260];
  // The null test comes first because info is called to get the string's number. The text lands in
  // a local buffer, so it stays valid after the module is freed.
  const bool found = info != nullptr && platform::LoadModuleString(module, info(5), text, sizeof text) != 0;
  if (found) *description = text;
  platform::FreeLibrary(module);
  return found;
}

void AddWindowsICMEngines(QORGlobals* engine, QOREngineList* list) {
  // Loading and releasing at once only probes whether the system engine is available; without it
  // no ICM entry is added, not even the default one.
  if (!LoadSystemCMS(engine)) return;
  ReleaseSystemCMS(engine);
  list->Append(NewEntry(engine, kQOREngineICM, 0, "$$$/QOR/MicrosoftICM=Microsoft ICM"));
  // Taken after the default ICM entry is appended, so sorting begins behind it: with the built-in
  // engine at 0 and the default at 1, modules start at 2.
  const uint32_t start = list->Count();
  std::vector<platform::NamedRegistryValue> values;
  const bool current = platform::IsSystemVersionAtLeast(5, 0, 0);
  if (!platform::EnumerateMachineValues(current ? kMatchersKey : kOlderMatchersKey, &values)) return;
  for (const platform::NamedRegistryValue& value : values) {
    // The name is read into 5 characters and the data (its NUL included) into 260 bytes.
    const std::vector<uint8_t>& data = value.value.data;
    if (value.value.type != platform::kRegistryString || value.name.empty() || value.name.size() > 4) continue;
    if (data.size() > 260) continue;
    // The path ends at the first NUL, or at the end of the data when there is none.
    const std::string path(data.begin(), std::find(data.begin(), data.end(), uint8_t(0)));
    if (path.empty() || !IsFullPath(path)) continue;
    std::string description;
    if (!ModuleDescription(path, &description)) continue;
    uint32_t cmm = 0;
    // Packs the name with its first character in the top byte and zeros for missing ones: "AB"
    // gives 0x41420000.
    for (size_t i = 0; i < 4; ++i) cmm = (cmm << 8) | (i < value.name.size() ? uint8_t(value.name[i]) : 0u);
    QORRef<QORString> name(MakeStringFromEncoding(engine, description.c_str(), kEncodingWindows));
    list->InsertSorted(new (engine) QOREngineListEntry(engine, kQOREngineICM, cmm, name.Get()), start);
  }
}

}  // namespace

QOREngineListEntry::QOREngineListEntry(QORGlobals* engine, uint32_t k, uint32_t c, QORString* n)
    : QORRoot(engine), kind(k), cmm(c), name(Referenced(n)) {}

QOREngineListEntry::~QOREngineListEntry() {
  name->UnReference();
  // Deleting next runs this destructor for the following entry, so deleting the first entry frees
  // the whole chain.
  delete next;
}

QOREngineList::~QOREngineList() { delete first_; }

void QOREngineList::Append(QOREngineListEntry* entry) noexcept {
  QOREngineListEntry** slot = &first_;
  while (*slot != nullptr) slot = &(*slot)->next;
  *slot = entry;
  ++count_;
}

void QOREngineList::InsertSorted(QOREngineListEntry* entry, uint32_t start) {
  if (start == count_) return Append(entry);
  QOREngineListEntry** slot = &first_;
  uint32_t position = 0;
  try {
    for (; *slot != nullptr; slot = &(*slot)->next, ++position) {
      // Entries before start are passed over without comparing names. An equal name also stops the
      // walk, so the newer of two equal names comes first.
      if (position >= start && (*slot)->name->Collate(entry->name) >= 0) break;
    }
  } catch (...) {
    // The entry is not linked yet and its next is still null, so this destroys it alone.
    delete entry;
    throw;
  }
  entry->next = *slot;
  *slot = entry;
  ++count_;
}

QOREngineListEntry* QOREngineList::EntryAt(uint32_t index) const {
  // count_ equals the length of the chain, so this test keeps the walk below from reaching a null
  // entry.
  if (index >= count_) ThrowQORError(QOR_ERR_PARM);
  QOREngineListEntry* entry = first_;
  while (index-- != 0) entry = entry->next;
  return entry;
}

bool QOREngineList::ValidateChoice(uint32_t& kind, uint32_t& cmm) const {
  bool kindFound = false;
  for (const QOREngineListEntry* e = first_; e != nullptr; e = e->next) {
    if (e->kind != kind) continue;
    if (e->cmm == cmm) return true;
    // Only noted, since an entry further on may still match the identifier too.
    kindFound = true;
  }
  if (kindFound) {
    cmm = 0;
    return true;
  }
  kind = 0;
  cmm = 0;
  return false;
}

QOREngineList* MakeEngineList(QORGlobals* engine) {
  auto* list = new (engine) QOREngineList(engine);
  try {
    list->Append(NewEntry(engine, kQOREngineBuiltIn, 0, "$$$/QOR/TolvoQOR=Tolvo (QOR)"));
    AddWindowsICMEngines(engine, list);
    // Read only while the list is being made; a path set after that adds no entry to a list
    // already in the slot.
    if (engine->directCMMPathSet != 0)
      list->Append(NewEntry(engine, kQOREngineDirect, 0, "$$$/QOR/DirectCMM=Direct CMM"));
  } catch (...) {
    // Also frees the entries appended so far.
    delete list;
    throw;
  }
  return list;
}

QOREngineList* EngineList(QORGlobals* engine) {
  QORRoot*& slot = engine->EngineListSlot();
  if (slot == nullptr) slot = MakeEngineList(engine);
  return static_cast<QOREngineList*>(slot);
}

void ValidateEngineChoice(QORGlobals* engine, uint32_t& kind, uint32_t& cmm) {
  if (kind == 0) {
    cmm = 0;
    return;
  }
  // The result can be ignored because ValidateChoice has already rewritten both arguments to a
  // usable choice.
  EngineList(engine)->ValidateChoice(kind, cmm);
}
