// Reference and use counts, validation of handles, the purge cache and engine destruction.
#include <memory>

#include "engine_fixture.h"
#include "library/qor_startup.h"
#include "runtime/qor_ref.h"

namespace {

class PooledTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine = Start();
    ASSERT_NE(engine, nullptr);
    reference = Proc<QOR_ReferenceTransformProc2>("ReferenceTransform");
    unreference = Proc<QOR_UnReferenceProfileProc2>("UnReferenceProfile");
    purge = Proc<QOR_PurgeCachesProc2>("PurgeCaches");
    size = Proc<QOR_ProfileSizeProc2>("ProfileSize");
    count = Proc<QOR_ProfileListCountProc2>("ProfileListCount");
    ASSERT_TRUE(reference && unreference && purge && size && count);
  }
  TestObject* Make(uint32_t loadedSize = 0) { return new (engine) TestObject(engine, &log, loadedSize); }
  void SetBudget(uint32_t bytes) {
    ASSERT_EQ(Proc<QOR_SetOptionProc2>("SetOption")(QOR_OPT_LCL, bytes), 0u);
  }
  // One use of the object's data, as the apply path makes it.
  static void Use(QORPooled* object) {
    object->Load();
    object->Unload();
  }
  uint32_t Purge(uint32_t bytes) {
    uint32_t freed = 0xFFFFFFFF;
    EXPECT_EQ(purge(bytes, &freed), 0u);
    return freed;
  }

  QORGlobals* engine = nullptr;
  TestObject::Log log;
  QOR_ReferenceTransformProc2 reference = nullptr;
  QOR_UnReferenceProfileProc2 unreference = nullptr;
  QOR_PurgeCachesProc2 purge = nullptr;
  QOR_ProfileSizeProc2 size = nullptr;
  QOR_ProfileListCountProc2 count = nullptr;
};

template <class Ref>
Ref As(QORPooled* object) {
  return reinterpret_cast<Ref>(object);
}

TEST_F(PooledTest, ReferenceCountsOwnTheObjectWhateverTheMethodsName) {
  TestObject* object = Make();
  EXPECT_EQ(object->ReferenceCount(), 1u);
  EXPECT_EQ(reference(As<QORTransformRef>(object)), 0u);  // a "transform" procedure on any object
  EXPECT_EQ(object->ReferenceCount(), 2u);
  EXPECT_EQ(unreference(As<QORProfileRef>(object)), 0u);
  EXPECT_EQ(log.destroyed, 0);
  EXPECT_EQ(Proc<QOR_UnRegisterApplicationProc>("UnRegisterApplication", true)(As<QORApplicationRef>(object)), 0u);
  EXPECT_EQ(log.destroyed, 1);
  // The handle is stale now: recognised without reading the freed object.
  EXPECT_EQ(unreference(As<QORProfileRef>(object)), QOR_ERR_GEN);
  EXPECT_EQ(reference(As<QORTransformRef>(object)), QOR_ERR_GEN);
}

TEST_F(PooledTest, HandlesThatAreNotLiveObjectsOfThisEngineAreRefused) {
  QORGlobals* other = nullptr;
  ASSERT_EQ(CreateGlobals(&other, nullptr, nullptr), 0u);
  auto* foreign = new (other) TestObject(other, nullptr);
  int notAnObject[16] = {};
  const struct {
    void* handle;
    uint32_t result;
  } cases[] = {{nullptr, QOR_ERR_PARM},
               {foreign, QOR_ERR_GEN},
               {notAnObject, QOR_ERR_GEN},
               {engine, QOR_ERR_GEN},
               {other, QOR_ERR_GEN}};
  for (const auto& c : cases) {
    EXPECT_EQ(reference(static_cast<QORTransformRef>(c.handle)), c.result);
    EXPECT_EQ(unreference(static_cast<QORProfileRef>(c.handle)), c.result);
    uint32_t value = 5;
    EXPECT_EQ(size(static_cast<QORProfileRef>(c.handle), &value), c.result);
    EXPECT_EQ(value, 0u);
  }
  EXPECT_EQ(foreign->ReferenceCount(), 1u);
  foreign->UnReference();
  EXPECT_EQ(Terminate(other), 0u);
}

TEST_F(PooledTest, LeadingWordOnlyForObjectsThatHaveOne) {
  auto* counted = new (engine) TestCounted(engine, 1234);
  TestObject* plain = Make();
  uint32_t value = 0;
  EXPECT_EQ(count(As<QORProfileListRef>(counted), &value), 0u);
  EXPECT_EQ(value, 1234u);
  EXPECT_EQ(size(As<QORProfileRef>(counted), &value), 0u);
  EXPECT_EQ(value, 1234u);
  value = 9;
  EXPECT_EQ(size(As<QORProfileRef>(plain), &value), QOR_ERR_GEN);  // another kind of object
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(size(As<QORProfileRef>(counted), nullptr), QOR_ERR_PARM);
  counted->UnReference();
  plain->UnReference();
}

