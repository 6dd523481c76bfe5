// The system colour engine: loading and reference counting, transforms from profiles opened
// from memory, colour records and bitmaps.
#include <vector>

#include "icc/signatures.h"
#include "platform/color_system.h"
#include "platform/dynamic_library.h"
#include "profile/qor_profile.h"
#include "qor/fourcc.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_globals.h"
#include "runtime/qor_memory_reservation.h"
#include "transform/external_bindings.h"
#include "transform/external_formats.h"

namespace {

// The cast is unchecked: F must match the slot, and the slot can be null until the colour system
// is loaded or when an entry was not found.
template <class F>
F Entry(QORGlobals* engine, platform::ColorSystemEntry which) {
  return reinterpret_cast<F>(engine->systemCMSEntries[which]);
}

// Nine to fifteen channels.
bool IsWideSpace(uint32_t space) {
  // The range test alone would also admit 'CMYK', which sorts between 'ACLR' and 'FCLR'; comparing
  // the low three bytes with "CLR" keeps it out.
  return space == FourCC("9CLR") || (space >= FourCC("ACLR") && space <= FourCC("FCLR") &&
                                     (space & 0x00FFFFFFu) == (FourCC("ACLR") & 0x00FFFFFFu));
}

// Releases the colour system on every way out unless kept.
struct SystemCMSHold {
  // Stands for one load count. Setting keep passes that count on to the transform handle, and
  // DeleteICMTransform gives it back.
  QORGlobals* engine;
  bool keep = false;
  ~SystemCMSHold() {
    if (!keep) ReleaseSystemCMS(engine);
  }
};

struct OpenedProfiles {
  QORGlobals* engine;
  void* handles[2] = {};
  ~OpenedProfiles() {
    // The close entry is looked up on destruction, so the colour system must still be loaded then.
    // A slot stays null when there is no second profile or when opening it threw.
    auto close = Entry<QORCloseColorProfile>(engine, platform::kCloseColorProfile);
    for (void* h : handles)
      if (h != nullptr) close(h);
  }
};

void* OpenFromMemory(QORGlobals* engine, QORProfile* profile) {
  // The record points into the locked profile bytes, so the lock has to outlive the open call; it
  // ends when this function returns.
  ProfileDataLock lock(profile, 0, profile->Size());
  const QORSystemProfile record{QOR_PROFILE_MEMBUFFER, lock.Pointer(), profile->Size()};
  void* handle = Entry<QOROpenColorProfileW>(engine, platform::kOpenColorProfileW)(&record, 1, 1, 3);
  if (handle == nullptr) ThrowQORError(QOR_ERR_ICME);
  return handle;
}

}  // namespace

// A null profile counts as not CMYK, because the destination is optional. One CMYK end is enough
// for the larger amount.
uint32_t ExternalReservationBytes(QORProfile* source, QORProfile* destination) {
  auto cmyk = [](QORProfile* p) {
    return p != nullptr && (p->Header().colorSpace == kSpaceCMYK || p->Header().colorSpace == FourCC("4CLR"));
  };
  return cmyk(source) || cmyk(destination) ? 700000 : 300000;
}

bool LoadSystemCMS(QORGlobals* engine) {
  // Only the first load touches the module. A failed load leaves the count at 0, so the next call
  // tries again.
  if (engine->systemCMSLoadCount != 0) {
    ++engine->systemCMSLoadCount;
    return true;
  }
  void* module = platform::LoadColorSystemModule();
  if (module == nullptr) return false;
  engine->systemCMSModule = module;
  engine->systemCMSLoadCount = 1;
  // Entries that were not found do not fail the load; users of the table test the slots they need.
  platform::LookUpColorSystemEntries(module, engine->systemCMSEntries);
  return true;
}

void ReleaseSystemCMS(QORGlobals* engine) {
  // A release without a matching load is ignored, since decrementing 0 would wrap the count.
  if (engine->systemCMSLoadCount == 0) return;
  if (--engine->systemCMSLoadCount != 0) return;
  platform::FreeLibrary(engine->systemCMSModule);
  engine->systemCMSModule = nullptr;
  // Clearing the slots keeps a later call from going through a pointer into the freed module.
  for (void*& e : engine->systemCMSEntries) e = nullptr;
}

