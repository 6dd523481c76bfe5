// Files, paths, folder walks and the maker's folders, all inside a sandbox.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <functional>
#include <set>
#include <vector>

#include "platform/code_pages.h"
#include "platform/special_folders.h"
#include "raised_code.h"
#include "runtime/file_paths.h"
#include "runtime/folder_walker.h"
#include "runtime/path_conversion.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_file.h"
#include "runtime/tolvo_folders.h"
#include "sandbox.h"

namespace {

// Each unit is cut down to one char, so the text has to be ASCII; ü (U+00FC) would come out as the
// lone byte FC, which is not UTF-8.
std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

}  // namespace

TEST(QORFile, OpenOnlyRegularFilesWithoutBlocking) {
  Sandbox box;
  box.WriteFile("f.icc", "data");
  ASSERT_EQ(mkfifo(box.Path("fifo.icc").c_str(), 0600), 0);
  ASSERT_EQ(mkdir(box.Path("dir.icc").c_str(), 0700), 0);
  QORFile file;
  // One code, QOR_ERR_FNF, stands for every refusal here: a missing name, a FIFO, a folder, an
  // empty path and a character device.
  EXPECT_EQ(CodeOf([&] { file.OpenForRead(box.Wide("missing.icc")); }), QOR_ERR_FNF);
  // A FIFO named like a profile must not wait for a writer.
  EXPECT_EQ(CodeOf([&] { file.OpenForRead(box.Wide("fifo.icc")); }), QOR_ERR_FNF);
  EXPECT_EQ(CodeOf([&] { file.OpenForRead(box.Wide("dir.icc")); }), QOR_ERR_FNF);
  EXPECT_EQ(CodeOf([&] { file.OpenForRead(u""); }), QOR_ERR_FNF);
  EXPECT_EQ(CodeOf([&] { file.OpenForRead(u"/dev/null"); }), QOR_ERR_FNF);
  // The same object has just refused five paths, so this also shows that a failed open leaves it
  // fit for another try.
  file.OpenForRead(box.Wide("f.icc"));
  EXPECT_TRUE(file.IsOpen());
}

TEST(QORFile, ExactReadsZeroFillShortReadsAndFailures) {
  Sandbox box;
  // The literal is split after \xEF because a hex escape takes in every hex digit that follows,
  // and "abcde" consists of nothing else. The explicit length is 6 + 5 = 11 bytes.
  box.WriteFile("f", std::string("\x12\x34\x89\xAB\xCD\xEF" "abcde", 11));
  QORFile file;
  file.OpenForRead(box.Wide("f"));
  EXPECT_EQ(file.ReadBigEndian16(), 0x1234);
  EXPECT_EQ(file.ReadBigEndian32(), 0x89ABCDEFu);
  EXPECT_EQ(file.Tell(), 6u);
  char buf[8];
  std::memset(buf, '#', sizeof buf);
  // Eight bytes are asked for at offset 6 of 11, so five arrive. The call raises, yet it keeps
  // those five and zeroes the other three, so no '#' of the fill is left.
  EXPECT_EQ(CodeOf([&] { file.ReadExact(buf, 8); }), QOR_ERR_EOF);
  EXPECT_EQ(std::string(buf, 8), std::string("abcde\0\0\0", 8));
  // Offset 1 lies inside the first value, so the pairs read below are 34 89 and AB CD.
  file.Seek(1);
  uint16_t values[2];
  // The count is 2^63, and at two bytes a value the byte total wraps to 0 in 64 bits. A bare
  // multiplication would take this for an empty read and succeed. The position must also stay at
  // 1, because the next read starts from there.
  EXPECT_EQ(CodeOf([&] { file.ReadBigEndian16Array(values, UINT64_MAX / 2 + 1); }), QOR_ERR_EOF);
  file.ReadBigEndian16Array(values, 2);
  EXPECT_EQ(values[0], 0x3489);
  EXPECT_EQ(values[1], 0xABCD);
  // One more than the largest signed 64-bit offset, which would turn negative if it were merely
  // cast to a signed type.
  EXPECT_EQ(CodeOf([&] { file.Seek(uint64_t(INT64_MAX) + 1); }), QOR_ERR_EOF);
  // Writing to a file opened for reading fails outright.
  EXPECT_EQ(CodeOf([&] { file.WriteBigEndian32(1); }), QOR_ERR_IO);
  file.Close();
  // On a closed file Tell reports UINT64_MAX instead of raising, whereas reading raises
  // QOR_ERR_IO, not the end-of-file code.
  EXPECT_EQ(file.Tell(), UINT64_MAX);
  EXPECT_EQ(CodeOf([&] { file.ReadExact(buf, 1); }), QOR_ERR_IO);
  // Reading a file opened for writing fails, with the buffer zero-filled.
  file.CreateForWrite(box.Wide("w"), 0x3F3F3F3F, 0x514F5220);
  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(CodeOf([&] { file.ReadExact(buf, 4); }), QOR_ERR_IO);
  EXPECT_EQ(std::string(buf, 4), std::string(4, '\0'));
}

