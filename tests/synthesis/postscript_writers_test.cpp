// CSA and CRD text of real and hand-made profiles: the families and stages chosen, the
// procedures' length and buffer rules, and refusals of what the text cannot describe.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../runtime/host_engine.h"
#include "icc_builder.h"
#include "profile/builtin_profiles.h"
#include "profile/memory_profile.h"
#include "profile/qor_profile.h"
#include "raised_code.h"
#include "runtime/qor_ref.h"
#include "synthesis/crd_writer.h"
#include "synthesis/csa_writer.h"
#include "synthesis/postscript_procs.h"
#include "transform/engine/output_buffer.h"

namespace {

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Runs the writer twice: once into a buffer without memory to learn the length, then into a string
// of exactly that size. The two runs must agree, so the text may not depend on whether it is being
// stored.
template <class Write>
std::string Text(QORProfile* p, uint32_t intent, Write&& write) {
  QOROutputBuffer measure(nullptr, 0);
  write(p, intent, measure);
  std::string text(measure.length, '\0');
  QOROutputBuffer out(text.data(), uint32_t(text.size()));
  write(p, intent, out);
  EXPECT_EQ(out.length, measure.length);
  return text;
}

bool Has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

// The cast goes through QORPooled because a handle stands for the address of that base; a direct
// reinterpret_cast would be wrong if the base did not lie at offset 0.
QORProfileRef Handle(QORProfile* p) { return reinterpret_cast<QORProfileRef>(static_cast<QORPooled*>(p)); }

// Owns the profiles opened during a test. File returns a borrowed pointer that lasts as long as
// this object, or null when the file is not installed, which tells the test to skip.
struct Profiles {
  explicit Profiles(QORGlobals* e) : engine(e) {}
  QORProfile* File(const char* path) {
    if (!std::filesystem::exists(path)) return nullptr;
    const std::vector<uint8_t> b = ReadBytes(path);
    held.emplace_back(new QORRef<QORProfile>(MakeRAMMemoryProfile(engine, b.data(), uint32_t(b.size()))));
    return held.back()->Get();
  }
  QORGlobals* engine;
  std::vector<std::unique_ptr<QORRef<QORProfile>>> held;
};

}  // namespace

TEST(PostScriptCSA, FamiliesAndStagesOfRealProfiles) {
  HostEngine e;
  QORRef<QORProfile> srgb(BuiltInSRGBProfile(e.engine));
  const std::string rgb = Text(srgb.Get(), 1, &WriteCSAPostScript);
  EXPECT_EQ(rgb.rfind("[/CIEBasedABC 20 dict\n", 0), 0u);
  EXPECT_TRUE(Has(rgb, "dup /DecodeABC [\n{"));
  EXPECT_TRUE(Has(rgb, "dup /MatrixABC [\n"));
  // 1.9999694824 is 65535 / 32768, the top of the 16-bit PCS XYZ encoding, so a decoded 1.0 is
  // scaled up to it. The CRD carries the reciprocal, 32768 / 65535 = 0.5000076295.
  EXPECT_TRUE(Has(rgb, "dup /MatrixLMN [1.9999694824 0 0 0 1.9999694824 0 0 0 1.9999694824] put\n"));
  EXPECT_TRUE(Has(rgb, "(RelativeColorimetric)"));
  EXPECT_EQ(rgb.substr(rgb.size() - 7), "] put]\n");
  // Intent 4 is the header's; absolute colorimetric has a black of 0 and the media white.
  const std::string header = Text(srgb.Get(), 4, &WriteCSAPostScript);
  EXPECT_TRUE(Has(header, "(Perceptual)"));
  const std::string absolute = Text(srgb.Get(), 3, &WriteCSAPostScript);
  EXPECT_TRUE(Has(absolute, "dup /BlackPoint [0 0 0] put\n"));

  Profiles files(e.engine);
  QORProfile* cmyk = files.File("/usr/share/color/icc/ghostscript/default_cmyk.icc");
  if (cmyk == nullptr) GTEST_SKIP() << "Ghostscript's default_cmyk.icc is missing (libgs-common)";
  {
    const std::string text = Text(cmyk, 1, &WriteCSAPostScript);
    // The text is a PostScript conditional: it queries the family, then ifelse chooses between the
    // plain [/DeviceCMYK] array and the CIEBasedDEFG one. So it starts with a query and ends with
    // an operator, not with a bracket like the RGB text.
    EXPECT_EQ(text.rfind("/CIEBasedDEFG /ColorSpaceFamily resourcestatus\n", 0), 0u);
    EXPECT_TRUE(Has(text, "{[/DeviceCMYK]}\n{[/CIEBasedDEFG 20 dict\n"));
    EXPECT_TRUE(Has(text, "dup /Table [9 9 9 9 [\n[<"));
    EXPECT_TRUE(Has(text, "dup /RangeLMN [0 1.1856 0 1 -0.464 1] put\n"));
    EXPECT_TRUE(Has(text, "dup /DecodeLMN [\n{-0.1856 add 100 mul 0.625 div\n"));
    EXPECT_EQ(text.substr(text.size() - 9), "} ifelse\n");
  }
  QORProfile* gray = files.File("/usr/share/color/icc/ghostscript/sgray.icc");
  if (gray == nullptr) GTEST_SKIP() << "Ghostscript's sgray.icc is missing (libgs-common)";
  {
    const std::string text = Text(gray, 1, &WriteCSAPostScript);
    EXPECT_EQ(text.rfind("[/CIEBasedA 20 dict\n", 0), 0u);
    EXPECT_FALSE(Has(text, "ABC"));
  }
}

