// Procedures called from several threads at once: the engine lock serialises them.
#include <atomic>
#include <thread>
#include <vector>

#include "engine_fixture.h"

namespace {

using ConcurrencyTest = EngineTest;

// Four threads each make 500 objects and take them through the procedures. A lost count update
// would show as a failed call or a wrong number of destroyed objects.
TEST_F(ConcurrencyTest, ProceduresFromSeveralThreads) {
  QORGlobals* engine = Start();
  ASSERT_NE(engine, nullptr);
  auto set = Proc<QOR_SetOptionProc2>("SetOption");
  auto get = Proc<QOR_GetOptionProc2>("GetOption");
  auto reference = Proc<QOR_ReferenceTransformProc2>("ReferenceTransform");
  auto unreference = Proc<QOR_UnReferenceTransformProc2>("UnReferenceTransform");
  auto purge = Proc<QOR_PurgeCachesProc2>("PurgeCaches");
  TestObject::Log logs[4];
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (uint32_t i = 0; i < 500; ++i) {
        TestObject* object;
        {
          // The lock ends with this block, so the threads can interleave between the procedure
          // calls below.
          QOREngineLock hold(engine);  // factories make objects under the lock
          object = new (engine) TestObject(engine, &logs[t], 0x1000 * (i % 8));
          object->Load();
          object->Unload();
        }
        uint32_t value = 0;
        // The value read is not compared, since another thread may set the option between the two
        // calls.
        if (set(QOR_OPT_LCL, 0x4000 + i) != 0 || get(QOR_OPT_LCL, &value) != 0) ++failures;
        // The count goes from 1 to 2 and back to 1, the purge runs while one reference is held,
        // and the last call destroys the object.
        if (reference(reinterpret_cast<QORTransformRef>(object)) != 0) ++failures;
        if (unreference(reinterpret_cast<QORTransformRef>(object)) != 0) ++failures;
        if (i % 16 == 0 && purge(0, nullptr) != 0) ++failures;
        if (unreference(reinterpret_cast<QORTransformRef>(object)) != 0) ++failures;
      }
    });
  }
  // The logs may be read only after all threads have ended.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  for (const auto& log : logs) EXPECT_EQ(log.destroyed, 500);
}

}  // namespace
