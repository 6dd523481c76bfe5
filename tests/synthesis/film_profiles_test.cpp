// The film profile procedure: unknown codes, and the theater preview without an installed
// profile.

#include <gtest/gtest.h>

#include "qor/errors.h"
#include "synthesis/preset_profile_procs.h"
#include "synthesis_test_support.h"

namespace {

TEST(FilmProfiles, CodesAndMissingProfiles) {
  LUTEngine e;
  struct Case {
    const char* code;
    uint32_t expected;
  } cases[] = {
      {"gtht", QOR_ERR_MISP},  // nothing installed
      {"ginp", QOR_ERR_NIMP},  // the library's own printing-density profile is not built yet
      {"gxxx", QOR_ERR_PARM},
      {"\0\0\0\0", QOR_ERR_PARM},
  };
  for (const Case& k : cases) {
    void* out = reinterpret_cast<void*>(uintptr_t(1));
    const uint32_t code = QOR_FOURCC(k.code[0], k.code[1], k.code[2], k.code[3]);
    EXPECT_EQ(MakeDPX(e.engine, &out, code), k.expected) << k.code;
    EXPECT_EQ(out, nullptr);
  }
  EXPECT_EQ(MakeDPX(e.engine, nullptr, FourCC("gtht")), QOR_ERR_PARM);
  void* out = nullptr;
  EXPECT_EQ(MakeDPX(nullptr, &out, FourCC("gtht")), QOR_ERR_PARM);
}

}  // namespace
