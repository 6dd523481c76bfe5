// The X back end of display profiles against a real X server: Xvfb with two screens, the
// root-window properties set by the test as a colour-management daemon would.

#include <dlfcn.h>
#include <lcms2.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "display_profile_fixtures.h"
#include "platform/display_profiles.h"
#include "system_fixture.h"

namespace {

constexpr const char* kXvfb = "/usr/bin/Xvfb";

// An X server on a free display number, stopped at the end.
class Xvfb {
 public:
  Xvfb() {
    int fds[2];
    if (access(kXvfb, X_OK) != 0 || pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      // -noreset: root properties outlive the client that set them.
      execl(kXvfb, "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-nolisten", "tcp", "-screen", "0", "64x64x24", "-screen", "1",
            "64x64x24", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (pid_ > 0 && poll(&p, 1, 20000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
    close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  ~Xvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;
  const std::string& Name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// Sets or deletes a root-window property with Xlib, as a colour daemon does.
class XClient {
 public:
  XClient() : lib_(dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL)) {
    if (lib_ == nullptr) return;
    open_ = reinterpret_cast<decltype(open_)>(dlsym(lib_, "XOpenDisplay"));
    close_ = reinterpret_cast<decltype(close_)>(dlsym(lib_, "XCloseDisplay"));
    root_ = reinterpret_cast<decltype(root_)>(dlsym(lib_, "XRootWindow"));
    atom_ = reinterpret_cast<decltype(atom_)>(dlsym(lib_, "XInternAtom"));
    change_ = reinterpret_cast<decltype(change_)>(dlsym(lib_, "XChangeProperty"));
    delete_ = reinterpret_cast<decltype(delete_)>(dlsym(lib_, "XDeleteProperty"));
    sync_ = reinterpret_cast<decltype(sync_)>(dlsym(lib_, "XSync"));
  }
  ~XClient() {
    if (lib_ != nullptr) dlclose(lib_);
  }
  bool Ready() const { return open_ && close_ && root_ && atom_ && change_ && delete_ && sync_; }
  // Format 8 CARDINAL bytes, or deleted when empty.
  void Set(const std::string& display, int screen, const char* name, const Bytes& bytes) {
    void* d = open_(display.c_str());
    ASSERT_NE(d, nullptr);
    const unsigned long atom = atom_(d, name, 0);
    if (bytes.empty())
      delete_(d, root_(d, screen), atom);
    else
      change_(d, root_(d, screen), atom, 6 /* CARDINAL */, 8, 0 /* replace */, bytes.data(), int(bytes.size()));
    sync_(d, 0);
    close_(d);
  }

 private:
  void* lib_;
  void* (*open_)(const char*) = nullptr;
  int (*close_)(void*) = nullptr;
  unsigned long (*root_)(void*, int) = nullptr;
  unsigned long (*atom_)(void*, const char*, int) = nullptr;
  int (*change_)(void*, unsigned long, unsigned long, unsigned long, int, int, const unsigned char*, int) = nullptr;
  int (*delete_)(void*, unsigned long, unsigned long) = nullptr;
  int (*sync_)(void*, int) = nullptr;
};

// A wide-gamut display, told apart from sRGB by its primaries.
Bytes WideDisplay() { return RGBDisplay(0.68, 0.32, 0.265, 0.69); }

class X11DisplayProfile : public SystemProcs {
 protected:
  void SetUp() override {
    SystemProcs::SetUp();
    const char* old = std::getenv("DISPLAY");
    hadDisplay = old != nullptr;
    if (hadDisplay) oldDisplay = old;
  }
  void TearDown() override {
    if (hadDisplay)
      setenv("DISPLAY", oldDisplay.c_str(), 1);
    else
      unsetenv("DISPLAY");
    SystemProcs::TearDown();
  }
  bool hadDisplay = false;
  std::string oldDisplay;
};

TEST_F(X11DisplayProfile, RootWindowPropertiesOfEachScreen) {
  Xvfb server;
  XClient client;
  if (server.Name().empty() || !client.Ready()) GTEST_SKIP() << "needs Xvfb and libX11 (scripts/install-deps.sh)";
  const std::string first = server.Name(), second = server.Name() + ".1";
  platform::DisplayProfile got;
  EXPECT_EQ(platform::GetX11DisplayProfile(first.c_str(), &got), platform::DisplayLookup::kNone);

  const Bytes wide = WideDisplay(), srgb = LcmsBytes(cmsCreate_sRGBProfile());
  client.Set(first, 0, "_ICC_PROFILE", wide);
  ASSERT_EQ(platform::GetX11DisplayProfile(first.c_str(), &got), platform::DisplayLookup::kFound);
  EXPECT_EQ(got.bytes, wide);
  EXPECT_TRUE(got.path.empty());
  // The second screen: its own root's _ICC_PROFILE, else _ICC_PROFILE_1 on the first root.
  EXPECT_EQ(platform::GetX11DisplayProfile(second.c_str(), &got), platform::DisplayLookup::kNone);
  client.Set(first, 0, "_ICC_PROFILE_1", srgb);
  ASSERT_EQ(platform::GetX11DisplayProfile(second.c_str(), &got), platform::DisplayLookup::kFound);
  EXPECT_EQ(got.bytes, srgb);
  client.Set(first, 1, "_ICC_PROFILE", wide);
  ASSERT_EQ(platform::GetX11DisplayProfile(second.c_str(), &got), platform::DisplayLookup::kFound);
  EXPECT_EQ(got.bytes, wide);

  EXPECT_EQ(platform::GetX11DisplayProfile(":4999", &got), platform::DisplayLookup::kNoSuchDisplay);
  unsetenv("DISPLAY");
  EXPECT_EQ(platform::GetX11DisplayProfile(nullptr, &got), platform::DisplayLookup::kNone);

  // Through the procedures: 'mRGB' and the named form read the server named by $DISPLAY.
  setenv("DISPLAY", first.c_str(), 1);
  QORProfileRef p = nullptr;
  ASSERT_EQ(profileFromCode(&p, FourCC("mRGB")), 0u);
  EXPECT_EQ(ProfileBytes(p), wide);
  unReferenceProfile(p);
  auto monitorN = Proc<QOR_MonitorProfileNProc>("MonitorProfileN", true);
  ASSERT_NE(monitorN, nullptr);
  client.Set(first, 1, "_ICC_PROFILE", Bytes());
  ASSERT_EQ(monitorN(&p, second.c_str()), 0u);
  EXPECT_EQ(ProfileBytes(p), srgb);
  unReferenceProfile(p);

  // Removed again: the built-in sRGB profile.
  client.Set(first, 0, "_ICC_PROFILE", Bytes());
  ASSERT_EQ(profileFromCode(&p, FourCC("mRGB")), 0u);
  const Bytes answer = ProfileBytes(p);
  unReferenceProfile(p);
  void* builtIn = BuiltIn(FourCC("sRGB"));
  EXPECT_EQ(answer, ProfileBytes(builtIn));
  unReferenceProfile(builtIn);
}

}  // namespace
