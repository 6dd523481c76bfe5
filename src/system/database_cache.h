#pragma once
// The cache file of the profile database: the scan records of the last building scan with
// the scan count and signature it was made for. Readers trust nothing in it: every length is
// bounded by the bytes really there, and anything odd means a fresh scan. Writers replace it
// whole (a new file beside it, synced and renamed over it), so another process reads either
// the old file or the complete new one.

#include <cstdint>
#include <string>

#include "system/qor_database.h"

// "QORCache11.lst", or "QORCache11_<CRC>_<count>.lst" with user profile folders.
std::u16string CacheFileName(QORGlobals* engine);

// Records in the file's byte layout.
void AppendNullRecord(std::string& bytes);
void AppendScanRecord(const QORScanRecord& record, std::string& bytes);

// Reads one record at offset (advanced past it): true with the record filled, false for a
// 'null' record or unusable text sizes; 'io  ' or 'eof ' for a damaged record, 'gen ' for a
// record without ID when IDs are wanted.
bool ReadScanRecord(QORScanRecord& record, QORGlobals* engine, const std::string& bytes, uint64_t& offset);
