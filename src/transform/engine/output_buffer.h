#pragma once
// Text sink of the PostScript writers: stores into the caller's memory, or, without memory,
// only counts, so that a writer can be run once to measure and once to write.

#include <cstdint>

struct QOROutputBuffer {
  uint8_t* data;
  uint32_t capacity;
  uint32_t length;

  QOROutputBuffer(void* bytes, uint32_t size) noexcept
      : data(static_cast<uint8_t*>(bytes)), capacity(size), length(0) {}

  // Adds count to the length first; with memory, 'strO' when the text no longer fits (and
  // when a count would pass 2^32 - 1 bytes).
  void Append(const void* bytes, uint32_t count);
  void Append(const char* text);
};
