// CSAs and CRDs written for real profiles, interpreted by Ghostscript, against Little CMS's
// conversion of the same colours. Ghostscript runs with -dSAFER in a temporary folder, under a
// time limit.

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cctype>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../runtime/host_engine.h"
#include "profile/memory_profile.h"
#include "profile/qor_profile.h"
#include "runtime/qor_ref.h"
#include "synthesis/crd_writer.h"
#include "synthesis/csa_writer.h"
#include "synthesis/postscript_procs.h"
#include "qor/postscript.h"
#include "temp_dir.h"
#include "transform/engine/output_buffer.h"

namespace {

// The shell's exit status is 0 when it finds gs on the PATH. The tests call this first and skip
// themselves otherwise, so a machine without Ghostscript reports a skip and not a failure.
bool HaveGhostscript() { return std::system("command -v gs >/dev/null 2>&1") == 0; }

// A file that cannot be opened gives an empty vector, not an error. PPMPixels relies on this: with
// no bytes its test for the P6 mark fails and it returns no pixels.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Text of a writer, measured first; the written length must agree.
template <class Write>
std::string Text(Write&& write) {
  // A null buffer of size 0 makes the writer count without storing, and the count sizes the string
  // for the second call. The writer therefore runs twice and must produce the same text both
  // times.
  QOROutputBuffer measure(nullptr, 0);
  write(measure);
  std::string text(measure.length, '\0');
  QOROutputBuffer out(text.data(), uint32_t(text.size()));
  write(out);
  EXPECT_EQ(out.length, measure.length);
  return text;
}

// Runs a PostScript program with Ghostscript in dir; the exit status (124 on time-out).
int RunGhostscript(const TempDir& dir, const std::string& program, const std::string& device, int w, int h,
                   std::string* output = nullptr) {
  // Output and errors both go to log.txt, so whatever a program prints comes back through output.
  // That is how the tests below read values out of the interpreter.
  const std::string ps = dir.File("in.ps");
  // The stream is a temporary, destroyed at the end of this statement. The program is thus flushed
  // and closed on disk before Ghostscript opens it.
  std::ofstream(ps) << program;
  // The command changes into the folder first, so in.ps, out.ppm and log.txt can be relative
  // names. At 72 dpi one PostScript unit is one pixel, which lets a caller paint pixel i with a 1
  // by 1 rectangle at x = i.
  const std::string cmd = "cd '" + dir.Path() + "' && TMPDIR='" + dir.Path() + "' timeout 60 gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=" +
                          device + " -r72 -g" + std::to_string(w) + "x" + std::to_string(h) +
                          " -sOutputFile=out.ppm in.ps > log.txt 2>&1";
  const int status = std::system(cmd.c_str());
  if (output != nullptr) {
    std::ifstream log(dir.File("log.txt"));
    std::stringstream s;
    s << log.rdbuf();
    *output = s.str();
  }
  // std::system returns a wait status, not an exit code, so the code has to be unpacked. A shell
  // that did not exit normally gives -1, which callers treat like any other non-zero result.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The pixels of a binary PPM (comment lines allowed in the header).
std::vector<uint8_t> PPMPixels(const std::string& path, int& w, int& h) {
  // Reads the header as four fields, the P6 mark, width, height and largest value, then copies the
  // raw bytes after them. An unreadable, foreign or truncated file returns an empty vector, so
  // callers compare the size with the one they expect.
  const std::vector<uint8_t> b = ReadFile(path);
  size_t at = 0;
  int fields[4] = {0, 0, 0, 0};
  for (int f = 0; f < 4; ++f) {
    // Skips white space and comments before a field. A comment is skipped up to its newline, which
    // the next turn of the loop takes as ordinary white space.
    while (at < b.size() && (std::isspace(b[at]) || b[at] == '#')) {
      if (b[at] == '#')
        while (at < b.size() && b[at] != '\n') ++at;
      else
        ++at;
    }
    // Field 0 is the mark and not a number, so its two bytes are matched here and fields[0] stays
    // 0. Without the continue, the digit loop below would run on it.
    if (f == 0) {
      if (at + 2 > b.size() || b[at] != 'P' || b[at + 1] != '6') return {};
      at += 2;
      continue;
    }
    while (at < b.size() && std::isdigit(b[at])) fields[f] = fields[f] * 10 + (b[at++] - '0');
  }
  w = fields[1], h = fields[2];
  // Exactly one white space byte separates the last header number from the pixels. Skipping more
  // would swallow pixel bytes that happen to equal a space or newline, hence at + 1 and not
  // another run of the loop above.
  const size_t start = at + 1, n = size_t(w) * size_t(h) * 3;
  // Also guards the iterator arithmetic below, which must not pass the end of b.
  if (b.size() < start + n) return {};
  return std::vector<uint8_t>(b.begin() + long(start), b.begin() + long(start + n));
}

// Little CMS objects closed at the end of the scope.
struct Closer {
  // Transforms go first, so none of them outlives the profiles it was made from.
  ~Closer() {
    for (cmsHTRANSFORM t : transforms) cmsDeleteTransform(t);
    for (cmsHPROFILE p : profiles) cmsCloseProfile(p);
  }
  cmsHPROFILE Profile(cmsHPROFILE p) { return profiles.push_back(p), p; }
  cmsHTRANSFORM Transform(cmsHTRANSFORM t) {
    // A null transform is not stored, because the destructor passes every stored one to
    // cmsDeleteTransform. It is still returned, so the caller can assert on it.
    if (t != nullptr) transforms.push_back(t);
    return t;
  }
  std::vector<cmsHPROFILE> profiles;
  std::vector<cmsHTRANSFORM> transforms;
};

// One profile of a test. The channel count also picks the pixel format, the grid density and the
// scale of the device values, so it must match the profile's colour space.
struct Case {
  const char* path;
  uint32_t channels;
  double bound;  // worst Delta E 2000
};

// Both colours pass through the same transform, so the result measures their difference alone.
// toLab must take 8-bit RGB and give Lab as doubles, since its buffers are passed untyped.
double DeltaE8(const uint8_t a[3], const uint8_t b[3], cmsHTRANSFORM toLab) {
  cmsCIELab la, lb;
  cmsDoTransform(toLab, a, &la, 1);
  cmsDoTransform(toLab, b, &lb, 1);
  return cmsCIE2000DeltaE(&la, &lb, 1, 1, 1);
}

}  // namespace

// Each profile found on the machine has its CSA written, a grid of device colours painted in that
// space by Ghostscript, and the resulting pixels compared with Little CMS's conversion of the same
// colours to 8-bit sRGB. The comparison happens in Lab, and the worst colour decides.
TEST(GhostscriptCSA, RendersLikeLittleCMS) {
  if (!HaveGhostscript()) GTEST_SKIP() << "Ghostscript is not installed";
  // ps_cmyk keeps its own table of 5 points per input in the CSA; the interpreter's
  // multilinear interpolation of so coarse a grid parts from Little CMS's by up to 13.1.
  const Case cases[] = {
      {"/usr/share/color/icc/ghostscript/srgb.icc", 3, 2},   {"/usr/share/color/icc/ghostscript/default_cmyk.icc", 4, 2},
      {"/usr/share/color/icc/ghostscript/sgray.icc", 1, 2},  {"/usr/share/color/icc/Gray-CIE_L.icc", 1, 2},
      {"/usr/share/color/icc/ghostscript/ps_rgb.icc", 3, 2}, {"/usr/share/color/icc/ghostscript/ps_cmyk.icc", 4, 14},
      {"/usr/share/color/icc/colord/AdobeRGB1998.icc", 3, 2},
  };
  HostEngine e;
  Closer lcms;
  cmsHPROFILE srgb = lcms.Profile(cmsCreate_sRGBProfile());
  cmsHPROFILE lab = lcms.Profile(cmsCreateLab4Profile(nullptr));
  // Shared by all cases: it turns rendered pixels and reference colours, both taken as sRGB, into
  // Lab for DeltaE8.
  cmsHTRANSFORM toLab =
      lcms.Transform(cmsCreateTransform(srgb, TYPE_RGB_8, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0));
  for (const Case& c : cases) {
    // The profiles come from system packages. One that is not installed is passed over, so a
    // passing run may have covered fewer cases than the table lists.
    if (!std::filesystem::exists(c.path)) continue;
    SCOPED_TRACE(c.path);
    const std::vector<uint8_t> bytes = ReadFile(c.path);
    QORRef<QORProfile> p(MakeRAMMemoryProfile(e.engine, bytes.data(), uint32_t(bytes.size())));
    ASSERT_NE(p.Get(), nullptr);
    // Intent 1 is relative colorimetric, the same intent as in the Little CMS transforms here. The
    // two must change together or the comparison loses its meaning.
    const std::string csa = Text([&](QOROutputBuffer& o) { WriteCSAPostScript(p.Get(), 1, o); });
    // Device colours on a grid, one pixel each.
    const int steps = c.channels == 4 ? 4 : (c.channels == 3 ? 5 : 17);
    // The number of colours is also the width of the rendered page: 4^4 = 256 for four channels,
    // 5^3 = 125 for three and 17 for one.
    const int total = int(std::pow(steps, c.channels));
    std::vector<std::vector<double>> colours;
    for (int i = 0; i < total; ++i) {
      // The index i is read as a number in base steps, first channel as the lowest digit. With 5
      // steps, i = 7 has the digits 2, 1, 0 and gives the colour 0.5, 0.25, 0.
      std::vector<double> v;
      for (uint32_t d = 0, rest = uint32_t(i); d < c.channels; ++d, rest /= uint32_t(steps))
        v.push_back((rest % uint32_t(steps)) / double(steps - 1));
      colours.push_back(v);
    }
    // The colours painted in a colour space, one pixel each, as Ghostscript renders them.
    const auto render = [&](const std::string& space, std::vector<uint8_t>& pixels) -> bool {
      // The text in space must leave a colour space on the operand stack, which setcolorspace then
      // takes. Both the CSA written here and the output of psicc are used this way.
      std::string program = "%!PS\n" + space + " setcolorspace\n";
      for (int i = 0; i < total; ++i) {
        for (double v : colours[i]) program += std::to_string(v) + " ";
        // Colour i fills the unit square at x = i, so in a page one pixel high the pixel at byte
        // offset 3 * i belongs to colours[i].
        program += "setcolor " + std::to_string(i) + " 0 1 1 rectfill\n";
      }
      program += "showpage\n";
      // A fresh folder for each rendering means that an out.ppm left by an earlier one cannot be
      // mistaken for this result.
      TempDir dir("qor_gs");
      std::string log;
      if (RunGhostscript(dir, program, "ppmraw", total, 1, &log) != 0) return false;
      int w = 0, h = 0;
      pixels = PPMPixels(dir.File("out.ppm"), w, h);
      // A picture with any other number of pixels is refused, which keeps the indexing by 3 * i
      // further down within bounds.
      return pixels.size() == size_t(total) * 3;
    };
    std::vector<uint8_t> pixels, reference;
    ASSERT_TRUE(render(csa, pixels)) << csa.substr(0, 3000);
    // Little CMS's own CSA of the profile, rendered the same way, as a second reference
    // (where Ghostscript runs it: for parametric curves it names procedures it does not define).
    {
      // The second reference is optional. When psicc is missing or fails, reference stays empty
      // and its comparison is left out.
      TempDir dir("qor_psicc");
      const std::string file = dir.File("psicc.ps");
      const std::string cmd = "timeout 60 psicc -i '" + std::string(c.path) + "' -t 1 > '" + file + "' 2>/dev/null";
      if (std::system(cmd.c_str()) == 0) {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        // A failed rendering may already have stored some pixels, so they are dropped. An empty
        // vector is the sign for no reference that the loop below tests.
        if (!render(text.str(), reference)) reference.clear();
      }
    }

    cmsHPROFILE src = lcms.Profile(cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size())));
    // In the double formats Little CMS takes gray and RGB as 0 to 1 but CMYK as ink percentages of
    // 0 to 100. The grid values are 0 to 1, so the loop below multiplies them by 100 for four
    // channels.
    const cmsUInt32Number format =
        c.channels == 1 ? TYPE_GRAY_DBL : c.channels == 3 ? TYPE_RGB_DBL : TYPE_CMYK_DBL;
    cmsHTRANSFORM t = lcms.Transform(cmsCreateTransform(src, format, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0));
    ASSERT_NE(t, nullptr);
    double worst = 0, worstReference = 0;
    int at = 0;
    for (int i = 0; i < total; ++i) {
      double in[4];
      for (uint32_t d = 0; d < c.channels; ++d) in[d] = colours[i][d] * (c.channels == 4 ? 100 : 1);
      uint8_t ref[3];
      cmsDoTransform(t, in, ref, 1);
      const double de = DeltaE8(&pixels[3 * i], ref, toLab);
      // Keeps the index of the worst colour for the failure message. Its digits in base steps give
      // back the device values.
      if (de > worst) worst = de, at = i;
      if (!reference.empty()) worstReference = std::max(worstReference, DeltaE8(&reference[3 * i], ref, toLab));
    }
    EXPECT_LE(worst, c.bound) << "colour " << at;
    // Without a reference the worst value is still 0, so this check passes by itself.
    EXPECT_LE(worstReference, 2.0) << "Little CMS's CSA";
  }
}

