/*
 * Sets up and tears down the engine, passes memory requests to the host's callbacks and checks
 * handles before use. Two registries support the checks: a list of live engines shared by the
 * whole library, and in each engine a set of its live pooled objects, each under its own mutex.
 * ValidateObject checks the engine first and then the object, so neither is read before its
 * address is found in a registry.
 */
#include "runtime/qor_globals.h"

#include "platform/dynamic_library.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <vector>

#include "platform/intl_settings.h"

namespace {

// Engines of this library that are alive: a handle is looked up here before it is read.
std::mutex& LiveEnginesMutex() {
  // Built on first use, so an engine constructed during static initialisation still finds a
  // working mutex.
  static std::mutex mutex;
  return mutex;
}
std::vector<const void*>& LiveEngines() {
  static std::vector<const void*> engines;
  return engines;
}

}  // namespace

std::atomic<QORGlobals*>& GlobalEngine() noexcept {
  static std::atomic<QORGlobals*> engine{nullptr};
  return engine;
}

// Compares addresses without reading the engine. The lock ends on return, so a true answer does
// not keep the engine alive afterwards.
bool QORGlobals::IsLive(const void* engine) {
  if (engine == nullptr) return false;
  std::lock_guard<std::mutex> hold(LiveEnginesMutex());
  const auto& engines = LiveEngines();
  return std::find(engines.begin(), engines.end(), engine) != engines.end();
}

QORGlobals::QORGlobals(const QORCallbacks& callbacks)
    : QORRoot(nullptr),
      allocator_{callbacks.alloc, callbacks.free, callbacks.refcon},
      localize_(callbacks.localize),
      collate_(callbacks.collate),
      scratchNew_(callbacks.scratchNew),
      scratchDispose_(callbacks.scratchDispose),
      scratchAccess_(callbacks.scratchAccess),
      scratchRelease_(callbacks.scratchRelease),
      reserveMemory_(callbacks.reserveMemory) {
  std::lock_guard<std::mutex> hold(LiveEnginesMutex());
  LiveEngines().push_back(this);
}

QORGlobals::~QORGlobals() {
  {
    // Delisting comes first, so IsLive refuses this handle while the rest is torn down. The inner
    // scope releases the mutex before the deletions below.
    std::lock_guard<std::mutex> hold(LiveEnginesMutex());
    auto& engines = LiveEngines();
    engines.erase(std::remove(engines.begin(), engines.end(), this), engines.end());
  }
  DeleteDatabase();
  ClearUserFolders();
  delete engineList_;
  engineList_ = nullptr;
  // The loop that follows relies on each deletion moving allPooled_ on to another object or to
  // null.
  QORPooled::DropAllReferences(this);
  while (allPooled_ != nullptr) delete allPooled_;
  if (systemCMSLoadCount != 0) {
    systemCMSLoadCount = 0;
    platform::FreeLibrary(systemCMSModule);
    systemCMSModule = nullptr;
  }
  if (directCMMLoaded != 0) {
    platform::ReleaseDirectCMMLibrary(directCMMLibrary);
    directCMMLibrary = nullptr;
    directCMMLoaded = 0;
  }
}

void* QORGlobals::Allocate(uint64_t size) {
  // The host's size parameter is 32 bits wide: a larger request is refused, not truncated.
  if (size > UINT32_MAX) ThrowQORError(QOR_ERR_MEMF);
  // A size of 0 is requested as 1 byte, so a null result can be read as failure for every size.
  void* block = allocator_.alloc(size == 0 ? 1u : static_cast<uint32_t>(size), allocator_.refcon);
  if (block == nullptr) ThrowQORError(QOR_ERR_MEMF);
  return block;
}

void QORGlobals::Free(void* block) noexcept {
  // The free callback may be null, in which case nothing is released here.
  if (block != nullptr && allocator_.free != nullptr) allocator_.free(block, allocator_.refcon);
}

void QORGlobals::DeleteDatabase() noexcept {
  delete database_;
  database_ = nullptr;
  identifiersWanted_ = 0;
}

void QORGlobals::ClearUserFolders() noexcept { userFolders_.clear(); }

char QORGlobals::DecimalSeparator() {
  // The setting is read once per engine and its first character kept; a later change to it is not
  // noticed.
  if (decimalSeparatorRead_ == 0) {
    char buffer[32];
    platform::GetIntlSetting("sDecimal", ".", buffer, sizeof buffer);
    decimalSeparator_ = buffer[0];
    decimalSeparatorRead_ = 1;
  }
  return decimalSeparator_;
}

bool QORGlobals::IsLivePooled(const void* handle) const {
  std::lock_guard<std::mutex> hold(registryMutex_);
  return livePooled_.count(handle) != 0;
}

void QORGlobals::RegisterPooled(QORPooled* object) {
  // The set may need memory to grow; running out is translated so that callers meet the engine's
  // own 'memF'.
  try {
    std::lock_guard<std::mutex> hold(registryMutex_);
    livePooled_.insert(object);
  } catch (const std::bad_alloc&) {
    ThrowQORError(QOR_ERR_MEMF);
  }
}

void QORGlobals::UnregisterPooled(QORPooled* object) noexcept {
  std::lock_guard<std::mutex> hold(registryMutex_);
  livePooled_.erase(object);
}

void ValidateGlobals(QORGlobals* engine) {
  if (engine == nullptr) ThrowQORError(QOR_ERR_PARM);
  // Must precede Validate, which is called on the object itself and so needs a live engine.
  if (!QORGlobals::IsLive(engine)) ThrowQORError(QOR_ERR_GEN);
  engine->Validate(engine);
}

// Expects an engine that is already validated. The registry lookup uses just the address, so a
// stale handle is refused before Owner reads through it.
QORPooled* ValidateOwner(const void* handle, QORGlobals* engine) {
  if (handle == nullptr) ThrowQORError(QOR_ERR_PARM);
  if (!engine->IsLivePooled(handle)) ThrowQORError(QOR_ERR_GEN);
  auto* object = static_cast<QORPooled*>(const_cast<void*>(handle));
  if (object->Owner() != engine) ThrowQORError(QOR_ERR_GEN);
  object->Validate(engine);
  return object;
}

QORPooled* ValidateObject(const void* handle, QORGlobals* engine) {
  ValidateGlobals(engine);
  return ValidateOwner(handle, engine);
}
