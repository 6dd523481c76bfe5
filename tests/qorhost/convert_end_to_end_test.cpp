// Whole conversions through the built qorhost executable, as a user runs them: the results
// are read back with the host's own reader and compared with Little CMS on the same pixels.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "pnm_image.h"
#include "temp_dir.h"

#if QOR_HAVE_LCMS2
#include <lcms2.h>
#endif

namespace {

const char* const kDebianSRGB = "/usr/share/color/icc/colord/sRGB.icc";
const char* const kDebianAdobe = "/usr/share/color/icc/colord/AdobeRGB1998.icc";

struct HostRun {
  int status = -1;
  std::string out;
  std::string err;
};

class QorhostRun : public ::testing::Test {
 protected:
  HostRun Qorhost(const std::string& arguments) {
    const std::string out = dir_ + "/.stdout", err = dir_ + "/.stderr";
    const std::string command =
        std::string("'") + QORHOST_EXECUTABLE + "' " + arguments + " >'" + out + "' 2>'" + err + "'";
    HostRun run;
    const int raw = std::system(command.c_str());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = Slurp(out);
    run.err = Slurp(err);
    std::remove(out.c_str());
    std::remove(err.c_str());
    return run;
  }

  static std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  // Names in the folder other than the captured output: no temporary file may stay behind.
  int FileCount() const {
    const std::string command = "exit $(ls -A '" + dir_ + "' | wc -l)";
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }

  static bool Exists(const char* path) {
    struct stat st {};
    return stat(path, &st) == 0;
  }