TEST(QORFile, CreateReplacesTheOldFileAndWritesBigEndian) {
  Sandbox box;
  box.WriteFile("w", "old contents that are long");
  QORFile file;
  file.CreateForWrite(box.Wide("w"), 0x3F3F3F3F, 0x514F5220);
  file.WriteBigEndian16(0x0102);
  file.WriteBigEndian32(0x03040506);
  std::vector<uint16_t> values(600);
  // Below 256 both bytes of a value are equal (1 gives 0x0101), so only later values reveal a
  // wrong byte order. The last one, 599 * 257 = 153943, is cut to 0x5957, and the checks below
  // expect 59 and then 57 at offsets 1204 and 1205.
  for (size_t i = 0; i < values.size(); ++i) values[i] = uint16_t(i * 257);
  file.WriteBigEndian16Array(values.data(), values.size());
  EXPECT_EQ(file.Tell(), 6u + 1200u);
  file.Close();
  std::string bytes = box.ReadFile("w");
  ASSERT_EQ(bytes.size(), 1206u);
  EXPECT_EQ(bytes.substr(0, 6), "\x01\x02\x03\x04\x05\x06");
  EXPECT_EQ(uint8_t(bytes[6 + 2 * 599]), uint8_t((599 * 257) >> 8));
  EXPECT_EQ(uint8_t(bytes[6 + 2 * 599 + 1]), uint8_t(599 * 257));
  // A link in the file's place is replaced by a new file, its target left alone.
  box.WriteFile("target", "keep");
  ASSERT_EQ(symlink(box.Path("target").c_str(), box.Path("link").c_str()), 0);
  file.CreateForWrite(box.Wide("link"), 0, 0);
  file.WriteExact("new", 3);
  file.Close();
  EXPECT_EQ(box.ReadFile("target"), "keep");
  EXPECT_EQ(box.ReadFile("link"), "new");
  ASSERT_EQ(mkdir(box.Path("d").c_str(), 0700), 0);
  EXPECT_EQ(CodeOf([&] { file.CreateForWrite(box.Wide("d"), 0, 0); }), QOR_ERR_IO);
  // Parent folders are not made on the way: a missing one raises the same error as a folder
  // standing in the file's place.
  EXPECT_EQ(CodeOf([&] { file.CreateForWrite(box.Wide("no/such/folder/f"), 0, 0); }), QOR_ERR_IO);
}

