#pragma once
// Host callbacks for engine tests: a counting allocator with failure injection, scratch
// memory, localize, collate and reserve-memory callbacks, filled into a QORCallbacks record.
//
// The callbacks other than alloc and free get no refcon, so they reach the one TestHost
// that is current (the most recently constructed one still alive).

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "qor/callbacks.h"

class TestHost {
 public:
  TestHost();
  ~TestHost();
  TestHost(const TestHost&) = delete;
  TestHost& operator=(const TestHost&) = delete;

  static TestHost* Current();

  // A record of version 1, 2 or 3 (other versions give a version-3 record carrying that
  // number, for tests of refusal). Fields a version does not have stay zero; the scratch,
  // localize, collate and reserve-memory callbacks are set when enabled below.
  QORCallbacks Record(uint32_t version);

  // Which callbacks Record fills in (the allocator always).
  bool withScratch = false;
  bool withLocalize = false;
  bool withCollate = false;
  bool withReserve = false;

  // Allocator.
  struct AllocatorCounters {
    uint64_t allocations = 0;  // calls, refused ones included
    uint64_t frees = 0;        // non-null frees
    uint64_t liveBlocks = 0;
    uint64_t liveBytes = 0;
    uint64_t foreignFrees = 0;  // frees of blocks this host never handed out
  } allocator;
  // The n-th alloc call counted from now returns null (1 = the next one); 0 none.
  void FailAllocation(uint64_t n);
  // Every alloc from the n-th on (counted from now) returns null; 0 none.
  void FailAllocationsFrom(uint64_t n);

  // Scratch memory.
  struct ScratchCall {
    char kind;  // 'n' new, 'd' dispose, 'a' access, 'r' release
    uint64_t offset, length;
    uint8_t forWrite;
  };
  std::vector<ScratchCall> scratchLog;
  uint32_t scratchChunk = 0;      // chunk size the host reports; 0 keeps the size asked for
  bool scratchDecline = false;    // new succeeds with a null handle
  int32_t scratchNewResult = 0;   // non-zero: new fails with this code
  int32_t scratchAccessResult = 0;
  uint64_t scratchAccesses = 0;   // access calls, refused ones included
  // The n-th access call counted from now fails with code (1 = the next one); 0 none.
  void FailScratchAccess(uint64_t n, int32_t code);
  uint64_t liveScratchBlocks = 0;
  uint64_t scratchMisuse = 0;     // accesses outside a block or across a chunk, unbalanced releases

  // Localize: every literal asked for; the answer is localizeResult and localizeString.
  std::vector<std::string> localizeLog;
  int32_t localizeResult = 0;
  QORStringRef localizeString = nullptr;

  // Collate: calls counted; the answer comes from collateOrder when set, else 0.
  uint64_t collateCalls = 0;
  int32_t collateResult = 0;
  std::function<int32_t(QORStringRef, QORStringRef)> collateOrder;

  // Reserve memory: deltas asked for; refused when reserveRefuse is set (for positive deltas).
  std::vector<int32_t> reserveLog;
  bool reserveRefuse = false;
  int64_t reservedBytes = 0;

  // Callbacks.
  static void* Alloc(uint32_t size, void* refcon);
  static void Free(void* block, void* refcon);
  static int32_t Localize(QORStringRef* outString, const char* literal, uint32_t flags);
  static int32_t Collate(QORStringRef a, QORStringRef b, int32_t* outOrder);
  static int32_t ScratchNew(void** outHandle, uint32_t size, uint32_t granule, uint32_t* ioChunkSize);
  static void ScratchDispose(void* handle);
  static int32_t ScratchAccess(void* handle, uint64_t offset, uint64_t length, uint8_t forWrite, void** outPointer);
  static int32_t ScratchRelease(void* handle, uint64_t offset, uint64_t length, uint8_t forWrite, void* pointer);
  static uint32_t ReserveMemory(int32_t deltaBytes);

 private:
  struct ScratchBlock;
  uint64_t failAllocationAt_ = 0;
  uint64_t failAllocationsFrom_ = 0;
  uint64_t failScratchAccessAt_ = 0;
  int32_t failScratchAccessCode_ = 0;
  std::map<void*, uint32_t> blocks_;
  TestHost* previous_ = nullptr;
};
