// Engine options through GetOption and SetOption, and option lists laid over a copy.
#include "engine_fixture.h"
#include "runtime/qor_options.h"

namespace {

constexpr uint32_t Code(const char (&s)[5]) { return QOR_FOURCC(s[0], s[1], s[2], s[3]); }

class OptionsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine = Start();
    ASSERT_NE(engine, nullptr);
    get = Proc<QOR_GetOptionProc2>("GetOption");
    set = Proc<QOR_SetOptionProc2>("SetOption");
  }
  uint32_t Get(uint32_t code) {
    uint32_t value = 0xFFFFFFFF;
    EXPECT_EQ(get(code, &value), 0u) << std::hex << code;
    return value;
  }
  QORGlobals* engine = nullptr;
  QOR_GetOptionProc2 get = nullptr;
  QOR_SetOptionProc2 set = nullptr;
};

TEST_F(OptionsTest, Defaults) {
  const struct {
    const char* code;
    uint32_t value;
  } defaults[] = {{"lang", 0x656E}, {"ctry", 0x5553}, {"kptc", 0}, {"kprs", 0}, {"ppok", 0}, {"pall", 0},
                  {"gr2k", 0},      {"ovrn", 0},      {"fppf", 0}, {"rndr", 0}, {"dth8", 0}, {"RstD", 0},
                  {"RLE ", 1},      {"optL", 0},      {"CMS ", 0}, {"CMM ", 0}, {"SetE", 0}, {"LCL ", 0x80000},
                  {"StFC", Code("QOR ")}, {"minV", 2}, {"maxV", 4}, {"impp", 0}, {"vMon", 1}, {"xCMM", 0},
                  {"ghqo", 0},      {"gftf", 0},      {"lpo ", 0}, {"lto ", 0}};
  for (const auto& d : defaults) EXPECT_EQ(Get(QOR_FOURCC(d.code[0], d.code[1], d.code[2], d.code[3])), d.value) << d.code;
}

TEST_F(OptionsTest, SetRulesAndGetResults) {
  const struct {
    const char* code;
    uint32_t value;
    uint32_t result;
    uint32_t after;  // what GetOption gives afterwards
  } cases[] = {
      {"lang", 0x6465, 0, 0x6465},             // 'de'
      {"lang", 0x4445, QOR_ERR_PARM, 0x6465},  // 'DE' refused, 'de' stays
      {"lang", 0x647A + 1, QOR_ERR_PARM, 0x6465},
      {"ctry", 0x4445, 0, 0x4445},
      {"ctry", 0x6465, QOR_ERR_PARM, 0x4445},
      {"kptc", 7, 0, 1},
      {"RLE ", 0, 0, 0},
      {"vMon", 0x100, 0, 1},  // any non-zero value is true
      {"optL", 50, QOR_ERR_PARM, 0},
      {"optL", 100, 0, 100},
      {"lpo ", 1, QOR_ERR_PARM, 0},
      {"lto ", 100, 0, 100},
      {"minV", 1, QOR_ERR_PARM, 2},
      {"minV", 256, QOR_ERR_PARM, 2},
      {"maxV", 255, 0, 255},
      {"CMS ", Code("dcmm"), QOR_ERR_UCMS, 0},
      {"CMS ", Code("icm2"), QOR_ERR_UCMS, 0},
      {"CMS ", 0, 0, 0},
      {"CMM ", Code("ABCD"), 0, Code("ABCD")},
      {"LCL ", 0, 0, 0},
      {"StFC", 12345, 0, 12345},
  };
  for (const auto& c : cases) {
    const uint32_t code = QOR_FOURCC(c.code[0], c.code[1], c.code[2], c.code[3]);
    EXPECT_EQ(set(code, c.value), c.result) << c.code << " " << c.value;
    EXPECT_EQ(Get(code), c.after) << c.code << " " << c.value;
  }
}