TEST(MoveReplaceFile, ReplacesAtomicallyOrRaisesFlck) {
  Sandbox box;
  box.WriteFile("settings.csf", "old");
  box.WriteFile("settings.tmp", "new and whole");
  // The destination comes first and the source second. Swapping them would put the old contents
  // over the new.
  MoveReplaceFile(box.Wide("settings.csf"), box.Wide("settings.tmp"));
  EXPECT_EQ(box.ReadFile("settings.csf"), "new and whole");
  EXPECT_FALSE(box.Exists("settings.tmp"));
  // A destination that cannot be replaced: 'flck' and the source is gone.
  ASSERT_EQ(mkdir(box.Path("folder").c_str(), 0700), 0);
  box.WriteFile("x.tmp", "x");
  EXPECT_EQ(CodeOf([&] { MoveReplaceFile(box.Wide("folder"), box.Wide("x.tmp")); }), QOR_ERR_FLCK);
  EXPECT_FALSE(box.Exists("x.tmp"));
  EXPECT_TRUE(IsFolder(box.Wide("folder")));
  // A missing source raises the same code as a destination that cannot be replaced, so the code
  // alone does not tell a caller which side failed.
  EXPECT_EQ(CodeOf([&] { MoveReplaceFile(box.Wide("a"), box.Wide("missing.tmp")); }), QOR_ERR_FLCK);
}

TEST(MoveReplaceFile, ProcessDyingBeforeTheRenameLeavesTheOldFile) {
  Sandbox box;
  box.WriteFile("cache.lst", "old whole file");
  // The pass without the rename has to come first, as it expects the old contents that the second
  // pass replaces. It leaves cache.lst.new behind, so the second child also shows that a stale
  // temporary file does not get in the way.
  for (bool rename : {false, true}) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      QORFile tmp;
      tmp.CreateForWrite(box.Wide("cache.lst.new"), 0, 0);
      std::string big(100000, 'n');
      tmp.WriteExact(big.data(), big.size());
      tmp.Close();
      if (rename) MoveReplaceFile(box.Wide("cache.lst"), box.Wide("cache.lst.new"));
      // _exit runs no destructors. A normal return would destroy the child's copy of the Sandbox
      // and delete the folder that the parent is about to read.
      _exit(0);  // dies without any clean-up
    }
    int status = 0;
    // The parent must wait here, or it could read the file before the child has finished with it.
    waitpid(child, &status, 0);
    std::string now = box.ReadFile("cache.lst");
    if (!rename)
      EXPECT_EQ(now, "old whole file");
    else
      EXPECT_EQ(now, std::string(100000, 'n'));
  }
}

TEST(MoveReplaceFile, AcrossFileSystemsByCopy) {
  Sandbox box;
  struct stat here, shm;
  // Equal device numbers mean that a plain rename would work and the copying path would not be
  // exercised, so the test is skipped, as it is when /dev/shm does not exist.
  if (stat(box.Root().c_str(), &here) != 0 || stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev)
    GTEST_SKIP() << "no second file system for temporary files";
  const TempDir other("qor_sandbox", "/dev/shm");
  const std::string name = other.Write("moved", {'a', 'c', 'r', 'o', 's', 's'});
  box.WriteFile("dest", "old");
  // A rename cannot cross file systems, so the bytes have to be copied and the source removed
  // afterwards; the two checks below cover one half each.
  MoveReplaceFile(box.Wide("dest"), Sandbox::ToWide(name));
  EXPECT_EQ(box.ReadFile("dest"), "across");
  EXPECT_NE(access(name.c_str(), F_OK), 0);
}

