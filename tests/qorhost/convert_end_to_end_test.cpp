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
#include <vector>

#include "folder_test.h"
#include "pnm_image.h"

#if QOR_HAVE_LCMS2
#include <lcms2.h>
#endif

namespace {

// Profiles installed on the system, not by the tests. A test that cannot do without them checks
// Exists first and skips.
const char* const kDebianSRGB = "/usr/share/color/icc/colord/sRGB.icc";
const char* const kDebianProPhoto = "/usr/share/color/icc/colord/ProPhotoRGB.icc";
const char* const kDebianWide = "/usr/share/color/icc/colord/WideGamutRGB.icc";
const char* const kDebianCrayons = "/usr/share/color/icc/colord/Crayons.icc";

// One finished run of qorhost with what it wrote to each stream. A status of -1 is no exit code,
// as those run from 0 to 255: it stands for a run that did not end by a normal exit.
struct HostRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Starts the executable through a shell and hands back its exit status and output. The files a
// test makes lie in the folder of FolderTest, so a test can also check what a run has left there.
class QorhostRun : public FolderTest {
 protected:

  // Runs qorhost in the test's folder when inFolder is set.
  HostRun Qorhost(const std::string& arguments, bool inFolder = false) {
    const std::string out = dir_ + "/.stdout", err = dir_ + "/.stderr";
    // The executable's path is quoted here, but arguments reach the shell as written: callers
    // quote their own paths and may even add a pipe. The redirections come last and so apply to
    // the last command of such a pipe. With inFolder the command reads cd 'folder' && 'qorhost'
    // arguments, so relative names resolve in the test's folder.
    const std::string command = (inFolder ? "cd '" + dir_ + "' && '" : std::string("'")) + QORHOST_EXECUTABLE +
                                "' " + arguments + " >'" + out + "' 2>'" + err + "'";
    HostRun run;
    const int raw = std::system(command.c_str());
    // std::system returns a wait status and not the exit code: on Linux an exit with 2 arrives as
    // 512, which WEXITSTATUS turns back into 2.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = Slurp(out);
    run.err = Slurp(err);
    // Both capture files go before the return, so that they do not count among the entries that
    // tests compare with Entries().
    std::remove(out.c_str());
    std::remove(err.c_str());
    return run;
  }


  static bool Exists(const char* path) {
    // Any failure of stat counts as absent, and a folder counts as present just as a file does.
    struct stat st {};
    return stat(path, &st) == 0;
  }
};

#if QOR_HAVE_LCMS2
// Little CMS's result for the same file samples (8 or 16 bits per sample, interleaved).
std::vector<uint8_t> LcmsConvert(const char* from, const char* to, const PnmImage& in, bool sixteen, int intent,
                                 bool bpc) {
  cmsHPROFILE a = cmsOpenProfileFromFile(from, "r");
  cmsHPROFILE b = cmsOpenProfileFromFile(to, "r");
  // File samples have their high byte first. The endian flag makes Little CMS swap each word as it
  // reads and writes, so on a little-endian host the raster can be passed without a conversion,
  // and the result has the byte order of the file too.
  const cmsUInt32Number format = sixteen ? (TYPE_RGB_16 | ENDIAN16_SH(1)) : TYPE_RGB_8;
  cmsHTRANSFORM t = cmsCreateTransform(a, format, b, format, intent, bpc ? cmsFLAGS_BLACKPOINTCOMPENSATION : 0);
  // As large as the input, because both sides are RGB at the same depth. The result can therefore
  // be compared only with a qorhost output of the input's depth.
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
      // The file bytes 12 34 become 34 12, which a little-endian host reads as the word 0x1234.
      // The lambda works on its own copy, so the caller's raster keeps the file order.
      for (size_t i = 0; i + 1 < v.size(); i += 2) std::swap(v[i], v[i + 1]);
    }
    return v;
  };
  const std::vector<uint8_t> na = native(a), nb = native(b);
  cmsHTRANSFORM t = cmsCreateTransform(rgb, sixteen ? TYPE_RGB_16 : TYPE_RGB_8, lab, TYPE_Lab_DBL,
                                       INTENT_RELATIVE_COLORIMETRIC, 0);
  if (t == nullptr) {
    ADD_FAILURE() << "Little CMS made no transform to Lab";
    // Far above the bounds the test uses, so the caller's comparison fails as well.
    return 1e9;
  }
  // A pixel takes 6 bytes at 16 bits per sample and 3 at 8 bits: 61 × 37 pixels are 2257, in 13542
  // or 6771 bytes. Taking the smaller buffer keeps both reads in range but hides a difference in
  // size, which the caller has to check through width and height.
  const size_t pixels = std::min(a.size(), b.size()) / (sixteen ? 6 : 3);
  std::vector<cmsCIELab> la(pixels), lb(pixels);
  cmsDoTransform(t, na.data(), la.data(), static_cast<cmsUInt32Number>(pixels));
  cmsDoTransform(t, nb.data(), lb.data(), static_cast<cmsUInt32Number>(pixels));
  double worst = 0;
  // The worst pixel decides, so a single wrong one cannot vanish in an average. The three ones are
  // the neutral weights for lightness, chroma and hue.
  for (size_t i = 0; i < pixels; ++i) worst = std::max(worst, cmsCIE2000DeltaE(&la[i], &lb[i], 1, 1, 1));
  cmsDeleteTransform(t);
  cmsCloseProfile(lab);
  cmsCloseProfile(rgb);
  return worst;
}
#endif

