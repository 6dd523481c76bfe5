/*
 * Computes an MD5 digest of data fed in pieces. Update counts the bits and gathers bytes in
 * buffer_ until a block of 64 is complete, Transform folds each block into state_, and Final pads,
 * appends the length and writes state_ out as digest_. Once Final has run, it returns the same
 * digest again, whatever Update receives afterwards.
 */
#include "runtime/md5.h"

#include "runtime/memory_kernels.h"
#include "runtime/qor_exception.h"

namespace {

constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

constexpr uint8_t kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// n must be 1 to 31, since a shift by 32 is undefined; kShift stays within 4 to 23.
inline uint32_t Rotate(uint32_t x, uint32_t n) { return (x << n) | (x >> (32 - n)); }

void CopyOrRaise(const void* src, void* dst, uint64_t dstSize, uint64_t count) {
  if (CheckedCopy(src, dst, dstSize, count) != 0) ThrowQORError(QOR_ERR_PARM);
}

}  // namespace

QORMD5::QORMD5() noexcept
    : state_{0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u}, bits_{0, 0}, buffer_{}, finished_(0), digest_{} {}

void QORMD5::Transform(const uint8_t block[64]) noexcept {
  // Gathering the words byte by byte serves aligned and unaligned sources alike.
  uint32_t m[16];
  // Words are little-endian on every platform: bytes 01 02 03 04 give 0x04030201.
  for (int i = 0; i < 16; ++i)
    m[i] = uint32_t(block[4 * i]) | uint32_t(block[4 * i + 1]) << 8 | uint32_t(block[4 * i + 2]) << 16 |
           uint32_t(block[4 * i + 3]) << 24;
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  for (uint32_t i = 0; i < 64; ++i) {
    uint32_t f, g;
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (d & b) | (~d & c);
      // i = 16 picks word 1 (81 & 15) and i = 17 word 6 (86 & 15); the odd factor makes each round
      // use every word once.
      g = (5 * i + 1) & 15;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) & 15;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) & 15;
    }
    uint32_t t = d;
    d = c;
    c = b;
    // Needs the old a, which is therefore overwritten last, from the d saved in t.
    b = b + Rotate(a + f + kSine[i] + m[g], kShift[i]);
    a = t;
  }
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
}

void QORMD5::Update(const void* bytes, uint32_t count) {
  const uint8_t* in = static_cast<const uint8_t*>(bytes);
  // Bytes already waiting in buffer_, read before the counter moves on.
  uint32_t have = (bits_[0] >> 3) & 63u;
  uint32_t low = bits_[0] + (count << 3);
  // A wrapped sum carries into the high word. The shift by 3 also loses the top three bits of
  // count, which count >> 29 adds back: 0x20000000 bytes add 0 to the low word and 1 to the high
  // one.
  if (low < bits_[0]) ++bits_[1];
  bits_[0] = low;
  bits_[1] += count >> 29;

  uint32_t room = 64 - have;
  uint32_t i = 0;
  if (count >= room) {
    CopyOrRaise(in, buffer_ + have, room, room);
    Transform(buffer_);
    // With 10 bytes waiting and 200 given, 54 fill the buffer, blocks start at 54 and 118, and the
    // last 18 bytes are kept for later.
    for (i = room; i + 63 < count; i += 64) Transform(in + i);
    have = 0;
  }
  CopyOrRaise(in + i, buffer_ + have, 64 - have, count - i);
}

const uint8_t* QORMD5::Final() {
  if (finished_) return digest_;
  uint8_t length[8];
  // The length is saved before padding, because Update counts the padding bytes too.
  for (int i = 0; i < 4; ++i) {
    length[i] = uint8_t(bits_[0] >> (8 * i));
    length[4 + i] = uint8_t(bits_[1] >> (8 * i));
  }
  static const uint8_t kPadding[64] = {0x80};
  uint32_t have = (bits_[0] >> 3) & 63u;
  // Pads to 56 bytes modulo 64, leaving 8 for the length. At least one byte is added: 55 waiting
  // give 1, while 56 give 64 and spill into another block.
  uint32_t pad = have < 56 ? 56 - have : 120 - have;
  Update(kPadding, pad);
  Update(length, 8);
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 4; ++k) digest_[4 * i + k] = uint8_t(state_[i] >> (8 * k));
  finished_ = 1;
  return digest_;
}