  const TempDir temp_{"qor_qorhost_e2e"};
  const std::string dir_ = temp_.Path();
};

#if QOR_HAVE_LCMS2
// Little CMS's result for the same file samples (8 or 16 bits per sample, interleaved).
std::vector<uint8_t> LcmsConvert(const char* from, const char* to, const PnmImage& in, bool sixteen, int intent,
                                 bool bpc) {
  cmsHPROFILE a = cmsOpenProfileFromFile(from, "r");
  cmsHPROFILE b = cmsOpenProfileFromFile(to, "r");
  const cmsUInt32Number format = sixteen ? (TYPE_RGB_16 | ENDIAN16_SH(1)) : TYPE_RGB_8;
  cmsHTRANSFORM t = cmsCreateTransform(a, format, b, format, intent, bpc ? cmsFLAGS_BLACKPOINTCOMPENSATION : 0);
  std::vector<uint8_t> out(in.raster.size());
  cmsDoTransform(t, in.raster.data(), out.data(), in.width * in.height);
  cmsDeleteTransform(t);
  cmsCloseProfile(a);
  cmsCloseProfile(b);
  return out;
}

// Largest Delta E 2000 between two RGB results read through the destination profile.
double MaxDeltaE(const char* profile, const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, bool sixteen) {
  cmsHPROFILE rgb = cmsOpenProfileFromFile(profile, "r");
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  // Little CMS reads host-order words next to a float output; file samples are high byte first.
  auto native = [sixteen](std::vector<uint8_t> v) {
    if (sixteen) {
      for (size_t i = 0; i + 1 < v.size(); i += 2) std::swap(v[i], v[i + 1]);
    }
    return v;
  };
  const std::vector<uint8_t> na = native(a), nb = native(b);
  cmsHTRANSFORM t = cmsCreateTransform(rgb, sixteen ? TYPE_RGB_16 : TYPE_RGB_8, lab, TYPE_Lab_DBL,
                                       INTENT_RELATIVE_COLORIMETRIC, 0);
  if (t == nullptr) {
    ADD_FAILURE() << "Little CMS made no transform to Lab";
    return 1e9;
  }
  const size_t pixels = std::min(a.size(), b.size()) / (sixteen ? 6 : 3);
  std::vector<cmsCIELab> la(pixels), lb(pixels);
  cmsDoTransform(t, na.data(), la.data(), static_cast<cmsUInt32Number>(pixels));
  cmsDoTransform(t, nb.data(), lb.data(), static_cast<cmsUInt32Number>(pixels));
  double worst = 0;
  for (size_t i = 0; i < pixels; ++i) worst = std::max(worst, cmsCIE2000DeltaE(&la[i], &lb[i], 1, 1, 1));
  cmsDeleteTransform(t);
  cmsCloseProfile(lab);
  cmsCloseProfile(rgb);
  return worst;
}
#endif

TEST_F(QorhostRun, ConvertsAGeneratedImageBetweenProfileFiles) {
  if (!Exists(kDebianSRGB) || !Exists(kDebianAdobe)) GTEST_SKIP() << "Debian colord-data profiles not installed";
  const struct {
    const char* name;
    unsigned bits;
    const char* options;
    bool sixteenOut;
    double bound;  // Delta E 2000 against Little CMS
  } cases[] = {
      {"8-bit", 8, "--intent 1", false, 1.0},
      {"8-bit, bpc, optimized", 8, "--intent 0 --bpc --optimize", false, 1.5},
      {"16-bit", 16, "--intent 1", true, 0.5},
      {"16-bit worked as float", 16, "--intent 1 --depth float", true, 0.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = Path("gradient.ppm"), out = Path("result.ppm");
    HostRun made = Qorhost("gradient '" + in + "' 61 37 " + std::to_string(c.bits));
    ASSERT_EQ(made.status, 0) << made.err;
    HostRun run = Qorhost(std::string("convert ") + kDebianSRGB + " " + kDebianAdobe + " -i '" + in + "' -o '" + out +
                      "' " + c.options);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("converted"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("time:"), std::string::npos) << run.out;
    PnmImage source, result;
    std::string error;
    ASSERT_TRUE(ReadPnmFile(in, source, error)) << error;
    ASSERT_TRUE(ReadPnmFile(out, result, error)) << error;
    EXPECT_EQ(result.kind, PnmKind::kRGB);
    EXPECT_EQ(result.width, 61u);
    EXPECT_EQ(result.height, 37u);
    EXPECT_EQ(result.maxval, c.sixteenOut ? 65535u : 255u);
#if QOR_HAVE_LCMS2
    const bool bpc = std::string(c.options).find("--bpc") != std::string::npos;
    const int intent = std::string(c.options).find("--intent 0") != std::string::npos ? 0 : 1;
    const std::vector<uint8_t> expected = LcmsConvert(kDebianSRGB, kDebianAdobe, source, c.bits == 16, intent, bpc);
    const bool sameDepth = c.sixteenOut == (c.bits == 16);
    if (sameDepth) {
      EXPECT_LE(MaxDeltaE(kDebianAdobe, result.raster, expected, c.sixteenOut), c.bound);
    }
#endif
    EXPECT_EQ(FileCount(), 2);
  }
}

// Built-in codes need the engine's ProfileFromCode; an engine build without it answers 'nImp'.
TEST_F(QorhostRun, ConvertsToTheBuiltInCmykProfile) {
  const std::string in = Path("gradient.ppm"), out = Path("press.pam");
  ASSERT_EQ(Qorhost("gradient '" + in + "' 32 16").status, 0);
  HostRun run = Qorhost("convert sRGB pel5 -i '" + in + "' -o '" + out + "' --intent 1");
  if (run.status != 0 && run.err.find("'nImp'") != std::string::npos) {
    GTEST_SKIP() << "the engine does not implement a procedure yet: " << run.err;
  }
  ASSERT_EQ(run.status, 0) << run.err;
  PnmImage result;
  std::string error;
  ASSERT_TRUE(ReadPnmFile(out, result, error)) << error;
  EXPECT_EQ(result.kind, PnmKind::kCMYK);
  EXPECT_TRUE(result.pam);
  // The gradient's black corner needs ink, its lightest pixels little: PAM CMYK holds ink.
  const uint8_t* black = &result.raster[0];
  EXPECT_GT(black[0] + black[1] + black[2] + black[3], 400);
}

TEST_F(QorhostRun, FailuresLeaveTheOldOutputInPlaceAndReportTheCause) {
  const std::string in = Path("gradient.ppm"), out = Path("keep.ppm");
  ASSERT_EQ(Qorhost("gradient '" + in + "' 8 8").status, 0);
  {
    std::ofstream old(out, std::ios::binary);
    old << "old result";
  }
  std::string badProfile = Path("bad.icc");
  {
    // A header whose size field claims more than the file holds.
    std::string bytes(132, '\0');
    bytes[0] = 0x00, bytes[1] = 0x10, bytes[2] = 0x00, bytes[3] = 0x00;
    bytes.replace(36, 4, "acsp");
    bytes.replace(16, 4, "RGB ");
    std::ofstream f(badProfile, std::ios::binary);
    f << bytes;
  }
  std::string truncated = Path("short.ppm");
  {
    std::ofstream f(truncated, std::ios::binary);
    f << "P6\n4 4\n255\n" << std::string(20, 'x');
  }
  std::string cmyk = Path("ink.pam");
  {
    std::ofstream f(cmyk, std::ios::binary);
    f << "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE CMYK\nENDHDR\n" << std::string(4, '\0');
  }
  const bool haveFiles = Exists(kDebianSRGB) && Exists(kDebianAdobe);
  const std::string src = haveFiles ? kDebianSRGB : "sRGB", dst = haveFiles ? kDebianAdobe : "aRGB";
  const struct {
    const char* name;
    std::string arguments;
    const char* message;
  } cases[] = {
      {"bad profile", "convert '" + badProfile + "' " + dst + " -i '" + in + "' -o '" + out + "'",
       "reading the profile"},
      {"missing profile", "convert '" + Path("none.icc") + "' " + dst + " -i '" + in + "' -o '" + out + "'",
       "cannot open"},
      {"truncated image", "convert " + src + " " + dst + " -i '" + truncated + "' -o '" + out + "'", "truncated"},
      {"image space differs from the profile's", "convert " + src + " " + dst + " -i '" + cmyk + "' -o '" + out + "'",
       "the image is CMYK but the source profile"},
      {"unknown code", "convert QQQQ " + dst + " -i '" + in + "' -o '" + out + "'", "'QQQQ'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HostRun run = Qorhost(c.arguments);
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(Slurp(out), "old result");
    EXPECT_EQ(FileCount(), 5);
  }
  // Engine failures carry the engine's four-character code.
  HostRun bad = Qorhost("convert '" + badProfile + "' " + dst + " -i '" + in + "' -o '" + out + "'");
  EXPECT_NE(bad.err.find("failed with '"), std::string::npos) << bad.err;
}

TEST_F(QorhostRun, CommandLineMistakesExitWithStatus2) {
  for (const char* arguments : {"", "frobnicate", "convert sRGB", "convert sRGB pel5 -i x.ppm",
                                "convert sRGB pel5 -i x -o y --intent 7", "convert sRGB pel5 -i x -o y --depth 12",
                                "info --bpc", "gradient"}) {
    SCOPED_TRACE(arguments);
    EXPECT_EQ(Qorhost(arguments).status, 2);
  }
}

TEST_F(QorhostRun, InfoPrintsAProfilesHeaderAndTags) {
  if (!Exists(kDebianSRGB)) GTEST_SKIP() << "Debian colord-data profiles not installed";
  HostRun run = Qorhost(std::string("info ") + kDebianSRGB);
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* text : {"description: sRGB", "class          'mntr'", "colour space   'RGB '", "'rTRC'  type 'para'",
                           "tags: "}) {
    EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n" << run.out;
  }
  HostRun plain = Qorhost("info");
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_NE(plain.out.find("registered procedures"), std::string::npos);
}

}  // namespace