// Ghostscript renders with ICC profiles, not with CRDs: it is asked only to accept each one.
TEST(GhostscriptCRD, SetColorRenderingAcceptsEach) {
  if (!HaveGhostscript()) GTEST_SKIP() << "Ghostscript is not installed";
  HostEngine e;
  const char* paths[] = {"/usr/share/color/icc/ghostscript/srgb.icc", "/usr/share/color/icc/ghostscript/default_cmyk.icc",
                         "/usr/share/color/icc/ghostscript/sgray.icc", "/usr/share/color/icc/ghostscript/ps_cmyk.icc",
                         "/usr/share/color/icc/ghostscript/ps_rgb.icc"};
  for (const char* path : paths) {
    if (!std::filesystem::exists(path)) continue;
    SCOPED_TRACE(path);
    const std::vector<uint8_t> bytes = ReadFile(path);
    QORRef<QORProfile> p(MakeRAMMemoryProfile(e.engine, bytes.data(), uint32_t(bytes.size())));
    // These are the ICC numbers for perceptual, relative colorimetric and absolute colorimetric.
    for (uint32_t intent : {0u, 1u, 3u}) {
      const std::string crd = Text([&](QOROutputBuffer& o) { WriteCRDPostScript(p.Get(), intent, o); });
      TempDir dir("qor_gs");
      std::string log;
      const std::string program = "%!PS\n" + crd + "setcolorrendering\n(accepted) print flush\n";
      // The nullpage device draws nothing, so there is no picture to read and a page of one pixel
      // is enough.
      EXPECT_EQ(RunGhostscript(dir, program, "nullpage", 1, 1, &log), 0) << log;
      EXPECT_NE(log.find("accepted"), std::string::npos) << log;
    }
  }
}