TEST_F(OptionsTest, WriteOnlyAndUnknownCodes) {
  for (const char* code : {"aLev", "pOpt"}) {
    const uint32_t c = QOR_FOURCC(code[0], code[1], code[2], code[3]);
    EXPECT_EQ(set(c, 3), 0u) << code;
    uint32_t value = 9;
    EXPECT_EQ(get(c, &value), QOR_ERR_UOPT) << code;
    EXPECT_EQ(value, 0u) << "a failed get clears its out";
  }
  EXPECT_EQ(set(Code("zzzz"), 1), QOR_ERR_UOPT);
  EXPECT_EQ(get(Code("zzzz"), nullptr), QOR_ERR_UOPT);
  EXPECT_EQ(get(QOR_OPT_LCL, nullptr), 0u);  // a null out is allowed
}

TEST_F(OptionsTest, VersionRangeChangesDropTheDatabase) {
  // Deleting the database also clears the identifiers-wanted flag, which shows it ran.
  const struct {
    uint32_t code, value;
    bool deleted;
  } cases[] = {{QOR_OPT_MAXV, 255, true}, {QOR_OPT_MAXV, 255, false}, {QOR_OPT_MINV, 2, false},
               {QOR_OPT_MINV, 3, true}, {QOR_OPT_MINV, 1, false}};
  for (const auto& c : cases) {
    engine->IdentifiersWanted() = 1;
    set(c.code, c.value);
    EXPECT_EQ(engine->IdentifiersWanted() == 0, c.deleted) << c.value;
  }
  // Also when a per-call copy changes the value.
  struct {
    uint32_t count;
    QOROptionEntry entries[1];
  } list{1, {{QOR_OPT_MAXV, 9}}};
  engine->IdentifiersWanted() = 1;
  QOROptions copy = engine->Options();
  copy.SetList(engine, reinterpret_cast<const QOROptionList*>(&list));
  EXPECT_EQ(engine->IdentifiersWanted(), 0);
  EXPECT_EQ(Get(QOR_OPT_MAXV), 255u);
}

TEST_F(OptionsTest, EngineKindMakesTheEngineList) {
  EXPECT_EQ(engine->CurrentEngineList(), nullptr);
  EXPECT_EQ(set(QOR_OPT_CMS, 0), 0u);
  EXPECT_NE(engine->CurrentEngineList(), nullptr);
}

TEST_F(OptionsTest, RecopyingKernelsIsRefusedWhileEngineTransformsExist) {
  TestObject::Log log;
  auto* transform = new (engine) TestObject(engine, &log, 0, engine->ListHead(QORObjectList::kEngineTransforms));
  EXPECT_EQ(set(QOR_OPT_POPT, 0), QOR_ERR_PARM);
  transform->UnReference();
  EXPECT_EQ(set(QOR_OPT_POPT, 0), 0u);
}

TEST_F(OptionsTest, OptionListsOverlayACopy) {
  struct List {
    uint32_t count;
    QOROptionEntry entries[3];
  };
  const struct {
    List list;
    uint32_t result;
    uint32_t optL, kptc;
  } cases[] = {
      {{2, {{Code("zzzz"), 1}, {QOR_OPT_OPTL, 100}}}, 0, 100, 0},           // unknown code skipped
      {{2, {{QOR_OPT_OPTL, 7}, {QOR_OPT_KPTC, 1}}}, QOR_ERR_PARM, 0, 0},    // stops at the refusal
      {{2, {{QOR_OPT_KPTC, 1}, {QOR_OPT_OPTL, 7}}}, QOR_ERR_PARM, 0, 1},    // earlier entries stay
      {{2, {{QOR_OPT_CMS, Code("dcmm")}, {QOR_OPT_KPTC, 1}}}, QOR_ERR_UCMS, 0, 0},
      {{0, {}}, 0, 0, 0},
  };
  for (const auto& c : cases) {
    QOROptions copy = engine->Options();
    uint32_t result = 0;
    try {
      copy.SetList(engine, reinterpret_cast<const QOROptionList*>(&c.list));
    } catch (const QORException& e) {
      result = e.Code();
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(copy.optL, c.optL);
    EXPECT_EQ(copy.kptc, c.kptc);
    EXPECT_EQ(Get(QOR_OPT_OPTL), 0u) << "the engine's block is untouched";
    EXPECT_EQ(Get(QOR_OPT_KPTC), 0u);
  }
  QOROptions copy = engine->Options();
  copy.SetList(engine, nullptr);
  EXPECT_EQ(copy.lcl, 0x80000u);
}

}  // namespace