TEST_F(QorhostRun, ConvertsAGeneratedImageBetweenProfileFiles) {
  if (!Exists(kDebianSRGB) || !Exists(kDebianProPhoto)) GTEST_SKIP() << "Debian colord-data profiles not installed";
  const struct {
    const char* name;
    unsigned bits;
    const char* options;
    // The expected depth of the result, checked through maxval. The comparison with Little CMS
    // runs only if this agrees with bits, as it does in these four cases.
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
    // Width and height differ, so a result with the two swapped cannot pass the checks below.
    HostRun made = Qorhost("gradient '" + in + "' 61 37 " + std::to_string(c.bits));
    ASSERT_EQ(made.status, 0) << made.err;
    HostRun run = Qorhost(std::string("convert ") + kDebianSRGB + " " + kDebianProPhoto + " -i '" + in + "' -o '" + out +
                      "' " + c.options);
    ASSERT_EQ(run.status, 0) << run.err;
    // With -o naming a file the report goes to standard output; StandardStreamsCarryTheImages
    // covers the other way.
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
    // Intent and black point compensation are read back from the option text, so the reference
    // conversion follows the case without a second set of fields. 0 is perceptual and 1 relative
    // colorimetric.
    const int intent = std::string(c.options).find("--intent 0") != std::string::npos ? 0 : 1;
    const std::vector<uint8_t> expected = LcmsConvert(kDebianSRGB, kDebianProPhoto, source, c.bits == 16, intent, bpc);
    const bool sameDepth = c.sixteenOut == (c.bits == 16);
    if (sameDepth) {
      EXPECT_LE(MaxDeltaE(kDebianProPhoto, result.raster, expected, c.sixteenOut), c.bound);
    }
#endif
    // The gradient and the result, and nothing the host might have left beside them. Later cases
    // overwrite the same two names, so the number stays 2 through the loop.
    EXPECT_EQ(Entries(), 2);
  }
}

// Built-in codes through the engine's ProfileFromCode.
TEST_F(QorhostRun, ConvertsToTheBuiltInCmykProfile) {
  const std::string in = Path("gradient.ppm"), out = Path("press.pam");
  ASSERT_EQ(Qorhost("gradient '" + in + "' 32 16").status, 0);
  // Both profiles are built-in codes, so this test runs without any installed profile.
  HostRun run = Qorhost("convert sRGB pel5 -i '" + in + "' -o '" + out + "' --intent 1");
  ASSERT_EQ(run.status, 0) << run.err;
  PnmImage result;
  std::string error;
  ASSERT_TRUE(ReadPnmFile(out, result, error)) << error;
  EXPECT_EQ(result.kind, PnmKind::kCMYK);
  EXPECT_TRUE(result.pam);
  // The gradient's black corner needs ink, its lightest pixels little: PAM CMYK holds ink.
  const uint8_t* black = &result.raster[0];
  // The four ink bytes of the first pixel add up to at most 4 × 255 = 1020; more than 400 means
  // over about 157 % of total ink.
  EXPECT_GT(black[0] + black[1] + black[2] + black[3], 400);
}

