#pragma once
// PostScript colour rendering dictionaries (ColorRenderingType 1) from the PCS-to-device
// transform of a profile, with a Bradford white point adaptation in the PQR stage.

#include <cstdint>

struct QOROutputBuffer;
class QORProfile;

// Intent 0-3, or 4 for the header's. 'bPro' for a profile the dictionary cannot describe
// (class, colour space, a second matrix, a singular matrix, a zero media white component at
// absolute colorimetric); 'strO' when the buffer is too small.
void WriteCRDPostScript(QORProfile* profile, uint32_t intent, QOROutputBuffer& out);