TEST_F(PooledTest, KeepingAndEvictionFollowTheBudget) {
  const struct {
    const char* name;
    uint32_t budget;
    uint32_t sizes[3];
    int unloadsAfter[3];  // unloads seen after each object's use
  } cases[] = {
      {"budget 0 keeps nothing", 0, {1, 0x100, 0}, {1, 2, 3}},
      {"size 0 is unloaded at once", 0x80000, {0, 0, 0}, {1, 2, 3}},
      {"larger than the budget", 0x80000, {0x80001, 0x80000, 0}, {1, 1, 2}},
      {"third of 0x30000 evicts the oldest", 0x80000, {0x30000, 0x30000, 0x30000}, {0, 0, 1}},
      {"exact fit", 0x90000, {0x30000, 0x30000, 0x30000}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetBudget(c.budget);
    log = {};
    TestObject* objects[3];
    for (int i = 0; i < 3; ++i) objects[i] = Make(c.sizes[i]);
    for (int i = 0; i < 3; ++i) {
      Use(objects[i]);
      EXPECT_EQ(log.unloads, c.unloadsAfter[i]) << "after object " << i;
    }
    if (std::string(c.name) == "third of 0x30000 evicts the oldest") {
      EXPECT_EQ(objects[0]->PurgeStamp(), 0u);
      EXPECT_NE(objects[1]->PurgeStamp(), 0u);
      EXPECT_NE(objects[2]->PurgeStamp(), 0u);
    }
    EXPECT_EQ(log.loads, 3);
    Purge(0);
    for (TestObject* o : objects) o->UnReference();
  }
}

TEST_F(PooledTest, KeptObjectReturnsWithoutReloading) {
  TestObject* object = Make(0x1000);
  Use(object);
  EXPECT_EQ(log.loads, 1);
  EXPECT_TRUE(object->IsResident());
  object->Load();
  EXPECT_EQ(log.loads, 1);  // still loaded: no OnLoad
  EXPECT_EQ(object->PurgeStamp(), 0u);
  object->Load();  // nested use
  object->Unload();
  EXPECT_EQ(object->PurgeStamp(), 0u);
  object->Unload();
  EXPECT_NE(object->PurgeStamp(), 0u);
  EXPECT_EQ(log.unloads, 0);
  EXPECT_EQ(Purge(0), 0x1000u);
  EXPECT_FALSE(object->IsResident());
  Use(object);
  EXPECT_EQ(log.loads, 2);  // purged data is loaded again
  object->UnReference();
}

TEST_F(PooledTest, UnloadWithoutLoadIsRefused) {
  TestObject* object = Make(0x1000);
  try {
    object->Unload();
    ADD_FAILURE() << "no error";
  } catch (const QORException& e) {
    EXPECT_EQ(e.Code(), QOR_ERR_GEN);
  }
  EXPECT_EQ(object->LoadCount(), 0u);
  EXPECT_EQ(log.unloads, 0);
  object->UnReference();
}

TEST_F(PooledTest, PurgeCachesFreesWholeObjectsOldestFirst) {
  SetBudget(0x100000);
  EXPECT_EQ(Purge(0), 0u);  // nothing kept
  TestObject* objects[3] = {Make(0x3000), Make(0x1000), Make(0x2000)};
  const struct {
    uint32_t request;
    uint32_t freed;
    bool kept[3];  // after the purge
  } cases[] = {
      {1, 0x3000, {false, true, true}},  // one object, the oldest, past the request
      {0x1000, 0x1000, {false, false, true}},
      {0, 0x2000, {false, false, false}},
      {0, 0, {false, false, false}},
  };
  for (TestObject* o : objects) Use(o);
  for (const auto& c : cases) {
    EXPECT_EQ(Purge(c.request), c.freed) << c.request;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(objects[i]->PurgeStamp() != 0, c.kept[i]) << c.request << " " << i;
  }
  for (TestObject* o : objects) Use(o);
  EXPECT_EQ(Purge(0), 0x6000u);
  EXPECT_EQ(purge(0, nullptr), 0u);  // a null out is allowed
  QORTerminate();
  uint32_t freed = 7;
  EXPECT_EQ(purge(0, &freed), QOR_ERR_PARM);
  EXPECT_EQ(freed, 0u);
  EXPECT_EQ(log.destroyed, 3);  // destroyed with the engine
}

TEST_F(PooledTest, EngineDestructionDestroysObjectsHoldingEachOther) {
  const auto blocks = qor_broker::LiveBlockCount();
  TestObject* a = Make();
  TestObject* b = Make();
  a->Hold(b);
  b->Hold(a);
  a->UnReference();
  b->UnReference();  // a cycle nobody else holds: only DropReferences breaks it
  // Dropping the newest object's references destroys an older one further down the list.
  TestObject* older = Make();
  TestObject* newest = Make();
  newest->Hold(older);
  older->UnReference();
  {
    QORRef<TestObject> held(Make(0x100));
    EXPECT_EQ(held->ReferenceCount(), 1u);
  }
  EXPECT_EQ(log.destroyed, 1);
  EXPECT_EQ(a->ReferenceCount(), 1u);
  EXPECT_GT(qor_broker::LiveBlockCount(), blocks);
  QORTerminate();
  EXPECT_EQ(log.destroyed, 5);
}

}  // namespace
