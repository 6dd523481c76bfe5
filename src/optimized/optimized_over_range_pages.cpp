#include "optimized/optimized_over_range_pages.h"

#include "runtime/qor_scratch.h"

void AcquireTablePages(QORScratch* scratch, uint32_t pageBytes, const uint8_t** pages, uint32_t count) {
  uint32_t k = 0;
  try {
    for (; k < count; ++k) pages[k] = static_cast<const uint8_t*>(scratch->Acquire(uint64_t(k) * pageBytes, pageBytes, 0));
  } catch (...) {
    ReleaseTablePages(scratch, pageBytes, pages, k);
    throw;
  }
}

void ReleaseTablePages(QORScratch* scratch, uint32_t pageBytes, const uint8_t* const* pages, uint32_t count) noexcept {
  for (uint32_t k = 0; k < count; ++k) {
    try {
      scratch->Release(uint64_t(k) * pageBytes, pageBytes, 0, const_cast<uint8_t*>(pages[k]));
    } catch (...) {
      // A release the host refuses leaves nothing for us to undo; the other pages still go.
    }
  }
}
