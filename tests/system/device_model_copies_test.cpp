// Converted copies of the colour directory's device-model profiles, kept by the folder scan
// and listed by the database; the converter is the test's own.

#include <gtest/gtest.h>

#include "database_fixture.h"
#include "display_profile_fixtures.h"
#include "platform/system_version.h"
#include "runtime/qor_string.h"
#include "wcs_fake.h"

namespace {

constexpr const char* kColor = "common/color/icc";
constexpr const char* kCopies = "cache/Tolvo/Color/Profiles";

class DeviceModelCopies : public ::testing::Test {
 protected:
  void SetUp() override {
    gConverter = FakeConverter{};
    gConverter.result = LcmsBytes(cmsCreate_sRGBProfile());
    platform::SetWcsFunctionsForTesting(&kFakeWcs);
    box.MakeDirs(kCopies);
  }
  void TearDown() override {
    platform::SetWcsFunctionsForTesting(nullptr);
    platform::SetSystemVersionForTesting(nullptr);
  }
  // Builds the database anew and returns the description of the entry at path, or "-".
  std::string Listed(HostEngine& host, const std::string& rel) {
    host.engine->DeleteDatabase();
    QORDatabase* db = Database(host.engine);
    for (uint32_t i = 0; i < db->EntryCount(); ++i) {
      const QORDatabaseEntry& e = db->Entry(i);
      if (!e.IsBuiltIn() && platform::ToSystemPath(e.path) == box.Path(rel))
        return e.description != nullptr && e.description->ASCII() != nullptr ? e.description->ASCII() : "?";
    }
    return "-";
  }
  DatabaseSandbox box;
};

TEST_F(DeviceModelCopies, ConvertedOnceListedAndRemovedWithTheirSource) {
  box.WriteFile(std::string(kColor) + "/my.monitor.cdmp", "<cdmp/>");
  box.SetModified(std::string(kColor) + "/my.monitor.cdmp", 1700000000);
  box.WriteFile(std::string(kCopies) + "/gone.icc", "old copy");
  HostEngine host;
  const std::string copy = std::string(kCopies) + "/my.monitor.icc";
  EXPECT_EQ(Listed(host, copy), "* my.monitor");
  EXPECT_FALSE(box.Exists(std::string(kCopies) + "/gone.icc")) << "its device-model file is gone";
  ASSERT_TRUE(box.Exists(copy));
  EXPECT_EQ(gConverter.opened, gConverter.closed);

  // A copy newer than its source is kept; an older or equally old one is made again.
  const int conversions = gConverter.conversions;
  box.SetModified(copy, 1700000001);
  EXPECT_EQ(Listed(host, copy), "* my.monitor");
  EXPECT_EQ(gConverter.conversions, conversions);
  box.SetModified(copy, 1700000000);
  Listed(host, copy);
  EXPECT_GT(gConverter.conversions, conversions);

  // A failed conversion leaves the copy there was, whole.
  box.SetModified(copy, 1600000000);
  const std::string before = box.ReadFile(copy);
  gConverter.result.clear();
  EXPECT_EQ(Listed(host, copy), "* my.monitor");
  EXPECT_EQ(box.ReadFile(copy), before);

  // Below 6.0 nothing is converted or listed; a copy whose source is gone is deleted.
  const platform::SystemVersion old{5, 1, 0};
  platform::SetSystemVersionForTesting(&old);
  EXPECT_EQ(Listed(host, copy), "-");
  platform::SetSystemVersionForTesting(nullptr);
  std::remove(box.Path(std::string(kColor) + "/my.monitor.cdmp").c_str());
  EXPECT_EQ(Listed(host, copy), "-");
  EXPECT_FALSE(box.Exists(copy));
}

}  // namespace
