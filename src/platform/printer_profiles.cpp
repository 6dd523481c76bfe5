/*
 * Forwards printer lookups to an installed source function, and reports no profiles while none is
 * installed.
 */
#include "platform/printer_profiles.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<PrinterProfileSource> gSource{nullptr};
}

bool GetPrinterProfiles(const WidePath& printer, PrinterProfiles* out) {
  // One load serves both the null test and the call.
  PrinterProfileSource source = gSource.load();
  return source != nullptr && source(printer, out);
}

void SetPrinterProfileSourceForTesting(PrinterProfileSource source) { gSource.store(source); }

}  // namespace platform
