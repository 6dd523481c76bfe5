/*
 * Starts an engine through the broker for each test, fetches the engine's profile and string
 * procedures by name into members, and offers short helpers that make, read and release objects.
 * SetUp fills the pointers first, since the helpers call through them. An object that a helper
 * makes carries a reference the test has to give back, because TearDown looks for live objects in
 * the engine. The two free functions at the end work without the engine: one loads a file, the
 * other computes an expected profile ID from raw bytes.
 */
#pragma once
// A host of the profile procedures: the engine started through the broker stand-in, the
// procedures fetched by name from "QORInterface2", and a check that every object the test
// made is released by its end.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "icc_builder.h"
#include "brokered_engine_test.h"
#include "qor/interface2.h"
#include "qor/qor.h"
#include "qor_broker/qor_broker.h"
#include "runtime/md5.h"
#include "runtime/qor_globals.h"
#include "temp_dir.h"

class ProfileProcs : public BrokeredEngineTest {
 protected:
  void SetUp() override {
    ResetBroker();
    // A fatal failure here makes gtest skip the test body but still run TearDown, whose check of
    // engine covers a start that left it null.
    ASSERT_EQ(StartThroughBroker(&engine), 1);
    makeBuffer = Proc<QOR_MakeBufferProfileProc2>("MakeBufferProfile");
    makeRAM = Proc<QOR_MakeRAMProfileProc2>("MakeRAMProfile");
    makeROM = Proc<QOR_MakeROMProfileProc2>("MakeROMProfile");
    validateHeader = Proc<QOR_ValidateProfileHeaderProc2>("ValidateProfileHeader");
    data = Proc<QOR_ProfileDataProc2>("ProfileData");
    copyData = Proc<QOR_ProfileCopyDataProc2>("ProfileCopyData");
    header = Proc<QOR_ProfileHeaderProc2>("ProfileHeader");
    tagInfo = Proc<QOR_ProfileTagInfoProc2>("ProfileTagInfo");
    id = Proc<QOR_ProfileIDProc2>("ProfileID");
    inputCapable = Proc<QOR_ProfileInputCapableProc2>("ProfileInputCapable");
    outputCapable = Proc<QOR_ProfileOutputCapableProc2>("ProfileOutputCapable");
    colorSpace = Proc<QOR_ProfileColorSpaceProc2>("ProfileColorSpace");
    intent = Proc<QOR_ProfileIntentProc2>("ProfileIntent");
    overRange = Proc<QOR_ProfileOverRangeProc2>("ProfileOverRange");
    colorants = Proc<QOR_ProfileColorantsProc2>("ProfileColorants");
    query = Proc<QOR_QueryProfileProc2>("QueryProfile");
    description = Proc<QOR_ProfileDescriptionProc2>("ProfileDescription");
    copyright = Proc<QOR_ProfileCopyrightProc2>("ProfileCopyright");
    fileName = Proc<QOR_ProfileFileNameProc2>("ProfileFileName");
    setIntent = Proc<QOR_SetProfileIntentProc2>("SetProfileIntent");
    setHeader = Proc<QOR_SetProfileHeaderProc2>("SetProfileHeader");
    setTag = Proc<QOR_SetProfileTagProc2>("SetProfileTag");
    equal = Proc<QOR_ProfilesEqualProc2>("ProfilesEqual");
    equivalent = Proc<QOR_ProfilesEquivalentProc2>("ProfilesEquivalent");
    match = Proc<QOR_ProfilesMatchProc2>("ProfilesMatch");
    size = Proc<QOR_ProfileSizeProc2>("ProfileSize");
    reference = Proc<QOR_ReferenceProfileProc2>("ReferenceProfile");
    unReference = Proc<QOR_UnReferenceProfileProc2>("UnReferenceProfile");
    makeString = Proc<QOR_MakeStringProc2>("MakeString");
    stringASCII = Proc<QOR_StringASCIIProc2>("StringASCII");
    stringUnicode = Proc<QOR_StringUnicodeProc2>("StringUnicode");
    unReferenceString = Proc<QOR_UnReferenceStringProc2>("UnReferenceString");
    // One missing name stops the test before anything can call through a null pointer. A procedure
    // added to the list above belongs in this condition too.
    ASSERT_TRUE(makeBuffer && makeRAM && makeROM && validateHeader && data && copyData && header &&
                tagInfo && id && inputCapable && outputCapable && colorSpace && intent && overRange &&
                colorants && query && description && copyright && fileName && setIntent &&
                setHeader && setTag && equal && equivalent && match && size && reference &&
                unReference && makeString && stringASCII && stringUnicode && unReferenceString);
  }

  void TearDown() override {
    // The pointer is used only while it is still the global engine, so a test that has shut its
    // engine down does not lead to a stale access here.
    if (engine != nullptr && GlobalEngine().load() == engine) {
      // The database of installed profiles (made when a large profile looked for its
      // installed equal) holds its descriptions; nothing else may be left.
      engine->DeleteDatabase();
      EXPECT_EQ(engine->FirstPooled(), nullptr) << "an object is still alive";
    }
    // Implementations catch their own failures: nothing may reach the wrapper's report.
    EXPECT_EQ(QORBrokerErrorReportCount(), 0u);
    // Comes after the report count is read, so that the reset cannot wipe what the count should
    // show.
    ResetBroker();
  }


