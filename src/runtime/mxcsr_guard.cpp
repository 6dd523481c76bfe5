/*
 * Puts the SSE control word into flush-to-zero with round-to-nearest for one scope and writes the
 * old word back at its end. On other processors the read yields just the flush bit, so the
 * constructor finds nothing to change.
 */
#include "runtime/mxcsr_guard.h"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>

uint32_t ReadFloatControlWord() noexcept { return _mm_getcsr(); }
void WriteFloatControlWord(uint32_t word) noexcept { _mm_setcsr(word); }
#else
// Other processors keep their own mode; the guard then never changes anything.
uint32_t ReadFloatControlWord() noexcept { return MXCSRGuard::kFlushToZero; }
void WriteFloatControlWord(uint32_t) noexcept {}
#endif

MXCSRGuard::MXCSRGuard() noexcept : saved_(ReadFloatControlWord()), changed_(0) {
  // Clearing both rounding bits selects round-to-nearest: 0x1F80 becomes 0x9F80, while a word that
  // is already 0x9F80 skips both writes.
  uint32_t wanted = (saved_ & ~kRoundingMask) | kFlushToZero;
  if (wanted != saved_) {
    WriteFloatControlWord(wanted);
    changed_ = 1;
  }
}

MXCSRGuard::~MXCSRGuard() {
  if (changed_) WriteFloatControlWord(saved_);
}
