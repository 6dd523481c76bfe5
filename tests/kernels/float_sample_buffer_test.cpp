/*
 * Checks the buffer's layout after Init, then the readers that turn stored floats into integers,
 * then the writers that do the reverse. Each test creates its own buffer and calls Init before
 * touching samples, because At depends on the stride and data pointer.
 */
#include "kernels/float_sample_buffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

namespace {

TEST(FloatSampleBuffer, InitStrideAndChunk) {
  struct Case {
    uint32_t channels, requested, stride, pixels;
  };
  // Stride is the channel count rounded up to a multiple of 4, and pixels is the request capped by
  // a limit for that stride: 5 channels give stride 8, so 1000 becomes 512, while a request of 0
  // stays 0.
  const Case cases[] = {
      {1, 1000, 4, 256},  {3, 1000, 4, 256},  {4, 1000, 4, 256},  {5, 1000, 8, 512},
      {8, 1000, 8, 512},  {9, 1000, 12, 320}, {10, 1000, 12, 320}, {12, 1000, 12, 320},
      {13, 1000, 16, 256}, {16, 1000, 16, 256}, {3, 7, 4, 7},       {5, 0, 8, 0},
      // Requests of 2^31 pixels and more must still give one bounded chunk.
      {3, 0x80000000u, 4, 256}, {5, 0xFFFFFFFFu, 8, 512},
  };
  auto buffer = std::make_unique<FloatSampleBuffer>();
  for (const Case& c : cases) {
    buffer->Init(c.channels, c.requested);
    EXPECT_EQ(buffer->stride, c.stride) << c.channels;
    EXPECT_EQ(buffer->pixelsPerChunk, c.pixels) << c.channels << " " << c.requested;
    const auto data = reinterpret_cast<uintptr_t>(buffer->data);
    const auto storage = reinterpret_cast<uintptr_t>(buffer->storage);
    // Data starts at a 32-byte boundary within storage, so at most 31 bytes are skipped in front
    // of it.
    EXPECT_EQ(data % 32, 0u);
    EXPECT_GE(data, storage);
    EXPECT_LT(data - storage, 32u);
    // The whole chunk fits inside the record.
    EXPECT_LE(data - storage + uint64_t{c.pixels} * c.stride * 4, sizeof buffer->storage);
  }
}

TEST(FloatSampleBuffer, ReadersRoundAndTruncate) {
  auto b = std::make_unique<FloatSampleBuffer>();
  b->Init(3, 4);
  b->At(0, 0) = 1.2f;
  // 1.2 * 255 + 0.5 is 306.5, cut to 306: readers do not clamp to 255.
  EXPECT_EQ(b->Get8(0, 0), 306);
  b->At(0, 0) = -0.001f;
  EXPECT_EQ(b->Get8(0, 0), 0);
  b->At(0, 0) = -0.01f;  // -2.55 + 0.5 truncates toward zero
  EXPECT_EQ(b->Get8(0, 0), -2);
  b->At(0, 1) = 1.0f;
  EXPECT_EQ(b->Get15(0, 1), 32768);
  EXPECT_EQ(b->Get16(0, 1), 65535);
  EXPECT_EQ(b->Get20Fixed(0, 1), 1048576);
  b->At(0, 2) = 0.5f;
  EXPECT_EQ(b->Get16(0, 2), 32768);  // 32767.5 + 0.5
  EXPECT_EQ(b->Get8(0, 2), 128);
  EXPECT_DOUBLE_EQ(b->GetFloat(0, 2), 0.5);
  b->At(1, 0) = std::numeric_limits<float>::quiet_NaN();
  // Far above the int32_t range, yet the expected result is the same negative INT32_MIN as for
  // NaN.
  b->At(1, 1) = 1e30f;
  EXPECT_EQ(b->Get8(1, 0), INT32_MIN);  // what the processor's truncation gives, without UB
  EXPECT_EQ(b->Get16(1, 1), INT32_MIN);
}

TEST(FloatSampleBuffer, WritersStoreExactValues) {
  auto b = std::make_unique<FloatSampleBuffer>();
  b->Init(5, 8);
  b->Set15(3, 4, 32768);
  EXPECT_EQ(b->At(3, 4), 1.0f);
  b->Set16(3, 4, 65535);
  EXPECT_EQ(b->At(3, 4), 1.0f);
  b->Set8(3, 4, 255);
  EXPECT_EQ(b->At(3, 4), 1.0f);
  b->Set8(3, 4, 51);
  // The quotient is formed in double and then narrowed, and the comparison is exact, so a
  // differently rounded result would fail.
  EXPECT_EQ(b->At(3, 4), static_cast<float>(51 / 255.0));
  b->Set16(3, 4, 1234);
  EXPECT_EQ(b->At(3, 4), 1234.0f / 65535.0f);
  b->Set15(3, 4, 1);
  EXPECT_EQ(b->At(3, 4), std::ldexp(1.0f, -15));
  b->SetFloat(3, 4, 0.1);
  EXPECT_EQ(b->At(3, 4), 0.1f);
  // Pixels are spaced by stride, not channel count: with 5 channels the index is 3 * 8 + 4 = 28,
  // not 19.
  EXPECT_EQ(&b->At(3, 4), b->data + 3 * 8 + 4);
}

}  // namespace
