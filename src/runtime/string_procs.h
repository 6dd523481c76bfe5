#pragma once
// The string procedures of the procedure table: making string objects and reading
// their texts. Each takes the engine first and returns 0 or a four-character code.

#include <cstdint>

#include "qor/interface2.h"

class QORGlobals;

uint32_t MakeString(QORGlobals* engine, QORStringRef* outString, const char* ascii, const char16_t* unicode);
uint32_t MakeStringUTF16(QORGlobals* engine, QORStringRef* outString, const char16_t* text);
// Through a 260-unit buffer: a longer text gives a string whose text is empty.
uint32_t MakeStringUTF8(QORGlobals* engine, QORStringRef* outString, const char* text);

uint32_t StringASCII(QORGlobals* engine, void* string, char* buffer, uint32_t* count, uint32_t capacity);
uint32_t StringLocalized(QORGlobals* engine, void* string, char16_t* buffer, uint32_t* count, uint32_t capacity);
// Serves StringUnicode and StringUTF16.
uint32_t StringUnicode(QORGlobals* engine, void* string, char16_t* buffer, uint32_t* count, uint32_t capacity);
uint32_t StringUTF8(QORGlobals* engine, void* string, char* buffer, uint32_t* count, uint32_t capacity);
