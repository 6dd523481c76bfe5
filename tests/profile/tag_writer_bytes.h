#pragma once
// Running a tag writer or a profile builder into bytes, checking that it writes exactly its size.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "profile/profile_builder.h"
#include "profile/profile_header.h"
#include "profile/profile_tag.h"
#include "runtime/qor_stream.h"

// The bytes of one tag; a failure when Write does not produce Size bytes.
inline std::vector<uint8_t> TagBytes(CProfileTag& tag) {
  const uint32_t size = tag.Size();
  std::vector<uint8_t> bytes(size + 16, 0xEE);  // room to see a writer that overruns
  QORPtrStream stream(1, bytes.data(), uint32_t(bytes.size()));
  tag.Write(stream);
  EXPECT_EQ(stream.Position(), size) << "Size and Write disagree";
  bytes.resize(size);
  return bytes;
}

// The bytes of a whole profile; a failure when they and the builder's running size disagree.
inline std::vector<uint8_t> BuilderBytes(CProfileBuilder& builder) {
  std::vector<uint8_t> bytes(builder.header.size);
  QORPtrStream stream(1, bytes.data(), uint32_t(bytes.size()));
  builder.Write(stream);
  EXPECT_EQ(stream.Position(), builder.header.size) << "the running size and the bytes disagree";
  return bytes;
}

inline uint32_t BE32At(const std::vector<uint8_t>& b, size_t offset) {
  return offset + 4 <= b.size() ? ReadBE32(b.data() + offset) : 0xDEADDEADu;
}
inline uint16_t BE16At(const std::vector<uint8_t>& b, size_t offset) {
  return offset + 2 <= b.size() ? ReadBE16(b.data() + offset) : 0xDEADu;
}
