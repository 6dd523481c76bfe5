// Profile lists by kind and the printer's list, as a host calls them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brokered_engine_test.h"
#include "database_fixture.h"
#include "platform/printer_profiles.h"
#include "qor/interface2.h"
#include "runtime/qor_string.h"
#include "system/qor_profile_list.h"

namespace {

// Drives the profile list calls as a host does, through procedure pointers obtained from the
// broker, and checks what comes back. SetUp starts the engine and looks up the pointers; ListOf
// makes a list of one kind, copies its items with Items and releases it, so tests compare plain
// vectors. The box member is built before SetUp runs, so the profile folders already point into
// the sandbox when the engine starts.
class DatabaseLists : public BrokeredEngineTest {
 protected:
  void SetUp() override {
    ResetBroker();
    ASSERT_EQ(StartThroughBroker(&engine), 1);
    makeList = Proc<QOR_MakeProfileListProc2>("MakeProfileList");
    makePrinterList = Proc<QOR_MakePrinterProfileListProc>("MakePrinterProfileList", true);
    count = Proc<QOR_ProfileListCountProc2>("ProfileListCount");
    itemCode = Proc<QOR_ProfileListItemCodeProc2>("ProfileListItemCode");
    itemDescription = Proc<QOR_ProfileListItemDescriptionProc2>("ProfileListItemDescription");
    unRef = Proc<QOR_UnReferenceProfileListProc2>("UnReferenceProfileList");
    unRefString = Proc<QOR_UnReferenceStringProc2>("UnReferenceString");
    makeString = Proc<QOR_MakeStringProc2>("MakeString");
    setOption = Proc<QOR_SetOptionProc2>("SetOption");
    // A missing procedure stops the test here instead of crashing at the first call through a null
    // pointer.
    ASSERT_TRUE(makeList && makePrinterList && count && itemCode && itemDescription && unRef && unRefString &&
                makeString && setOption);
  }
  void TearDown() override {
    // Runs after every test, also those that never set a source, so the fake printer cannot leak
    // into a later one.
    platform::SetPrinterProfileSourceForTesting(nullptr);
    ResetBroker();
  }

  // The items of a list: (code, ASCII description).
  std::vector<std::pair<uint32_t, std::string>> Items(QORProfileListRef list) {
    uint32_t n = 0;
    EXPECT_EQ(count(reinterpret_cast<QORObjectRef>(list), &n), 0u);
    std::vector<std::pair<uint32_t, std::string>> out;
    for (uint32_t i = 0; i < n; ++i) {
      // Starts at a value other than 0, because 0 is a meaningful code here: it marks items that
      // come from files.
      uint32_t code = 7;
      QORStringRef text = nullptr;
      EXPECT_EQ(itemCode(list, i, &code), 0u);
      EXPECT_EQ(itemDescription(list, i, &text), 0u);
      const char* ascii = reinterpret_cast<QORString*>(reinterpret_cast<QORPooled*>(text))->ASCII();
      // Copies the text before the string is released below, since ascii may point into that
      // string.
      out.push_back({code, ascii != nullptr ? ascii : ""});
      unRefString(reinterpret_cast<QORObjectRef>(text));
    }
    return out;
  }
  std::vector<std::pair<uint32_t, std::string>> ListOf(uint32_t kind) {
    QORProfileListRef list = nullptr;
    EXPECT_EQ(makeList(&list, kind), 0u);
    auto items = Items(list);
    unRef(reinterpret_cast<QORObjectRef>(list));
    return items;
  }
  static bool HasCode(const std::vector<std::pair<uint32_t, std::string>>& items, uint32_t code) {
    for (const auto& i : items)
      if (i.first == code) return true;
    return false;
  }

