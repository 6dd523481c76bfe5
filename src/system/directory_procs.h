#pragma once
// The well-known folders by selector: the maker's folders, its profile and preset folders and
// the system colour directory. 'parm' for a null out or a selector that names no folder,
// 'fnf ' when the folder cannot be had; a non-zero create makes the missing levels.

#include <cstdint>

#include "qor/interface2.h"

class QORGlobals;

// The UTF-8 path with a trailing '/' into a 260-byte buffer; 'strO' when it does not fit.
// The buffer is all zero after any engine failure.
uint32_t FindDirectory(QORGlobals* engine, char* buffer, uint32_t selector, uint32_t create);
// The path as a new string (one reference); the out is untouched on failure.
uint32_t FindDirectoryU(QORGlobals* engine, QORStringRef* outPath, uint32_t selector, uint32_t create);
