#pragma once
// A sandbox of installed profiles for the database tests: Debian's profiles linked into the
// user's profile folder, with the awkward entries a real folder can hold. The XDG folders
// point into the sandbox only.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <set>
#include <string>

#include "../platform/sandbox.h"
#include "../runtime/host_engine.h"
#include "platform/file_system.h"
#include "system/qor_database.h"

class DatabaseSandbox : public Sandbox {
 public:
  static constexpr const char* kDebian = "/usr/share/color/icc";

  DatabaseSandbox() {
    setenv("XDG_DATA_DIRS", Path("common").c_str(), 1);
    MakeDirs("data/icc");
    MakeDirs("common/color/icc");
    MakeDirs("cache");
  }

  void MakeDirs(const std::string& rel) const {
    std::string p = Root();
    size_t start = 0;
    while (start < rel.size()) {
      size_t end = rel.find('/', start);
      if (end == std::string::npos) end = rel.size();
      p += "/" + rel.substr(start, end - start);
      mkdir(p.c_str(), 0755);
      start = end + 1;
    }
  }
  void Link(const std::string& target, const std::string& rel) const { EXPECT_EQ(symlink(target.c_str(), Path(rel).c_str()), 0) << rel; }

  // Links every Debian profile into the user folder; the number linked.
  int LinkDebianProfiles() const {
    int n = 0;
    DIR* d = opendir(kDebian);
    if (d == nullptr) return 0;
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name.size() < 4) continue;
      std::string ext = name.substr(name.size() - 4);
      if (ext != ".icc" && ext != ".ICM") continue;
      Link(std::string(kDebian) + "/" + name, "data/icc/" + name);
      ++n;
    }
    closedir(d);
    return n;
  }

  void SetModified(const std::string& rel, time_t seconds) const {
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    EXPECT_EQ(utimensat(AT_FDCWD, Path(rel).c_str(), times, 0), 0);
  }
};

inline std::multiset<std::string> FilePaths(const QORDatabase* db) {
  std::multiset<std::string> out;
  for (uint32_t i = 0; i < db->EntryCount(); ++i)
    if (!db->Entry(i).IsBuiltIn()) out.insert(platform::ToSystemPath(db->Entry(i).path));
  return out;
}
