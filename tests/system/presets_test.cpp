// Preset lists over the sandbox's preset folders: which files a list of each kind holds, in
// which order, and the procedures around them.
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "settings_fixture.h"

namespace {

// Writes small settings files into the sandbox's preset folders and checks which of them a list
// holds, under which name and in which order. Preset lays down a file of a chosen name, day and
// kind; Items makes a list, walks it by index and turns each item into one string, so a test can
// compare a whole list at once. Among files of one name the newest wins, and between equally new
// ones the folder decides. Further tests call the procedures singly to check bad arguments,
// cleared outs and paths too long for a buffer.
const std::string kOwn = "config/Tolvo/Color/Settings";
const std::string kCommon = "common/Tolvo/Color/Settings";
const std::string kRecommended = "common/Tolvo/Color/Settings/Recommended";
const std::string kOwnProof = "config/Tolvo/Color/Proofing";
const std::string kCommonProof = "common/Tolvo/Color/Proofing";

}  // namespace

class PresetProcs : public SettingsProcs {
 protected:
  void SetUp() override {
    SettingsProcs::SetUp();
    makeList = Proc<QOR_MakePresetListProc2>("MakePresetList");
    unReferenceList = Proc<UnReferenceFn>("UnReferencePresetList");
    count = Proc<QOR_PresetListCountProc2>("PresetListCount");
    itemFile = Proc<QOR_PresetListItemFileProc2>("PresetListItemFile");
    itemFileAndName = Proc<QOR_PresetListItemFileAndNameUProc>("PresetListItemFileAndNameU", true);
    fileToName = Proc<QOR_PresetFileToNameProc2>("PresetFileToName");
    directory = Proc<QOR_PresetDirectoryProc2>("PresetDirectory");
    ASSERT_TRUE(makeList && unReferenceList && count && itemFile && itemFileAndName && fileToName && directory);
  }

 public:
  // A settings file with a 'name' entry (none for null), written in the day given.
  void Preset(const std::string& path, const char* name, uint16_t day, uint32_t kind = FourCC("TsCs")) {
    // The preset folders do not exist in a new sandbox, so the first file in one has to make it.
    std::filesystem::create_directories(std::filesystem::path(box.Path(path)).parent_path());
    // Stays empty for a null name, which gives a valid settings file without a 'name' entry.
    std::vector<Block> blocks;
    if (name != nullptr) blocks.push_back({FourCC("name"), FourCC("stri"), PlainStringData(name, nullptr)});
    // Year and month are fixed, so the day alone decides which of two files is newer. It is the
    // date inside the file that is set here, not the file system's.
    WriteBytes(path, SettingsFileBytes(kind, blocks, {2026, 1, day, 0, 0, 0}));
  }
  // Each item as "name@path below the sandbox".
  std::vector<std::string> Items(uint32_t kind) {
    QORPresetListRef list = nullptr;
    EXPECT_EQ(makeList(&list, kind), 0u);
    std::vector<std::string> out;
    uint32_t n = 0;
    EXPECT_EQ(count(list, &n), 0u);
    for (uint32_t i = 0; i < n; ++i) {
      char path[260];
      EXPECT_EQ(itemFile(list, i, path), 0u);
      QORStringRef name = nullptr;
      // One out may be null. Both null is refused, as a later test shows.
      EXPECT_EQ(itemFileAndName(list, i, nullptr, &name), 0u);
      // Cuts off the sandbox root and the slash after it, as the root differs from run to run.
      out.push_back(ASCII(name) + "@" + std::string(path).substr(box.Root().size() + 1));
      unReferenceString(name);
    }
    EXPECT_EQ(unReferenceList(list), 0u);
    return out;
  }

  QOR_MakePresetListProc2 makeList;
  UnReferenceFn unReferenceList;
  QOR_PresetListCountProc2 count;
  QOR_PresetListItemFileProc2 itemFile;
  QOR_PresetListItemFileAndNameUProc itemFileAndName;
  QOR_PresetFileToNameProc2 fileToName;
  QOR_PresetDirectoryProc2 directory;
};

