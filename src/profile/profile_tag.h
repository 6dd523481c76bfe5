#pragma once
// Tag objects: one block of tag data filed under one to three tag signatures, able to report
// its size and write its bytes. Profile builders lay them out; they never own them.

#include <cstdint>

#include "qor/fourcc.h"

class QORStream;

class CProfileTag {
 public:
  // The first signature and up to two more (0 for none); only those given are counted.
  explicit CProfileTag(uint32_t first, uint32_t second = 0, uint32_t third = 0) noexcept;
  virtual ~CProfileTag() = default;
  CProfileTag(const CProfileTag&) = delete;
  CProfileTag& operator=(const CProfileTag&) = delete;

  // The bytes Write produces, type signature and reserved word included.
  virtual uint32_t Size() = 0;
  // Writes the tag data into a big-endian stream.
  virtual void Write(QORStream& stream) = 0;

  uint32_t SignatureCount() const noexcept { return signatureCount_; }
  uint32_t Signature(uint32_t index) const noexcept { return signatures_[index < 3 ? index : 0]; }

 protected:
  // Type signature and reserved word that begin every tag.
  static void WriteTypeHead(QORStream& stream, uint32_t type);

 private:
  uint32_t signatureCount_;
  uint32_t signatures_[3];
};

// Writes a tag's bytes into a buffer of at least Size bytes (for adding one tag to a profile);
// 'eof ' when the buffer is too small.
void WriteTagToBuffer(CProfileTag& tag, uint8_t* buffer, uint32_t size);