TEST_F(QorhostRun, FailuresLeaveTheOldOutputInPlaceAndReportTheCause) {
  const std::string in = Path("gradient.ppm"), out = Path("keep.ppm");
  ASSERT_EQ(Qorhost("gradient '" + in + "' 8 8").status, 0);
  {
    std::ofstream old(out, std::ios::binary);
    // Plays the result of an earlier run. Each failing conversion below names this file as its
    // output and has to leave these bytes alone.
    old << "old result";
  }
  std::string badProfile = Path("bad.icc");
  {
    // A header whose size field claims more than the file holds.
    std::string bytes(132, '\0');
    // The size field is big-endian, so these bytes claim 0x00100000 = 1048576 bytes, while the
    // file has 132: a 128-byte header and a tag count of zero.
    bytes[0] = 0x00, bytes[1] = 0x10, bytes[2] = 0x00, bytes[3] = 0x00;
    bytes.replace(36, 4, "acsp");
    bytes.replace(16, 4, "RGB ");
    std::ofstream f(badProfile, std::ios::binary);
    f << bytes;
  }
  std::string truncated = Path("short.ppm");
  {
    std::ofstream f(truncated, std::ios::binary);
    // A 4 × 4 RGB image with one byte per sample needs 48 bytes, and only 20 follow the header.
    f << "P6\n4 4\n255\n" << std::string(20, 'x');
  }
  std::string cmyk = Path("ink.pam");
  {
    std::ofstream f(cmyk, std::ios::binary);
    // A complete image of one CMYK pixel, so it can be refused only for not fitting the RGB source
    // profile.
    f << "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE CMYK\nENDHDR\n" << std::string(4, '\0');
  }
  const bool haveFiles = Exists(kDebianSRGB) && Exists(kDebianProPhoto);
  // Without the installed files two built-in codes take their place, so the failures are tested on
  // every system.
  const std::string src = haveFiles ? kDebianSRGB : "sRGB", dst = haveFiles ? kDebianProPhoto : "aRGB";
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
      {"float samples with a CMYK side", "convert " + src + " pel5 -i '" + in + "' -o '" + out + "' --depth float",
       "--depth float does not work with CMYK pixels"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HostRun run = Qorhost(c.arguments);
    // 1 is a run that was understood but failed; mistakes on the command line exit with 2, as
    // CommandLineMistakesExitWithStatus2 checks.
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(Slurp(out), "old result");
    // The gradient, the old output, the bad profile, the short image and the CMYK image. A sixth
    // entry would be a partly written output left behind.
    EXPECT_EQ(Entries(), 5);
  }
  // Engine failures carry the engine's four-character code.
  HostRun bad = Qorhost("convert '" + badProfile + "' " + dst + " -i '" + in + "' -o '" + out + "'");
  EXPECT_NE(bad.err.find("failed with '"), std::string::npos) << bad.err;
}

// "-" is standard input for -i and standard output for -o; the report then goes to standard
// error, so that the image on standard output stays whole.
TEST_F(QorhostRun, StandardStreamsCarryTheImages) {
  const std::string in = Path("gradient.ppm"), viaFiles = Path("files.pgm"), viaStreams = Path("streams.pgm");
  ASSERT_EQ(Qorhost("gradient '" + in + "' 9 7").status, 0);
  HostRun files = Qorhost("convert sRGB GG22 -i '" + in + "' -o '" + viaFiles + "'");
  ASSERT_EQ(files.status, 0) << files.err;
  // The arguments carry a pipe: the first qorhost makes the image, the second converts it. The
  // captured streams and the status belong to the second, and the first one's report is dropped so
  // that it cannot mix with them.
  HostRun streams = Qorhost("gradient - 9 7 2>/dev/null | '" + std::string(QORHOST_EXECUTABLE) +
                            "' convert sRGB GG22 -i - -o -");
  ASSERT_EQ(streams.status, 0) << streams.err;
  EXPECT_NE(streams.err.find("converted standard input"), std::string::npos) << streams.err;
  EXPECT_NE(streams.err.find("wrote standard output"), std::string::npos) << streams.err;
  const std::string image = Slurp(viaFiles);
  // Two empty outputs would be equal too, so the file must hold something before the comparison
  // counts.
  ASSERT_FALSE(image.empty());
  EXPECT_EQ(streams.out, image);
}