TEST(FilesByPath, DatesTimesAndDeletion) {
  Sandbox box;
  box.WriteFile("f", "12345");
  // The first element is the access time, which UTIME_OMIT leaves alone; the second is the
  // modification time. 3661 seconds are 1 h, 1 min and 1 s after midnight. The day exists only
  // because 2000, being divisible by 400, is a leap year.
  struct timespec times[2] = {{0, UTIME_OMIT}, {951782400 + 3661, 0}};  // 2000-02-29 01:01:01 UTC
  ASSERT_EQ(utimensat(AT_FDCWD, box.Path("f").c_str(), times, 0), 0);
  QORFileDate d = GetFileModifiedDate(box.Wide("f"));
  EXPECT_EQ((std::vector<int>{d.year, d.month, d.day, d.hour, d.minute, d.second}),
            (std::vector<int>{2000, 2, 29, 1, 1, 1}));
  uint64_t time = 0, size = 0;
  ASSERT_TRUE(GetFileTimeAndSize(box.Wide("f"), &time, &size));
  EXPECT_EQ(size, 5u);
  // File times count 100 ns ticks from the start of 1601, which lies 11644473600 seconds before
  // 1970; hence the shift first and then the factor of ten million.
  EXPECT_EQ(time, (951782400ull + 3661 + 11644473600ull) * 10000000ull);
  QORFileDate none = GetFileModifiedDate(box.Wide("missing"));
  // A missing file gives an all-zero date rather than an exception, so callers can test the year
  // for 0.
  EXPECT_EQ(none.year + none.month + none.day, 0);
  EXPECT_FALSE(GetFileTimeAndSize(box.Wide("missing"), &time, &size));
  EXPECT_EQ(FileTimeToDate(UINT64_MAX).year, 0);
  // Against the C library over a spread of instants.
  for (int64_t t : {int64_t(0), int64_t(-11644473600), int64_t(4102444799), int64_t(1234567890), int64_t(-1)}) {
    time_t tt = time_t(t);
    struct tm tm;
    gmtime_r(&tt, &tm);
    // The instants include both edges: -11644473600 becomes tick 0, the first moment of 1601, and
    // -1 is the last second of 1969. 4102444799 is the last second of 2099.
    QORFileDate c = FileTimeToDate(uint64_t(t + 11644473600) * 10000000ull);
    EXPECT_EQ((std::vector<int>{c.year, c.month, c.day, c.hour, c.minute, c.second}),
              (std::vector<int>{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec}))
        << t;
  }
  EXPECT_TRUE(DeleteFilePath(box.Wide("f")));
  // Deleting a file that is already gone returns false and does not raise.
  EXPECT_FALSE(DeleteFilePath(box.Wide("f")));
  EXPECT_FALSE(IsFolder(box.Wide("f")));
  EXPECT_TRUE(IsFolder(Sandbox::ToWide(box.Root())));
}

