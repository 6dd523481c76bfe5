#pragma once
// RGB-to-RGB device links from LUT files: read the text from a file or a buffer, choose and
// run its parser (a failing Autodesk 3dl text is tried once more as Assimilate 3dl), then
// write the tables as an 'mAB ' A2B0 tag (cube, 3dl, 1dl, look) or an 'mpet' D2B0 tag (csp).
// Callers hold the engine lock.

#include <cstdint>
#include <string>

#include "qor/options.h"

class QORGlobals;
class QORLUTParser;
class QORProfile;
class QORString;

// The file at the path; format 0 lets the extension decide. 'parm' when no parser fits,
// 'fnf ' for a missing file, file errors and the parser's refusals otherwise.
QORProfile* BuildDeviceLinkFromLUTFile(QORGlobals* engine, const QORString* path, uint32_t format,
                                       QORString* description, const QOROptionList* options);
// The bytes, their parser chosen by the name's extension; 'parm' for no parser, null bytes
// with a non-zero count, or an empty file name without a description.
QORProfile* BuildDeviceLinkFromLUTBuffer(QORGlobals* engine, const void* bytes, uint64_t count,
                                         const QORString* name, QORString* description,
                                         const QOROptionList* options);
// The link of a parsed parser, described by the description or else by the file name part.
QORProfile* BuildDeviceLinkFromLUTParser(QORLUTParser& parser, QORString* description,
                                         const std::u16string& namePart);

// The text after the last '/' or '\\' (paths written on either system name LUT files).
std::u16string LUTFileNamePart(const std::u16string& path);
