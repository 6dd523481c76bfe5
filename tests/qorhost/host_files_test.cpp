// Where the host's results go: regular files replaced whole with their mode kept, links
// followed to their target, devices and FIFOs written directly, "-" the standard streams.
#include "host_files.h"

#include "folder_test.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

// One byte longer than the "old" that Put leaves in the targets, so neither stale nor clipped
// content passes for it.
const std::vector<uint8_t> kNew = {'n', 'e', 'w', '!'};

class OutputFiles : public FolderTest {
 protected:
  // The stream is a temporary, closed at the end of its statement, so the text is on file before
  // chmod. chmod sets the mode exactly, whatever the umask. A failing ASSERT here returns from
  // this helper only; the calling test goes on.
  static void Put(const std::string& path, const std::string& text, mode_t mode) {
    std::ofstream(path, std::ios::binary) << text;
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
  }
  // Does not follow links, so a link reports itself and not its target. The check is an EXPECT
  // because ASSERT needs a function returning void; after a failure the caller gets a zeroed
  // struct, which matches no file type.
  static struct stat Lstat(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path << ": " << std::strerror(errno);
    return st;
  }
  // readlink adds no terminating null, so the length comes from its result. A failure gives "".
  static std::string LinkText(const std::string& path) {
    char buffer[4096];
    const ssize_t n = readlink(path.c_str(), buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
  }
};

TEST_F(OutputFiles, ARegularFileIsReplacedWholeAndKeepsItsMode) {
  const std::string path = Path("out.ppm");
  Put(path, "old", 0640);
  std::string error;
  ASSERT_TRUE(WriteOutputFile(path, kNew, error)) << error;
  EXPECT_EQ(Slurp(path), "new!");
  // The mask drops the file type bits and keeps the permissions with setuid, setgid and sticky.
  EXPECT_EQ(Lstat(path).st_mode & 07777, 0640u);
  EXPECT_EQ(Entries(), 1);

  // A new file gets the ordinary permissions, not the private ones of a temporary file.
  const mode_t old = umask(022);
  ASSERT_TRUE(WriteOutputFile(Path("fresh.ppm"), kNew, error)) << error;
  // The umask belongs to the whole process, so it is put back for the tests that follow.
  umask(old);
  // 0666 without the bits of umask 022 is 0644.
  EXPECT_EQ(Lstat(Path("fresh.ppm")).st_mode & 07777, 0644u);
  EXPECT_EQ(Entries(), 2);
}

TEST_F(OutputFiles, SymbolicLinksAreFollowedAndTheirTargetReplaced) {
  ASSERT_EQ(mkdir(Path("sub").c_str(), 0755), 0);
  const struct {
    const char* name;
    std::string link;    // the link written through
    std::string points;  // its text
    std::string target;  // where the bytes must land
    bool targetExists;
  } cases[] = {
      {"absolute", Path("abs.lnk"), Path("sub/a.ppm"), Path("sub/a.ppm"), true},
      {"relative to the link's folder", Path("sub/rel.lnk"), "b.ppm", Path("sub/b.ppm"), true},
      {"a chain of links", Path("chain.lnk"), "sub/rel.lnk", Path("sub/b.ppm"), true},
      {"dangling", Path("dangling.lnk"), "sub/c.ppm", Path("sub/c.ppm"), false},
  };
  // The order of the rows matters: the chain passes through sub/rel.lnk, which the row before it
  // creates.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // For the chain this also resets sub/b.ppm, which the previous row left as "new!". Mode 0604
    // is unusual enough that a newly created file would hardly have it by chance.
    if (c.targetExists) Put(c.target, "old", 0604);
    ASSERT_EQ(symlink(c.points.c_str(), c.link.c_str()), 0);
    std::string error;
    ASSERT_TRUE(WriteOutputFile(c.link, kNew, error)) << error;
    // Renaming a new file over the link itself would leave a regular file here.
    EXPECT_TRUE(S_ISLNK(Lstat(c.link).st_mode));
    EXPECT_EQ(LinkText(c.link), c.points);
    EXPECT_EQ(Slurp(c.target), "new!");
    if (c.targetExists) {
      EXPECT_EQ(Lstat(c.target).st_mode & 07777, 0604u);
    }
  }
  // sub holds a.ppm, b.ppm, c.ppm and rel.lnk only.
  EXPECT_EQ(std::system(("test $(ls -A '" + Path("sub") + "' | wc -l) -eq 4").c_str()), 0);
}