TEST_F(QorhostRun, VersionAndTheBuiltInCodes) {
  HostRun version = Qorhost("--version");
  ASSERT_EQ(version.status, 0) << version.err;
  // rfind with position 0 can match only at the very start, so the version has to be the first
  // line of the output.
  EXPECT_EQ(version.out.rfind("qorhost " QORHOST_VERSION "\n", 0), 0u) << version.out;
  EXPECT_NE(version.out.find("library "), std::string::npos) << version.out;

  HostRun codes = Qorhost("codes");
  ASSERT_EQ(codes.status, 0) << codes.err;
  // Each line gives the code, the device class, the colour space and the description, with exact
  // spacing. The last entry checks only that its code is listed.
  for (const char* line : {"'sRGB'  'mntr' 'RGB ' \"sRGB IEC61966-2.1\"", "'aRGB'  'mntr' 'RGB ' \"Apple RGB\"",
                           "'pel5'  'prtr' 'CMYK' \"Pelorin 5 Lumen CMYK\"", "'GG22'  'mntr' 'GRAY' \"Gray Gamma 2.2\"",
                           "'cbde'  'spac' 'RGB ' \"D-type (Deuteranopia)\"", "'r7hS'  "}) {
    EXPECT_NE(codes.out.find(line), std::string::npos) << line << "\n" << codes.out;
  }
}

TEST_F(QorhostRun, ExportWritesABuiltInProfilesBytes) {
  const std::string file = Path("exported.icc");
  HostRun run = Qorhost("export pel5 '" + file + "'");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("43528 bytes"), std::string::npos) << run.out;
  const std::string bytes = Slurp(file);
  ASSERT_EQ(bytes.size(), 43528u);
  // In an ICC header the signature 'acsp' is at offset 36 and the colour space at offset 16.
  EXPECT_EQ(bytes.substr(36, 4), "acsp");
  EXPECT_EQ(bytes.substr(16, 4), "CMYK");
  // The shell strips the quotes, so qorhost sees plain pel5. Equality with the file below also
  // shows that no report is mixed into standard output.
  HostRun piped = Qorhost("export 'pel5' -");
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, bytes);
#if QOR_HAVE_LCMS2
  // Another reader agrees that it is the profile the code names.
  cmsHPROFILE h = cmsOpenProfileFromFile(file.c_str(), "r");
  ASSERT_NE(h, nullptr);
  char text[128] = {};
  cmsGetProfileInfoASCII(h, cmsInfoDescription, "en", "US", text, sizeof text);
  EXPECT_STREQ(text, "Pelorin 5 Lumen CMYK");
  cmsCloseProfile(h);
#endif
  // The exported file converts exactly as the code does.
  const std::string in = Path("gradient.ppm");
  ASSERT_EQ(Qorhost("gradient '" + in + "' 12 10").status, 0);
  ASSERT_EQ(Qorhost("convert sRGB pel5 -i '" + in + "' -o '" + Path("code.pam") + "'").status, 0);
  ASSERT_EQ(Qorhost("convert sRGB '" + file + "' -i '" + in + "' -o '" + Path("file.pam") + "'").status, 0);
  EXPECT_EQ(Slurp(Path("code.pam")), Slurp(Path("file.pam")));

  // An unknown code is a failure of the run, status 1, while a path in the place of the code is a
  // mistake in the command, status 2. Neither may create the output file.
  EXPECT_EQ(Qorhost("export QQQQ '" + Path("none.icc") + "'").status, 1);
  EXPECT_EQ(Qorhost("export '" + file + "' '" + Path("none.icc") + "'").status, 2);
  EXPECT_FALSE(Exists(Path("none.icc").c_str()));
}

