// Settings files between processes: a writer killed while saving leaves the old or the whole
// new file, and two writers racing never leave a reader without a complete file.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "settings_fixture.h"

namespace {

// Saves a or b alternately to path until killed.
[[noreturn]] void SaveForever(QOR_SaveSettingsProc2 save, QORSettingsRef a, QORSettingsRef b, const char* path) {
  for (uint32_t i = 0;; ++i) save(i % 2 ? b : a, path);
}

}  // namespace

class SettingsRace : public SettingsProcs {
 public:
  // Two objects whose files differ in size (many entries against one).
  void MakePair() {
    a = Make();
    b = Make();
    for (uint32_t k = 0; k < 2000; ++k) ASSERT_EQ(setU32(a, 5000 + k, k), 0u);
    ASSERT_EQ(setU32(b, FourCC("only"), 1), 0u);
    ASSERT_EQ(save(a, box.Path("a.csf").c_str()), 0u);
    ASSERT_EQ(save(b, box.Path("b.csf").c_str()), 0u);
    fileA = ReadBytes("a.csf");
    fileB = ReadBytes("b.csf");
  }
  void TearDown() override {
    if (a != nullptr) Release(a);
    if (b != nullptr) Release(b);
    SettingsProcs::TearDown();
  }

  QORSettingsRef a = nullptr;
  QORSettingsRef b = nullptr;
  Bytes fileA, fileB;
};

TEST_F(SettingsRace, KilledWriterLeavesTheOldOrTheWholeNewFile) {
  MakePair();
  const std::string target = box.Path("shared.csf");
  ASSERT_EQ(save(a, target.c_str()), 0u);
  for (int round = 0; round < 12; ++round) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) SaveForever(save, a, b, target.c_str());
    std::this_thread::sleep_for(std::chrono::microseconds(300 + 700 * round));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    const Bytes now = ReadBytes("shared.csf");
    EXPECT_TRUE(now == fileA || now == fileB) << "round " << round << ": " << now.size() << " bytes";
  }
}

TEST_F(SettingsRace, TwoWritersNeverLeaveAReaderWithoutAFile) {
  MakePair();
  const std::string target = box.Path("shared.csf");
  ASSERT_EQ(save(a, target.c_str()), 0u);
  pid_t writers[2];
  for (int w = 0; w < 2; ++w) {
    writers[w] = fork();
    ASSERT_GE(writers[w], 0);
    if (writers[w] == 0) {
      for (int i = 0; i < 150; ++i) save(w ? b : a, target.c_str());
      _exit(0);
    }
  }
  QORSettingsRef reader = Make();
  uint32_t failures = 0;
  for (int i = 0; i < 300; ++i)
    if (load(reader, target.c_str()) != 0) ++failures;
  for (pid_t w : writers) {
    int status = 0;
    waitpid(w, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(failures, 0u);
  const Bytes now = ReadBytes("shared.csf");
  EXPECT_TRUE(now == fileA || now == fileB);
  Release(reader);
}
