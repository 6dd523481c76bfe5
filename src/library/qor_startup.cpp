/*
 * Creates and destroys engines and binds the library to the host's broker. Both start-up paths
 * acquire the broker's interfaces, arm the exit hook and register the procedure tables, in that
 * order; the full path then adopts the caller's engine or creates one that allocates through the
 * broker. The global engine is the state they share: initialisation stores it, termination clears
 * it, and the registered procedures depend on it. Exceptions end at these entry points, as an
 * error code or a 0.
 */
#include "library/qor_startup.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "kernels/kernel_table.h"
#include "library/option_effects.h"
#include "library/proc_table.h"
#include "optimized/shader_interface.h"
#include "runtime/dux_client.h"
#include "runtime/proc_wrappers.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_globals.h"
#include "synthesis/csa_evaluation.h"
#include "system/bit_depth_converter_interface.h"
#include "system/database_procs.h"

// Unlike std::atexit, this C++ ABI call ties the handler to one shared object through
// __dso_handle, so it runs when the library is unloaded as well as at process exit.
extern "C" int __cxa_atexit(void (*function)(void*), void* argument, void* dso);
extern "C" void* __dso_handle;

void* MallocAdaptor(uint32_t size, void*) { return std::malloc(size); }

void FreeAdaptor(void* block, void*) { std::free(block); }