TEST(Paths, JoiningAndTakingApart) {
  struct Join {
    std::u16string path, name, expect;
  } joins[] = {{u"/a/", u"/b", u"/a/b"}, {u"/a", u"b", u"/a/b"}, {u"", u"b", u"b"},
               {u"/a/", u"b", u"/a/b"}, {u"/a", u"/b", u"/a/b"}, {u"", u"/b", u"/b"}};
  for (const Join& j : joins) {
    std::u16string p = j.path;
    // Exactly one slash must end up at the joint, whether neither, one or both sides bring their
    // own. An empty path gets none added, so "" and "b" stay the relative "b".
    AppendPathComponent(p, j.name);
    EXPECT_EQ(p, j.expect) << Narrow(j.path) << " + " << Narrow(j.name);
  }
  std::u16string p = u"/a";
  // A null name means nothing to append, so not even a slash is added.
  AppendPathComponent(p, static_cast<const char16_t*>(nullptr));
  EXPECT_EQ(p, u"/a");
  AppendPathComponentUTF8(p, "gr\xC3\xBCn");
  EXPECT_EQ(p, u"/a/gr\u00FCn");

  std::u16string folder = u"unchanged", name, base;
  GetParentFolder(u"/a/b.icc", folder);
  EXPECT_EQ(folder, u"/a/");
  // The marker text shows that the output is left untouched when the path holds no slash. Callers
  // must therefore not expect an empty string in that case.
  folder = u"unchanged";
  GetParentFolder(u"b.icc", folder);
  EXPECT_EQ(folder, u"unchanged");
  GetParentFolder(u"", folder);
  EXPECT_EQ(folder, u"unchanged");
  GetFileNamePart(u"/a/b.icc", name);
  EXPECT_EQ(name, u"b.icc");
  GetFileNamePart(u"b.icc", name);
  EXPECT_EQ(name, u"b.icc");
  GetFileBaseName(u"/a/b.icc", base);
  EXPECT_EQ(base, u"b");
  GetFileBaseName(u"/a/b.v2.icc", base);
  // Only the last dot starts the extension, so "b.v2.icc" keeps its inner one.
  EXPECT_EQ(base, u"b.v2");
  GetFileBaseName(u"/a/noext", base);
  EXPECT_EQ(base, u"noext");

  Sandbox box;
  std::u16string root = Sandbox::ToWide(box.Root());
  // A path that names an existing folder counts as its own parent and has no file name part. The
  // answer thus depends on the disk and not just on the text, which is why a real folder is needed
  // here.
  GetParentFolder(root, folder);
  EXPECT_EQ(folder, root);
  GetFileNamePart(root, name);
  EXPECT_EQ(name, u"");

  struct Ext {
    std::u16string path;
    const char* ext;
    bool expect;
  } exts[] = {{u"x.lnk", "LNK", true},     {u"x.LnK", "LNK", true},      {u"x.lnk.bak", "LNK", false},
              {u"lnk", "LNK", false},      {u"/p/a.icc", "ICC", true},   {u"/p/a.icc", "ICM", false},
              {u"/p/a.cube", "CUBE", true}, {u"/p/a.", "ICC", false},    {u"/p/a.ic", "ICC", false}};
  // The extension is given without its dot and compared without regard to case. It must be the
  // whole text after the last dot: "x.lnk.bak" fails on its ending, "lnk" for want of a dot and
  // "a.ic" for being too short.
  for (const Ext& e : exts) EXPECT_EQ(HasExtension(e.path, e.ext), e.expect) << Narrow(e.path) << " " << e.ext;
}

TEST(Paths, SubfoldersAreMadeOneLevelOnlyWhenAsked) {
  Sandbox box;
  std::u16string p = Sandbox::ToWide(box.Root());
  std::u16string before = p;
  // With 0 as the last argument the folder must already exist; with 1 it is made if missing. The
  // path is extended only on success, so a refused call leaves it usable.
  EXPECT_FALSE(AppendSubfolder(p, "sub", 0));
  EXPECT_EQ(p, before);
  EXPECT_TRUE(AppendSubfolder(p, "sub", 1));
  EXPECT_EQ(p, before + u"/sub");
  // The first call fails because the folder is missing and must leave p alone; otherwise the
  // second would append "deeper" twice.
  EXPECT_TRUE(AppendSubfolder(p, "deeper", 0) || AppendSubfolder(p, "deeper", 1));
  std::u16string q = before;
  EXPECT_FALSE(AppendSubfolder(q, "x/y", 1));  // the parent x does not exist
  box.WriteFile("file", "");
  q = before;
  // A regular file of that name blocks the folder even when making it is allowed.
  EXPECT_FALSE(AppendSubfolder(q, "file", 1));
  EXPECT_EQ(q, before);
}