using Names = std::vector<std::string>;

TEST_F(PresetProcs, OneItemPerNameTheNewestThenTheBestPlaced) {
  Preset(kOwn + "/new.csf", "Same", 9);
  Preset(kCommon + "/old.csf", "Same", 2);
  Preset(kRecommended + "/std.csf", "Standard", 5);
  Preset(kOwn + "/std.csf", "Standard", 5);  // as new as the recommended one: rank decides
  Preset(kOwn + "/mine.csf", "Mine", 1);
  Preset(kCommon + "/other.CSF", "Other", 1);
  // The folders come in the order recommended, own, common, so Standard stands before Mine. Same
  // appears once, from the file of day 9 and not that of day 2. The upper-case .CSF counts as a
  // preset too.
  EXPECT_EQ(Items(FourCC("TsCs")),
            (Names{"Standard@" + kRecommended + "/std.csf", "Mine@" + kOwn + "/mine.csf", "Same@" + kOwn + "/new.csf",
                   "Other@" + kCommon + "/other.CSF"}));
  // This kind leaves out the common folder, and with it Other.
  EXPECT_EQ(Items(FourCC("TsCR")), (Names{"Standard@" + kRecommended + "/std.csf", "Mine@" + kOwn + "/mine.csf",
                                          "Same@" + kOwn + "/new.csf"}));
  // The others: no file of the recommended folder, no name the recommended or own files have.
  Preset(kCommon + "/dup.csf", "Mine", 3);
  // The new file is of day 3 and newer than the own Mine of day 1, but for this kind a shared name
  // excludes it whatever the date. Same from old.csf is left out for the same reason.
  EXPECT_EQ(Items(FourCC("TsCO")), (Names{"Other@" + kCommon + "/other.CSF"}));
}

TEST_F(PresetProcs, ForeignUnreadableAndUnnamedFiles) {
  // Right folder and extension, but another kind inside the file: the content decides, and it
  // stays out of the list.
  Preset(kOwn + "/proof.csf", "Proof", 1, FourCC("TsPs"));
  Preset(kOwn + "/unnamed.csf", nullptr, 1);
  Preset(kOwn + "/notes.txt", "Notes", 1);
  // A 200-byte file claiming 4 GB is one bad file: skipped, not the whole list lost.
  Bytes huge = SettingsFileBytes(FourCC("TsCs"), {});
  ByteWriter w{huge};
  // 0xFFFFFFF0 is 4,294,967,280 bytes, far beyond the 200 the file is cut to.
  w.PatchU32(0, 0xFFFFFFF0u);
  w.PatchU32(128, 0x0FFFFFFFu);
  w.bytes.resize(200);
  WriteBytes(kOwn + "/huge.csf", w.bytes);
  Preset(kOwnProof + "/p.psf", "Soft proof", 1, FourCC("TsPs"));
  Preset(kCommonProof + "/c.psf", "Press", 1, FourCC("TsPs"));
  // Without a name entry the file name stands in, less its .csf.
  EXPECT_EQ(Items(FourCC("TsCs")), (Names{"unnamed@" + kOwn + "/unnamed.csf"}));
  // Here the common folder's item precedes the own one, the reverse of the order in a 'TsCs' list.
  EXPECT_EQ(Items(FourCC("TsPs")), (Names{"Press@" + kCommonProof + "/c.psf", "Soft proof@" + kOwnProof + "/p.psf"}));

  QORStringRef name = nullptr;
  // Again a file without a name entry, but .set is not dropped as .csf was: the result is the full
  // "x.set".
  Preset("x.set", nullptr, 1);
  ASSERT_EQ(fileToName(box.Path("x.set").c_str(), &name), 0u);
  EXPECT_EQ(ASCII(name), "x.set");
  unReferenceString(name);
  name = reinterpret_cast<QORStringRef>(this);
  // The file a list passes over in silence is an error when asked for directly, and the out is
  // cleared.
  EXPECT_EQ(fileToName(box.Path((kOwn + "/huge.csf")).c_str(), &name), QOR_ERR_ISET);
  EXPECT_EQ(name, nullptr);
  EXPECT_EQ(fileToName(box.Path("missing.csf").c_str(), &name), QOR_ERR_FNF);
  EXPECT_EQ(fileToName(nullptr, &name), QOR_ERR_PARM);
}

