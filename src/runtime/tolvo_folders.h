#pragma once
// The maker's folders: "Tolvo" under the roaming application-data folder (per
// user) or the common program-files folder, and its subfolder "Color".

#include <cstdint>
#include <string>

// The out path receives the joined path when joining succeeds; true when it then
// names an existing folder. With create, missing folders are made.
bool GetTolvoFolder(std::u16string& path, uint8_t create, uint8_t perUser);
bool GetTolvoColorFolder(std::u16string& path, uint8_t create, uint8_t perUser);
