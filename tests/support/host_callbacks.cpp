/*
 * Answers the engine's memory and service callbacks and logs or counts what it asks for. Alloc and
 * Free find their TestHost through refcon; the others go through gCurrent, which the constructor
 * sets and the destructor hands back to the host before it. The with flags must be set before
 * Record, which looks at them once, while result and failure fields are read on each call and can
 * change while the engine runs.
 */
#include "host_callbacks.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "qor/errors.h"

namespace {
TestHost* gCurrent = nullptr;
}

// The scratch handle is a pointer to this struct. openAccesses counts accesses granted and not yet
// released.
struct TestHost::ScratchBlock {
  std::vector<uint8_t> bytes;
  uint32_t chunk = 0;
  uint64_t openAccesses = 0;
};

TestHost::TestHost() : previous_(gCurrent) { gCurrent = this; }

TestHost::~TestHost() {
  // Blocks still in the map were never freed by the engine, so leak checks on liveBlocks must come
  // before the host is destroyed.
  for (auto& [block, size] : blocks_) std::free(block);
  // Hosts nest: destroy the newest first, since previous_ is restored without checking that it is
  // still alive.
  if (gCurrent == this) gCurrent = previous_;
}

TestHost* TestHost::Current() { return gCurrent; }

QORCallbacks TestHost::Record(uint32_t version) {
  QORCallbacks r;
  std::memset(&r, 0, sizeof r);
  r.version = version;
  r.alloc = &Alloc;
  r.free = &Free;
  r.refcon = this;
  if (withLocalize) r.localize = &Localize;
  if (withCollate) r.collate = &Collate;
  if (withScratch) {
    r.scratchNew = &ScratchNew;
    r.scratchDispose = &ScratchDispose;
    r.scratchAccess = &ScratchAccess;
    r.scratchRelease = &ScratchRelease;
  }
  if (withReserve && version != QOR_CALLBACKS_VERSION_1) r.reserveMemory = &ReserveMemory;
  return r;
}

// Turns the relative n into an absolute call number: after 5 allocations, n = 2 stores 7. Zero
// never matches, because Alloc increments the counter before comparing.
void TestHost::FailAllocation(uint64_t n) { failAllocationAt_ = n ? allocator.allocations + n : 0; }

void TestHost::FailAllocationsFrom(uint64_t n) { failAllocationsFrom_ = n ? allocator.allocations + n : 0; }

void TestHost::FailScratchAccess(uint64_t n, int32_t code) {
  failScratchAccessAt_ = n ? scratchAccesses + n : 0;
  failScratchAccessCode_ = code;
}

void* TestHost::Alloc(uint32_t size, void* refcon) {
  TestHost* host = static_cast<TestHost*>(refcon);
  const uint64_t call = ++host->allocator.allocations;
  if (call == host->failAllocationAt_) return nullptr;
  if (host->failAllocationsFrom_ != 0 && call >= host->failAllocationsFrom_) return nullptr;
  // malloc(0) may return null, which would look like a failed allocation, so an empty request
  // takes one byte; the map keeps the requested 0 and liveBytes stays balanced.
  void* block = std::malloc(size ? size : 1);
  if (!block) return nullptr;
  host->blocks_[block] = size;
  ++host->allocator.liveBlocks;
  host->allocator.liveBytes += size;
  return block;
}

void TestHost::Free(void* block, void* refcon) {
  if (!block) return;
  TestHost* host = static_cast<TestHost*>(refcon);
  auto it = host->blocks_.find(block);
  // A pointer that is not in the map, such as one already freed, is only counted; passing it to
  // free could corrupt the heap.
  if (it == host->blocks_.end()) {
    ++host->allocator.foreignFrees;
    return;
  }
  ++host->allocator.frees;
  --host->allocator.liveBlocks;
  host->allocator.liveBytes -= it->second;
  host->blocks_.erase(it);
  std::free(block);
}

int32_t TestHost::Localize(QORStringRef* outString, const char* literal, uint32_t) {
  TestHost* host = Current();
  if (!host) return static_cast<int32_t>(QOR_ERR_GEN);
  host->localizeLog.emplace_back(literal ? literal : "");
  if (outString) *outString = host->localizeResult == 0 ? host->localizeString : nullptr;
  return host->localizeResult;
}

