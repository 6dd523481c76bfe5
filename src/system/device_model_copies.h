#pragma once
// The converted copies of the colour directory's device-model (".cdmp") profiles, kept as
// ".icc" files of the same base name in the conversion folder so that the folder scan lists
// them like other profiles. Runs under the engine lock; nothing here fails the scan.

#include <string>

class QORGlobals;

// Deletes copies whose device-model file is gone, then converts every device-model file that
// has no copy or a copy that is not newer. Each copy is replaced atomically.
void RefreshConvertedCopies(QORGlobals* engine, const std::u16string& colorDirectory,
                            const std::u16string& conversionFolder) noexcept;
