/*
 * Appends bytes or zero-terminated text; the text form leaves out the terminator and goes through
 * the byte form.
 */
#include "transform/engine/output_buffer.h"

#include <cstring>

#include "runtime/qor_exception.h"

void QOROutputBuffer::Append(const void* bytes, uint32_t count) {
  // Summed in 64 bits so that an overlong total is caught before length changes.
  const uint64_t end = uint64_t(length) + count;
  if (end > UINT32_MAX) ThrowQORError(QOR_ERR_STRO);
  const uint32_t at = length;
  length = uint32_t(end);
  if (data == nullptr) return;
  if (end > capacity) ThrowQORError(QOR_ERR_STRO);
  if (count != 0) std::memcpy(data + at, bytes, count);
}

void QOROutputBuffer::Append(const char* text) { Append(text, uint32_t(std::strlen(text))); }
