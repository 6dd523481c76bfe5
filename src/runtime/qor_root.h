#pragma once
// Allocation of engine objects and the base every engine object derives from.

#include <cstddef>
#include <cstdint>

#include "qor/callbacks.h"

class QORGlobals;

// The allocator an object was made with; refcon is handed back unchanged.
struct QORAllocator {
  QORAllocProc alloc;
  QORFreeProc free;
  void* refcon;
};

// 16 bytes in front of every engine object: how to free it without reaching its engine.
struct QORObjectHeader {
  QORFreeProc free;
  void* refcon;
};
static_assert(sizeof(QORObjectHeader) == 16);

// Allocates size + 16 bytes; the header goes first. 'memF' when refused or when the block
// would not fit the host's 32-bit size.
void* QORObjectNew(size_t size, const QORAllocator& allocator);
// Frees a block from QORObjectNew through its header; null is ignored.
void QORObjectDelete(void* object) noexcept;

// Owner value of a destroyed object.
inline constexpr uintptr_t kQORDestroyedOwner = 0xDEADBEEF;

class QORRoot {
 public:
  explicit QORRoot(QORGlobals* owner) noexcept : owner_(owner) {}
  virtual ~QORRoot();
  QORRoot(const QORRoot&) = delete;
  QORRoot& operator=(const QORRoot&) = delete;

  // Checks the object's own members against the engine; raises on failure.
  virtual void Validate(QORGlobals* engine);

  QORGlobals* Owner() const noexcept { return owner_; }

  // Engine objects live in host memory: `new (allocator) T(...)`, `new (engine) T(...)`,
  // and `delete object` runs the deleting destructor through the block's header.
  static void* operator new(size_t size, const QORAllocator& allocator) { return QORObjectNew(size, allocator); }
  static void* operator new(size_t size, QORGlobals* engine);
  static void operator delete(void* block) noexcept { QORObjectDelete(block); }
  static void operator delete(void* block, const QORAllocator&) noexcept { QORObjectDelete(block); }
  static void operator delete(void* block, QORGlobals*) noexcept { QORObjectDelete(block); }

 private:
  QORGlobals* owner_;
};
