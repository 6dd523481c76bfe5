#pragma once
// ICC profiles made from device-model (WCS) profiles by the colour system's converter, marked
// as converted: the converter's 'desc' moves to 'desx', a new 'desc' names the file ("* " and
// its base name), and the copyright says the profile was modified. Runs under the engine lock.

#include <cstdint>
#include <string>

class QORGlobals;
class QORProfile;

// True with a new profile (one reference) in out; false, out untouched, when there is no
// converter or anything fails. Never throws; a resource error ('memF', 'stkF', 'scrF') behind
// a false answer is stored in *resourceError when it is given.
bool MakeICCFromWCSProfile(QORGlobals* engine, const std::u16string& path, QORProfile*& out,
                           uint32_t* resourceError = nullptr) noexcept;
