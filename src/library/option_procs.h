#pragma once
// The procedures GetOption and SetOption on the engine's option block.

#include <cstdint>

class QORGlobals;

// GetOption accepts a null out; a failed get clears it.
uint32_t GetOption(QORGlobals* engine, uint32_t code, uint32_t* outValue);
uint32_t SetOption(QORGlobals* engine, uint32_t code, uint32_t value);
