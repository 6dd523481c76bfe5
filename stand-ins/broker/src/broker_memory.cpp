// Interface "DUXMemoryInterface": tracked heap blocks; the failure switch refuses one Alloc.
#include <cstdlib>

#include "broker_state.h"

namespace qor_broker::procs {

void* MemAlloc(uint64_t size) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  // Counted before the comparison, so the refused request uses up its number and the next one
  // passes. The count starts at 1, so a switch of 0 does not match.
  if (++s.allocations == s.failAllocationAt) return nullptr;
  if (size > (uint64_t{1} << 40)) return nullptr;
  // A size of 0 still yields a distinct block, recorded with size 0.
  void* block = std::malloc(size ? static_cast<size_t>(size) : 1);
  if (block) s.blocks[block] = size;
  return block;
}

void* MemRealloc(void* block, uint64_t size) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  // MemAlloc locks again, which the recursive mutex permits. Only this path counts as an
  // allocation.
  if (!block) return MemAlloc(size);
  auto it = s.blocks.find(block);
  if (it == s.blocks.end() || size > (uint64_t{1} << 40)) return nullptr;
  void* moved = std::realloc(block, size ? static_cast<size_t>(size) : 1);
  if (!moved) return nullptr;
  // The old entry goes first: realloc may return the same address, and erasing afterwards would
  // drop the new size.
  s.blocks.erase(it);
  s.blocks[moved] = size;
  return moved;
}

uint64_t MemGetBlockSize(const void* block) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  auto it = s.blocks.find(const_cast<void*>(block));
  return it == s.blocks.end() ? 0 : it->second;
}

// Blocks this broker did not hand out are ignored.
void MemFree(void* block) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  auto it = s.blocks.find(block);
  if (it == s.blocks.end()) return;
  s.blocks.erase(it);
  std::free(block);
}

}  // namespace qor_broker::procs
