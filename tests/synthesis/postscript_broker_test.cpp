// The PostScript and restriction procedures as a host reaches them, through the broker.

#include <gtest/gtest.h>

#include <string>

#include "brokered_engine_test.h"
#include "csa_test_records.h"
#include "qor/interface2.h"

// Runs each test on an engine started through the broker, with the broker reset before and after,
// so no test depends on what an earlier one left there.
class PostScriptThroughBroker : public BrokeredEngineTest {
 protected:
  void SetUp() override {
    ResetBroker();
    ASSERT_EQ(StartThroughBroker(&engine), 1);
  }
  void TearDown() override { ResetBroker(); }
  QORGlobals* engine = nullptr;
};

// One profile made from a calibrated RGB record serves all the calls below, so its own reference
// is released last.
TEST_F(PostScriptThroughBroker, MakeCalCSAExtractAndRestrict) {
  CSAFixture f;
  MakeCalRGBLike(f);
  QORProfileRef profile = nullptr;
  ASSERT_EQ(Proc<QOR_MakeCalCSAProc2>("MakeCalCSA")(&profile, &f.record, 4, nullptr), 0u);
  ASSERT_NE(profile, nullptr);
  for (const char* method : {"ExtractCSA", "ExtractCRD"}) {
    auto extract = Proc<QOR_ExtractCSAProc2>(method);
    ASSERT_NE(extract, nullptr) << method;
    uint32_t length = 0;
    // Called twice: with no buffer it only reports the length, then it fills a buffer of that
    // size.
    ASSERT_EQ(extract(profile, 1, nullptr, &length, 0), 0u) << method;
    std::string text(length, '\0');
    ASSERT_EQ(extract(profile, 1, text.data(), &length, length), 0u) << method;
    EXPECT_NE(text.find("/WhitePoint"), std::string::npos) << method;
  }
  // A version 2.1 profile is acceptable to both restrictions as it is.
  for (const char* method : {"RestrictV2Profile", "RestrictJPEG2000"}) {
    auto restrict = Proc<QOR_RestrictV2ProfileProc2>(method);
    QORProfileRef out = nullptr;
    uint32_t flag = 0;
    const uint32_t code = restrict(profile, &out, &flag, nullptr);
    if (std::string(method) == "RestrictV2Profile") {
      ASSERT_EQ(code, 0u);
      EXPECT_EQ(flag, 1u);
      // The same handle comes back with a reference of its own, which is why it is released here
      // and `profile` again at the end.
      EXPECT_EQ(out, profile);
      Proc<QOR_UnReferenceProfileProc2>("UnReferenceProfile")(out);
    } else {
      EXPECT_TRUE(code == 0 || code == QOR_ERR_UPRO) << code;  // an 'mntr' profile is rewritten as 'scnr'
      // Only a successful call leaves a profile in `out` to release.
      if (code == 0) Proc<QOR_UnReferenceProfileProc2>("UnReferenceProfile")(out);
    }
  }
  Proc<QOR_UnReferenceProfileProc2>("UnReferenceProfile")(profile);
}