void* HostMemAlloc(uint32_t size, void*) {
  void* block = DUXMemAlloc(size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void HostMemFree(void* block, void*) { DUXMemFree(block); }

uint32_t DefaultCallbacks(QORCallbacks* record, uint32_t version) {
  if (record == nullptr) return QOR_ERR_PARM;
  auto* bytes = reinterpret_cast<uint8_t*>(record);
  // The size cleared follows the version asked for, so a caller's shorter, older record is not
  // overrun. Versions 2 and 3 skip the first four bytes; the version field is written after the
  // switch in all three cases.
  switch (version) {
    case QOR_CALLBACKS_VERSION_1: std::memset(bytes, 0, QOR_CALLBACKS_V1_SIZE); break;
    case QOR_CALLBACKS_VERSION_2: std::memset(bytes + 4, 0, QOR_CALLBACKS_V2_SIZE - 4); break;
    case QOR_CALLBACKS_VERSION_3: std::memset(bytes + 4, 0, QOR_CALLBACKS_V3_SIZE - 4); break;
    default: return QOR_ERR_VER;
  }
  record->version = version;
  return 0;
}

uint32_t CreateGlobals(QORGlobals** out, const QORCallbacks* callbacks, const QOROptionList* options) {
  if (out == nullptr) return QOR_ERR_PARM;
  *out = nullptr;
  QORCallbacks local;
  // Zeroed first, so that fields an older record does not have read as null once its bytes are
  // copied in.
  std::memset(&local, 0, sizeof local);
  if (callbacks != nullptr) {
    // Read no further than the record's own version allows.
    switch (callbacks->version) {
      case QOR_CALLBACKS_VERSION_1: std::memcpy(&local, callbacks, QOR_CALLBACKS_V1_SIZE); break;
      case QOR_CALLBACKS_VERSION_2: std::memcpy(&local, callbacks, QOR_CALLBACKS_V2_SIZE); break;
      case QOR_CALLBACKS_VERSION_3: std::memcpy(&local, callbacks, QOR_CALLBACKS_V3_SIZE); break;
      default: return QOR_ERR_VER;
    }
  }
  // The copy now has the full layout with the absent fields null, so it goes on as version 3
  // whatever the caller's version was.
  local.version = QOR_CALLBACKS_VERSION_3;
  // alloc decides for all three fields: without it the record's free and refcon are replaced too,
  // so a block from malloc is not handed to a foreign free.
  if (local.alloc == nullptr) {
    local.alloc = &MallocAdaptor;
    local.free = &FreeAdaptor;
    local.refcon = nullptr;
  }
  QORGlobals* engine = nullptr;
  try {
    const QORAllocator allocator{local.alloc, local.free, local.refcon};
    // If the constructor throws, engine is still null and the delete in the handlers does nothing;
    // if a later step throws, they destroy the finished engine.
    engine = new (allocator) QORGlobals(local);
    *out = engine;
    // Must come before SetList, because options in the list can call these effects.
    engine->SetOptionEffects(&LibraryOptionEffects());
    InstallDatabaseFinder();
    InstallCSAEvaluationHooks();
    engine->Options().SetList(engine, options);
    EnsureKernelTable();
    return 0;
  } catch (const QORException& e) {
    delete engine;
    *out = nullptr;
    return e.Code();
  } catch (...) {
    delete engine;
    *out = nullptr;
    return QOR_ERR_GEN;
  }
}

uint32_t Terminate(QORGlobals* engine) {
  try {
    ValidateGlobals(engine);
  } catch (const QORException& e) {
    return e.Code();
  }
  delete engine;
  return 0;
}

namespace {

void DetachAtExit(void*) { QORProcessHook(0); }

// Process detach must come before the library's static destructors: registered once the
// broker is acquired, after every static object of the library exists, so it runs first.
void ArmDetachHook() {
  static std::atomic<bool> armed{false};
  // The exchange lets one caller through even if two threads initialise at once, and repeated
  // initialisation adds no second handler.
  if (armed.exchange(true)) return;
  __cxa_atexit(&DetachAtExit, nullptr, &__dso_handle);
}

bool AcquireAndRegister(DUXLookupFunction lookup) {
  if (AcquireHostInterfaces(lookup) == 0) return false;
  ArmDetachHook();
  return RegisterQORInterface2() && RegisterBitDepthConverterInterface() && RegisterShaderInterface();
}

}  // namespace

int32_t InitializeCore(DUXLookupFunction lookup, QORGlobals** engine, const QOROptionList* options) {
  try {
    if (!AcquireAndRegister(lookup)) return 0;
    // An adopted engine keeps its own callbacks and options; the options argument is not read on
    // this path.
    if (engine != nullptr && *engine != nullptr) {
      // Only an engine of this library that is still alive is adopted.
      if (!QORGlobals::IsLive(*engine)) return 0;
      GlobalEngine().store(*engine);
      return 1;
    }
    QORCallbacks callbacks;
    DefaultCallbacks(&callbacks, QOR_CALLBACKS_VERSION_3);
    callbacks.alloc = &HostMemAlloc;
    callbacks.free = &HostMemFree;
    callbacks.refcon = nullptr;
    QORGlobals* created = nullptr;
    const uint32_t code = CreateGlobals(&created, &callbacks, options);
    // Stored before the code is tested: after a failed creation created is null, and so is the
    // global engine. The throw below ends in this function's own handler and becomes 0.
    GlobalEngine().store(created);
    if (code != 0) throw TAVException("unable to init QOR");
    if (engine != nullptr) *engine = created;
    return 1;
  } catch (...) {
    return 0;
  }
}

int32_t InitializeDelayedCore(DUXLookupFunction lookup) {
  try {
    return AcquireAndRegister(lookup) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

void TerminateCore() noexcept {
  try {
    // The engine goes first, because its memory may have come from the broker and HostMemFree
    // still needs the broker's interface.
    TerminateProc();
    ReleaseHostInterfaces();
  } catch (...) {
  }
}

int32_t QORProcessHook(uint32_t reason) noexcept {
  if (reason == 0) ForgetHostInterfaces();
  return 1;
}

uint32_t DefaultCallbacksProc(QORCallbacks* record, uint32_t version) noexcept {
  return QORGuardedCall([&] { return DefaultCallbacks(record, version); });
}

uint32_t InitializeProc(const QORCallbacks* callbacks) noexcept { return InitializeExProc(callbacks, nullptr); }

uint32_t InitializeExProc(const QORCallbacks* callbacks, const QOROptionList* options) noexcept {
  return QORGuardedCall([&] {
    // The engine out is the global engine itself: it holds the new engine, or null.
    QORGlobals* created = nullptr;
    const uint32_t code = CreateGlobals(&created, callbacks, options);
    GlobalEngine().store(created);
    return code;
  });
}

uint32_t TerminateProc() noexcept {
  return QORGuardedCall([&] {
    // This value is also the one the exchange below expects, so the global is cleared only if it
    // still holds the engine just destroyed, not one stored meanwhile.
    QORGlobals* engine = GlobalEngine().load();
    const uint32_t code = Terminate(engine);
    // Later procedures then fail validation instead of reaching a destroyed engine.
    if (code == 0) GlobalEngine().compare_exchange_strong(engine, nullptr);
    return code;
  });
}

uint32_t GetQORGlobalsProc(QOREngineRef* outEngine) noexcept {
  if (outEngine == nullptr) return QOR_ERR_PARM;
  QORGlobals* engine = GlobalEngine().load();
  *outEngine = reinterpret_cast<QOREngineRef>(engine);
  return engine != nullptr ? 0 : QOR_ERR_GEN;
}
