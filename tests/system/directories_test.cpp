// The well-known folders through FindDirectory and FindDirectoryU, inside the sandbox: the
// folder each selector names, made only on request, and the failures with their outs.
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "system_fixture.h"

namespace {

struct Expected {
  uint32_t selector;
  const char* folder;  // below the sandbox
};

// XDG_CONFIG_HOME is the per-user base, the first of XDG_DATA_DIRS the common one.
constexpr Expected kFolders[] = {
    {FourCC("tlvo"), "config/Tolvo"},
    {FourCC("gTlv"), "common/Tolvo"},
    {FourCC("tCol"), "config/Tolvo/Color"},
    {FourCC("gTC "), "common/Tolvo/Color"},
    {FourCC("tPro"), "common/Tolvo/Color/Profiles"},
    {FourCC("gTP "), "common/Tolvo/Color/Profiles"},
    {FourCC("cSet"), "config/Tolvo/Color/Settings"},
    {FourCC("gCS "), "common/Tolvo/Color/Settings"},
    {FourCC("proo"), "config/Tolvo/Color/Proofing"},
    {FourCC("gPS "), "common/Tolvo/Color/Proofing"},
    {FourCC("sPro"), "common/color/icc"},
    {FourCC("gSP "), "common/color/icc"},
};

const std::string kCleared(260, '\0');

}  // namespace

class DirectoryProcs : public SystemProcs {
 protected:
  void SetUp() override {
    SystemProcs::SetUp();
    // Only the sandbox's common folder, so that the system's colour folder is never found.
    setenv("XDG_DATA_DIRS", box.Path("common").c_str(), 1);
    find = Proc<QOR_FindDirectoryProc2>("FindDirectory");
    findU = Proc<QOR_FindDirectoryUProc>("FindDirectoryU", true);
    ASSERT_TRUE(find && findU);
  }

 public:
  // The buffer form's code and text (the buffer starts full of 'x').
  uint32_t Find(uint32_t selector, uint32_t create, std::string* text) {
    char buffer[260];
    std::memset(buffer, 'x', sizeof buffer);
    uint32_t code = find(buffer, selector, create);
    *text = code == 0 ? std::string(buffer) : std::string(buffer, sizeof buffer);
    return code;
  }

  QOR_FindDirectoryProc2 find;
  QOR_FindDirectoryUProc findU;
};

TEST_F(DirectoryProcs, CreateOffFindsNothingAndMakesNothing) {
  for (const Expected& e : kFolders) {
    SCOPED_TRACE(e.folder);
    std::string text;
    EXPECT_EQ(Find(e.selector, 0, &text), QOR_ERR_FNF);
    EXPECT_EQ(text, kCleared);
    QORStringRef s = reinterpret_cast<QORStringRef>(this);
    EXPECT_EQ(findU(&s, e.selector, 0), QOR_ERR_FNF);
    EXPECT_EQ(s, reinterpret_cast<QORStringRef>(this));
  }
  EXPECT_FALSE(box.Exists("config/Tolvo"));
  EXPECT_FALSE(box.Exists("common"));
}

TEST_F(DirectoryProcs, EachSelectorNamesItsFolderMadeOnRequest) {
  for (const Expected& e : kFolders) {
    SCOPED_TRACE(e.folder);
    const std::string want = box.Path(e.folder) + "/";
    std::string text;
    // Any non-zero create makes the folder, not only a low byte of 1.
    ASSERT_EQ(Find(e.selector, 0x100, &text), 0u);
    EXPECT_EQ(text, want);
    EXPECT_TRUE(box.Exists(e.folder));
    // Once made, it is found without create, in both forms.
    ASSERT_EQ(Find(e.selector, 0, &text), 0u);
    EXPECT_EQ(text, want);
    QORStringRef s = nullptr;
    ASSERT_EQ(findU(&s, e.selector, 0), 0u);
    EXPECT_EQ(ASCII(s), want);
    EXPECT_EQ(Unicode(s), Sandbox::ToWide(want));
    unReferenceString(s);
  }
}

TEST_F(DirectoryProcs, ExistingSystemColourFolderFoundWithoutCreate) {
  std::filesystem::create_directories(box.Path("common/color/icc"));
  std::string text;
  ASSERT_EQ(Find(FourCC("sPro"), 0, &text), 0u);
  EXPECT_EQ(text, box.Path("common/color/icc") + "/");
}

TEST_F(DirectoryProcs, UnknownSelectorsAndNullOuts) {
  for (uint32_t selector : {0u, FourCC("tlv "), FourCC("TsCs"), FourCC("sPRO")}) {
    std::string text;
    EXPECT_EQ(Find(selector, 1, &text), QOR_ERR_PARM);
    EXPECT_EQ(text, kCleared);
    QORStringRef s = reinterpret_cast<QORStringRef>(this);
    EXPECT_EQ(findU(&s, selector, 1), QOR_ERR_PARM);
    EXPECT_EQ(s, reinterpret_cast<QORStringRef>(this));
  }
  EXPECT_EQ(find(nullptr, FourCC("tlvo"), 1), QOR_ERR_PARM);
  EXPECT_EQ(findU(nullptr, FourCC("tlvo"), 1), QOR_ERR_PARM);
  EXPECT_FALSE(box.Exists("config/Tolvo"));
}

// A per-user base whose "Tolvo/" path takes `bytes` bytes of UTF-8 (two-byte letters, so
// the UTF-16 form is much shorter than the UTF-8 one).
TEST_F(DirectoryProcs, PathThatDoesNotFitTheBufferIsAnError) {
  for (size_t bytes : {259u, 260u, 300u}) {
    SCOPED_TRACE(bytes);
    const size_t pad = bytes - (box.Root().size() + 1) - std::strlen("/Tolvo/");
    // Two levels, each within the 255 bytes a name may take.
    std::string seg8 = std::to_string(bytes) + "/" + std::string(100, 'b') + "/";
    if ((pad - seg8.size()) % 2 != 0) seg8 += 'a';
    std::u16string seg16(seg8.begin(), seg8.end());
    while (seg8.size() < pad) {
      seg8 += "\xC3\xA9";  // é
      seg16 += u'\u00E9';
    }
    ASSERT_EQ(seg8.size(), pad);
    setenv("XDG_CONFIG_HOME", box.Path(seg8).c_str(), 1);
    const std::string want = box.Path(seg8) + "/Tolvo/";
    ASSERT_EQ(want.size(), bytes);

    std::string text;
    if (bytes < 260) {
      ASSERT_EQ(Find(FourCC("tlvo"), 1, &text), 0u);
      EXPECT_EQ(text, want);
    } else {
      EXPECT_EQ(Find(FourCC("tlvo"), 1, &text), QOR_ERR_STRO);
      EXPECT_EQ(text, kCleared);
    }
    // The string form holds the whole path as Unicode text.
    QORStringRef s = nullptr;
    ASSERT_EQ(findU(&s, FourCC("tlvo"), 1), 0u);
    EXPECT_EQ(Unicode(s), Sandbox::ToWide(box.Root() + "/") + seg16 + u"/Tolvo/");
    unReferenceString(s);
  }
}
