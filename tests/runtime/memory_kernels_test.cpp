/*
 * Checks the byte fill, the bounded copy and the inverting copy at their edges: zero lengths, null
 * pointers, odd addresses and overlapping ranges. The two copies report bad input differently, the
 * bounded one through its result and the inverting one by throwing.
 */
#include "runtime/memory_kernels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runtime/qor_exception.h"

namespace {

TEST(MemoryKernels, FillBytes) {
  unsigned char b[19];
  std::memset(b, 0xAA, sizeof b);
  // An odd start and an odd length of 17 leave bytes 0 and 18 as guards on either side.
  FillBytes(b + 1, 17, 0x5C);
  EXPECT_EQ(b[0], 0xAA);
  for (int i = 1; i < 18; ++i) EXPECT_EQ(b[i], 0x5C);
  EXPECT_EQ(b[18], 0xAA);
  FillBytes(nullptr, 0, 1);
}

TEST(MemoryKernels, CheckedCopyResults) {
  unsigned char src[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  unsigned char dst[8];
  EXPECT_EQ(CheckedCopy(nullptr, nullptr, 0, 0), 0);
  std::memset(dst, 0xEE, sizeof dst);
  // Ten bytes do not fit into eight. Nothing is copied in part: the whole destination is zeroed.
  EXPECT_EQ(CheckedCopy(src, dst, 8, 10), 34);
  for (unsigned char v : dst) EXPECT_EQ(v, 0);
  std::memset(dst, 0xEE, sizeof dst);
  // With a null source all eight bytes are cleared, not just the four asked for.
  EXPECT_EQ(CheckedCopy(nullptr, dst, 8, 4), 22);
  for (unsigned char v : dst) EXPECT_EQ(v, 0);
  EXPECT_EQ(CheckedCopy(src, nullptr, 8, 4), 22);
  EXPECT_EQ(CheckedCopy(src, dst, 8, 8), 0);
  EXPECT_EQ(std::memcmp(src, dst, 8), 0);
  // Overlap is allowed.
  EXPECT_EQ(CheckedCopy(src, src + 2, 8, 8), 0);
  // Bytes 1 to 8 move up by two, and the first two stay as they were.
  const unsigned char shifted[10] = {1, 2, 1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(std::memcmp(src, shifted, 10), 0);
}

TEST(MemoryKernels, CopyInvertedAnyAlignment) {
  alignas(8) unsigned char src[64];
  alignas(8) unsigned char dst[64];
  for (size_t s = 0; s < 4; ++s) {
    for (size_t d = 0; d < 4; ++d) {
      for (size_t n : {size_t{0}, size_t{1}, size_t{3}, size_t{7}, size_t{33}}) {
        // Since 37 is odd, the 64 source bytes all differ, so a copy that is off by one cannot
        // pass by chance.
        for (size_t i = 0; i < sizeof src; ++i) src[i] = static_cast<unsigned char>(i * 37 + 11);
        std::memset(dst, 0x77, sizeof dst);
        CopyInverted(src + s, dst + d, n);
        for (size_t i = 0; i < sizeof dst; ++i) {
          // With s = 1 and d = 2, dst[2] must be the inverse of src[1]. Bytes outside the range
          // keep 0x77.
          const bool inside = i >= d && i < d + n;
          EXPECT_EQ(dst[i], inside ? static_cast<unsigned char>(~src[s + i - d]) : 0x77)
              << s << " " << d << " " << n << " " << i;
        }
      }
    }
  }
  const unsigned char three[3] = {0x00, 0xFF, 0x0F};
  unsigned char out[3];
  CopyInverted(three, out, 3);
  EXPECT_EQ(out[0], 0xFF);
  EXPECT_EQ(out[1], 0x00);
  EXPECT_EQ(out[2], 0xF0);
}

TEST(MemoryKernels, CopyInvertedInPlaceAndOverlapping) {
  unsigned char b[16];
  for (int i = 0; i < 16; ++i) b[i] = static_cast<unsigned char>(i);
  CopyInverted(b, b, 16);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(b[i], static_cast<unsigned char>(~i));
  for (int i = 0; i < 16; ++i) b[i] = static_cast<unsigned char>(i);
  // b[4] is the target of byte 0 and the source for b[8]. Written too early, it would make b[8] 0
  // instead of ~4.
  CopyInverted(b, b + 4, 12);  // same alignment, overlapping: reads before writes
  for (int i = 0; i < 12; ++i) EXPECT_EQ(b[4 + i], static_cast<unsigned char>(~i)) << i;
}

TEST(MemoryKernels, CopyInvertedRefusesNullPointers) {
  unsigned char b[4] = {};
  EXPECT_THROW(CopyInverted(nullptr, b, 4), QORException);
  EXPECT_THROW(CopyInverted(b, nullptr, 4), QORException);
  try {
    CopyInverted(b + 1, nullptr, 2);
  } catch (const QORException& e) {
    EXPECT_EQ(e.Code(), QOR_ERR_PARM);
  }
  EXPECT_NO_THROW(CopyInverted(nullptr, nullptr, 0));
}

}  // namespace