int32_t TestHost::Collate(QORStringRef a, QORStringRef b, int32_t* outOrder) {
  TestHost* host = Current();
  if (!host) return static_cast<int32_t>(QOR_ERR_GEN);
  ++host->collateCalls;
  if (outOrder) *outOrder = host->collateOrder ? host->collateOrder(a, b) : 0;
  return host->collateResult;
}

int32_t TestHost::ScratchNew(void** outHandle, uint32_t size, uint32_t granule, uint32_t* ioChunkSize) {
  TestHost* host = Current();
  if (!host || !outHandle || !ioChunkSize) return static_cast<int32_t>(QOR_ERR_SCRF);
  host->scratchLog.push_back({'n', size, granule, 0});
  *outHandle = nullptr;
  if (host->scratchNewResult != 0) return host->scratchNewResult;
  if (host->scratchDecline) return 0;
  auto* block = new ScratchBlock;
  block->bytes.resize(size);
  uint32_t chunk = host->scratchChunk ? host->scratchChunk : *ioChunkSize;
  // Rounds the chunk up to a multiple of granule: 1000 with granule 256 leaves a remainder of 232,
  // so 24 is added to give 1024.
  if (granule > 1 && chunk % granule != 0) chunk += granule - chunk % granule;
  // At least 1, because ScratchAccess divides by it.
  block->chunk = chunk ? chunk : 1;
  *ioChunkSize = block->chunk;
  *outHandle = block;
  ++host->liveScratchBlocks;
  return 0;
}

void TestHost::ScratchDispose(void* handle) {
  TestHost* host = Current();
  auto* block = static_cast<ScratchBlock*>(handle);
  if (host) {
    host->scratchLog.push_back({'d', 0, 0, 0});
    if (block && block->openAccesses) ++host->scratchMisuse;
    if (block) --host->liveScratchBlocks;
  }
  delete block;
}

int32_t TestHost::ScratchAccess(void* handle, uint64_t offset, uint64_t length, uint8_t forWrite, void** outPointer) {
  TestHost* host = Current();
  auto* block = static_cast<ScratchBlock*>(handle);
  if (!host || !block || !outPointer) return static_cast<int32_t>(QOR_ERR_SCRF);
  host->scratchLog.push_back({'a', offset, length, forWrite});
  // Injected failures are counted and logged but are not misuse, and they leave openAccesses
  // unchanged.
  if (++host->scratchAccesses == host->failScratchAccessAt_) return host->failScratchAccessCode_;
  if (host->scratchAccessResult != 0) return host->scratchAccessResult;
  const uint64_t size = block->bytes.size();
  // Subtracting avoids the wraparound that offset + length could have: in a block of 100 bytes,
  // offset 90 with length 20 fails as 20 > 10.
  const bool inBlock = offset <= size && length <= size - offset;
  // The first and last byte must share a chunk: with chunk 64, offset 60 and length 8 end at byte
  // 67, in chunk 1, and are refused. An empty range has no last byte.
  const bool inChunk = length == 0 || offset / block->chunk == (offset + length - 1) / block->chunk;
  if (!inBlock || !inChunk) {
    ++host->scratchMisuse;
    return static_cast<int32_t>(QOR_ERR_SCRF);
  }
  ++block->openAccesses;
  *outPointer = block->bytes.data() + offset;
  return 0;
}

int32_t TestHost::ScratchRelease(void* handle, uint64_t offset, uint64_t length, uint8_t forWrite, void* pointer) {
  TestHost* host = Current();
  auto* block = static_cast<ScratchBlock*>(handle);
  if (!host || !block) return static_cast<int32_t>(QOR_ERR_SCRF);
  host->scratchLog.push_back({'r', offset, length, forWrite});
  // The pointer must be the one an access at this offset returned; length and forWrite are logged
  // but not compared.
  if (block->openAccesses == 0 || offset > block->bytes.size() || pointer != block->bytes.data() + offset) {
    ++host->scratchMisuse;
    return static_cast<int32_t>(QOR_ERR_SCRF);
  }
  --block->openAccesses;
  return 0;
}

uint32_t TestHost::ReserveMemory(int32_t deltaBytes) {
  TestHost* host = Current();
  if (!host) return 0;
  host->reserveLog.push_back(deltaBytes);
  if (deltaBytes > 0 && host->reserveRefuse) return 0;
  host->reservedBytes += deltaBytes;
  return 1;
}