namespace {

// Applies the stages of the CRD left on the operand stack to XYZ triples by hand and prints
// the device values: MatrixPQR, TransformPQR (source white and black those of the CRD), the
// inverse MatrixPQR, MatrixLMN, EncodeLMN, RangeLMN, MatrixABC, EncodeABC, RangeABC and the
// RenderTable with its output procedures.
constexpr char kCRDHarness[] = R"PS(
/crd exch def
/get0 { crd exch known } def
/mat { % x y z m -> three values, PostScript order
  /mm exch def /zz exch def /yy exch def /xx exch def
  0 1 2 { /c exch def xx mm c get mul yy mm c 3 add get mul add zz mm c 6 add get mul add } for } def
/procs { % a b c key -> a' b' c'
  /key exch def key get0 {
    /pp crd key get def [ 4 1 roll ] /vv exch def
    0 1 2 { /c exch def vv c get pp c get exec } for } if } def
/clip3 { % a b c key -> limited to the range (0..1 without one)
  /key exch def /rg key get0 { crd key get } { [0 1 0 1 0 1] } ifelse def
  [ 4 1 roll ] /vv exch def
  0 1 2 { /c exch def vv c get rg c 2 mul get 2 copy lt { exch } if pop rg c 2 mul 1 add get 2 copy gt { exch } if pop } for } def
/inv3 { % m -> inverse (PostScript order)
  /q exch def
  /a q 0 get def /b q 1 get def /cc q 2 get def /d q 3 get def /e q 4 get def /f q 5 get def
  /g q 6 get def /h q 7 get def /i q 8 get def
  /det a e i mul f h mul sub mul b d i mul f g mul sub mul sub cc d h mul e g mul sub mul add def
  [ e i mul f h mul sub det div cc h mul b i mul sub det div b f mul cc e mul sub det div
    f g mul d i mul sub det div a i mul cc g mul sub det div cc d mul a f mul sub det div
    d h mul e g mul sub det div b g mul a h mul sub det div a e mul b d mul sub det div ] } def
/W crd /WhitePoint get def /B crd /BlackPoint get def /MP crd /MatrixPQR get def
/Wt [ W aload pop W aload pop MP mat ] def /Bt [ B aload pop B aload pop MP mat ] def
/lerp { /ff exch def /bb exch def /aa exch def aa bb aa sub ff mul add } def
/node { /oo exch def /kk exch def /jj exch def /ii exch def tab ii get jj NC mul kk add m mul oo add get } def
/cell { % v n -> index fraction
  1 sub /nn exch def nn mul dup floor cvi dup 0 lt { pop 0 } if dup nn 1 sub gt { pop nn 1 sub } if
  dup 3 1 roll sub } def
/render { % a b c -> device values
  crd /RenderTable known {
    /rt crd /RenderTable get def /NA rt 0 get def /NB rt 1 get def /NC rt 2 get def /tab rt 3 get def
    /m rt 4 get def
    /cv exch def /bv exch def /av exch def
    av NA cell /fa exch def /ia exch def bv NB cell /fb exch def /ja exch def cv NC cell /fc exch def /ka exch def
    0 1 m 1 sub { /o exch def
      ia ja ka o node ia ja ka 1 add o node fc lerp
      ia ja 1 add ka o node ia ja 1 add ka 1 add o node fc lerp fb lerp
      ia 1 add ja ka o node ia 1 add ja ka 1 add o node fc lerp
      ia 1 add ja 1 add ka o node ia 1 add ja 1 add ka 1 add o node fc lerp fb lerp
      fa lerp 255 div rt 5 o add get exec } for
  } if } def
/apply { % X Y Z -> prints the device values
  MP mat /R exch def /Q exch def /P exch def
  /TP crd /TransformPQR get def
  [ P Q R ] 0 1 2 { /c exch def dup c get Wt exch Bt exch Wt exch Bt exch TP c get exec exch } for pop
  /R2 exch def /Q2 exch def /P2 exch def
  P2 Q2 R2 MP inv3 mat
  crd /MatrixLMN get mat /EncodeLMN procs /RangeLMN clip3
  crd /MatrixABC known { crd /MatrixABC get mat } if /EncodeABC procs /RangeABC clip3
  count 3 eq crd /RenderTable known and { render } if
  count { = } repeat (;) =
} def
)PS";

}  // namespace