TEST_F(OutputFiles, AFifoIsWrittenDirectly) {
  const std::string path = Path("pipe");
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  std::string received;
  // Opening a FIFO blocks until the other end is opened too, so reader and writer need separate
  // threads. Slurp returns once the writer has closed its end.
  std::thread reader([&] { received = Slurp(path); });
  std::string error;
  const bool ok = WriteOutputFile(path, kNew, error);
  // Join before any ASSERT: leaving the test with a joinable thread would terminate the process.
  // It also makes received readable from this thread.
  reader.join();
  ASSERT_TRUE(ok) << error;
  EXPECT_EQ(received, "new!");
  EXPECT_TRUE(S_ISFIFO(Lstat(path).st_mode));
  EXPECT_EQ(Entries(), 1);
}

// A node of the null device made inside the test's folder, never the system's.
TEST_F(OutputFiles, ADeviceNodeIsWrittenDirectly) {
  const std::string path = Path("null");
  const dev_t device = makedev(1, 3);
  if (mknod(path.c_str(), S_IFCHR | 0666, device) != 0) {
    GTEST_SKIP() << "SKIPPED LOUDLY: mknod is not permitted here (" << std::strerror(errno)
                 << "); writing through a device node is not tested";
  }
  // Creating a node may succeed where opening it does not, as on a mount with nodev, so the open
  // is tried first.
  const int probe = open(path.c_str(), O_WRONLY);
  if (probe < 0) {
    GTEST_SKIP() << "SKIPPED LOUDLY: the temporary folder does not allow device nodes (" << std::strerror(errno)
                 << "); writing through a device node is not tested";
  }
  close(probe);
  std::string error;
  ASSERT_TRUE(WriteOutputFile(path, kNew, error)) << error;
  const struct stat st = Lstat(path);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  // The same device number shows that the node was written through and not recreated as something
  // else.
  EXPECT_EQ(st.st_rdev, device);
  EXPECT_EQ(Entries(), 1);
}

TEST_F(OutputFiles, FoldersAndMissingFoldersAreRefusedCleanly) {
  ASSERT_EQ(mkdir(Path("folder").c_str(), 0755), 0);
  ASSERT_EQ(symlink("folder", Path("folder.lnk").c_str()), 0);
  const struct {
    std::string path;
    const char* message;
  } cases[] = {
      {Path("folder"), "is a folder"},
      {Path("folder.lnk"), "is a folder"},
      {Path("missing/out.ppm"), "cannot create a file beside"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string error;
    EXPECT_FALSE(WriteOutputFile(c.path, kNew, error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  EXPECT_TRUE(S_ISLNK(Lstat(Path("folder.lnk")).st_mode));
  EXPECT_EQ(std::system(("test -z \"$(ls -A '" + Path("folder") + "')\"").c_str()), 0);
  // Only the folder and its link: the refused write into "missing" created nothing.
  EXPECT_EQ(Entries(), 2);
}

// Standard input stands in for "-", read to its end but never past the limit.
TEST(InputFiles, StandardInputIsReadUpToTheLimit) {
  // The writer sends 100000 bytes: the first limit is met exactly and accepted, the second is one
  // byte short and refused.
  for (const uint64_t limit : {uint64_t{100000}, uint64_t{99999}}) {
    SCOPED_TRACE(limit);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const int saved = dup(STDIN_FILENO);
    ASSERT_GE(saved, 0);
    ASSERT_EQ(dup2(fds[0], STDIN_FILENO), STDIN_FILENO);
    // Standard input is now the pipe's only read end.
    close(fds[0]);
    // The block is larger than a pipe's usual 64 KiB capacity, so this write must run beside the
    // reader or it would block forever.
    std::thread writer([&] {
      const std::string block(100000, 'x');
      EXPECT_EQ(write(fds[1], block.data(), block.size()), static_cast<ssize_t>(block.size()));
      // The reader sees the end of the input only once the write end is closed.
      close(fds[1]);
    });
    std::vector<uint8_t> bytes;
    std::string error;
    const bool ok = ReadInputFile("-", limit, bytes, error);
    // Restored before the checks, so that later tests get the original standard input whatever the
    // outcome.
    dup2(saved, STDIN_FILENO);
    close(saved);
    writer.join();
    if (limit >= 100000) {
      EXPECT_TRUE(ok) << error;
      EXPECT_EQ(bytes.size(), 100000u);
    } else {
      EXPECT_FALSE(ok);
      EXPECT_NE(error.find("standard input is larger than"), std::string::npos) << error;
    }
  }
}

}  // namespace
