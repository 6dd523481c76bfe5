#pragma once
// PostScript CIE-based colour space arrays (CSA) from the device-to-PCS transform of a
// profile: the profile's own curves, matrices and table written into the stages of
// CIEBasedA, ABC, DEF or DEFG; sampled only where a stage cannot hold what follows it.

#include <cstdint>

struct QOROutputBuffer;
class QORProfile;

// Intent 0-3, or 4 for the header's. 'bPro' for a profile the array cannot describe (class,
// colour space, a matrix before a table, a zero illuminant component at absolute
// colorimetric); 'strO' when the buffer is too small.
void WriteCSAPostScript(QORProfile* profile, uint32_t intent, QOROutputBuffer& out);
