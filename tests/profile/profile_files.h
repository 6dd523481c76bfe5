#pragma once
// The real profiles of the test set: installed Debian profiles, the shared corpus, and the
// profiles Little CMS writes at test time.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path);

// Every .icc/.icm file under the folders (recursively); missing folders are skipped.
std::vector<std::filesystem::path> ProfilesUnder(const std::vector<std::filesystem::path>& folders);

// The installed real profiles and the corpus's real/ set.
std::vector<std::filesystem::path> InstalledAndCorpusProfiles();

std::u16string WidePath(const std::filesystem::path& path);
