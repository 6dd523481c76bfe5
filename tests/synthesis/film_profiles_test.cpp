// The film profile procedure: unknown codes are refused before the database is asked; the
// database's own failure passes on.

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
      {"gtht", QOR_ERR_NIMP},  // the profile database is not built yet
      {"ginp", QOR_ERR_NIMP},
      {"gxxx", QOR_ERR_PARM},
      {"\0\0\0\0", QOR_ERR_PARM},
  };
  for (const Case& k : cases) {
    QORProfileRef out = reinterpret_cast<QORProfileRef>(uintptr_t(1));
    const uint32_t code = QOR_FOURCC(k.code[0], k.code[1], k.code[2], k.code[3]);
    EXPECT_EQ(MakeDPX(e.engine, &out, code), k.expected) << k.code;
    EXPECT_EQ(out, nullptr);
  }
  EXPECT_EQ(MakeDPX(e.engine, nullptr, FourCC("gtht")), QOR_ERR_PARM);
  QORProfileRef out = nullptr;
  EXPECT_EQ(MakeDPX(nullptr, &out, FourCC("gtht")), QOR_ERR_PARM);
}

}  // namespace