// Lab colours are turned into XYZ and sent through the CRD by the PostScript harness, while Little
// CMS converts the same Lab colours to device values. Both sets of device values then go back to
// Lab through the same profile transform, so the colour difference found comes from the CRD side
// and not from the way back.
TEST(GhostscriptCRD, StagesByHandAgreeWithLittleCMS) {
  if (!HaveGhostscript()) GTEST_SKIP() << "Ghostscript is not installed";
  HostEngine e;
  Closer lcms;
  cmsHPROFILE lab = lcms.Profile(cmsCreateLab4Profile(nullptr));
  // The harness interpolates the table linearly along three axes, so a coarse grid departs from
  // Little CMS more than a fine one and needs a wider bound.
  const Case cases[] = {{"/usr/share/color/icc/ghostscript/srgb.icc", 3, 2},
                        {"/usr/share/color/icc/ghostscript/default_cmyk.icc", 4, 2},
                        {"/usr/share/color/icc/colord/AdobeRGB1998.icc", 3, 2},
                        {"/usr/share/color/icc/ghostscript/ps_rgb.icc", 3, 2},
                        // Its own 5-point table, interpolated multilinearly here (as in the CSA).
                        {"/usr/share/color/icc/ghostscript/ps_cmyk.icc", 4, 12.5}};
  for (const Case& c : cases) {
    if (!std::filesystem::exists(c.path)) continue;
    SCOPED_TRACE(c.path);
    const std::vector<uint8_t> bytes = ReadFile(c.path);
    QORRef<QORProfile> p(MakeRAMMemoryProfile(e.engine, bytes.data(), uint32_t(bytes.size())));
    const std::string crd = Text([&](QOROutputBuffer& o) { WriteCRDPostScript(p.Get(), 1, o); });
    std::vector<cmsCIELab> labs;
    // Five steps on each axis, L from 25 to 85 and a and b from -30 to 30, make 125 colours. They
    // keep away from black, white and strong colours.
    for (int L = 25; L <= 85; L += 15)
      for (int a = -30; a <= 30; a += 15)
        for (int b = -30; b <= 30; b += 15) labs.push_back({double(L), double(a), double(b)});
    // The order matters: the CRD text leaves its dictionary on the operand stack, and the first
    // line of the harness takes it from there and names it crd.
    std::string program = "%!PS\n" + crd + kCRDHarness;
    for (const cmsCIELab& l : labs) {
      cmsCIEXYZ xyz;
      // XYZ is relative to D50 with the white at Y = 1, so L = 25 gives a Y of about 0.044.
      cmsLab2XYZ(cmsD50_XYZ(), &xyz, &l);
      // Each apply prints its results and empties the operand stack. The next one depends on that,
      // because the harness counts the stack to see whether three values are ready for the
      // RenderTable.
      program += std::to_string(xyz.X) + " " + std::to_string(xyz.Y) + " " + std::to_string(xyz.Z) + " apply\n";
    }
    TempDir dir("qor_gs");
    std::string out;
    ASSERT_EQ(RunGhostscript(dir, program, "nullpage", 1, 1, &out), 0) << out.substr(0, 2000);
    // Device values, printed last channel first, one colour per ";".
    std::vector<std::vector<double>> device(1);
    // The list starts with one empty colour and each semicolon opens another. The output 0.3 0.2
    // 0.1 ; becomes the colour 0.1, 0.2, 0.3 followed by an empty one.
    std::istringstream in(out);
    for (std::string word; in >> word;) {
      if (word == ";") {
        device.emplace_back();
      } else {
        // Inserting at the front undoes the printing order, as the harness pops the last channel
        // first. A word that is not a number makes std::stod throw, which fails the test.
        device.back().insert(device.back().begin(), std::stod(word));
      }
    }
    // Drops the empty colour opened by the last semicolon, after which the count must equal the
    // number of Lab colours sent.
    device.pop_back();
    ASSERT_EQ(device.size(), labs.size());
    cmsHPROFILE src = lcms.Profile(cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size())));
    const cmsUInt32Number format = c.channels == 3 ? TYPE_RGB_DBL : TYPE_CMYK_DBL;
    cmsHTRANSFORM toDevice =
        lcms.Transform(cmsCreateTransform(lab, TYPE_Lab_DBL, src, format, INTENT_RELATIVE_COLORIMETRIC, 0));
    cmsHTRANSFORM toLab =
        lcms.Transform(cmsCreateTransform(src, format, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0));
    ASSERT_NE(toDevice, nullptr);
    double worst = 0;
    for (size_t i = 0; i < labs.size(); ++i) {
      // Protects the reads of device[i][d] below, which go up to the channel count.
      ASSERT_EQ(device[i].size(), c.channels) << i;
      double ref[4], ours[4];
      cmsDoTransform(toDevice, &labs[i], ref, 1);
      const double scale = c.channels == 4 ? 100 : 1;
      for (uint32_t d = 0; d < c.channels; ++d) {
        // Little CMS's floating-point output may leave the device range for colours out of gamut,
        // while the harness clips to the CRD's ranges. Clamping makes the two comparable: a CMYK
        // value of 104 becomes 1.04, then 1, then 100.
        ref[d] = std::clamp(ref[d] / scale, 0.0, 1.0) * scale;
        // The harness gives values of 0 to 1, so they are brought to the scale that toLab reads, 0
        // to 100 for CMYK.
        ours[d] = device[i][d] * scale;
      }
      cmsCIELab a, b;
      cmsDoTransform(toLab, ref, &a, 1);
      cmsDoTransform(toLab, ours, &b, 1);
      worst = std::max(worst, cmsCIE2000DeltaE(&a, &b, 1, 1, 1));
    }
    EXPECT_LE(worst, c.bound);
  }
}

