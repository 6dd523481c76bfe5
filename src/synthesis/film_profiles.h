#pragma once
// The motion-picture film profiles, found among the installed profiles by description.
// Callers hold the engine lock.

#include <cstdint>

class QORGlobals;
class QORProfile;

// 'ginp' printing density, 'gtht' theater preview (one reference). 'parm' for another code,
// 'misP' when the theater-preview profile is not installed; database failures pass on. The
// library's own printing-density profile is not part of this build: without an installed
// one 'ginp' answers 'nImp'.
QORProfile* BuildDPXProfile(QORGlobals* engine, uint32_t code);
