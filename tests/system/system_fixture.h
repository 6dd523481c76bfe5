#pragma once
// A host of the settings, preset and application procedures: the engine started through the
// broker stand-in inside a sandbox (every special folder points into it), the clock fixed, and
// the procedures fetched by name.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../platform/sandbox.h"
#include "brokered_engine_test.h"
#include "platform/clock.h"
#include "qor/interface2.h"
#include "qor_broker/qor_broker.h"
#include "runtime/qor_globals.h"

using Bytes = std::vector<uint8_t>;
using MakeStringFn = uint32_t (*)(void**, const char*, const char16_t*);
using StringASCIIFn = uint32_t (*)(void*, char*, uint32_t*, uint32_t);
using StringUnicodeFn = uint32_t (*)(void*, char16_t*, uint32_t*, uint32_t);
using UnReferenceFn = uint32_t (*)(void*);

// Big-endian bytes of a file built by hand.
struct ByteWriter {
  Bytes bytes;
  ByteWriter& U32(uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) bytes.push_back(uint8_t(v >> s));
    return *this;
  }
  ByteWriter& U16(uint16_t v) {
    bytes.push_back(uint8_t(v >> 8));
    bytes.push_back(uint8_t(v));
    return *this;
  }
  ByteWriter& Raw(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
    return *this;
  }
  ByteWriter& Text(const std::string& s) { return Raw(s.c_str(), s.size() + 1); }
  ByteWriter& Wide(const std::u16string& s) {
    for (char16_t c : s) U16(uint16_t(c));
    return U16(0);
  }
  ByteWriter& Zeros(size_t n) {
    bytes.insert(bytes.end(), n, 0);
    return *this;
  }
  ByteWriter& LE64(uint64_t v) {
    for (int s = 0; s < 64; s += 8) bytes.push_back(uint8_t(v >> s));
    return *this;
  }
  ByteWriter& Append(const Bytes& b) { return Raw(b.data(), b.size()); }
  void PatchU32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(v >> (24 - 8 * i));
  }
};

class SystemProcs : public BrokeredEngineTest {
 protected:
  // 2026-12-26 21:05:07 UTC, the date every saved file carries.
  static constexpr platform::SystemTime kClock{2026, 12, 26, 21, 5, 7};

  void SetUp() override {
    ResetBroker();
    platform::SetSystemTimeForTesting(&kClock);
    ASSERT_EQ(StartThroughBroker(&engine), 1);
    makeString = Proc<MakeStringFn>("MakeString");
    stringASCII = Proc<StringASCIIFn>("StringASCII");
    stringUnicode = Proc<StringUnicodeFn>("StringUnicode");
    unReferenceString = Proc<UnReferenceFn>("UnReferenceString");
    unReferenceProfile = Proc<UnReferenceFn>("UnReferenceProfile");
    profileFromCode = Proc<QOR_ProfileFromCodeProc2>("ProfileFromCode");
    profileSize = Proc<QOR_ProfileSizeProc2>("ProfileSize");
    profileData = Proc<QOR_ProfileDataProc2>("ProfileData");
    makeBuffer = Proc<QOR_MakeBufferProfileProc2>("MakeBufferProfile");
    ASSERT_TRUE(makeString && stringASCII && stringUnicode && unReferenceString && unReferenceProfile &&
                profileFromCode && profileSize && profileData && makeBuffer);
  }

  void TearDown() override {
    if (engine != nullptr && GlobalEngine().load() == engine) {
      EXPECT_EQ(engine->FirstPooled(), nullptr) << "an object is still alive";
    }
    EXPECT_EQ(QORBrokerErrorReportCount(), 0u);
    ResetBroker();
    platform::SetSystemTimeForTesting(nullptr);
  }

 public:
  void* String(const char* ascii, const char16_t* unicode) {
    void* s = nullptr;
    EXPECT_EQ(makeString(&s, ascii, unicode), 0u);
    return s;
  }
  std::string ASCII(void* s) {
    char buffer[600] = {};
    uint32_t count = 0;
    EXPECT_EQ(stringASCII(s, buffer, &count, sizeof buffer), 0u);
    return buffer;
  }
  std::u16string Unicode(void* s) {
    char16_t buffer[600] = {};
    uint32_t count = 0;
    EXPECT_EQ(stringUnicode(s, buffer, &count, 600), 0u);
    return buffer;
  }
  Bytes ProfileBytes(void* p) {
    uint32_t n = 0;
    EXPECT_EQ(profileSize(static_cast<QORProfileRef>(p), &n), 0u);
    Bytes out(n);
    EXPECT_EQ(profileData(static_cast<QORProfileRef>(p), out.data()), 0u);
    return out;
  }
  void* BuiltIn(uint32_t code) {
    QORProfileRef p = nullptr;
    EXPECT_EQ(profileFromCode(&p, code), 0u);
    return p;
  }
  void WriteBytes(const std::string& path, const Bytes& bytes) {
    box.WriteFile(path, std::string(bytes.begin(), bytes.end()));
  }
  Bytes ReadBytes(const std::string& path) {
    std::string s = box.ReadFile(path);
    return Bytes(s.begin(), s.end());
  }

  Sandbox box;
  QORGlobals* engine = nullptr;
  MakeStringFn makeString;
  StringASCIIFn stringASCII;
  StringUnicodeFn stringUnicode;
  UnReferenceFn unReferenceString;
  UnReferenceFn unReferenceProfile;
  QOR_ProfileFromCodeProc2 profileFromCode;
  QOR_ProfileSizeProc2 profileSize;
  QOR_ProfileDataProc2 profileData;
  QOR_MakeBufferProfileProc2 makeBuffer;
};