// A four-character argument is always the built-in code; a file of that name is named with a
// path, and info says which of the two it read.
TEST_F(QorhostRun, AFourCharacterArgumentIsTheBuiltInCode) {
  if (!Exists(kDebianWide)) GTEST_SKIP() << "Debian colord-data profiles not installed";
  // Puts the same wide gamut profile under a name that is a built-in code and under one that is
  // not. Its description differs from that of the built-in sRGB, so the printed text tells which
  // of the two was read.
  ASSERT_EQ(std::system(("cp '" + std::string(kDebianWide) + "' '" + Path("sRGB") + "' && cp '" + kDebianWide +
                         "' '" + Path("QQQQ") + "'")
                            .c_str()),
            0);
  // Runs inside the folder, where a bare sRGB would also name the copied file; the code has to win
  // all the same.
  HostRun code = Qorhost("info sRGB", true);
  ASSERT_EQ(code.status, 0) << code.err;
  EXPECT_NE(code.out.find("profile: built-in code 'sRGB'\ndescription: sRGB IEC61966-2.1"), std::string::npos)
      << code.out;
  HostRun file = Qorhost("info ./sRGB", true);
  ASSERT_EQ(file.status, 0) << file.err;
  EXPECT_NE(file.out.find("profile: file ./sRGB\ndescription: Wide Gamut RGB"), std::string::npos) << file.out;
  HostRun unknown = Qorhost("info QQQQ", true);
  EXPECT_EQ(unknown.status, 1);
  // The file QQQQ exists in the folder, yet the bare name is looked up as a code and fails. The
  // message has to give the spelling that would reach the file.
  EXPECT_NE(unknown.err.find("'uPrC'"), std::string::npos) << unknown.err;
  EXPECT_NE(unknown.err.find("./QQQQ"), std::string::npos) << unknown.err;
}

// Profiles that cannot take a side of a conversion are refused before any transform is
// built, with the reason, and info gives the same answer.
TEST_F(QorhostRun, ProfilesThatCannotServeTheirSideAreRefusedWithTheReason) {
  if (!Exists(kDebianSRGB) || !Exists(kDebianCrayons)) GTEST_SKIP() << "Debian colord-data profiles not installed";
  const std::string version5 = Path("version5.icc");
  {
    std::string bytes = Slurp(kDebianSRGB);
    ASSERT_GT(bytes.size(), 128u);
    // Byte 8 of the header is the major version and byte 9 holds the minor one, so the copy claims
    // version 5.0. The rest is unchanged, which leaves the version as the reason for refusal.
    bytes[8] = 5, bytes[9] = 0;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before qorhost opens it.
    std::ofstream(version5, std::ios::binary) << bytes;
  }
  struct Case {
    const char* name;
    std::string profile;
    // The side on which the profile is tried; the built-in sRGB takes the other one.
    bool asSource;
    const char* reason;
  };
  std::vector<Case> cases = {
      {"named colour", kDebianCrayons, false, "it is a named colour profile"},
      {"version 5 source", version5, true, "it is a version 5 profile"},
      {"version 5 destination", version5, false, "it is a version 5 profile"},
  };
#if QOR_HAVE_LCMS2
  // An input profile with only an A2B0 tag, written by Little CMS.
  const std::string inputOnly = Path("input-only.icc");
  {
    cmsHPROFILE p = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(p, 4.3);
    cmsSetDeviceClass(p, cmsSigInputClass);
    cmsSetColorSpace(p, cmsSigRgbData);
    cmsSetPCS(p, cmsSigLabData);
    // Two grid points on each of three axes make 8 nodes with three Lab samples each, 24 words in
    // all.
    cmsUInt16Number table[2 * 2 * 2 * 3];
    for (int i = 0; i < 8; ++i) {
      // The bits of i are the red, green and blue coordinates of the node, blue changing fastest,
      // which is the order Little CMS expects. L* grows with the number of full channels: node 5
      // has red and blue, so sum is 2 and the sample 2 × 65535 / 3 = 43690. 0x8080 is zero for a*
      // and b*, which makes the table neutral.
      const int sum = (i >> 2 & 1) + (i >> 1 & 1) + (i & 1);
      table[3 * i] = static_cast<cmsUInt16Number>(sum * 0xFFFF / 3);
      table[3 * i + 1] = table[3 * i + 2] = 0x8080;
    }
    cmsPipeline* lut = cmsPipelineAlloc(nullptr, 3, 3);
    // A curves, the table and B curves: a form the lutAtoBType holds.
    cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocCLut16bit(nullptr, 2, 3, 3, table));
    // Null curves stand for identity, so the table alone shapes the result. The pipeline owns its
    // stages, and cmsPipelineFree below frees them with it.
    cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsMLU* description = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(description, "en", "US", "input only");
    ASSERT_TRUE(cmsWriteTag(p, cmsSigAToB0Tag, lut));
    ASSERT_TRUE(cmsWriteTag(p, cmsSigProfileDescriptionTag, description));
    ASSERT_TRUE(cmsWriteTag(p, cmsSigMediaWhitePointTag, cmsD50_XYZ()));
    ASSERT_TRUE(cmsSaveProfileToFile(p, inputOnly.c_str()));
    cmsMLUfree(description);
    cmsPipelineFree(lut);
    cmsCloseProfile(p);
  }
  // Added here and not in the list above because the file exists only when Little CMS is there to
  // write it.
  cases.push_back({"input-only destination", inputOnly, false, "it is an input-only profile"});
