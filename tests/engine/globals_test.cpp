// The engine object: its allocator, work buffers, lazy members and memory reservations.
#include "engine_fixture.h"
#include "host_callbacks.h"
#include "library/qor_startup.h"
#include "platform/intl_settings.h"
#include "platform/memory_status.h"
#include "runtime/qor_memory_reservation.h"
#include "runtime/qor_work_buffers.h"

namespace {

// Gives each test an engine on a counting host. TearDown then demands that no block is left, so a
// test has to release its objects and buffers before its body ends.
class GlobalsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.withReserve = true;
    QORCallbacks record = host.Record(3);
    ASSERT_EQ(CreateGlobals(&engine, &record, nullptr), 0u);
  }
  void TearDown() override {
    EXPECT_EQ(Terminate(engine), 0u);
    EXPECT_EQ(host.allocator.liveBlocks, 0u);
  }
  TestHost host;
  QORGlobals* engine = nullptr;
};

// Returns the code of the engine exception that f throws, or 0 when it returns normally; other
// exceptions pass through to the test. A plain function pointer takes only lambdas without
// captures, which is why the engine is handed in.
uint32_t Fails(void (*f)(QORGlobals*), QORGlobals* engine) {
  try {
    f(engine);
  } catch (const QORException& e) {
    return e.Code();
  }
  return 0;
}

TEST_F(GlobalsTest, AllocatorSizes) {
  const auto bytes = host.allocator.liveBytes;
  void* block = engine->Allocate(0);
  EXPECT_EQ(host.allocator.liveBytes, bytes + 1);  // 0 asks for 1 byte
  engine->Free(block);
  engine->Free(nullptr);
  const auto calls = host.allocator.allocations;
  // The host's size is 32-bit: 4 GiB and more is refused without asking, never truncated.
  EXPECT_EQ(Fails([](QORGlobals* e) { e->Allocate(uint64_t{1} << 32); }, engine), QOR_ERR_MEMF);
  // The size itself, 4294967280, still fits in 32 bits. The object's header is added to it, and 16
  // bytes are enough to reach 4 GiB, so the check has to look at the sum.
  EXPECT_EQ(Fails([](QORGlobals* e) { QORObjectNew(UINT32_MAX - 15, e->Allocator()); }, engine), QOR_ERR_MEMF);
  EXPECT_EQ(host.allocator.allocations, calls);
  // Now the host is asked and fails; the caller sees the same code as for a refused size.
  host.FailAllocation(1);
  EXPECT_EQ(Fails([](QORGlobals* e) { e->Allocate(8); }, engine), QOR_ERR_MEMF);
  const auto frees = host.allocator.frees;
  void* object = QORObjectNew(64, QORAllocator{&MallocAdaptor, &FreeAdaptor, nullptr});
  QORObjectDelete(object);  // freed through its own header, not the engine's allocator
  EXPECT_EQ(host.allocator.frees, frees);
}

TEST_F(GlobalsTest, TempBufferInlineUpTo256) {
  const auto calls = host.allocator.allocations;
  {
    QORTempBuffer small(engine, 256);
    EXPECT_FALSE(small.OnHeap());
    EXPECT_EQ(host.allocator.allocations, calls);
    QORTempBuffer large(engine, 257);
    EXPECT_TRUE(large.OnHeap());
    EXPECT_EQ(host.allocator.allocations, calls + 1);
    small = large;  // fresh storage of the source's size
    EXPECT_TRUE(small.OnHeap());
    EXPECT_NE(small.Data(), large.Data());
    EXPECT_EQ(small.Size(), 257u);
    QORTempBuffer back(engine, 10);
    small = back;
    EXPECT_FALSE(small.OnHeap());
    // Going back to inline storage must have freed the 257-byte block that small held, or there
    // would be three.
    EXPECT_EQ(host.allocator.liveBlocks, 2u);  // engine + large
  }
  EXPECT_EQ(host.allocator.liveBlocks, 1u);
}

TEST_F(GlobalsTest, StackAreasAreAlignedAndCheckedOnlyWhenAsked) {
  QORStackPool pool(nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(pool.cursor) % 16, 0u);
  EXPECT_EQ(pool.remaining, 8192u);
  QORApplyContext context{1, 0, 0, 0};
  QORStackBuffer unchecked(&context);  // check off: a zero stack size is not looked at
  EXPECT_EQ(reinterpret_cast<uintptr_t>(unchecked.Data()) % 16, 0u);
  // The address of a local serves as the stack's base, so that the room in use is measured from
  // this frame.
  int here = 0;
  context.stackCheck = 1;
  context.stackBase = reinterpret_cast<uintptr_t>(&here);
  context.stackSize = 1 << 20;
  EXPECT_NO_THROW(CheckStackRoom(&context, 0));
  // 100 bytes are less than the buffer needs, so the constructor must throw before the area is
  // used.
  context.stackSize = 100;
  try {
    QORStackBuffer refused(&context);
    ADD_FAILURE();
  } catch (const QORException& e) {
    EXPECT_EQ(e.Code(), QOR_ERR_STKF);
  }
}

