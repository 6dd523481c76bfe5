#pragma once
// Gathers small big-endian writes into one buffer in front of a file.

#include <cstdint>
#include <cstring>

#include "runtime/qor_file.h"

class QORBufferedWriter {
 public:
  explicit QORBufferedWriter(QORFile& file) noexcept : file_(file) {}
  QORBufferedWriter(const QORBufferedWriter&) = delete;
  QORBufferedWriter& operator=(const QORBufferedWriter&) = delete;

  void Put(const void* bytes, uint64_t count) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    while (count > 0) {
      if (used_ == sizeof buffer_) Flush();
      const uint64_t piece = count < sizeof buffer_ - used_ ? count : sizeof buffer_ - used_;
      std::memcpy(buffer_ + used_, p, piece);
      used_ += uint32_t(piece);
      p += piece;
      count -= piece;
    }
  }
  void U32(uint32_t v) {
    const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    Put(b, 4);
  }
  void U16(uint16_t v) {
    const uint8_t b[2] = {uint8_t(v >> 8), uint8_t(v)};
    Put(b, 2);
  }
  void Zeros(uint64_t n) {
    static const uint8_t kZeros[16] = {};
    while (n > 0) {
      const uint64_t piece = n < sizeof kZeros ? n : sizeof kZeros;
      Put(kZeros, piece);
      n -= piece;
    }
  }
  // Writes what is gathered; the writer must be flushed before the file is closed.
  void Flush() {
    file_.WriteExact(buffer_, used_);
    used_ = 0;
  }

 private:
  QORFile& file_;
  uint32_t used_ = 0;
  uint8_t buffer_[8192];
};