namespace {

// Reads back the CSA array left on the operand stack as a host would: the family, every
// range, matrix and white, every decode procedure sampled at 256 points over its range, and
// the table's sizes and bytes, one "key values..." line each.
constexpr char kCSASampler[] = R"PS(
dup 0 get /fam exch def 1 get /d exch def
/pr { ( ) print 20 string cvs print } def
/line { (\n) print } def
/n fam /CIEBasedA eq { 1 } { 3 } ifelse def
(FAMILY ) print fam 20 string cvs print line
/arr { % key -> prints the array values when present
  d 1 index known { dup 20 string cvs print d exch get { pr } forall line } { pop } ifelse } def
[/RangeA /RangeABC /RangeDEF /RangeDEFG /RangeHIJK /RangeLMN /MatrixA /MatrixABC /MatrixLMN /WhitePoint] { arr } forall
/sample { % key range channels
  /ch exch def /rg exch def /key exch def
  d key known {
    /ps d key get def
    ch 1 eq { /ps [ ps ] def } if
    0 1 ch 1 sub { /c exch def
      key 20 string cvs print ( ) print c 20 string cvs print
      /lo rg c 2 mul get def /hi rg c 2 mul 1 add get def
      0 1 255 { 255 div hi lo sub mul lo add ps c get exec pr } for line } for
  } if } def
/rangeOr { d exch 2 copy known { get } { pop pop [0 1 0 1 0 1 0 1] } ifelse } def
fam /CIEBasedA eq { /DecodeA /RangeA rangeOr 1 sample } { /DecodeABC /RangeABC rangeOr 3 sample } ifelse
/DecodeLMN /RangeLMN rangeOr 3 sample
fam /CIEBasedDEF eq { /DecodeDEF /RangeDEF rangeOr 3 sample } if
fam /CIEBasedDEFG eq { /DecodeDEFG /RangeDEFG rangeOr 4 sample } if
d /Table known {
  /t d /Table get def /k t length 1 sub def
  (SIZES) print 0 1 k 1 sub { t exch get pr } for line
  /bytes { { (BYTES) print { pr } forall line } forall } def
  fam /CIEBasedDEF eq { t k get bytes } { t k get { bytes } forall } ifelse
} if
)PS";