TEST(PathConversion, TextsThatDoNotFitAreRefused) {
  EXPECT_EQ(WidePathFromUTF8("/a/gr\xC3\xBCn"), u"/a/gr\u00FCn");
  EXPECT_EQ(UTF8ToWide(nullptr), u"");
  EXPECT_EQ(WideToUTF8(u"/a/gr\u00FCn"), "/a/gr\xC3\xBCn");
  std::string fits(259, 'a'), tooLong(300, 'a');
  EXPECT_EQ(WidePathFromUTF8(fits.c_str()).size(), 259u);
  EXPECT_EQ(CodeOf([&] { WidePathFromUTF8(tooLong.c_str()); }), QOR_ERR_PARM);
  // The limit is 260 units including the terminator: 259 characters fit, and 260 is the first
  // length refused.
  EXPECT_EQ(CodeOf([&] { WidePathFromUTF8(std::string(260, 'a').c_str()); }), QOR_ERR_PARM);
  EXPECT_EQ(CodeOf([&] { WidePathFromANSI(tooLong.c_str()); }), QOR_ERR_PARM);
  EXPECT_EQ(WidePathFromANSI("/gr\xC3\xBCn"), u"/gr\u00FCn");  // UTF-8 unless a test says otherwise
  // In this code page the single byte FC is ü, while as UTF-8 it would be malformed. The setting
  // outlasts the call, so it is reset to 0 before the remaining checks.
  platform::SetSystemANSICodePageForTesting(platform::kCodePageWindows1252);
  EXPECT_EQ(WidePathFromANSI("/gr\xFCn"), u"/gr\u00FCn");
  platform::SetSystemANSICodePageForTesting(0);
  // 130 two-byte characters need 261 bytes with the terminator.
  std::u16string wide(130, u'\u00E9');
  EXPECT_EQ(CodeOf([&] { WideToUTF8(wide); }), QOR_ERR_PARM);
  // 129 characters of two bytes make 258, or 259 with the terminator, the most such characters
  // that fit in 260.
  EXPECT_EQ(WideToUTF8(wide.substr(0, 129)).size(), 258u);
  std::u16string path = u"/a";
  EXPECT_EQ(CodeOf([&] { AppendPathComponentUTF8(path, tooLong.c_str()); }), QOR_ERR_PARM);
  EXPECT_EQ(path, u"/a");

  char buf[kPathBufferUnits];
  EXPECT_FALSE(PathToUTF8Buffer(u"/a", nullptr, 0));
  EXPECT_TRUE(PathToUTF8Buffer(u"/a/gr\u00FCn", buf, 0));
  EXPECT_STREQ(buf, "/a/gr\xC3\xBCn");
  std::memset(buf, 'x', sizeof buf);
  EXPECT_FALSE(PathToUTF8Buffer(wide, buf, 0));
  // After a failed conversion the buffer holds an empty string, not the old fill or a cut-off
  // path.
  EXPECT_EQ(buf[0], 0);
  Sandbox box;
  // A last argument of 1 ends the folder's path with a slash; 0 leaves it as it is.
  EXPECT_TRUE(PathToUTF8Buffer(Sandbox::ToWide(box.Root()), buf, 1));
  EXPECT_EQ(std::string(buf), box.Root() + "/");
  EXPECT_TRUE(PathToUTF8Buffer(Sandbox::ToWide(box.Root()), buf, 0));
  EXPECT_EQ(std::string(buf), box.Root());
}

namespace {

// Holds copies, because the walk reuses its output variables for each entry. The year is enough to
// tell a real date from a zeroed one.
struct Entry {
  std::string name, target;
  int shortcut, folder;
  uint16_t year;
};

// Runs a walker to its end and returns the entries sorted by name, since a file system lists them
// in no fixed order and the tests compare by index.
std::vector<Entry> Walk(const std::u16string& folder) {
  std::vector<Entry> out;
  FolderWalker walker(folder);
  std::u16string entry, target;
  // The odd starting values would show up in the results if the walker failed to set a flag or the
  // type for the first entry.
  uint8_t isShortcut = 9, isFolder = 9;
  uint32_t type = 7;
  QORFileDate date;
  while (walker.Next(entry, target, isShortcut, isFolder, type, &date)) {
    EXPECT_EQ(type, 0u);
    // If there were no slash, npos + 1 would wrap to 0 and the whole text would be taken as the
    // name.
    size_t slash = entry.find_last_of(u'/');
    out.push_back({Narrow(entry.substr(slash + 1)), Narrow(target), isShortcut, isFolder, date.year});
  }
  std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return out;
}

// Recursive scan as the database and preset lists do it.
void Scan(const std::u16string& folder, VisitedFolders& visited, int& files, int& depth, int level) {
  // True means either already visited or list full, and both must stop the descent here. Inserting
  // before walking is what ends a cycle.
  if (visited.Insert(folder)) return;
  depth = std::max(depth, level);
  FolderWalker walker(folder);
  std::u16string entry, target;
  uint8_t isShortcut, isFolder;
  uint32_t type;
  while (walker.Next(entry, target, isShortcut, isFolder, type, nullptr)) {
    // The descent uses the target, not the entry: for a link this is the real folder, so a way
    // back to a visited folder is recognised by its path.
    if (isFolder)
      Scan(target, visited, files, depth, level + 1);
    else
      ++files;
  }
}

}  // namespace