#endif
  const std::string in = Path("gradient.ppm"), out = Path("result.ppm");
  ASSERT_EQ(Qorhost("gradient '" + in + "' 4 4").status, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pair = c.asSource ? "'" + c.profile + "' sRGB" : "sRGB '" + c.profile + "'";
    HostRun run = Qorhost("convert " + pair + " -i '" + in + "' -o '" + out + "'");
    EXPECT_EQ(run.status, 1);
    const std::string side = c.asSource ? "source" : "destination";
    EXPECT_NE(run.err.find("cannot be the " + side + ": " + c.reason), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("making the transform"), std::string::npos) << run.err;
    // No run before or inside this loop should write result.ppm, so its absence shows that the
    // refused conversion made no output. The successful conversion to the same name has to stay
    // after the loop.
    EXPECT_FALSE(Exists(out.c_str()));
    HostRun info = Qorhost("info '" + c.profile + "'");
    // info succeeds on a profile that conversions refuse: the refusal is part of its report and
    // not an error.
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("as a " + side + ": no, " + c.reason), std::string::npos) << info.out;
  }
#if QOR_HAVE_LCMS2
  // The input-only profile still serves as a source, and info says so.
  EXPECT_NE(Qorhost("info '" + inputOnly + "'").out.find("as a source: yes"), std::string::npos);
  HostRun asSource = Qorhost("convert '" + inputOnly + "' sRGB -i '" + in + "' -o '" + out + "'");
  EXPECT_EQ(asSource.status, 0) << asSource.err;
#endif
}

TEST_F(QorhostRun, CommandLineMistakesExitWithStatus2) {
  // Files such as x and y are not made by this test. A status of 2 shows that the arguments were
  // rejected before a missing file could end the run with 1.
  for (const char* arguments : {"", "frobnicate", "convert sRGB", "convert sRGB pel5 -i x.ppm",
                                "convert sRGB pel5 -i x -o y --intent 7", "convert sRGB pel5 -i x -o y --depth 12",
                                "info --bpc", "gradient", "export sRGB", "export ./file out.icc", "codes sRGB",
                                "--version info"}) {
    SCOPED_TRACE(arguments);
    EXPECT_EQ(Qorhost(arguments).status, 2);
  }
}

TEST_F(QorhostRun, InfoPrintsAProfilesHeaderAndTags) {
  if (!Exists(kDebianSRGB)) GTEST_SKIP() << "Debian colord-data profiles not installed";
  HostRun run = Qorhost(std::string("info ") + kDebianSRGB);
  ASSERT_EQ(run.status, 0) << run.err;
  // The spacing inside these fragments is part of the check, so a change to the column layout of
  // info has to be made here too.
  for (const char* text : {"description: sRGB", "class          'mntr'", "colour space   'RGB '", "'rTRC'  type 'para'",
                           "tags: "}) {
    EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n" << run.out;
  }
  // Without an argument info reads no profile and still succeeds, reporting the registered
  // procedures.
  HostRun plain = Qorhost("info");
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_NE(plain.out.find("registered procedures"), std::string::npos);
}

}  // namespace
