#pragma once
// The engine object: host allocator and callbacks, options, the engine lock, the lists of
// live objects, and the slots of the database and the engine list (made on first use by
// their own layers: system/qor_database.h, transform/engine_list.h). Also validation of the
// engine and of the objects handed in by the host.

#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <unordered_set>

#include "platform/critical_section.h"
#include "platform/direct_cmm.h"
#include "qor/callbacks.h"
#include "runtime/qor_apply_context.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_options.h"
#include "runtime/qor_pooled.h"
#include "runtime/qor_root.h"

// The engine's per-kind lists, through which factories share an equal live object.
enum class QORObjectList : uint32_t {
  kMemoryProfiles,
  kDeltaProfiles,
  kFileProfiles,
  kEngineTransforms,
  kExternalTransforms,
  kBinaryWrappers,
  kOptimizedWrappers,
};
inline constexpr uint32_t kQORObjectListCount = 7;

class QORGlobals : public QORRoot {
 public:
  // From a version-3 record; alloc and free must be set (CreateGlobals sees to it).
  explicit QORGlobals(const QORCallbacks& callbacks);
  ~QORGlobals() override;

  const QORAllocator& Allocator() const noexcept { return allocator_; }
  // Engine allocator for tables and buffers: size 0 asks for 1 byte; 'memF' when refused
  // or when the size does not fit the host's 32-bit size.
  void* Allocate(uint64_t size);
  void Free(void* block) noexcept;

  QORLocalizeProc LocalizeCallback() const noexcept { return localize_; }
  QORCollateProc CollateCallback() const noexcept { return collate_; }
  QORScratchNewProc ScratchNew() const noexcept { return scratchNew_; }
  QORScratchDisposeProc ScratchDispose() const noexcept { return scratchDispose_; }
  QORScratchAccessProc ScratchAccess() const noexcept { return scratchAccess_; }
  QORScratchReleaseProc ScratchRelease() const noexcept { return scratchRelease_; }
  QORReserveMemoryProc ReserveMemory() const noexcept { return reserveMemory_; }

  QOROptions& Options() noexcept { return options_; }
  // The side effects of 'CMS ' and 'pOpt'; null until the creator sets them.
  const QOROptionEffects* OptionEffects() const noexcept { return optionEffects_; }
  void SetOptionEffects(const QOROptionEffects* effects) noexcept { optionEffects_ = effects; }
  QORCriticalSection& Lock() noexcept { return lock_; }
  QORApplyContext& ApplyContext() noexcept { return applyContext_; }

  uint32_t& PendingSortError() noexcept { return pendingSortError_; }
  uint32_t& FailingMonitorFingerprint() noexcept { return failingMonitorFingerprint_; }
  // 1 makes the table-driven gamut tests answer 0 or 255 only. Pixel work reads it outside
  // the engine lock, so it is atomic; samplers override it for their own thread only.
  std::atomic<uint8_t>& GamutThreshold() noexcept { return gamutThreshold_; }
  uint8_t& IdentifiersWanted() noexcept { return identifiersWanted_; }

  // The database and the engine list, owned by the engine (null until made).
  QORRoot*& DatabaseSlot() noexcept { return database_; }
  QORRoot* CurrentDatabase() const noexcept { return database_; }
  void DeleteDatabase() noexcept;
  // Set while the database is being built or refreshed (host callbacks run meanwhile).
  uint8_t& DatabaseBusy() noexcept { return databaseBusy_; }
  QORRoot*& EngineListSlot() noexcept { return engineList_; }
  QORRoot* CurrentEngineList() const noexcept { return engineList_; }

  // User profile folders (wide paths), their CRC and the only-user-folders flag.
  std::list<std::u16string>& UserFolders() noexcept { return userFolders_; }
  uint32_t& UserFoldersCRC() noexcept { return userFoldersCRC_; }
  uint8_t& OnlyUserFolders() noexcept { return onlyUserFolders_; }
  void ClearUserFolders() noexcept;

  char DecimalSeparator();
  // The fingerprint of the built-in Flat XYZ profile, 0 until computed
  // (profile/builtin_fingerprint.h).
  uint32_t& BuiltinFingerprintSlot() noexcept { return builtinFingerprint_; }

