// The shipped library, loaded as a host loads it: six exports and nothing else.
#include <dlfcn.h>

#include "engine_fixture.h"
#include "engine_library.h"

namespace {

using SharedLibraryTest = EngineTest;

TEST_F(SharedLibraryTest, StartsWorksAndStopsThroughTheBroker) {
  EngineLibrary library;
  ASSERT_TRUE(library.Open()) << library.Error();
  EXPECT_EQ(library.getVersion(), 0x21402u);
  EXPECT_EQ(library.hasFeature(QOR_FEATURE_MONITOR), 1);
  // Only the six exports are visible.
  void* handle = dlopen(EngineLibrary::BuiltPath(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(dlsym(handle, "_Z14CreateGlobalsPP10QORGlobalsPK12QORCallbacksPK13QOROptionList"), nullptr);
  dlclose(handle);

  const auto blocks = qor_broker::LiveBlockCount();
  QOREngineRef engine = nullptr;
  ASSERT_EQ(library.initialize(&QORBrokerLookup, &engine), 1);
  EXPECT_NE(engine, nullptr);
  EXPECT_EQ(qor_broker::RegistrationCount("QORInterface2"), 152u);
  auto set = Proc<QOR_SetOptionProc2>("SetOption");
  auto get = Proc<QOR_GetOptionProc2>("GetOption");
  EXPECT_EQ(set(QOR_OPT_OPTL, 100), 0u);
  uint32_t value = 0;
  EXPECT_EQ(get(QOR_OPT_OPTL, &value), 0u);
  EXPECT_EQ(value, 100u);
  library.terminate();
  EXPECT_EQ(get(QOR_OPT_OPTL, &value), QOR_ERR_PARM);
  EXPECT_EQ(qor_broker::LiveBlockCount(), blocks);
  library.Close();  // process detach of the library must not call into the broker
  qor_broker::Reset();
}

}  // namespace