 public:
  // A profile from bytes (one reference), or null after a failed test assertion.
  QORProfileRef Make(const IccBytes& bytes) {
    QORProfileRef p = nullptr;
    // EXPECT and not ASSERT, because the fatal form needs a function that returns void.
    EXPECT_EQ(makeBuffer(&p, bytes.data(), uint32_t(bytes.size())), 0u);
    return p;
  }
  // Gives back one reference, the one from Make; a test that takes more through reference has to
  // balance them itself.
  void Release(QORProfileRef p) { EXPECT_EQ(unReference(p), 0u); }

  // All bytes of a profile through ProfileSize and ProfileData.
  IccBytes Bytes(QORProfileRef p) {
    // The size is asked first because ProfileData is given no buffer length: the vector must
    // already hold all n bytes when data writes to it.
    uint32_t n = 0;
    EXPECT_EQ(size(p, &n), 0u);
    IccBytes out(n);
    EXPECT_EQ(data(p, out.data()), 0u);
    return out;
  }

  std::string ASCII(QORStringRef s) {
    // Zero filled, so that a call that writes nothing yields an empty string and not stray bytes.
    char buffer[512] = {};
    uint32_t count = 0;
    EXPECT_EQ(stringASCII(s, buffer, &count, sizeof buffer), 0u);
    return buffer;
  }

  // A handle of another kind: a string object.
  QORStringRef MakeStringObject() {
    // The caller releases it with unReferenceString; Release is for profiles.
    QORStringRef s = nullptr;
    EXPECT_EQ(makeString(&s, "not a profile", nullptr), 0u);
    return s;
  }

  // Public, so that a free function handed the fixture, such as CapabilityOf in queries_test.cpp,
  // can call the procedures.
  QORGlobals* engine = nullptr;
  QOR_MakeBufferProfileProc2 makeBuffer;
  QOR_MakeRAMProfileProc2 makeRAM;
  QOR_MakeROMProfileProc2 makeROM;
  QOR_ValidateProfileHeaderProc2 validateHeader;
  QOR_ProfileDataProc2 data;
  QOR_ProfileCopyDataProc2 copyData;
  QOR_ProfileHeaderProc2 header;
  QOR_ProfileTagInfoProc2 tagInfo;
  QOR_ProfileIDProc2 id;
  QOR_ProfileInputCapableProc2 inputCapable;
  QOR_ProfileOutputCapableProc2 outputCapable;
  QOR_ProfileColorSpaceProc2 colorSpace;
  QOR_ProfileIntentProc2 intent;
  QOR_ProfileOverRangeProc2 overRange;
  QOR_ProfileColorantsProc2 colorants;
  QOR_QueryProfileProc2 query;
  QOR_ProfileDescriptionProc2 description;
  QOR_ProfileCopyrightProc2 copyright;
  QOR_ProfileFileNameProc2 fileName;
  QOR_SetProfileIntentProc2 setIntent;
  QOR_SetProfileHeaderProc2 setHeader;
  QOR_SetProfileTagProc2 setTag;
  QOR_ProfilesEqualProc2 equal;
  QOR_ProfilesEquivalentProc2 equivalent;
  QOR_ProfilesMatchProc2 match;
  QOR_ProfileSizeProc2 size;
  QOR_ReferenceProfileProc2 reference;
  QOR_UnReferenceProfileProc2 unReference;
  QOR_MakeStringProc2 makeString;
  QOR_StringASCIIProc2 stringASCII;
  QOR_StringUnicodeProc2 stringUnicode;
  QOR_UnReferenceStringProc2 unReferenceString;
};

// A file that cannot be opened gives an empty vector and no error, so a wrong path shows only in
// what the caller does with the bytes.
inline IccBytes ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return IccBytes(std::istreambuf_iterator<char>(in), {});
}

// The ICC profile ID of profile bytes: MD5 of them with flags, intent and ID zeroed.
inline std::array<uint8_t, 16> ReferenceID(IccBytes bytes) {
  // The parameter is a copy, so the caller's bytes keep their fields. The end offsets are
  // exclusive: flags are bytes 44 to 47, intent 64 to 67 and the ID 84 to 99, so the input needs
  // at least 100 bytes.
  std::fill(bytes.begin() + 44, bytes.begin() + 48, 0);
  std::fill(bytes.begin() + 64, bytes.begin() + 68, 0);
  std::fill(bytes.begin() + 84, bytes.begin() + 100, 0);
  QORMD5 md5;
  md5.Update(bytes.data(), uint32_t(bytes.size()));
  std::array<uint8_t, 16> id{};
  std::copy(md5.Final(), md5.Final() + 16, id.begin());
  return id;
}
