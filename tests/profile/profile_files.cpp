/*
 * Finds .icc and .icm profiles on disk and reads them as raw bytes for tests, with sorted paths so
 * that runs visit them in the same order.
 */
#include "profile_files.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

// A file that can't be opened gives an empty vector, not an error.
std::vector<uint8_t> ReadFileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<fs::path> ProfilesUnder(const std::vector<fs::path>& folders) {
  std::vector<fs::path> out;
  for (const fs::path& folder : folders) {
    std::error_code ec;
    // The error code overload returns false for a missing folder instead of throwing.
    if (!fs::is_directory(folder, ec)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(folder, ec)) {
      if (!entry.is_regular_file()) continue;
      std::string ext = entry.path().extension().string();
      std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
      if (ext == ".icc" || ext == ".icm") out.push_back(entry.path());
    }
  }
  // Directory iteration order is unspecified.
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<fs::path> InstalledAndCorpusProfiles() {
  return ProfilesUnder({"/usr/share/color/argyll/ref", "/usr/share/color/icc",
                        fs::path(QOR_CORPUS_DIR) / "real"});
}

std::u16string WidePath(const fs::path& path) {
  const std::string s = path.string();
  std::u16string w;
  // Test paths are ASCII.
  for (char c : s) w.push_back(char16_t(static_cast<unsigned char>(c)));
  return w;
}
