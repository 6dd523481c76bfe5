#pragma once
// The preset folders below the maker's per-user and common "Color" folders: "Settings" for
// colour settings, its "Recommended" subfolder, and "Proofing" for proof settings.

#include <cstdint>
#include <string>

#include "qor/fourcc.h"

inline constexpr uint32_t kPresetKindColor = QOR_FOURCC('T', 's', 'C', 's');
inline constexpr uint32_t kPresetKindProof = QOR_FOURCC('T', 's', 'P', 's');
inline constexpr uint32_t kPresetKindRecommended = QOR_FOURCC('T', 's', 'C', 'R');
inline constexpr uint32_t kPresetKindOther = QOR_FOURCC('T', 's', 'C', 'O');

class QORGlobals;

// 'TsCs' and 'TsCO': "Settings"; 'TsCR': "Settings"/"Recommended"; 'TsPs': "Proofing"; each
// level made when create is set. False for another kind or a folder that is missing (and not
// made).
bool GetPresetFolder(std::u16string& path, uint32_t kind, uint8_t create, uint8_t perUser);

// 0 for the common "Recommended" folder, 1 for the per-user "Settings" folder, 2 for any other
// (exact path comparison with the folder that holds the file).
uint32_t PresetLocationRank(const std::u16string& folder);

// The folder selectors of the preset folders: 'cSet' and 'gCS ' (per-user and common
// settings), 'proo' and 'gPS ' (proofing). The UTF-8 path with a trailing '/' into a 260-byte
// buffer, which is cleared when it fails: 'parm' for another selector or a path that does not
// fit, 'fnf ' when the folder cannot be had. Takes the engine lock.
uint32_t FindPresetDirectory(QORGlobals* engine, char* buffer, uint32_t selector, uint8_t create);
