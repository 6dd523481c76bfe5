// Memory streams: bounds, swapping and the typed readers and writers.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "runtime/qor_exception.h"
#include "raised_code.h"
#include "runtime/qor_stream.h"

namespace {

// Records the sizes of the writes it is given.
class RecordingStream : public QORStream {
 public:
  RecordingStream() : QORStream(0, 1) {}
  void Read(uint64_t, void*) override { ThrowQORError(QOR_ERR_EOF); }
  void Write(uint64_t count, const void* source) override {
    const uint8_t* p = static_cast<const uint8_t*>(source);
    // Stays set once a nonzero byte has been seen in any write.
    for (uint64_t i = 0; i < count; ++i) nonZero |= p[i] != 0;
    sizes.push_back(count);
    position_ += count;
  }
  std::vector<uint64_t> sizes;
  bool nonZero = false;
};

// Leaves Write to the base class, whose version must raise QOR_ERR_GEN; the typed writers end up
// there too.
class ReadOnlyBase : public QORStream {
 public:
  ReadOnlyBase() : QORStream(0, 0) {}
  void Read(uint64_t, void*) override {}
};

}  // namespace

TEST(QORPtrStream, BoundsLeaveThePositionAlone) {
  uint8_t buf[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  QORPtrStream s(buf, sizeof buf, 0, 1);
  uint8_t out[8] = {};
  s.Read(5, out);
  // Three bytes are left and four are asked for; the refused read must not consume those three.
  EXPECT_EQ(CodeOf([&] { s.Read(4, out); }), QOR_ERR_EOF);
  EXPECT_EQ(s.Position(), 5u);
  s.Read(3, out);
  EXPECT_EQ(out[2], 8);
  s.Read(0, out);  // at the very end
  EXPECT_EQ(s.Position(), 8u);
  // A count that wraps the position is refused, not taken for a small one.
  QORPtrStream w(buf, sizeof buf, 4, 1);
  // 4 + (2^64 - 3) wraps to 1, which would pass a plain comparison of the sum with the size 8.
  EXPECT_EQ(CodeOf([&] { w.Read(UINT64_MAX - 2, out); }), QOR_ERR_EOF);
  EXPECT_EQ(w.Position(), 4u);
}

TEST(QORPtrStream, WritesRespectTheFlagAndTheSize) {
  uint8_t buf[6] = {};
  // Without the leading flag the stream is read-only; the constructor that takes 1 first makes it
  // writable.
  QORPtrStream ro(buf, sizeof buf);
  EXPECT_EQ(CodeOf([&] { ro.WriteU8(1); }), QOR_ERR_GEN);
  QORPtrStream rw(1, buf, sizeof buf);
  // By default the high byte goes first: 0x61, 0x63, 0x73, 0x70 spell "acsp".
  rw.WriteU32(0x61637370);
  EXPECT_EQ(std::memcmp(buf, "acsp", 4), 0);
  // Only two of the six bytes are left. The write is refused whole, so buf[4] stays 0.
  EXPECT_EQ(CodeOf([&] { rw.WriteU32(1); }), QOR_ERR_EOF);
  EXPECT_EQ(buf[4], 0);
  EXPECT_EQ(rw.Position(), 4u);
  rw.Write(0, nullptr);
  ReadOnlyBase base;
  EXPECT_EQ(CodeOf([&] { base.WriteU16(1); }), QOR_ERR_GEN);
}

TEST(QORStream, TypedValuesInBothByteOrders) {
  uint8_t buf[32] = {};
  for (uint8_t swap : {uint8_t(0), uint8_t(1)}) {
    QORPtrStream w(1, buf, sizeof buf, 0, swap);
    w.WriteU8(0xAB);
    w.WriteU16(0x1234);
    w.WriteU32(0xDEADBEEF);
    w.WriteF32(-1.5f);
    uint16_t arr[3] = {0x0102, 0x0304, 0x0506};
    w.Write(6, arr);
    // Only the swapped layout is compared byte by byte; -1.5f is 0xBFC00000. Without swapping, the
    // bytes follow the host's own order.
    if (swap) {
      const uint8_t expect[] = {0xAB, 0x12, 0x34, 0xDE, 0xAD, 0xBE, 0xEF, 0xBF, 0xC0, 0x00, 0x00};
      EXPECT_EQ(std::memcmp(buf, expect, sizeof expect), 0);
    }
    QORPtrStream r(buf, sizeof buf, 0, swap);
    EXPECT_EQ(r.ReadU8(), 0xAB);
    EXPECT_EQ(r.ReadU16(), 0x1234);
    EXPECT_EQ(r.ReadU32(), 0xDEADBEEFu);
    EXPECT_EQ(r.ReadF32(), -1.5f);
    uint16_t back[3];
    r.ReadU16Array(3, back);
    // The array was written raw, so a swapping reader sees each value swapped.
    EXPECT_EQ(back[0], swap ? 0x0201 : 0x0102);
    r.ReadU16Array(0, nullptr);
    // 1 + 2 + 4 + 4 + 6 bytes; the empty array read adds nothing.
    EXPECT_EQ(r.Position(), 17u);
  }
}

TEST(QORStream, ArrayLimitAndZeroWriter) {
  uint8_t buf[4] = {};
  QORPtrStream r(buf, sizeof buf);
  // 0x80000000 values of two bytes make 2^32 bytes, a product that would wrap to 0 in 32 bits. The
  // null destination requires the refusal to come before anything is stored.
  EXPECT_EQ(CodeOf([&] { r.ReadU16Array(0x80000000u, nullptr); }), QOR_ERR_EOF);
  EXPECT_EQ(r.Position(), 0u);
  RecordingStream rec;
  rec.WriteZeros(600);
  // Zeros go out in blocks of at most 256 bytes: 256 + 256 + 88 = 600.
  EXPECT_EQ(rec.sizes, (std::vector<uint64_t>{256, 256, 88}));
  EXPECT_FALSE(rec.nonZero);
  rec.WriteZeros(0);
  EXPECT_EQ(rec.sizes.size(), 3u);
}
