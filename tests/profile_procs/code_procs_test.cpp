// Profiles by four-character code through the procedure table.

#include "profile_procs_fixture.h"

TEST_F(ProfileProcs, ProfileFromCode) {
  auto fromCode = Proc<QOR_ProfileFromCodeProc2>("ProfileFromCode");
  ASSERT_NE(fromCode, nullptr);
  const struct {
    const char* code;
    uint32_t result;
    uint32_t space;  // of the profile given, 0 for none
  } cases[] = {
      {"sRGB", 0, QOR_FOURCC('R', 'G', 'B', ' ')},
      {"LD50", 0, QOR_FOURCC('L', 'a', 'b', ' ')},
      {"sysP", QOR_ERR_UPRC, 0},  // system profiles have no stand-in
      {"XXXX", QOR_ERR_UPRC, 0},
      {"wRGB", QOR_ERR_PARM, 0},
      {"wGry", QOR_ERR_PARM, 0},
      {"mRGB", 0, QOR_FOURCC('R', 'G', 'B', ' ')},  // the main monitor's, at least the built-in sRGB
  };
  for (const auto& c : cases) {
    QORProfileRef p = reinterpret_cast<QORProfileRef>(&p);  // a stale value the call must replace
    const uint32_t code = QOR_FOURCC(c.code[0], c.code[1], c.code[2], c.code[3]);
    EXPECT_EQ(fromCode(&p, code), c.result) << c.code;
    if (c.space == 0) {
      EXPECT_EQ(p, nullptr) << c.code;
      continue;
    }
    ASSERT_NE(p, nullptr) << c.code;
    uint32_t space = 0;
    EXPECT_EQ(colorSpace(p, &space), 0u);
    EXPECT_EQ(space, c.space) << c.code;
    Release(p);
  }
  // Equal requests share one object.
  QORProfileRef a = nullptr, b = nullptr;
  ASSERT_EQ(fromCode(&a, QOR_FOURCC('s', 'R', 'G', 'B')), 0u);
  ASSERT_EQ(fromCode(&b, QOR_FOURCC('s', 'R', 'G', 'B')), 0u);
  EXPECT_EQ(a, b);
  Release(a);
  Release(b);
  EXPECT_EQ(fromCode(nullptr, QOR_FOURCC('s', 'R', 'G', 'B')), QOR_ERR_PARM);
}

TEST_F(ProfileProcs, OutputToInputCodeKeepsTheCode) {
  auto convert = Proc<QOR_OutputToInputCodeProc2>("OutputToInputCode");
  ASSERT_NE(convert, nullptr);
  uint32_t code = QOR_FOURCC('T', 'S', '9', '8');
  EXPECT_EQ(convert(&code), 0u);
  EXPECT_EQ(code, QOR_FOURCC('T', 'S', '9', '8'));
  EXPECT_EQ(convert(nullptr), QOR_ERR_PARM);
}