// The record the sampler's lines describe, with the storage it points at.
struct ParsedCSA {
  // The record holds bare pointers into the vectors below. The whole struct must therefore outlive
  // any use of the record, and a copy of it would still point into the original.
  CSARecord record{};
  // One array per decode procedure. The record points straight at the elements, so this vector
  // must not reallocate once parsing has begun.
  std::vector<std::array<double, 256>> samples;
  std::vector<std::vector<uint8_t>> strings;
  // One pointer per table string, in the order read. For three inputs this is the table itself,
  // for four it is cut into rows.
  std::vector<const uint8_t*> pointers;
  std::vector<std::vector<const uint8_t*>> rows;
  std::vector<const uint8_t* const*> rowPointers;
};

// Fills the record line by line, then links the table once all strings are in place. Returns false
// when no family was read, or when a table family lacks the right number of sizes.
bool ParseCSA(const std::string& text, ParsedCSA& out) {
  CSARecord& r = out.record;
  // PostScript lets a CSA leave out these entries, with ranges of 0 to 1 and identity matrices as
  // defaults. They are set first, so a line in the text overrides them and an absent one needs no
  // handling.
  const double unit[8] = {0, 1, 0, 1, 0, 1, 0, 1};
  std::copy(unit, unit + 6, r.rangeABC);
  std::copy(unit, unit + 8, r.rangeDEFG);
  std::copy(unit, unit + 8, r.rangeHIJK);
  std::copy(unit, unit + 6, r.rangeLMN);
  const double id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::copy(id, id + 9, r.matrixABC);
  std::copy(id, id + 9, r.matrixLMN);
  // At most 3 DecodeABC, 3 DecodeLMN and 4 DecodeDEFG curves occur, 10 in total. Reserving 16 thus
  // keeps the arrays in place while the record's pointers to them are being collected.
  out.samples.reserve(16);
  std::istringstream lines(text);
  std::vector<int> sizes;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream in(line);
    std::string key;
    in >> key;
    std::vector<double> v;
    std::string word;
    if (key == "FAMILY") {
      in >> word;
      // Types 3 and 4 are the families with a table, which is what the test for r.type >= 3 after
      // the loop relies on.
      r.type = word == "CIEBasedA" ? 1 : word == "CIEBasedABC" ? 2 : word == "CIEBasedDEF" ? 3 : 4;
      continue;
    }
    // Such a line holds the key, the channel and 256 values. Value i is the procedure's result at
    // lo + i / 255 * (hi - lo) of the channel's range.
    if (key == "DecodeA" || key == "DecodeABC" || key == "DecodeLMN" || key == "DecodeDEF" || key == "DecodeDEFG") {
      int c = 0;
      in >> c;
      out.samples.emplace_back();
      for (int i = 0; i < 256; ++i) in >> out.samples.back()[i];
      CSADecodeProc p{QOR_CSA_DECODE_SAMPLED, out.samples.back().data()};
      // The one-channel DecodeA uses slot 0 of the ABC curves, just as RangeA and MatrixA below
      // use the first places of their ABC counterparts.
      if (key == "DecodeLMN") r.decodeLMN[c] = p;
      else if (key == "DecodeA" || key == "DecodeABC") r.decodeABC[c] = p;
      else r.decodeDEFG[c] = p;
      continue;
    }
    for (double x; in >> x;) v.push_back(x);
    // Copies as many numbers as the line holds. A MatrixA of three numbers replaces the first
    // three of matrixABC and leaves the others at their defaults.
    if (key == "RangeA" || key == "RangeABC") std::copy(v.begin(), v.end(), r.rangeABC);
    else if (key == "RangeDEF" || key == "RangeDEFG") std::copy(v.begin(), v.end(), r.rangeDEFG);
    else if (key == "RangeHIJK") std::copy(v.begin(), v.end(), r.rangeHIJK);
    else if (key == "RangeLMN") std::copy(v.begin(), v.end(), r.rangeLMN);
    else if (key == "MatrixA" || key == "MatrixABC") std::copy(v.begin(), v.end(), r.matrixABC);
    else if (key == "MatrixLMN") std::copy(v.begin(), v.end(), r.matrixLMN);
    else if (key == "WhitePoint") std::copy(v.begin(), v.end(), r.whitePoint);
    else if (key == "SIZES") for (double x : v) sizes.push_back(int(x));
    else if (key == "BYTES") out.strings.emplace_back(v.begin(), v.end());
  }
  if (r.type >= 3) {
    if (sizes.size() != (r.type == 3 ? 3u : 4u)) return false;
    for (size_t d = 0; d < sizes.size(); ++d) r.tableSize[d] = sizes[d];
    for (auto& s : out.strings) out.pointers.push_back(s.data());
    if (r.type == 3) {
      r.tableDEF = out.pointers.data();
    } else {
      // Strings come with the second index running fastest, so each row takes sizes[1] of them.
      // With sizes starting 2, 3, row 0 gets strings 0 to 2 and row 1 gets 3 to 5.
      for (int i = 0; i < sizes[0]; ++i)
        out.rows.emplace_back(out.pointers.begin() + long(i) * sizes[1], out.pointers.begin() + long(i + 1) * sizes[1]);
      for (auto& row : out.rows) out.rowPointers.push_back(row.data());
      r.tableDEFG = out.rowPointers.data();
    }
  }
  return r.type != 0;
}

}  // namespace

