// CRC-32 with the engine's preset and MD5 against published vectors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/md5.h"
#include "runtime/qor_crc.h"

namespace {

// Bit-at-a-time reflected CRC register, independent of the table method.
uint32_t BitwiseRegister(uint32_t reg, const std::string& s) {
  for (unsigned char c : s) {
    reg ^= c;
    for (int k = 0; k < 8; ++k) reg = (reg & 1) ? (reg >> 1) ^ 0xEDB88320u : reg >> 1;
  }
  return reg;
}

uint32_t Crc(const std::string& s) {
  QORCRC crc;
  crc.Update(s.data(), s.size());
  return crc.Value();
}

std::string Hex(const uint8_t* d) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 16; ++i) out += {digits[d[i] >> 4], digits[d[i] & 15]};
  return out;
}

std::string Md5(const std::string& s) {
  QORMD5 md5;
  md5.Update(s.data(), uint32_t(s.size()));
  return Hex(md5.Final());
}

}  // namespace

TEST(QORCRC, PresetAndNoFinalInversion) {
  // The reference register reproduces the published CRC-32 check value...
  ASSERT_EQ(~BitwiseRegister(0xFFFFFFFFu, "123456789"), 0xCBF43926u);
  // ...and the engine is that register preset to 0x1BADBABE without the closing XOR.
  EXPECT_EQ(Crc(""), 0x1BADBABEu);
  EXPECT_EQ(Crc("abc"), 0xB3E8D2B6u);
  for (const char* s : {"123456789", "The quick brown fox jumps over the lazy dog", "\xff\x00\x80"})
    EXPECT_EQ(Crc(s), BitwiseRegister(0x1BADBABEu, s)) << s;
}

TEST(QORCRC, SplitFeedsAndReset) {
  std::string text = "The quick brown fox jumps over the lazy dog";
  QORCRC split;
  split.Update(text.data(), 5);
  split.Update(nullptr, 0);
  split.Update(text.data() + 5, text.size() - 5);
  EXPECT_EQ(split.Value(), Crc(text));
  split.Reset();
  EXPECT_EQ(split.Value(), 0x1BADBABEu);
}

TEST(QORCRC, ZeroIsReportedAsOneAndUpdatingContinuesFromZero) {
  // Four bytes chosen so the register becomes 0: running the register backwards from 0.
  // For a reflected CRC, appending the register's own little-endian bytes to a message gives 0.
  QORCRC crc;
  uint32_t v = 0x1BADBABEu;
  uint8_t bytes[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  crc.Update(bytes, 4);
  ASSERT_EQ(BitwiseRegister(v, std::string(reinterpret_cast<char*>(bytes), 4)), 0u);
  EXPECT_EQ(crc.Value(), 1u);
  crc.Update("a", 1);
  EXPECT_EQ(crc.Value(), BitwiseRegister(0, "a"));
}

TEST(QORMD5, RFC1321Suite) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [text, digest] : cases) EXPECT_EQ(Md5(text), digest) << text;
}

TEST(QORMD5, PiecesUnalignedSourcesAndRepeatedFinal) {
  std::string text(1000, '\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = char(i * 7 + 3);
  std::string whole = Md5(text);
  // Odd piece sizes, starting from an unaligned address.
  std::vector<char> shifted(text.size() + 1);
  std::memcpy(shifted.data() + 1, text.data(), text.size());
  QORMD5 md5;
  size_t at = 0;
  for (size_t piece : {1u, 63u, 64u, 65u, 127u, 200u, 480u}) {
    md5.Update(shifted.data() + 1 + at, uint32_t(piece));
    at += piece;
  }
  ASSERT_EQ(at, text.size());
  const uint8_t* first = md5.Final();
  EXPECT_EQ(Hex(first), whole);
  const uint8_t* second = md5.Final();
  EXPECT_EQ(first, second);
  EXPECT_EQ(Hex(second), whole);
}

TEST(QORMD5, LengthPast2To29BytesKeepsTheHighWord) {
  // 2^29 + 1 zero bytes: 8 x count overflows the low length word.
  std::vector<uint8_t> zeros(1 << 20);
  QORMD5 md5;
  for (int i = 0; i < 512; ++i) md5.Update(zeros.data(), uint32_t(zeros.size()));
  md5.Update(zeros.data(), 1);
  EXPECT_EQ(Hex(md5.Final()), "ea3b62c6b93cb3625a1fd76777985f5a");
  // One call of the whole count also carries into the high word.
  QORMD5 once;
  std::vector<uint8_t> big((1u << 29) + 1);
  once.Update(big.data(), uint32_t(big.size()));
  EXPECT_EQ(Hex(once.Final()), "ea3b62c6b93cb3625a1fd76777985f5a");
}
