// The direct external CMM library: loaded from the host's path (again after the host changed
// it), transforms from copies of the profiles' bytes, colour records and bitmaps.
#include <cstring>
#include <vector>

#include "profile/qor_profile.h"
#include "runtime/path_conversion.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_globals.h"
#include "runtime/qor_memory_reservation.h"
#include "transform/external_bindings.h"
#include "transform/external_formats.h"

namespace {

// A library that reports support but has no createEx counts as unsupported, because only createEx
// takes the compensation argument.
bool Supports(const platform::DirectCMMLibrary* library) {
  return library->isBPCSupported != nullptr && library->createEx != nullptr && library->isBPCSupported() != 0;
}

// Has to run before LoadDirectCMM, which returns early while a library is loaded and would keep
// using the one from the old path.
void ReloadIfNeeded(QORGlobals* engine) {
  if (engine->directCMMReloadNeeded == 0) return;
  UnloadDirectCMM(engine);
  engine->directCMMReloadNeeded = 0;
}

// A copy of all of a profile's bytes in engine memory, for the time of the creation.
struct ProfileCopy {
  QORGlobals* engine = nullptr;
  void* bytes = nullptr;
  DirectCMMProfile record{};
  // Frees the copy on every way out, exceptions included; bytes is still null if the allocation
  // itself threw.
  ~ProfileCopy() {
    if (bytes != nullptr) engine->Free(bytes);
  }
};

void CopyProfile(QORProfile* profile, ProfileCopy& copy) {
  const uint32_t size = profile->Size();
  copy.engine = profile->Engine();
  copy.bytes = copy.engine->Allocate(size);
  // The lock spans the whole profile and ends with this function, while the copy lives on until
  // the creation call has returned.
  ProfileDataLock lock(profile, 0, size);
  std::memcpy(copy.bytes, lock.Pointer(), size);
  copy.record = {copy.bytes, size};
}

}  // namespace

bool LoadDirectCMM(QORGlobals* engine) {
  if (engine->directCMMLoaded != 0) return true;
  std::string path;
  try {
    path = WideToUTF8(engine->directCMMPath);
  } catch (const QORException& e) {
    RethrowIfResourceError(e);
    return false;  // a path that does not fit is no path
  }
  platform::DirectCMMLibrary* library = platform::OpenDirectCMMLibrary(path);
  if (library == nullptr) return false;
  // Set only after a successful open, so a failed attempt leaves the engine unloaded and the next
  // call tries again.
  engine->directCMMLibrary = library;
  engine->directCMMLoaded = 1;
  return true;
}

void UnloadDirectCMM(QORGlobals* engine) {
  if (engine->directCMMLoaded == 0) return;
  platform::ReleaseDirectCMMLibrary(engine->directCMMLibrary);
  engine->directCMMLibrary = nullptr;
  engine->directCMMLoaded = 0;
}

bool DirectCMMIsBPCSupported(QORGlobals* engine) {
  ReloadIfNeeded(engine);
  if (!LoadDirectCMM(engine)) ThrowQORError(QOR_ERR_UCMS);
  return Supports(engine->directCMMLibrary);
}

void* DirectCMMCreateTransform(QORProfile* source, QORProfile* destination, uint32_t intentWord, uint8_t compensation,
                               QORMemoryTracker& tracker, platform::DirectCMMLibrary** maker) {
  QORGlobals* engine = source->Engine();
  ReloadIfNeeded(engine);
  if (!LoadDirectCMM(engine)) ThrowQORError(QOR_ERR_UCMS);
  platform::DirectCMMLibrary* library = engine->directCMMLibrary;
  // Checked here because the colour, bitmap and delete functions below call these pointers without
  // a test of their own.
  if (library->create == nullptr || library->translateGeneral == nullptr || library->translateColors == nullptr ||
      library->deleteTransform == nullptr)
    ThrowQORError(QOR_ERR_UCMS);
  const uint32_t amount = ExternalReservationBytes(source, destination);

  ProfileCopy copies[2];
  CopyProfile(source, copies[0]);
  uint32_t count = 1;
  // Without a destination, count stays 1 and the library is told of one record and one intent,
  // although both arrays have two slots.
  if (destination != nullptr) CopyProfile(destination, copies[count++]);
  DirectCMMProfile* records[2] = {&copies[0].record, &copies[1].record};
  const uint32_t intents[2] = {intentWord, intentWord};

  void* handle = nullptr;
  bool refused = false;
  try {
    // The reservation covers just the creation call and ends with the try block. A QOR_ERR_MEMF
    // thrown inside is remembered and raised again below, which keeps it apart from a null handle
    // returned by the library; other errors pass straight through.
    QORMemoryReservation reservation(tracker, amount);
    handle = Supports(library) ? library->createEx(records, count, intents, count, 0, compensation)
                               : library->create(records, count, intents, count, 0);
  } catch (const QORException& e) {
    if (e.Code() != QOR_ERR_MEMF) throw;
    refused = true;
  }
  if (handle == nullptr) ThrowQORError(refused ? QOR_ERR_MEMF : QOR_ERR_CMME);
  // Taken only once a handle exists, so a failed creation leaves no extra hold. The caller gets
  // this library along with the handle, since the engine may load another one later.
  platform::HoldDirectCMMLibrary(library);
  *maker = library;
  return handle;
}

void DirectCMMTranslateColors(platform::DirectCMMLibrary* library, void* handle, void* records,
                              uint32_t sourcePacking, uint32_t destinationPacking, uint32_t count) {
  const uint32_t from = ExternalColorType(sourcePacking);
  const uint32_t to = ExternalColorType(destinationPacking);
  // Source and destination are the same array, so the conversion overwrites the records in place.
  if (library->translateColors(handle, records, count, from, records, to) == 0) ThrowQORError(QOR_ERR_CMME);
}

bool DirectCMMTranslateBitmap(platform::DirectCMMLibrary* library, void* handle, const BufferDescriptor* source,
                              const BufferDescriptor* destination, uint32_t rows, uint32_t columns) {
  const uint32_t from = ExternalBufferFormat(*source);
  const uint32_t to = ExternalBufferFormat(*destination);
  // False covers both a layout without an external format and a call the library refuses; neither
  // case throws here.
  if (from == 0 || to == 0) return false;
  return library->translateGeneral(handle, source->planes[0].plane, from, columns, rows,
                                   uint32_t(source->planes[0].rowStep), destination->planes[0].plane, to,
                                   uint32_t(destination->planes[0].rowStep)) != 0;
}

void DirectCMMDeleteTransform(platform::DirectCMMLibrary* library, void* handle) {
  library->deleteTransform(handle);
}