  uint64_t& PurgeClock() noexcept { return purgeClock_; }

  // Object lists; they hold no references.
  QORPooled** ListHead(QORObjectList list) noexcept { return &lists_[static_cast<uint32_t>(list)]; }
  QORPooled* FirstPooled() const noexcept { return allPooled_; }
  QORPooled** AllPooledHead() noexcept { return &allPooled_; }
  // Registry of live pooled objects: a handle is looked up here before it is read.
  bool IsLivePooled(const void* handle) const;
  void RegisterPooled(QORPooled* object);
  void UnregisterPooled(QORPooled* object) noexcept;

  // The Windows colour system library (load count, module, entry points) and the direct
  // external CMM library; the engine frees whichever is loaded when it is destroyed.
  uint32_t systemCMSLoadCount = 0;
  void* systemCMSModule = nullptr;
  void* systemCMSEntries[13] = {};
  uint8_t directCMMLoaded = 0;
  std::u16string directCMMPath;
  uint8_t directCMMPathSet = 0;
  uint8_t directCMMReloadNeeded = 0;
  // The engine's hold on the current library; transforms made by it hold it as well.
  platform::DirectCMMLibrary* directCMMLibrary = nullptr;

  // True for an engine of this library that has not been destroyed.
  static bool IsLive(const void* engine);

 private:
  QORAllocator allocator_;
  QORLocalizeProc localize_;
  QORCollateProc collate_;
  QORScratchNewProc scratchNew_;
  QORScratchDisposeProc scratchDispose_;
  QORScratchAccessProc scratchAccess_;
  QORScratchReleaseProc scratchRelease_;
  QORReserveMemoryProc reserveMemory_;
  QOROptions options_;
  const QOROptionEffects* optionEffects_ = nullptr;
  char decimalSeparator_ = '.';
  uint8_t decimalSeparatorRead_ = 0;
  uint32_t pendingSortError_ = 0;
  uint32_t failingMonitorFingerprint_ = 0;
  QORApplyContext applyContext_{1, 0, 0, 0};
  QORRoot* database_ = nullptr;
  uint8_t identifiersWanted_ = 0;
  uint8_t databaseBusy_ = 0;
  std::list<std::u16string> userFolders_;
  uint32_t userFoldersCRC_ = 0;
  uint8_t onlyUserFolders_ = 0;
  QORRoot* engineList_ = nullptr;
  uint64_t purgeClock_ = 0;
  uint32_t builtinFingerprint_ = 0;
  std::atomic<uint8_t> gamutThreshold_{1};
  QORPooled* allPooled_ = nullptr;
  QORPooled* lists_[kQORObjectListCount] = {};
  std::unordered_set<const void*> livePooled_;
  // Guards the registry alone, so that validation never waits for the engine lock.
  mutable std::mutex registryMutex_;
  QORCriticalSection lock_;
};

// The engine lock for the life of the scope.
class QOREngineLock {
 public:
  explicit QOREngineLock(QORGlobals* engine) : scope_(engine->Lock()) {}

 private:
  QORCriticalScope scope_;
};

// Null 'parm'; not a live engine of this library 'gen '; then the engine's Validate.
void ValidateGlobals(QORGlobals* engine);
// ValidateGlobals, then null 'parm', not a live pooled object of this engine 'gen ', then the
// object's Validate. Nothing of the handle is read before it is found live.
QORPooled* ValidateObject(const void* handle, QORGlobals* engine);
// The object checks of ValidateObject without the engine check (for members of objects).
QORPooled* ValidateOwner(const void* handle, QORGlobals* engine);
// ValidateObject, then 'gen ' when the object is not a T.
template <class T>
T* ValidateObjectAs(const void* handle, QORGlobals* engine) {
  T* object = dynamic_cast<T*>(ValidateObject(handle, engine));
  if (object == nullptr) ThrowQORError(QOR_ERR_GEN);
  return object;
}

// The process-wide engine every procedure works on.
std::atomic<QORGlobals*>& GlobalEngine() noexcept;
