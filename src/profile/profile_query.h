#pragma once
// Profile queries that are not header fields (the QORProfile members declared with the
// profile), their records, and the QueryProfile procedure.

#include <cstddef>
#include <cstdint>

#include "profile/qor_profile.h"
#include "qor/interface2.h"

inline constexpr uint32_t kMaxColorants = 15;

// The colorants of a profile: one entry per channel, Lab in the 8-bit encoding of 'plab'.
struct ColorantRecord {
  struct Entry {
    char name[32];  // NUL-terminated, at most 31 characters
    uint8_t unused;
    uint8_t L, a, b;
  };
  uint32_t count;
  Entry entries[kMaxColorants];
};
static_assert(sizeof(ColorantRecord::Entry) == 36);
static_assert(sizeof(ColorantRecord) == 4 + 36 * kMaxColorants);
// The host's record has the same layout, so the procedure can hand this one out as it is.
static_assert(sizeof(ColorantRecord) == sizeof(QORColorantRecord));
static_assert(offsetof(ColorantRecord, entries) == offsetof(QORColorantRecord, entries));
static_assert(offsetof(ColorantRecord::Entry, L) == offsetof(QORColorantEntry, L));

// Six u16 (year, month, day, hour, minute, second) compared as unsigned values: -1, 0, 1.
int CompareDateTime(const uint16_t a[6], const uint16_t b[6]) noexcept;

// 'spIK': the relative colorimetric source black is above L* 1 (327 of 32768).
bool HasLightBlack(QORProfile* profile);
// 'spPW': the media white's Y is below 0.99 of the illuminant's.
bool HasDimPaperWhite(QORProfile* profile);
// 'vMon': the profile round-trips white like a usable display profile.
bool TestMonitorProfile(QORProfile* profile);

// Procedure of QORInterface2: 'enW0', 'pVer', 'spIK', 'spPW', 'vMon'; 'uQry' for others.
uint32_t QueryProfile(QORGlobals* engine, void* profile, uint32_t selector, uint32_t* out);
