#pragma once
// ICC text tags ('desc', 'mluc', 'text') as QORString values. Each function works on tag bytes
// in memory (type signature first) and returns a string holding one reference.

#include <cstdint>

class QORGlobals;
class QORString;

// The tag read by its own type, or by `fallbackType` when its own is none of the three.
// The header platform ('APPL', 'MSFT') decides how 8-bit text is decoded.
QORString* ParseTextTag(QORGlobals* engine, const uint8_t* data, uint32_t size, uint32_t platform,
                        uint32_t fallbackType);

// ParseTextTag with fallback 'desc', accepted only when every text it has is non-empty;
// 'bDes' otherwise.
QORString* ParseDescriptionTag(QORGlobals* engine, const uint8_t* data, uint32_t size,
                               uint32_t platform);

// The description from a 'desc' and a 'dscm' tag (either size may be 0): the 'dscm' text when
// both parse to the same text, else the 'desc' text.
QORString* DescriptionFromTags(QORGlobals* engine, const uint8_t* desc, const uint8_t* dscm,
                               uint32_t descSize, uint32_t dscmSize, uint32_t platform);
