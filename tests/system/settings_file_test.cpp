// Settings files: the bytes the writer lays down, files built by hand read and written back
// identically, the version 1 container, and broken files refused without touching the object.
#include <dirent.h>
#include <sys/stat.h>

#include <set>

#include "settings_fixture.h"

namespace {

std::set<std::string> FolderEntries(const std::string& folder) {
  std::set<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

}  // namespace

TEST_F(SettingsProcs, SavedBytesAreExactlyTheLayout) {
  QORSettingsRef s = Make();
  void* srgb = BuiltIn(FourCC("sRGB"));
  const Bytes profile = ProfileBytes(srgb);
  EXPECT_EQ(setU32(s, FourCC("pol1"), 7), 0u);
  EXPECT_EQ(setProfile(s, FourCC("wspc"), nullptr), 0u);
  EXPECT_EQ(setProfile(s, FourCC("Aprf"), static_cast<QORProfileRef>(srgb)), 0u);
  EXPECT_EQ(setString(s, FourCC("zstr"), nullptr), 0u);
  EXPECT_EQ(setU32(s, 0xC0000001u, 1), 0u);  // negative as a signed key: before 'pol1'
  SetText(s, FourCC("desc"), "hello", u"hello");
  SetText(s, FourCC("name"), "abc", u"abc");
  ASSERT_EQ(save(s, box.Path("a.csf").c_str()), 0u);

  const Bytes abc = PlainStringData("abc", u"abc");
  const Bytes hello = PlainStringData("hello", u"hello");
  ASSERT_EQ(abc.size(), 20u);  // A = 4, U = 4, no fill
  ASSERT_EQ(hello.size(), 26u);  // A = 6, U = 6, two fill bytes follow
  const Bytes expected = SettingsFileBytes(
      FourCC("TsCs"), {{FourCC("name"), FourCC("stri"), abc},
                       {FourCC("desc"), FourCC("stri"), hello},
                       {FourCC("zstr"), FourCC("stri"), {}},
                       {0xC0000001u, FourCC("ui32"), U32Data(1)},
                       {FourCC("pol1"), FourCC("ui32"), U32Data(7)},
                       {FourCC("Aprf"), FourCC("prof"), profile},
                       {FourCC("wspc"), FourCC("prof"), {}}});
  EXPECT_EQ(ReadBytes("a.csf"), expected);
  // The temporary file is gone: only the target is left.
  EXPECT_EQ(FolderEntries(box.Root()), (std::set<std::string>{"a.csf"}));
  unReferenceProfile(srgb);
  Release(s);
}

TEST_F(SettingsProcs, EmptyObjectSavesTheBareHeader) {
  QORSettingsRef s = Make(FourCC("TsPs"));
  ASSERT_EQ(save(s, box.Path("p.psf").c_str()), 0u);
  const Bytes bytes = ReadBytes("p.psf");
  EXPECT_EQ(bytes.size(), 132u);
  EXPECT_EQ(bytes, SettingsFileBytes(FourCC("TsPs"), {}));
  Release(s);
}

TEST_F(SettingsProcs, HandBuiltFileReadsAndWritesBackIdentically) {
  // Every kind of block the reader takes: localized and plain strings, a string with no text
  // at all, a u32, a null profile, a real profile, raw bytes that need fill, an empty raw block.
  void* srgb = BuiltIn(FourCC("sRGB"));
  const Bytes profile = ProfileBytes(srgb);
  unReferenceProfile(srgb);
  ByteWriter mloc;
  mloc.U32(2).U32(3).Text("Hi").U16(0x656E).U16(0x5553).U32(6).Wide(u"Hello").U16(0x6465).U16(0x4445).U32(6).Wide(
      u"Hallo");
  const Bytes golden = SettingsFileBytes(
      FourCC("TsCs"), {{FourCC("loc1"), FourCC("mloc"), mloc.bytes},
                       {FourCC("none"), FourCC("stri"), PlainStringData(nullptr, nullptr)},
                       {FourCC("uni1"), FourCC("stri"), PlainStringData(nullptr, u"\u00e9t\u00e9")},
                       {FourCC("pol2"), FourCC("ui32"), U32Data(0xFFFFFFFFu)},
                       {FourCC("prf0"), FourCC("prof"), {}},
                       {FourCC("prf1"), FourCC("prof"), profile},
                       {FourCC("blob"), FourCC("data"), {1, 2, 3, 4, 5}},
                       {FourCC("emty"), FourCC("data"), {}}});
  WriteBytes("golden.csf", golden);
  QORSettingsRef s = Make();
  ASSERT_EQ(load(s, box.Path("golden.csf").c_str()), 0u);
  ASSERT_EQ(save(s, box.Path("again.csf").c_str()), 0u);
  EXPECT_EQ(ReadBytes("again.csf"), golden);

  QORStringRef str = nullptr;
  ASSERT_EQ(getString(s, FourCC("loc1"), &str), 0u);
  EXPECT_EQ(ASCII(str), "Hi");
  EXPECT_EQ(Unicode(str), u"Hello");
  unReferenceString(str);
  ASSERT_EQ(getString(s, FourCC("none"), &str), 0u);
  EXPECT_NE(str, nullptr);
  unReferenceString(str);
  QORProfileRef p = nullptr;
  ASSERT_EQ(getProfile(s, FourCC("prf1"), &p), 0u);
  EXPECT_EQ(ProfileBytes(p), profile);
  unReferenceProfile(p);
  ASSERT_EQ(getProfile(s, FourCC("prf0"), &p), 0u);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(U32(s, FourCC("pol2")), 0xFFFFFFFFu);
  Release(s);
}

TEST_F(SettingsProcs, LoadedDescriptiveKeysAreNotWrittenBack) {
  const Bytes golden =
      SettingsFileBytes(FourCC("TsCs"), {{FourCC("name"), FourCC("stri"), PlainStringData("n", nullptr)},
                                         {FourCC("desc"), FourCC("stri"), PlainStringData("d", nullptr)},
                                         {FourCC("wNam"), FourCC("ui32"), U32Data(1)},
                                         {FourCC(" pri"), FourCC("ui32"), U32Data(2)},
                                         {FourCC("keep"), FourCC("ui32"), U32Data(3)}});
  WriteBytes("in.csf", golden);
  QORSettingsRef s = Make();
  ASSERT_EQ(load(s, box.Path("in.csf").c_str()), 0u);
  EXPECT_EQ(U32(s, FourCC(" pri")), 2u);
  ASSERT_EQ(save(s, box.Path("out.csf").c_str()), 0u);
  EXPECT_EQ(ReadBytes("out.csf"), SettingsFileBytes(FourCC("TsCs"), {{FourCC("keep"), FourCC("ui32"), U32Data(3)}}));
  Release(s);
}

TEST_F(SettingsProcs, Version1ContainerLoadsIntoColourSettingsOnly) {
  ByteWriter v1;
  v1.U32(FourCC("TsCs")).U32(1).U32(3);
  v1.U32(FourCC("name")).U32(FourCC("stri")).U32(12).U32(4).U32(0).Text("abc");
  v1.U32(FourCC("blob")).U32(FourCC("data")).U32(3).Raw("xyz", 3);  // no alignment
  v1.U32(FourCC("pol1")).U32(FourCC("ui32")).U32(4).U32(7);
  WriteBytes("v1.csf", v1.bytes);
  QORSettingsRef s = Make();
  ASSERT_EQ(load(s, box.Path("v1.csf").c_str()), 0u);
  EXPECT_EQ(U32(s, FourCC("pol1")), 7u);
  QORStringRef name = nullptr;
  ASSERT_EQ(getString(s, FourCC("name"), &name), 0u);
  EXPECT_EQ(ASCII(name), "abc");
  unReferenceString(name);
  Release(s);

  QORSettingsRef proof = Make(FourCC("TsPs"));
  EXPECT_EQ(load(proof, box.Path("v1.csf").c_str()), QOR_ERR_ISET);
  Release(proof);
}

TEST_F(SettingsProcs, BrokenFilesAreRefusedAndLeaveTheObjectAsItWas) {
  const Bytes good = SettingsFileBytes(FourCC("TsCs"), {{FourCC("new1"), FourCC("ui32"), U32Data(5)},
                                                        {FourCC("new2"), FourCC("ui32"), U32Data(6)}});
  // Offsets in the good file: size 0, version 8, kind 36, N 128, table 132 (key, offset,
  // size), blocks from 156.
  struct Case {
    const char* what;
    Bytes bytes;
    uint32_t code;
  };
  auto patched = [&](size_t at, uint32_t v) {
    ByteWriter w{good};
    w.PatchU32(at, v);
    return w.bytes;
  };
  auto padded = [&](Bytes b, size_t n) {
    b.resize(n, 0);
    return b;
  };
  ByteWriter hugeLocalized;
  hugeLocalized.U32(0x40000000u).U32(0);
  ByteWriter v1Many;
  v1Many.U32(FourCC("TsCs")).U32(1).U32(32769);
  ByteWriter v1Short;
  v1Short.U32(FourCC("TsCs")).U32(1).U32(1000).Zeros(20);
  ByteWriter v1Long;
  v1Long.U32(FourCC("TsCs")).U32(1).U32(1).U32(FourCC("blob")).U32(FourCC("data")).U32(0xFFFFFFF0u).Zeros(8);
  const std::vector<Case> cases = {
      {"a 200-byte file claiming 4 GB", padded(patched(0, 0xFFFFFFF0u), 200), QOR_ERR_ISET},
      {"more entries than the size allows", patched(128, 0x10000000u), QOR_ERR_ISET},
      {"an offset inside the table", patched(136, 140), QOR_ERR_ISET},
      {"a block past the size field", patched(140, 0x100), QOR_ERR_ISET},
      {"an offset that wraps", patched(148, 0xFFFFFFFCu), QOR_ERR_ISET},
      {"version 3", patched(8, 0x00030000u), QOR_ERR_VSET},
      {"a proof-settings file", patched(36, FourCC("TsPs")), QOR_ERR_ISET},
      {"a u32 of 3 bytes", patched(152, 11), QOR_ERR_ISET},
      {"a block smaller than its head", patched(152, 4), QOR_ERR_ISET},
      {"plain string sizes that disagree",
       SettingsFileBytes(FourCC("TsCs"), {{FourCC("new1"), FourCC("ui32"), U32Data(5)},
                                          {FourCC("s   "), FourCC("stri"), ByteWriter().U32(4).U32(9).Text("abc").bytes}}),
       QOR_ERR_ISET},
      {"ASCII text without its terminator",
       SettingsFileBytes(FourCC("TsCs"), {{FourCC("s   "), FourCC("stri"), ByteWriter().U32(4).U32(0).Raw("abcd", 4).bytes}}),
       QOR_ERR_ISET},
      {"a billion localized entries",
       SettingsFileBytes(FourCC("TsCs"), {{FourCC("new1"), FourCC("ui32"), U32Data(5)},
                                          {FourCC("s   "), FourCC("mloc"), hugeLocalized.bytes}}),
       QOR_ERR_ISET},
      {"a localized string with nothing", SettingsFileBytes(FourCC("TsCs"), {{FourCC("s   "), FourCC("mloc"), U32Data(0)}}),
       QOR_ERR_ISET},
      {"a localized entry of no units",
       SettingsFileBytes(FourCC("TsCs"), {{FourCC("s   "), FourCC("mloc"), ByteWriter().U32(1).U32(0).U16(0).U16(0).U32(0).bytes}}),
       QOR_ERR_ISET},
      {"a bad profile", SettingsFileBytes(FourCC("TsCs"), {{FourCC("p   "), FourCC("prof"), Bytes(200, 7)}}), QOR_ERR_BPRO},
      {"a version 1 container with too many entries", v1Many.bytes, QOR_ERR_ISET},
      {"a version 1 table longer than the file", v1Short.bytes, QOR_ERR_ISET},
      {"a version 1 entry longer than the file", v1Long.bytes, QOR_ERR_ISET},
      {"six bytes", Bytes(6, 0), QOR_ERR_EOF},
  };
  QORSettingsRef s = Make();
  ASSERT_EQ(setU32(s, FourCC("keep"), 1), 0u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes("bad.csf", c.bytes);
    EXPECT_EQ(load(s, box.Path("bad.csf").c_str()), c.code);
    EXPECT_EQ(U32(s, FourCC("keep")), 1u);
    uint32_t v = 0;
    EXPECT_EQ(getU32(s, FourCC("new1"), &v), QOR_ERR_MKEY) << "half a file was merged";
  }
  EXPECT_EQ(load(s, box.Path("missing.csf").c_str()), QOR_ERR_FNF);
  WriteBytes("good.csf", good);
  EXPECT_EQ(load(s, box.Path("good.csf").c_str()), 0u);
  EXPECT_EQ(U32(s, FourCC("new2")), 6u);
  EXPECT_EQ(U32(s, FourCC("keep")), 1u);
  Release(s);
}

TEST_F(SettingsProcs, SavingReplacesThroughAUniqueTemporaryFile) {
  QORSettingsRef s = Make();
  ASSERT_EQ(setU32(s, FourCC("pol1"), 1), 0u);
  // A file with the old fixed temporary name is someone else's: it stays as it is.
  box.WriteFile("###Temp###", "not ours");
  WriteBytes("t.csf", Bytes(10, 1));
  ASSERT_EQ(save(s, box.Path("t.csf").c_str()), 0u);
  EXPECT_EQ(box.ReadFile("###Temp###"), "not ours");
  // The new file has the mode any new file gets, not the temporary file's private one.
  const mode_t mask = umask(027);
  ASSERT_EQ(save(s, box.Path("new.csf").c_str()), 0u);
  umask(mask);
  struct stat st {};
  ASSERT_EQ(stat(box.Path("new.csf").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  std::remove(box.Path("new.csf").c_str());
  EXPECT_EQ(FolderEntries(box.Root()), (std::set<std::string>{"###Temp###", "t.csf"}));
  // A folder is not replaced, a missing folder cannot take the file: nothing is left behind.
  ASSERT_EQ(mkdir(box.Path("dir.csf").c_str(), 0700), 0);
  EXPECT_EQ(save(s, box.Path("dir.csf").c_str()), QOR_ERR_FLCK);
  EXPECT_TRUE(FolderEntries(box.Path("dir.csf")).empty());
  EXPECT_EQ(save(s, box.Path("nowhere/t.csf").c_str()), QOR_ERR_IO);
  EXPECT_EQ(FolderEntries(box.Root()), (std::set<std::string>{"###Temp###", "t.csf", "dir.csf"}));
  Release(s);
}
