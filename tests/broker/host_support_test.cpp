// The test host's callbacks drive a loaded engine: every version of the record starts one,
// its allocator sees every block come back, and its failure switch reaches the engine.
#include <gtest/gtest.h>

#include "engine_library.h"
#include "host_callbacks.h"
#include "qor/interface2.h"
#include "qor_broker/qor_broker.h"

namespace {

class HostSupport : public ::testing::Test {
 protected:
  void SetUp() override {
    qor_broker::Reset();
    ASSERT_TRUE(library.Open()) << library.Error();
    ASSERT_EQ(library.initDelayed(&QORBrokerLookup), 1);
    initialize = reinterpret_cast<QOR_InitializeProc2>(QORBrokerLookup("QORInterface2", "Initialize", "QOR_InitializeProc2"));
    terminate = reinterpret_cast<QOR_TerminateProc2>(QORBrokerLookup("QORInterface2", "Terminate", "QOR_TerminateProc2"));
    ASSERT_TRUE(initialize && terminate);
  }
  void TearDown() override {
    if (library.IsOpen()) library.terminate();
    library.Close();
    qor_broker::Reset();  // the registrations pointed into the closed library
  }

  EngineLibrary library;
  QOR_InitializeProc2 initialize = nullptr;
  QOR_TerminateProc2 terminate = nullptr;
};

TEST_F(HostSupport, EveryRecordVersionStartsAnEngineThatGivesAllMemoryBack) {
  for (uint32_t version : {1u, 2u, 3u}) {
    SCOPED_TRACE(version);
    TestHost host;
    host.withScratch = host.withLocalize = host.withCollate = host.withReserve = true;
    QORCallbacks record = host.Record(version);
    ASSERT_EQ(initialize(&record), QOR_OK);
    EXPECT_GT(host.allocator.allocations, 0u);
    EXPECT_GT(host.allocator.liveBlocks, 0u);
    EXPECT_EQ(terminate(), QOR_OK);
    EXPECT_EQ(host.allocator.liveBlocks, 0u);
    EXPECT_EQ(host.allocator.foreignFrees, 0u);
  }
  TestHost host;
  QORCallbacks record = host.Record(4);
  EXPECT_EQ(initialize(&record), QOR_ERR_VER);
  EXPECT_EQ(host.allocator.allocations, 0u);
}

TEST_F(HostSupport, ARefusedAllocationFailsCreationAndLeavesNothing) {
  TestHost host;
  host.FailAllocation(1);
  QORCallbacks record = host.Record(3);
  EXPECT_EQ(initialize(&record), QOR_ERR_MEMF);
  EXPECT_EQ(host.allocator.liveBlocks, 0u);
  EXPECT_EQ(terminate(), QOR_ERR_PARM);  // no engine was made
}

}  // namespace
