#pragma once
// The profiles the system associates with a printer. Linux has no such association for the
// engine to read, so by default every printer has none; tests install a source of their own.

#include <vector>

#include "platform/file_system.h"

namespace platform {

struct PrinterProfiles {
  std::vector<WidePath> names;  // file names of the associated profiles
  WidePath current;             // path of the printer's current profile, or empty
};

using PrinterProfileSource = bool (*)(const WidePath& printer, PrinterProfiles* out);

// False (and nothing filled) when the printer has no associated profiles.
bool GetPrinterProfiles(const WidePath& printer, PrinterProfiles* out);
// Null restores the default source.
void SetPrinterProfileSourceForTesting(PrinterProfileSource source);

}  // namespace platform