TEST(PostScriptCRD, StagesOfRealProfiles) {
  HostEngine e;
  QORRef<QORProfile> srgb(BuiltInSRGBProfile(e.engine));
  const std::string rgb = Text(srgb.Get(), 1, &WriteCRDPostScript);
  EXPECT_EQ(rgb.rfind("20 dict\ndup /ColorRenderingType 1 put\n", 0), 0u);
  EXPECT_TRUE(Has(rgb, "dup /MatrixLMN [0.5000076295 0 0 0 0.5000076295 0 0 0 0.5000076295] put\n"));
  EXPECT_TRUE(Has(rgb, "dup /EncodeABC [\n{"));
  EXPECT_FALSE(Has(rgb, "/RenderTable"));
  // The Bradford matrix, written column by column: PostScript lists a matrix by its input
  // components, so the first row here holds what X adds to P, Q and R.
  EXPECT_TRUE(Has(rgb, "dup /MatrixPQR [\n0.8951 -0.7502 0.0389\n0.2664 1.7135 -0.0685\n-0.1614 0.0367 1.0296\n] put\n"));
  // The bounds follow from the matrix over XYZ values from 0 to 65535 / 32768. For P the lowest is
  // -0.1614 * 1.9999694824 and the highest (0.8951 + 0.2664) * 1.9999694824.
  EXPECT_TRUE(Has(rgb, "dup /RangePQR [-0.3227950745 2.3229645538 -1.5003771057 3.5003465881 -0.1369979095 "
                       "2.136967392] put\n"));
  // The stack holds source white, source black, destination white, destination black and the value
  // p; item 3 of each array is its P component. The procedure leaves Bd + (p - Bs) / (Ws - Bs) *
  // (Wd - Bd), so black maps to black and white to white. With a source of 0.1 to 0.9 and a
  // destination of 0 to 1, p = 0.3 gives 0.25.
  EXPECT_TRUE(Has(rgb, "{4 -1 roll 3 get dup 3 1 roll sub 5 -1 roll 3 get 3 -1 roll sub div\n"
                       "3 -1 roll 3 get 3 -1 roll 3 get dup 4 1 roll sub mul add} bind\n"));
  const std::string absolute = Text(srgb.Get(), 3, &WriteCRDPostScript);
  // Absolute colorimetric drops both blacks and leaves p * Wd / Ws, a plain scaling by the whites.
  EXPECT_TRUE(Has(absolute, "{exch pop exch 3 get mul exch pop exch 3 get div} bind\n"));

  Profiles files(e.engine);
  QORProfile* cmyk = files.File("/usr/share/color/icc/ghostscript/default_cmyk.icc");
  if (cmyk == nullptr) GTEST_SKIP() << "Ghostscript's default_cmyk.icc is missing (libgs-common)";
  {
    const std::string text = Text(cmyk, 1, &WriteCRDPostScript);
    EXPECT_TRUE(Has(text, "dup /RangeLMN [0 1.1856 0 1 -0.464 1] put\n"));
    // Inverse of the CSA's first DecodeLMN steps, apart from their factor 100: 0.5 becomes 0.5 *
    // 0.625 + 0.1856 = 0.4981, and (0.4981 - 0.1856) * 100 / 0.625 is 50.
    EXPECT_TRUE(Has(text, "0.625 mul 0.1856 add} bind\n"));
    EXPECT_TRUE(Has(text, "0.625 mul -0.464 add} bind\n"));
    // Rows are the inputs L, M, N and columns the outputs A, B, C. A takes M alone, B a multiple
    // of L - M and C one of M - N, the form of L*, a* and b*. The factors are 500 / 116 and 200 /
    // 116, each times 0.625.
    EXPECT_TRUE(Has(text, "dup /MatrixABC [\n0 2.6939655172 0\n1.6 -2.6939655172 1.0775862069\n0 0 -1.0775862069\n"));
    EXPECT_TRUE(Has(text, "dup /RenderTable ["));
    EXPECT_TRUE(Has(text, "] 4\n"));
  }
  QORProfile* gray = files.File("/usr/share/color/icc/ghostscript/sgray.icc");
  if (gray == nullptr) GTEST_SKIP() << "Ghostscript's sgray.icc is missing (libgs-common)";
  {
    const std::string text = Text(gray, 1, &WriteCRDPostScript);
    // "0 pop" leaves its operand as it was, so the second component passes through, and dup
    // repeats that procedure as the third element of the array.
    EXPECT_TRUE(Has(text, "} bind\n{0 pop} bind\ndup\n] put\n"));
    EXPECT_FALSE(Has(text, "/RenderTable"));
  }
}

