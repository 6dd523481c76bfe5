/*
 * Stands in for the platform's colour-profile functions through a table of four functions that
 * share one global record. Opening and conversion both return that record's address as the handle,
 * and reading copies from its bytes. The counts add up until a test resets them.
 */
#pragma once
// A device-model converter for tests: every file opens, and the conversion hands back the
// ICC bytes the test chose (none: the conversion fails). Counts its opens and closes.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/wcs_converter.h"

struct FakeConverter {
  std::vector<uint8_t> result;
  int opened = 0, closed = 0, conversions = 0;
  std::u16string lastPath;
};
inline FakeConverter gConverter;

inline platform::ColorProfileHandle FakeOpen(const platform::ProfileLocation* p, uint32_t access, uint32_t share,
                                             uint32_t creation) {
  EXPECT_EQ(p->type, platform::kProfileFileName);
  EXPECT_EQ(access, platform::kProfileRead);
  EXPECT_EQ(share, platform::kFileShareRead);
  EXPECT_EQ(creation, platform::kOpenExisting);
  gConverter.lastPath = static_cast<const char16_t*>(p->data);
  // The size is in bytes and includes the terminating zero: a path of 3 characters needs (3 + 1) *
  // 2 = 8.
  EXPECT_EQ(p->size, (gConverter.lastPath.size() + 1) * 2);
  ++gConverter.opened;
  return &gConverter;
}
inline bool FakeClose(platform::ColorProfileHandle) {
  ++gConverter.closed;
  return true;
}
inline platform::ColorProfileHandle FakeCreateIcc(platform::ColorProfileHandle h, uint32_t options) {
  EXPECT_EQ(options, platform::kWcsIccOnly);
  ++gConverter.conversions;
  if (gConverter.result.empty()) return nullptr;
  // A conversion counts as a second open, so closes match opens only when both handles are closed.
  ++gConverter.opened;
  return h;
}
inline bool FakeBytes(platform::ColorProfileHandle, uint8_t* buffer, uint32_t* size) {
  // A null buffer asks for the size, so false here is the normal answer.
  if (buffer == nullptr) {
    *size = uint32_t(gConverter.result.size());
    return false;
  }
  if (*size < gConverter.result.size()) return false;
  std::memcpy(buffer, gConverter.result.data(), gConverter.result.size());
  return true;
}
inline const platform::WcsFunctions kFakeWcs{&FakeOpen, &FakeClose, &FakeBytes, &FakeCreateIcc};