TEST_F(PresetProcs, ItemsAndDirectoriesThroughTheProcedures) {
  Preset(kOwn + "/a.csf", "A", 1);
  QORPresetListRef list = reinterpret_cast<QORPresetListRef>(this);
  EXPECT_EQ(makeList(&list, FourCC("TsXX")), QOR_ERR_PARM);
  EXPECT_EQ(list, nullptr);
  ASSERT_EQ(makeList(&list, FourCC("TsCs")), 0u);
  char path[260];
  // Filled with 'x', so that 260 zero bytes afterwards prove the whole buffer was cleared, not
  // just its first byte.
  std::memset(path, 'x', sizeof path);
  // The list holds one item, so index 1 is the first one past its end.
  EXPECT_EQ(itemFile(list, 1, path), QOR_ERR_PARM);
  EXPECT_EQ(std::string(path, 260), std::string(260, '\0'));
  EXPECT_EQ(itemFileAndName(list, 0, nullptr, nullptr), QOR_ERR_PARM);
  QORStringRef p = nullptr, n = nullptr;
  ASSERT_EQ(itemFileAndName(list, 0, &p, &n), 0u);
  EXPECT_EQ(ASCII(p), box.Path(kOwn + "/a.csf"));
  EXPECT_EQ(ASCII(n), "A");
  unReferenceString(p);
  unReferenceString(n);
  EXPECT_EQ(unReferenceList(list), 0u);

  std::memset(path, 'x', sizeof path);
  // A kind that makes a valid list need not name a directory: 'TsCO' is refused here.
  EXPECT_EQ(directory(path, FourCC("TsCO")), QOR_ERR_PARM);
  EXPECT_EQ(std::string(path, 260), std::string(260, '\0'));
  // Shows that the folder found below was made by the call and not by the fixture.
  EXPECT_FALSE(box.Exists(kOwnProof));
  ASSERT_EQ(directory(path, FourCC("TsPs")), 0u);
  EXPECT_EQ(std::string(path), box.Path(kOwnProof) + "/");
  EXPECT_TRUE(box.Exists(kOwnProof));
}

TEST_F(PresetProcs, ItemPathsLongerThanTheBufferAreRefused) {
  // The name takes 244 bytes, within the 255 a file name may have; only the whole path is too
  // long.
  const std::string file = kOwn + "/" + std::string(240, 'n') + ".csf";
  Preset(file, "Long", 1);
  // 259 characters and the terminator just fill the buffer. The sandbox root varies in length, so
  // the premise is checked first.
  ASSERT_GT(box.Path(file).size(), 259u);
  QORPresetListRef list = nullptr;
  ASSERT_EQ(makeList(&list, FourCC("TsCs")), 0u);
  uint32_t n = 0;
  ASSERT_EQ(count(list, &n), 0u);
  // A path too long for the buffer does not keep the file out of the list; only fetching it that
  // way fails.
  ASSERT_EQ(n, 1u);
  char path[260];
  std::memset(path, 'x', sizeof path);
  EXPECT_EQ(itemFile(list, 0, path), QOR_ERR_STRO);
  EXPECT_EQ(std::string(path, 260), std::string(260, '\0'));
  // The string form has no such buffer and returns the full path of the same item.
  QORStringRef p = nullptr;
  ASSERT_EQ(itemFileAndName(list, 0, &p, nullptr), 0u);
  EXPECT_EQ(Unicode(p), box.Wide(file));
  unReferenceString(p);
  EXPECT_EQ(unReferenceList(list), 0u);
}