TEST(PostScriptProcs, LengthsBuffersAndRefusals) {
  HostEngine e;
  QORRef<QORProfile> srgb(BuiltInSRGBProfile(e.engine));
  for (auto extract : {&ExtractCSA, &ExtractCRD}) {
    uint32_t length = 0;
    ASSERT_EQ(extract(e.engine, Handle(srgb.Get()), 1, nullptr, &length, 0), 0u);
    std::string exact(length, '\0'), shorter(length - 1, '\0');
    uint32_t written = 7;
    EXPECT_EQ(extract(e.engine, Handle(srgb.Get()), 1, exact.data(), &written, length), 0u);
    EXPECT_EQ(written, length);
    written = 7;
    EXPECT_EQ(extract(e.engine, Handle(srgb.Get()), 1, shorter.data(), &written, length - 1), QOR_ERR_STRO);
    EXPECT_EQ(written, 7u) << "the length is stored only on success";
    // The checks also apply when merely measuring: an intent past 4 gives QOR_ERR_BPRO, a null
    // profile QOR_ERR_PARM.
    EXPECT_EQ(extract(e.engine, Handle(srgb.Get()), 5, nullptr, &length, 0), QOR_ERR_BPRO);
    EXPECT_EQ(extract(e.engine, nullptr, 1, nullptr, &length, 0), QOR_ERR_PARM);
  }
  // A link profile has no CSA or CRD.
  IccBuilder link;
  link.Version(0x02100000).DeviceClass("link").ColorSpace("RGB ").PCS("RGB ").RGBMatrixTRC();
  const IccBytes bytes = link.Build();
  QORRef<QORProfile> l(MakeRAMMemoryProfile(e.engine, bytes.data(), uint32_t(bytes.size())));
  QOROutputBuffer measure(nullptr, 0);
  EXPECT_EQ(CodeOf([&] { WriteCSAPostScript(l.Get(), 1, measure); }), QOR_ERR_BPRO);
  EXPECT_EQ(CodeOf([&] { WriteCRDPostScript(l.Get(), 1, measure); }), QOR_ERR_BPRO);
}

