#pragma once
// Page pointers of a paged table: page k is the range [k x page bytes, (k + 1) x page bytes)
// of the table's scratch block, acquired for reading while the table is loaded.

#include <cstdint>

class QORScratch;

// Acquires pages 0..count-1 in order into pages[]. When page k fails, pages 0..k-1 are
// released again before the failure is passed on, so nothing stays mapped.
void AcquireTablePages(QORScratch* scratch, uint32_t pageBytes, const uint8_t** pages, uint32_t count);
// Releases pages 0..count-1 with the pointers AcquireTablePages stored.
void ReleaseTablePages(QORScratch* scratch, uint32_t pageBytes, const uint8_t* const* pages, uint32_t count) noexcept;