TEST(FolderWalker, EntriesLinksAndDates) {
  Sandbox box;
  ASSERT_EQ(mkdir(box.Path("w").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(box.Path("w/sub").c_str(), 0700), 0);
  box.WriteFile("w/a.icc", "a");
  box.WriteFile("real.icc", "r");
  box.WriteFile("w/windows.lnk", "not a link");
  ASSERT_EQ(symlink(box.Path("real.icc").c_str(), box.Path("w/tofile").c_str()), 0);
  ASSERT_EQ(symlink(box.Path("w/sub").c_str(), box.Path("w/tofolder.lnk").c_str()), 0);
  ASSERT_EQ(symlink(box.Path("nowhere").c_str(), box.Path("w/dangling").c_str()), 0);
  std::vector<Entry> got = Walk(box.Wide("w"));
  // Six entries were made but four are reported. The dangling link is dropped, and so is
  // windows.lnk, a regular file that merely has a shortcut's extension.
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].name, "a.icc");
  EXPECT_EQ(got[0].target, box.Path("w/a.icc"));
  EXPECT_EQ(got[0].shortcut, 0);
  EXPECT_EQ(got[0].folder, 0);
  EXPECT_GT(got[0].year, 2000);
  EXPECT_EQ(got[1].name, "sub");
  EXPECT_EQ(got[1].folder, 1);
  EXPECT_EQ(got[1].year, 0);  // folders get no date
  EXPECT_EQ(got[2].name, "tofile");
  EXPECT_EQ(got[2].shortcut, 1);
  EXPECT_EQ(got[2].target, box.Path("real.icc"));
  EXPECT_GT(got[2].year, 2000);
  EXPECT_EQ(got[3].name, "tofolder.lnk");
  EXPECT_EQ(got[3].shortcut, 1);
  EXPECT_EQ(got[3].folder, 1);
  EXPECT_EQ(got[3].target, box.Path("w/sub"));
  // A folder that cannot be found yields no entries and raises nothing.
  EXPECT_TRUE(Walk(box.Wide("missing")).empty());
  std::u16string target;
  // False covers both a file that is no link and a link whose target is missing.
  EXPECT_FALSE(ResolveShortcut(box.Wide("w/a.icc"), target));
  EXPECT_FALSE(ResolveShortcut(box.Wide("w/dangling"), target));
}