void* MakeICMTransform(QORProfile* source, QORProfile* destination, uint32_t intentWord, uint32_t cmm,
                       QORMemoryTracker& tracker, uint32_t* cmmUsed) {
  QORGlobals* engine = source->Engine();
  if (!LoadSystemCMS(engine)) ThrowQORError(QOR_ERR_UCMS);
  SystemCMSHold hold{engine};
  using platform::ColorSystemEntry;
  // These are tested before the first is called, so a missing close or delete entry cannot strand
  // a handle. The bitmap entry is not in the list because ICMTranslateBitmap reports its absence
  // by returning false.
  for (ColorSystemEntry e : {platform::kOpenColorProfileW, platform::kCloseColorProfile, platform::kSelectCMM,
                             platform::kCreateMultiProfileTransform, platform::kTranslateColors,
                             platform::kCheckColors, platform::kDeleteColorTransform})
    if (engine->systemCMSEntries[e] == nullptr) ThrowQORError(QOR_ERR_UCMS);
  const uint32_t sourceSpace = source->Header().colorSpace;
  const uint32_t destinationSpace = destination != nullptr ? destination->Header().colorSpace : 0;
  if (engine->Options().xCMM == 0 && (IsWideSpace(sourceSpace) || IsWideSpace(destinationSpace)))
    ThrowQORError(QOR_ERR_ICME);
  const uint32_t amount = ExternalReservationBytes(source, destination);

  // Must be declared after hold: locals are destroyed in reverse order, so the profiles are closed
  // while the module and its entries are still there.
  OpenedProfiles opened{engine};
  opened.handles[0] = OpenFromMemory(engine, source);
  uint32_t count = 1;
  if (destination != nullptr) opened.handles[count++] = OpenFromMemory(engine, destination);
  // One intent per profile: the source's for the source, the destination's for the destination.
  const uint32_t s = intentWord & 7;
  // 0x8301 gives intent 1 for the source and 3 for the destination; 0x0001 gives 1 for both.
  const uint32_t d = (intentWord & 0x8000u) ? (intentWord >> 8) & 7 : s;
  const uint32_t intents[2] = {s, d};

  *cmmUsed = Entry<QORSelectCMM>(engine, platform::kSelectCMM)(cmm != 0 ? cmm : FourCC("Win ")) != 0 ? cmm : 0;
  void* handle = nullptr;
  bool refused = false;
  try {
    // The reservation covers just the creation call. Its QOR_ERR_MEMF is caught so that it can be
    // told apart below from a null handle returned by the system, which becomes QOR_ERR_ICME.
    QORMemoryReservation reservation(tracker, amount);
    handle = Entry<QORCreateMultiProfileTransform>(engine, platform::kCreateMultiProfileTransform)(
        opened.handles, count, intents, count, 3, 0);
  } catch (const QORException& e) {
    if (e.Code() != QOR_ERR_MEMF) throw;
    refused = true;
  }
  if (handle == nullptr) ThrowQORError(refused ? QOR_ERR_MEMF : QOR_ERR_ICME);
  // From here the handle owns the load count. The opened profiles are still closed on return.
  hold.keep = true;
  return handle;
}

void ICMTranslateColors(QORGlobals* engine, void* handle, void* records, uint32_t sourcePacking,
                        uint32_t destinationPacking, uint32_t count) {
  const uint32_t from = ExternalColorType(sourcePacking);
  const uint32_t to = ExternalColorType(destinationPacking);
  // The same records are input and output, so the colours are replaced in place. The entry needs
  // no test: a live handle keeps the system loaded, and MakeICMTransform checked this slot.
  if (Entry<QORTranslateColors>(engine, platform::kTranslateColors)(handle, records, count, from, records, to) == 0)
    ThrowQORError(QOR_ERR_ICME);
}

// False means the bitmap was not translated: the entry is missing, a buffer has no external
// format, or the system call failed. None of these tests throws. Only plane 0 of each descriptor
// is passed on.
bool ICMTranslateBitmap(QORGlobals* engine, void* handle, const BufferDescriptor* source,
                        const BufferDescriptor* destination, uint32_t rows, uint32_t columns) {
  auto translate = Entry<QORTranslateBitmapBits>(engine, platform::kTranslateBitmapBits);
  if (translate == nullptr) return false;
  const uint32_t from = ExternalBufferFormat(*source);
  const uint32_t to = ExternalBufferFormat(*destination);
  if (from == 0 || to == 0) return false;
  return translate(handle, source->planes[0].plane, from, columns, rows, uint32_t(source->planes[0].rowStep),
                   destination->planes[0].plane, to, uint32_t(destination->planes[0].rowStep), nullptr, 0) != 0;
}

void DeleteICMTransform(QORGlobals* engine, void* handle) {
  // The handle goes first, because the release may free the module and clear the entry used here.
  Entry<QORDeleteColorTransform>(engine, platform::kDeleteColorTransform)(handle);
  ReleaseSystemCMS(engine);
}