  DatabaseSandbox box;
  QORGlobals* engine = nullptr;
  QOR_MakeProfileListProc2 makeList;
  QOR_MakePrinterProfileListProc makePrinterList;
  QOR_ProfileListCountProc2 count;
  QOR_ProfileListItemCodeProc2 itemCode;
  QOR_ProfileListItemDescriptionProc2 itemDescription;
  QOR_UnReferenceProfileListProc2 unRef;
  QOR_UnReferenceStringProc2 unRefString;
  QOR_MakeStringProc2 makeString;
  QOR_SetOptionProc2 setOption;
};

TEST_F(DatabaseLists, KindsFilterTheBuiltInsAndRefuseUnknownKinds) {
  const auto standardRGB = ListOf(QOR_FOURCC('r', 'S', 't', 'd'));
  EXPECT_TRUE(HasCode(standardRGB, QOR_FOURCC('s', 'R', 'G', 'B')));
  EXPECT_FALSE(HasCode(standardRGB, QOR_FOURCC('p', 'e', 'l', '5')));
  EXPECT_FALSE(HasCode(standardRGB, QOR_FOURCC('r', 'R', 'G', 'B'))) << "not recommended";
  EXPECT_TRUE(HasCode(ListOf(QOR_FOURCC('c', 'S', 't', 'd')), QOR_FOURCC('p', 'e', 'l', '5')));
  // The not-standard kinds leave out what the standard kind holds.
  for (const auto& item : ListOf(QOR_FOURCC('r', 'O', 'u', 't'))) EXPECT_FALSE(HasCode(standardRGB, item.first)) << item.second;

  // Starts non-null so that the null check proves that the failing call cleared the output itself.
  QORProfileListRef list = reinterpret_cast<QORProfileListRef>(1);
  EXPECT_EQ(makeList(&list, QOR_FOURCC('z', 'z', 'z', 'z')), QOR_ERR_GEN);
  EXPECT_EQ(list, nullptr);

  ASSERT_EQ(makeList(&list, QOR_FOURCC('r', 'S', 't', 'd')), 0u);
  uint32_t n = 0, code = 9;
  ASSERT_EQ(count(reinterpret_cast<QORObjectRef>(list), &n), 0u);
  // Valid indexes run from 0 to n - 1, so n is the first one out of range; code goes in as 9 and
  // must come back as 0.
  EXPECT_EQ(itemCode(list, n, &code), QOR_ERR_PARM);
  EXPECT_EQ(code, 0u);
  QORStringRef text = reinterpret_cast<QORStringRef>(1);
  EXPECT_EQ(itemDescription(list, n, &text), QOR_ERR_PARM);
  EXPECT_EQ(text, nullptr);
  // A list is a snapshot: it outlives the database.
  engine->DeleteDatabase();
  // Items reads codes and descriptions again after the deletion, so more than the count has to
  // survive.
  EXPECT_EQ(Items(list).size(), n);
  unRef(reinterpret_cast<QORObjectRef>(list));
}

TEST_F(DatabaseLists, MPProfilesEntriesAppearOnlyWithTheOption) {
  std::string debian = DatabaseSandbox::kDebian;
  if (access((debian + "/Gray.icc").c_str(), R_OK) != 0) GTEST_SKIP() << "no Debian profiles installed";
  box.MakeDirs("common/Tolvo/Color/MPProfiles");
  box.Link(debian + "/Gray.icc", "common/Tolvo/Color/MPProfiles/gray.icc");
  auto fileItems = [&] {
    uint32_t files = 0;
    // File profiles have code 0 and built-ins a nonzero one, so this adds 1 per profile file and
    // ignores the rest.
    for (const auto& item : ListOf(QOR_FOURCC('g', 'O', 'u', 't'))) files += item.first == 0;
    return files;
  };
  EXPECT_EQ(fileItems(), 0u);
  // Set after a list has been made on the same engine, so the option has to take effect without a
  // restart.
  ASSERT_EQ(setOption(QOR_FOURCC('i', 'm', 'p', 'p'), 1), 0u);
  EXPECT_EQ(fileItems(), 1u);
}

// A printer's profiles: names are file names, matched whole.
bool FakePrinter(const platform::WidePath& printer, platform::PrinterProfiles* out) {
  if (printer != u"Press") return false;
  // nowhere.icc has no file in the sandbox, so three names lead to two list items.
  out->names = {u"Gray.icc", u"nowhere.icc", u"sRGB.icc"};
  // The folder is not where the sandbox keeps the profile; only the file name sRGB.icc can make
  // the connection.
  out->current = u"/any/folder/sRGB.icc";
  return true;
}

TEST_F(DatabaseLists, PrinterProfilesMatchWholeFileNames) {
  std::string debian = DatabaseSandbox::kDebian;
  if (access((debian + "/sRGB.icc").c_str(), R_OK) != 0) GTEST_SKIP() << "no Debian profiles installed";
  box.Link(debian + "/sRGB.icc", "data/icc/sRGB.icc");
  box.Link(debian + "/Gray.icc", "data/icc/Gray.icc");
  // Names that hold a printer's profile name inside them are other profiles.
  box.Link(debian + "/LStar-RGB.icc", "data/icc/notsRGB.icc");
  // This name starts with Gray.icc, as notsRGB.icc ends with sRGB.icc, so either prefix or suffix
  // matching would add a wrong item.
  box.Link(debian + "/Gray-CIE_L.icc", "data/icc/Gray.icc.old.icc");
  platform::SetPrinterProfileSourceForTesting(&FakePrinter);
  QORStringRef press = nullptr, other = nullptr;
  ASSERT_EQ(makeString(&press, "Press", nullptr), 0u);
  ASSERT_EQ(makeString(&other, "Other", nullptr), 0u);

  QORProfileListRef list = nullptr;
  uint32_t current = 0;
  ASSERT_EQ(makePrinterList(&list, &current, press), 0u);
  auto items = Items(list);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_LE(items[0].second, items[1].second) << "sorted by description";
  // current is an index into the sorted list, so its range is checked before it is used on items.
  ASSERT_LT(current, 2u);
  EXPECT_NE(items[current].second.find("RGB"), std::string::npos) << items[current].second;
  unRef(reinterpret_cast<QORObjectRef>(list));

  // A printer without profiles: an empty list and no current one.
  current = 0;
  ASSERT_EQ(makePrinterList(&list, &current, other), 0u);
  EXPECT_EQ(Items(list).size(), 0u);
  // 0xFFFFFFFF stands for no current profile, because 0 would be the index of a first item.
  EXPECT_EQ(current, 0xFFFFFFFFu);
  unRef(reinterpret_cast<QORObjectRef>(list));
  unRefString(reinterpret_cast<QORObjectRef>(press));
  unRefString(reinterpret_cast<QORObjectRef>(other));
}

}  // namespace