TEST(PostScriptProcs, ZeroWhitesAreRefusedNotWrittenForever) {
  HostEngine e;
  // A matrix/TRC display profile whose media white has a zero component, and one whose
  // header illuminant has.
  IccBuilder zeroWhite;
  zeroWhite.Version(0x02100000).DeviceClass("mntr").ColorSpace("RGB ").PCS("XYZ ");
  zeroWhite.Tag("wtpt", XYZTag(0, 0x10000, 0));
  zeroWhite.Tag("rXYZ", XYZTag(0x6FA2, 0x38F5, 0x0390)).Tag("gXYZ", XYZTag(0x6299, 0xB785, 0x18DA));
  zeroWhite.Tag("bXYZ", XYZTag(0x24A0, 0x0F84, 0xB6CF)).Tag("rTRC", CurveGammaTag(0x233));
  zeroWhite.Share("gTRC", "rTRC").Share("bTRC", "rTRC");
  const IccBytes a = zeroWhite.Build();
  IccBuilder zeroIlluminant = zeroWhite;
  // Zeroes X and Z of the header illuminant, which takes bytes 68 to 79, and leaves Y at 72. The
  // builder is a copy, so this profile keeps the zero media white as well.
  zeroIlluminant.HeaderU32(68, 0).HeaderU32(76, 0);
  const IccBytes b = zeroIlluminant.Build();
  QORRef<QORProfile> white(MakeRAMMemoryProfile(e.engine, a.data(), uint32_t(a.size())));
  QORRef<QORProfile> illuminant(MakeRAMMemoryProfile(e.engine, b.data(), uint32_t(b.size())));
  QOROutputBuffer measure(nullptr, 0);
  // The CRD divides the illuminant by the media white, the CSA the media white by the
  // illuminant.
  EXPECT_EQ(CodeOf([&] { WriteCRDPostScript(white.Get(), 3, measure); }), QOR_ERR_BPRO);
  EXPECT_EQ(CodeOf([&] { WriteCSAPostScript(white.Get(), 3, measure); }), 0u);
  EXPECT_EQ(CodeOf([&] { WriteCSAPostScript(illuminant.Get(), 3, measure); }), QOR_ERR_BPRO);
  EXPECT_EQ(CodeOf([&] { WriteCRDPostScript(illuminant.Get(), 3, measure); }), QOR_ERR_BPRO);
}

// Every profile of the corpus into both writers and every intent, each profile in a child
// process under a time limit: an error code or text, no hang, no sanitizer report.
TEST(PostScriptProcs, MalformedCorpusGivesCodesInTime) {
  const std::filesystem::path corpus = std::filesystem::path(QOR_CORPUS_DIR);
  if (!std::filesystem::exists(corpus)) GTEST_SKIP() << "no corpus";
  std::vector<std::string> files;
  for (const char* folder : {"malformed", "real"})
    if (std::filesystem::exists(corpus / folder))
      for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus / folder))
        if (entry.is_regular_file()) files.push_back(entry.path().string());
  ASSERT_FALSE(files.empty());
  for (const std::string& file : files) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int status = 0;
      {
        // The block closes before _exit, which runs no destructors: the profile is released first,
        // then the engine, so a fault in the teardown also shows.
        HostEngine e;
        const std::vector<uint8_t> bytes = ReadBytes(file);
        QORProfile* p = nullptr;
        const uint32_t opened = CodeOf([&] { p = MakeRAMMemoryProfile(e.engine, bytes.data(), uint32_t(bytes.size())); });
        if (opened == 0 && p != nullptr) {
          QORRef<QORProfile> hold(p);
          for (uint32_t intent = 0; intent <= 4; ++intent)
            for (auto extract : {&ExtractCSA, &ExtractCRD}) {
              uint32_t length = 0;
              // An error code is accepted here; once a length was given, though, the second call
              // with a buffer of that size has to succeed.
              const uint32_t code = extract(e.engine, Handle(p), intent, nullptr, &length, 0);
              if (code == 0) {
                std::string text(length, '\0');
                if (extract(e.engine, Handle(p), intent, text.data(), &length, length) != 0) status = 2;
              }
            }
        }
      }
      // _exit keeps the child from running the remaining tests or flushing output buffered by the
      // parent. 2 means that measuring succeeded and writing did not, 3 that the test holds a
      // recorded failure.
      _exit(::testing::Test::HasFailure() ? 3 : status);
    }
    int status = 0;
    bool done = false;
    for (int waited = 0; waited < 600 && !done; ++waited) {
      // WNOHANG makes waitpid return 0 while the child runs, so the loop polls at 100 ms steps,
      // 600 times at most.
      done = waitpid(child, &status, WNOHANG) == child;
      if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!done) {
      // The blocking wait after the kill reaps the child, which would otherwise stay as a zombie.
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
    }
    EXPECT_TRUE(done) << file << " did not finish within 60 seconds";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << file << " status " << status;
  }
}
