// MakeCDMP: a device-model profile converted through the (test's own) converter.

#include <gtest/gtest.h>

#include "../system/display_profile_fixtures.h"
#include "../system/wcs_fake.h"
#include "qor/errors.h"
#include "synthesis/calibration_procs.h"
#include "synthesis_test_support.h"

namespace {

// A device-model conversion that runs out of engine memory says so.
TEST(DeviceModelProfile, ResourceErrorsPassThrough) {
  LUTEngine e;
  gConverter = FakeConverter{};
  gConverter.result = LcmsBytes(cmsCreate_sRGBProfile());
  platform::SetWcsFunctionsForTesting(&kFakeWcs);
  QORProfileRef out = nullptr;
  ASSERT_EQ(MakeCDMP(e.engine, &out, "/any/monitor.cdmp"), 0u);
  Adopt(out);
  e.host.FailAllocationsFrom(1);
  out = reinterpret_cast<QORProfileRef>(&out);
  EXPECT_EQ(MakeCDMP(e.engine, &out, "/any/monitor.cdmp"), QOR_ERR_MEMF);
  EXPECT_EQ(out, nullptr);
  e.host.FailAllocationsFrom(0);
  gConverter.result.clear();
  EXPECT_EQ(MakeCDMP(e.engine, &out, "/any/monitor.cdmp"), QOR_ERR_UPRO);
  platform::SetWcsFunctionsForTesting(nullptr);
  EXPECT_EQ(gConverter.opened, gConverter.closed);
}

}  // namespace