// A CSA read back into a host's record makes a profile that converts like the original.
TEST(GhostscriptCSA, ProfilesFromWrittenCSAsConvertLikeTheOriginals) {
  if (!HaveGhostscript()) GTEST_SKIP() << "Ghostscript is not installed";
  HostEngine e;
  const Case cases[] = {{"/usr/share/color/icc/ghostscript/srgb.icc", 3, 1},
                        {"/usr/share/color/icc/colord/AdobeRGB1998.icc", 3, 1},
                        {"/usr/share/color/icc/ghostscript/sgray.icc", 1, 1},
                        {"/usr/share/color/icc/ghostscript/default_cmyk.icc", 4, 1}};
  for (const Case& c : cases) {
    if (!std::filesystem::exists(c.path)) continue;
    SCOPED_TRACE(c.path);
    const std::vector<uint8_t> bytes = ReadFile(c.path);
    QORRef<QORProfile> p(MakeRAMMemoryProfile(e.engine, bytes.data(), uint32_t(bytes.size())));
    const std::string csa = Text([&](QOROutputBuffer& o) { WriteCSAPostScript(p.Get(), 1, o); });
    TempDir dir("qor_gs");
    std::string sampled;
    // The sampler starts with the array that the CSA text leaves on the operand stack, so it has
    // to follow that text directly.
    ASSERT_EQ(RunGhostscript(dir, "%!PS\n" + csa + kCSASampler, "nullpage", 1, 1, &sampled), 0) << sampled.substr(0, 2000);
    ParsedCSA parsed;
    ASSERT_TRUE(ParseCSA(sampled, parsed)) << sampled.substr(0, 2000);
    parsed.record.tablePrecision = 2;  // the host asks for 16-bit lut tags
    QORProfileRef made = nullptr;
    ASSERT_EQ(MakeCalCSA(e.engine, &made, &parsed.record, 1, nullptr), 0u);
    // The handle is first read as a QORPooled pointer, so that the static_cast down to QORProfile
    // can adjust the address where the base class requires it.
    QORRef<QORProfile> fromCSA(static_cast<QORProfile*>(reinterpret_cast<QORPooled*>(made)));
    std::vector<uint8_t> mine(fromCSA->Size());
    fromCSA->ReadData(0, fromCSA->Size(), mine.data());

    Closer lcms;
    cmsHPROFILE a = lcms.Profile(cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size())));
    cmsHPROFILE b = lcms.Profile(cmsOpenProfileFromMem(mine.data(), cmsUInt32Number(mine.size())));
    cmsHPROFILE lab = lcms.Profile(cmsCreateLab4Profile(nullptr));
    ASSERT_NE(b, nullptr);
    // This format names no colour space, so Little CMS accepts it for any profile with that many
    // channels and applies no ink scaling. BYTES_SH(0) with the float flag means doubles.
    const cmsUInt32Number format = FLOAT_SH(1) | CHANNELS_SH(c.channels) | BYTES_SH(0);
    const cmsUInt32Number formatA = c.channels == 1 ? TYPE_GRAY_DBL : c.channels == 3 ? TYPE_RGB_DBL : TYPE_CMYK_DBL;
    cmsHTRANSFORM ta = lcms.Transform(cmsCreateTransform(a, formatA, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0));
    cmsHTRANSFORM tb = lcms.Transform(cmsCreateTransform(b, format, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0));
    ASSERT_NE(ta, nullptr);
    ASSERT_NE(tb, nullptr);
    // Gives 5^4 = 625, 9^3 = 729 or 64 colours. Nothing is rendered here, so the grids can be
    // denser than in the rendering test.
    const int steps = c.channels == 4 ? 5 : (c.channels == 3 ? 9 : 64);
    const int total = int(std::pow(steps, c.channels));
    double worst = 0;
    for (int i = 0; i < total; ++i) {
      double v[4], va[4];
      // The same digits of i give both inputs. The new profile's format takes 0 to 1 for any
      // channel count, while the original's CMYK format wants 0 to 100.
      for (uint32_t d = 0, rest = uint32_t(i); d < c.channels; ++d, rest /= uint32_t(steps)) {
        v[d] = (rest % uint32_t(steps)) / double(steps - 1);
        va[d] = v[d] * (c.channels == 4 ? 100 : 1);
      }
      cmsCIELab la, lb;
      cmsDoTransform(ta, va, &la, 1);
      cmsDoTransform(tb, v, &lb, 1);
      worst = std::max(worst, cmsCIE2000DeltaE(&la, &lb, 1, 1, 1));
    }
    EXPECT_LE(worst, c.bound);
  }
}