TEST(VisitedFolders, ExactMatchesCapacityAndLinkCycles) {
  VisitedFolders visited(nullptr);
  EXPECT_FALSE(visited.Insert(u"/A"));
  // Names differing only in case are separate folders, so this is a first visit and returns false.
  EXPECT_FALSE(visited.Insert(u"/a"));
  EXPECT_TRUE(visited.Insert(u"/A"));
  // 248 further names, from 2 to 249, join the two above and fill the list to 250. The next new
  // name is then answered like a repeat and not stored.
  for (int i = 2; i < 250; ++i) EXPECT_FALSE(visited.Insert(u"/f" + Sandbox::ToWide(std::to_string(i))));
  EXPECT_EQ(visited.Count(), 250u);
  EXPECT_TRUE(visited.Insert(u"/the251st"));
  EXPECT_EQ(visited.Count(), 250u);

  // A link back to an ancestor: the scan visits each folder once and ends.
  Sandbox box;
  ASSERT_EQ(mkdir(box.Path("top").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(box.Path("top/mid").c_str(), 0700), 0);
  box.WriteFile("top/mid/p.icc", "p");
  ASSERT_EQ(symlink(box.Path("top").c_str(), box.Path("top/mid/back").c_str()), 0);
  VisitedFolders scan(nullptr);
  int files = 0, depth = 0;
  Scan(box.Wide("top"), scan, files, depth, 0);
  EXPECT_EQ(files, 1);
  // top, top/mid and the link's target (the real path of top) once more at most.
  EXPECT_LE(scan.Count(), 3u);
  // A chain deeper than 250 folders: the scan stops at 250, bounding the recursion.
  ASSERT_EQ(mkdir(box.Path("deep").c_str(), 0700), 0);
  std::string at = box.Path("deep");
  for (int i = 0; i < 300; ++i) {
    at += "/d";
    ASSERT_EQ(mkdir(at.c_str(), 0700), 0) << i;
    // Each level adds two characters, so 300 levels add 600. The break matters only if the
    // sandbox's own path is very long.
    if (at.size() > 3000) break;
  }
  VisitedFolders capped(nullptr);
  files = depth = 0;
  Scan(box.Wide("deep"), capped, files, depth, 0);
  EXPECT_LE(capped.Count(), 250u);
  // Levels count from 0 and each deeper one needs its own place in the list, so 250 places allow
  // level 249 at most.
  EXPECT_LE(depth, 250);
}

TEST(TolvoFolders, FromTheXDGFoldersMadeOnlyWhenAsked) {
  Sandbox box;
  std::u16string path = Sandbox::ToWide(box.Root());  // an existing folder the caller held
  // The second argument allows making the folder; the third picks the user's configuration folder
  // (1) or the common one (0). On failure the caller's path must survive.
  EXPECT_FALSE(GetTolvoColorFolder(path, 0, 1));
  EXPECT_EQ(path, Sandbox::ToWide(box.Root()));
  EXPECT_FALSE(box.Exists("config"));  // nothing left behind
  EXPECT_FALSE(GetTolvoFolder(path, 0, 0));
  EXPECT_TRUE(GetTolvoColorFolder(path, 1, 1));
  EXPECT_EQ(path, box.Wide("config/Tolvo/Color"));
  EXPECT_TRUE(GetTolvoColorFolder(path, 0, 1));
  EXPECT_TRUE(GetTolvoFolder(path, 1, 0));
  // XDG_DATA_DIRS lists the sandbox's common folder ahead of /usr/share, and the first one is
  // used.
  EXPECT_EQ(path, box.Wide("common/Tolvo"));

  platform::WidePath local;
  ASSERT_TRUE(platform::GetSpecialFolderPath(platform::SpecialFolder::kLocalAppData, false, &local));
  EXPECT_EQ(local, box.Wide("cache"));
  // Relative or empty variables fall back to the defaults under HOME.
  std::string home = box.Path("home");
  const char* oldHome = getenv("HOME");
  // The text is copied because setenv may invalidate the pointer from getenv. HOME is not among
  // the variables Sandbox restores, so this test puts it back itself.
  std::string savedHome = oldHome ? oldHome : "";
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", "relative/path", 1);
  unsetenv("XDG_DATA_DIRS");
  platform::WidePath roaming, common;
  EXPECT_TRUE(platform::GetSpecialFolderPath(platform::SpecialFolder::kRoamingAppData, false, &roaming));
  EXPECT_EQ(roaming, box.Wide("home/.config"));
  EXPECT_TRUE(platform::GetSpecialFolderPath(platform::SpecialFolder::kCommonProgramFiles, false, &common));
  EXPECT_EQ(common, u"/usr/local/share");
  if (oldHome)
    setenv("HOME", savedHome.c_str(), 1);
  else
    unsetenv("HOME");
}
