#pragma once
// Byte streams for profile data: raw Read/Write slots and typed readers and
// writers that swap the byte order when the stream's swap flag is set.

#include <cstdint>

class QORStream {
 public:
  QORStream(uint64_t position, uint8_t swap) noexcept : position_(position), swap_(swap) {}
  virtual ~QORStream() = default;

  // Copies count bytes from the position and advances it.
  virtual void Read(uint64_t count, void* destination) = 0;
  // A stream that cannot be written raises 'gen '.
  virtual void Write(uint64_t count, const void* source);

  uint8_t ReadU8();
  uint16_t ReadU16();
  uint32_t ReadU32();
  float ReadF32();
  // 'eof ' before reading when 2n does not fit in 32 bits.
  void ReadU16Array(uint32_t n, uint16_t* destination);

  void WriteU8(uint8_t value);
  void WriteU16(uint16_t value);
  void WriteU32(uint32_t value);
  void WriteF32(float value);
  // Writes n zero bytes, at most 256 per call of Write.
  void WriteZeros(uint64_t n);

  uint64_t Position() const noexcept { return position_; }
  void SetPosition(uint64_t position) noexcept { position_ = position; }
  uint8_t Swap() const noexcept { return swap_; }
  void SetSwap(uint8_t swap) noexcept { swap_ = swap; }

 protected:
  uint64_t position_;
  uint8_t swap_;
};

// A stream over a caller's memory block (not owned).
class QORPtrStream : public QORStream {
 public:
  QORPtrStream(uint8_t writable, void* buffer, uint32_t size, uint64_t position = 0, uint8_t swap = 1) noexcept
      : QORStream(position, swap), writable_(writable), buffer_(static_cast<uint8_t*>(buffer)), size_(size) {}
  QORPtrStream(const void* buffer, uint32_t size, uint64_t position = 0, uint8_t swap = 1) noexcept
      : QORPtrStream(0, const_cast<void*>(buffer), size, position, swap) {}

  void Read(uint64_t count, void* destination) override;
  void Write(uint64_t count, const void* source) override;

  uint32_t Size() const noexcept { return size_; }
  const uint8_t* Buffer() const noexcept { return buffer_; }

 private:
  // True when [position, position + count) lies inside the buffer.
  bool Fits(uint64_t count) const noexcept;

  uint8_t writable_;
  uint8_t* buffer_;
  uint32_t size_;
};