TEST_F(GlobalsTest, DecimalSeparatorIsReadOnce) {
  platform::SetIntlDecimalSeparatorForTesting(",");
  EXPECT_EQ(engine->DecimalSeparator(), ',');
  platform::SetIntlDecimalSeparatorForTesting(nullptr);
  EXPECT_EQ(engine->DecimalSeparator(), ',');  // kept
  // The kept value belongs to the engine, not to the process: a second engine reads the setting
  // afresh and finds the dot.
  QORGlobals* fresh = nullptr;
  ASSERT_EQ(CreateGlobals(&fresh, nullptr, nullptr), 0u);
  EXPECT_EQ(fresh->DecimalSeparator(), '.');
  EXPECT_EQ(Terminate(fresh), 0u);
}

TEST_F(GlobalsTest, ValidationOfEngines) {
  EXPECT_EQ(Fails([](QORGlobals* e) { ValidateGlobals(e); }, nullptr), QOR_ERR_PARM);
  EXPECT_EQ(Fails([](QORGlobals* e) { ValidateGlobals(e); }, engine), 0u);
  // Without a log the destructor skips its count, but OnLoad and OnUnload would write through the
  // null pointer, so this object must not be loaded.
  auto* object = new (engine) TestObject(engine, nullptr);
  // An engine object handed in as the engine.
  EXPECT_EQ(Fails([](QORGlobals* e) { ValidateGlobals(e); }, reinterpret_cast<QORGlobals*>(object)), QOR_ERR_GEN);
  object->UnReference();
}

// Global because the commit source is a plain function pointer that cannot carry state.
uint64_t gCommit = 0;
uint64_t TestCommit() { return gCommit; }

TEST_F(GlobalsTest, ReservationsSettleAgainstCommittedMemory) {
  platform::SetCommitChargeSourceForTesting(&TestCommit);
  constexpr uint32_t n = 300000;
  const struct {
    uint64_t committed;
    // After a reservation of n, the tracker holds what was really committed, whether less or more,
    // up to 3n. At 4n the reading is no longer followed and the original n stays.
    int64_t reserved;  // held by the tracker after the reservation ends
  } cases[] = {{2 * n, 2 * n}, {0, 0}, {n, n}, {n / 2, n / 2}, {3 * n, 3 * n}, {4 * n, n}};
  for (const auto& c : cases) {
    {
      QORMemoryTracker tracker(engine);
      {
        QORMemoryReservation reservation(tracker, n);
        EXPECT_EQ(host.reservedBytes, n);
        // Has to happen while the reservation is alive, because settling looks at the growth
        // between its start and end. The counter is never set back between cases; only the
        // difference counts.
        gCommit += c.committed;
      }
      EXPECT_EQ(tracker.Reserved(), c.reserved) << c.committed;
      EXPECT_EQ(host.reservedBytes, c.reserved) << c.committed;
    }
    EXPECT_EQ(host.reservedBytes, 0) << "the tracker gives everything back";
  }
  // Refused: 'memF' and nothing held. Growth refused when settling: the tracker keeps n.
  QORMemoryTracker tracker(engine);
  host.reserveRefuse = true;
  try {
    QORMemoryReservation refused(tracker, n);
    ADD_FAILURE();
  } catch (const QORException& e) {
    EXPECT_EQ(e.Code(), QOR_ERR_MEMF);
  }
  EXPECT_EQ(tracker.Reserved(), 0u);
  host.reserveRefuse = false;
  {
    QORMemoryReservation reservation(tracker, n);
    host.reserveRefuse = true;
    // Settling would need another n, which the host now refuses. That happens as the reservation
    // ends and must not throw; the n already granted stays with the tracker.
    gCommit += 2 * n;
  }
  EXPECT_EQ(tracker.Reserved(), n);
  host.reserveRefuse = false;
  // The source applies to the whole process and would otherwise still be in place for later tests.
  platform::SetCommitChargeSourceForTesting(nullptr);
}

}  // namespace

namespace {

// Stands apart from GlobalsTest because that fixture's TearDown expects no live blocks, while here
// they stay with the host by design.
TEST(GlobalsRecord, AllocWithoutFreeNeverCallsANullFree) {
  TestHost host;
  QORCallbacks record = host.Record(3);
  record.free = nullptr;  // the engine does without: blocks are not handed back
  QORGlobals* engine = nullptr;
  ASSERT_EQ(CreateGlobals(&engine, &record, nullptr), 0u);
  engine->Free(engine->Allocate(16));
  // Objects are released through the allocator in their own header, a second path that has to cope
  // with the missing free.
  auto* object = new (engine) TestObject(engine, nullptr);
  object->UnReference();
  EXPECT_EQ(Terminate(engine), 0u);
  EXPECT_EQ(host.allocator.frees, 0u);
}

}  // namespace
