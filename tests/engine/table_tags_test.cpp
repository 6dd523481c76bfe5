// Table-based transform tags (lut8, lut16, lutAtoB, lutBtoA) as step chains: compared with
// Little CMS's evaluation of the same tags, the Lab encoding probes, and malformed bytes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "icc/color_spaces.h"
#include "icc/matrix3x4.h"
#include "icc_builder.h"
#include "lcms_fixtures.h"
#include "tag_steps_support.h"
#include "transform/engine/table_1d_makers.h"
#include "transform/engine/table_1d_step.h"
#include "transform/engine/table_steps.h"
#include "transform/engine/table_tags.h"

namespace {

constexpr uint32_t kLab = FourCC("Lab ");
constexpr uint32_t kXYZ = FourCC("XYZ ");

struct Sides {
  uint32_t in, out;
  uint8_t outputSide, inputSide;
};

// Spaces and side flags of a tag, as the profile-to-steps code hands them over.
Sides SidesOf(const ProfileHeaderRecord& h, bool pcsToDevice) {
  if (h.deviceClass == FourCC("link")) return {h.colorSpace, h.pcs, 0, 0};
  if (h.deviceClass == FourCC("abst")) return {h.colorSpace, h.pcs, 1, 1};
  if (pcsToDevice) return {h.pcs, h.colorSpace, 1, 0};
  return {h.colorSpace, h.pcs, 0, 1};
}

StepChainPtr LutSteps(QORProfile* p, uint32_t sig, const Sides& s, uint8_t kprs = 0, uint16_t blackL = 0,
                      uint32_t size = UINT32_MAX) {
  const int32_t* ill = p->Header().illuminant;
  return MakeLutTagSteps(p, p->TagOffset(sig), std::min(size, p->TagSize(sig)), s.in, s.out, ill, s.outputSide,
                         s.inputSide, kprs, 0, blackL);
}

#if defined(QOR_HAVE_LCMS2)

// Lab as the tag type stores it, in fractions of the code range.
void LabFromTag(uint32_t type, const double* v, double lab[3]) {
  if (type == FourCC("mft2")) {
    lab[0] = v[0] * 65535.0 / 65280.0 * 100.0;
    lab[1] = v[1] * 65535.0 / 256.0 - 128.0;
    lab[2] = v[2] * 65535.0 / 256.0 - 128.0;
  } else {
    lab[0] = v[0] * 100.0;
    lab[1] = v[1] * 255.0 - 128.0;
    lab[2] = v[2] * 255.0 - 128.0;
  }
}
void LabToTag(uint32_t type, const double lab[3], double* v) {
  if (type == FourCC("mft2")) {
    v[0] = lab[0] / 100.0 * 65280.0 / 65535.0;
    v[1] = (lab[1] + 128.0) * 256.0 / 65535.0;
    v[2] = (lab[2] + 128.0) * 256.0 / 65535.0;
  } else {
    v[0] = lab[0] / 100.0;
    v[1] = (lab[1] + 128.0) / 255.0;
    v[2] = (lab[2] + 128.0) / 255.0;
  }
}

struct Measured {
  double deltaE = 0;      // PCS outputs
  double deviceDiff = 0;  // device outputs, in fractions of the range
  std::string where;      // the engine input of the largest difference
};

std::string Pixel(const double* v, uint32_t n) {
  std::string s;
  for (uint32_t c = 0; c < n; ++c) s += (c ? " " : "") + std::to_string(v[c]).substr(0, 6);
  return s;
}

// Runs one tag through the engine's chain and Little CMS's pipeline on a grid.
Measured CompareTag(QORProfile* p, cmsHPROFILE h, uint32_t sig, bool pcsToDevice) {
  const Sides s = SidesOf(p->Header(), pcsToDevice);
  const uint32_t type = p->TagType(sig);
  const uint32_t nin = ColorSpaceChannels(s.in), nout = ColorSpaceChannels(s.out);
  const bool pcsIn = s.outputSide != 0, pcsOut = s.inputSide != 0;
  const bool labLink = !pcsIn && s.in == kLab, labLinkOut = !pcsOut && s.out == kLab;

  std::vector<double> engineIn = GridPixels(nin, nin == 4 ? 6 : 9);
  const size_t pixels = engineIn.size() / nin;
  // a* and b* from -128 to 127, the range every tag encoding holds.
  if (s.in == kLab)
    for (size_t i = 0; i < pixels; ++i) engineIn[i * 3 + 1] *= 255.0 / 256.0, engineIn[i * 3 + 2] *= 255.0 / 256.0;
  std::vector<double> lcmsIn = engineIn;
  if (s.in == kLab && !labLink) {
    for (size_t i = 0; i < pixels; ++i) {
      double lab[3];
      EngineLabToLab(&engineIn[i * 3], lab);
      LabToTag(type, lab, &lcmsIn[i * 3]);
    }
  } else if (s.in == kXYZ) {
    for (double& v : engineIn) v *= kEngineXYZ;  // XYZ 0..1: tag encoding equals the engine's
    lcmsIn = engineIn;
  } else if (labLink) {
    // A link reading Lab: the version 4 encoding on both sides.
    for (size_t i = 0; i < pixels; ++i) {
      double lab[3];
      EngineLabToLab(&engineIn[i * 3], lab);
      LabToTag(FourCC("mAB "), lab, &lcmsIn[i * 3]);
    }
  }

  StepChainPtr chain = LutSteps(p, sig, s);
  const std::vector<double> ours = RunChainPixels(chain.get(), engineIn, nin, nout);
  const std::vector<double> theirs = LcmsEvalTag(h, sig, lcmsIn, nin, nout);

  Measured m;
  for (size_t i = 0; i < pixels; ++i) {
    const double* o = &ours[i * nout];
    const double* t = &theirs[i * nout];
    if (s.out == kLab && !labLinkOut) {
      double a[3], b[3];
      EngineLabToLab(o, a);
      LabFromTag(type, t, b);
      if (DeltaE2000(a, b) > m.deltaE) m.where = Pixel(&engineIn[i * nin], nin);
      m.deltaE = std::max(m.deltaE, DeltaE2000(a, b));
    } else if (s.out == kXYZ) {
      double xa[3], xb[3], a[3], b[3];
      for (int c = 0; c < 3; ++c) xa[c] = o[c] / kEngineXYZ, xb[c] = t[c] / kEngineXYZ;
      XYZToLabD50(xa, a);
      XYZToLabD50(xb, b);
      if (DeltaE2000(a, b) > m.deltaE) m.where = Pixel(&engineIn[i * nin], nin);
      m.deltaE = std::max(m.deltaE, DeltaE2000(a, b));
    } else {
      for (uint32_t c = 0; c < nout; ++c) {
        if (std::fabs(o[c] - t[c]) > m.deviceDiff) m.where = Pixel(&engineIn[i * nin], nin);
        m.deviceDiff = std::max(m.deviceDiff, std::fabs(o[c] - t[c]));
      }
    }
  }
  return m;
}

const uint32_t kTableTags[] = {FourCC("A2B0"), FourCC("A2B1"), FourCC("A2B2"),
                               FourCC("B2A0"), FourCC("B2A1"), FourCC("B2A2")};

bool IsTableType(uint32_t t) {
  return t == FourCC("mft1") || t == FourCC("mft2") || t == FourCC("mAB ") || t == FourCC("mBA ");
}

// Every table tag of every fixture against Little CMS's unoptimized pipeline of that tag.
TEST(TableTags, MatchLittleCMSOnFixtureProfiles) {
  StepEngine engine;
  const TempDir scratch("qor_table_tags");
  const std::string& dir = scratch.Path();
  double worstDeltaE = 0, worstDevice = 0;
  int compared = 0;
  for (FixtureKind kind : AllFixtureKinds()) {
    const std::vector<uint8_t> bytes = ReadFileBytes(WriteFixtureProfile(kind, dir));
    ProfileHandle profile(engine, bytes);
    LcmsProfile lcms(bytes);
    ASSERT_NE(lcms.Get(), nullptr);
    for (uint32_t sig : kTableTags) {
      if (profile->TagOffset(sig) == 0 || !IsTableType(profile->TagType(sig))) continue;
      SCOPED_TRACE(std::string(FixtureKindName(kind)) + " " + SigName(sig));
      const bool pcsToDevice = (sig >> 24) == 'B';
      Measured m;
      ASSERT_EQ(CodeOf([&] { m = CompareTag(profile.Get(), lcms.Get(), sig, pcsToDevice); }), 0u);
      std::printf("  %-16s %s %s: max dE2000 %.4f, max device difference %.5f (at %s)\n", FixtureKindName(kind),
                  SigName(sig).c_str(), SigName(profile->TagType(sig)).c_str(), m.deltaE, m.deviceDiff,
                  m.where.c_str());
      worstDeltaE = std::max(worstDeltaE, m.deltaE);
      worstDevice = std::max(worstDevice, m.deviceDiff);
      // lut8 curves are smoothed (a moving average over 17 entries), which Little CMS does not
      // do: in the steep first cells of these tables that moves dark colours by up to 1.1.
      EXPECT_LT(m.deltaE, profile->TagType(sig) == FourCC("mft1") ? 1.1 : 0.5);
      EXPECT_LT(m.deviceDiff, 0.02);
      ++compared;
    }
  }
  std::printf("table tags compared: %d, max dE2000 %.4f, max device difference %.5f\n", compared, worstDeltaE,
              worstDevice);
  EXPECT_GE(compared, 20);
}

#endif  // QOR_HAVE_LCMS2

// --- Hand-made tags ---

void Put16(IccBytes& b, size_t o, uint16_t v) { PutBE16(b, o, v); }
void Put32(IccBytes& b, size_t o, uint32_t v) { PutBE32(b, o, v); }

// lut16: the input table of channel c maps x to in[c](x); grid of g points; identity output
// tables; the CLUT from node(values of the inputs in [0, 1]) -> outputs.
IccBytes Lut16Tag(uint32_t inputs, uint32_t outputs, uint32_t g, uint32_t nIn,
                  const std::function<double(uint32_t, double)>& in,
                  const std::function<void(const double*, double*)>& node) {
  IccBytes t(52, 0);
  Put32(t, 0, FourCC("mft2"));
  t[8] = uint8_t(inputs);
  t[9] = uint8_t(outputs);
  t[10] = uint8_t(g);
  for (int i = 0; i < 3; ++i) Put32(t, 12 + 16 * size_t(i), 0x10000);  // identity matrix
  Put16(t, 48, uint16_t(nIn));
  Put16(t, 50, 2);
  for (uint32_t c = 0; c < inputs; ++c)
    for (uint32_t i = 0; i < nIn; ++i)
      Put16(t, t.size(), uint16_t(std::lround(std::clamp(in(c, double(i) / (nIn - 1)), 0.0, 1.0) * 65535)));
  size_t nodes = 1;
  for (uint32_t c = 0; c < inputs; ++c) nodes *= g;
  for (size_t n = 0; n < nodes; ++n) {
    double x[16], y[16];
    size_t k = n;
    for (uint32_t c = inputs; c-- > 0;) {
      x[c] = double(k % g) / (g - 1);
      k /= g;
    }
    node(x, y);
    for (uint32_t o = 0; o < outputs; ++o)
      Put16(t, t.size(), uint16_t(std::lround(std::clamp(y[o], 0.0, 1.0) * 65535)));
  }
  for (uint32_t o = 0; o < outputs; ++o) {
    Put16(t, t.size(), 0);
    Put16(t, t.size(), 65535);
  }
  return t;
}

double Identity(uint32_t, double x) { return x; }

IccBytes PrinterProfile(const IccBytes& tag, const char* sig, const char* space = "RGB ",
                        const char* pcs = "Lab ", const char* cls = "prtr") {
  return IccBuilder()
      .Version(0x02100000)
      .DeviceClass(cls)
      .ColorSpace(space)
      .PCS(pcs)
      .HeaderU32(68, 0xF6D6)
      .HeaderU32(72, 0x10000)
      .HeaderU32(76, 0xD32D)
      .Tag(sig, tag)
      .Build();
}

const Sides kLabToRGB{kLab, FourCC("RGB "), 1, 0};

double EntryAtOne(const ICCEngineStep* s) { return As1DTable(s)->GetEntry(2048); }

// The L probe: a lut16 B2A0 whose input table stretches 0xFF00 to 0xFFFF was built for the
// legacy encoding and gets L x 65280/65535 in front; one with identity tables does not.
TEST(TableTags, Lut16LabInputProbesTheLightnessEncoding) {
  StepEngine engine;
  auto labNode = [](const double* x, double* y) { y[0] = x[0], y[1] = x[1], y[2] = x[2]; };
  auto legacyL = [](uint32_t c, double x) { return c == 0 ? x * 65535.0 / 65280.0 : x; };
  {
    ProfileHandle p(engine, PrinterProfile(Lut16Tag(3, 3, 17, 256, legacyL, labNode), "B2A0"));
    StepChainPtr chain = LutSteps(p.Get(), FourCC("B2A0"), kLabToRGB);
    const auto* first = As1DTable(chain.get());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Channel(), 0u);
    EXPECT_NEAR(EntryAtOne(chain.get()), 65280.0 / 65535.0, 1e-6);
    // Engine L* 100 reaches the top of the table.
    const auto out = RunChainPixels(chain.get(), {1.0, 0.5, 0.5}, 3, 3);
    EXPECT_NEAR(out[0], 1.0, 2e-4);
  }
  {
    ProfileHandle p(engine, PrinterProfile(Lut16Tag(3, 3, 17, 256, Identity, labNode), "B2A0"));
    StepChainPtr chain = LutSteps(p.Get(), FourCC("B2A0"), kLabToRGB);
    // Neither an L scale nor an a/b scale: the first step is the input table of channel 0,
    // and the neutral lands on a node.
    for (const ICCEngineStep* s = chain.get(); s != nullptr && s->Kind() != ICCStepKind::kMDTable; s = s->Next()) {
      const auto* t = As1DTable(s);
      ASSERT_NE(t, nullptr);
      EXPECT_NEAR(t->GetEntry(2048), 1.0, 1e-6) << "channel " << t->Channel();
    }
  }
}

// The a/b probe and neutral snapping: a neutral 0.3 node from every candidate gets the
// default factor in front; one 0.1 node beside a node is snapped onto it before the table.
TEST(TableTags, Lut16LabInputNeutralFactorAndSnapping) {
  StepEngine engine;
  auto labNode = [](const double* x, double* y) { y[0] = x[0], y[1] = x[1], y[2] = x[2]; };
  for (const double nodes : {0.3, 0.1}) {
    SCOPED_TRACE(nodes);
    const bool snapped = nodes < 0.25;
    const double shift = nodes / 32.0;  // how far the a/b input tables move the neutral
    auto in = [shift](uint32_t ch, double x) { return ch == 0 ? x * 65535.0 / 65280.0 : x + shift; };
    ProfileHandle p(engine, PrinterProfile(Lut16Tag(3, 3, 33, 256, in, labNode), "B2A0"));
    StepChainPtr chain = LutSteps(p.Get(), FourCC("B2A0"), kLabToRGB);
    std::vector<const ICCEngineStep*> steps;
    for (const ICCEngineStep* s = chain.get(); s != nullptr; s = s->Next()) steps.push_back(s);
    ASSERT_GE(steps.size(), 6u);
    size_t table = 0;
    while (table < steps.size() && steps[table]->Kind() != ICCStepKind::kMDTable) ++table;
    ASSERT_LT(table, steps.size());
    const auto out = RunChainPixels(chain.get(), {0.5, 0.5, 0.5}, 3, 3);
    if (snapped) {
      // L scale in front; a and b scaled by 16/16.1 right before the table, so the neutral
      // meets the table on node 16.
      EXPECT_NEAR(EntryAtOne(steps[0]), 65280.0 / 65535.0, 1e-6);
      EXPECT_EQ(As1DTable(steps[table - 2])->Channel(), 1u);
      EXPECT_EQ(As1DTable(steps[table - 1])->Channel(), 2u);
      EXPECT_NEAR(EntryAtOne(steps[table - 1]), 16.0 / 16.1, 2e-4);
      EXPECT_NEAR(out[1], 0.5, 1e-4);
      EXPECT_NEAR(out[2], 0.5, 1e-4);
    } else {
      // a and b x 65536/65535 in front of the L scale; no snap.
      EXPECT_EQ(As1DTable(steps[0])->Channel(), 1u);
      EXPECT_NEAR(EntryAtOne(steps[0]), 65536.0 / 65535.0, 1e-6);
      EXPECT_EQ(As1DTable(steps[1])->Channel(), 2u);
      EXPECT_NEAR(EntryAtOne(steps[1]), 65536.0 / 65535.0, 1e-6);
      EXPECT_NEAR(EntryAtOne(steps[2]), 65280.0 / 65535.0, 1e-6);
      EXPECT_EQ(As1DTable(steps[table - 1])->Channel(), 2u);  // the last input table
      EXPECT_NEAR(out[1], 0.5 + shift, 2e-4);
    }
  }
}

// lutAtoB / lutBtoA built by hand: element offsets, curves, matrix, CLUT.
struct AtoB {
  uint32_t type = FourCC("mAB ");
  uint8_t inputs = 3, outputs = 3;
  IccBytes bCurves, matrix, mCurves, clut, aCurves;

  IccBytes Build() const {
    IccBytes t(32, 0);
    Put32(t, 0, type);
    t[8] = inputs;
    t[9] = outputs;
    const IccBytes* parts[5] = {&bCurves, &matrix, &mCurves, &clut, &aCurves};
    for (int i = 0; i < 5; ++i) {
      if (parts[i]->empty()) continue;
      while (t.size() % 4) t.push_back(0);
      Put32(t, 12 + 4 * size_t(i), uint32_t(t.size()));
      t.insert(t.end(), parts[i]->begin(), parts[i]->end());
    }
    return t;
  }
};

IccBytes Curv(std::vector<uint16_t> entries) {
  IccBytes c(12, 0);
  Put32(c, 0, FourCC("curv"));
  Put32(c, 8, uint32_t(entries.size()));
  for (uint16_t e : entries) Put16(c, c.size(), e);
  return c;
}

// Curves one after another, each padded to 4 bytes.
IccBytes CurveSet(const std::vector<IccBytes>& curves) {
  IccBytes s;
  for (const IccBytes& c : curves) {
    s.insert(s.end(), c.begin(), c.end());
    while (s.size() % 4) s.push_back(0);
  }
  return s;
}

IccBytes Clut(uint32_t inputs, uint32_t outputs, uint8_t g, uint8_t precision) {
  IccBytes c(20, 0);
  for (uint32_t i = 0; i < inputs; ++i) c[i] = g;
  c[16] = precision;
  size_t values = outputs;
  for (uint32_t i = 0; i < inputs; ++i) values *= g;
  c.resize(20 + values * precision, 0x80);
  return c;
}

IccBytes LinkProfile(const IccBytes& tag, const char* space, const char* pcs) {
  return IccBuilder().Version(0x04300000).DeviceClass("link").ColorSpace(space).PCS(pcs).Tag("A2B0", tag).Build();
}

const Sides kLinkRGBToRGB{FourCC("RGB "), FourCC("RGB "), 0, 0};
const Sides kLinkRGBToCMYK{FourCC("RGB "), FourCC("CMYK"), 0, 0};

TEST(TableTags, LutAtoBElements) {
  StepEngine engine;
  // Without a CLUT, inputs = outputs: B curves only. The first curve ('curv' of 1 entry, 14
  // bytes) is followed by the next one 16 bytes on.
  AtoB curvesOnly;
  curvesOnly.bCurves = CurveSet({Curv({0x0200}), Curv({}), Curv({0, 65535})});
  {
    ProfileHandle p(engine, LinkProfile(curvesOnly.Build(), "RGB ", "RGB "));
    StepChainPtr chain;
    ASSERT_EQ(CodeOf([&] { chain = LutSteps(p.Get(), FourCC("A2B0"), kLinkRGBToRGB); }), 0u);
    const auto out = RunChainPixels(chain.get(), {0.5, 0.25, 0.75}, 3, 3);
    EXPECT_NEAR(out[0], 0.25, 1e-3);  // gamma 2
    EXPECT_NEAR(out[1], 0.25, 1e-4);
    EXPECT_NEAR(out[2], 0.75, 1e-4);
  }
  // The same into CMYK without a CLUT is unusable.
  AtoB mismatch = curvesOnly;
  mismatch.outputs = 4;
  mismatch.bCurves = CurveSet({Curv({}), Curv({}), Curv({}), Curv({})});
  {
    ProfileHandle p(engine, LinkProfile(mismatch.Build(), "RGB ", "CMYK"));
    EXPECT_EQ(CodeOf([&] { LutSteps(p.Get(), FourCC("A2B0"), kLinkRGBToCMYK); }), QOR_ERR_BPRO);
  }
  // A matrix on four outputs is unusable ('bPro', no read of a fourth row).
  AtoB matrix4 = mismatch;
  matrix4.clut = Clut(3, 4, 2, 2);
  matrix4.matrix = IccBytes(48, 0);
  matrix4.mCurves = CurveSet({Curv({}), Curv({}), Curv({}), Curv({})});
  {
    ProfileHandle p(engine, LinkProfile(matrix4.Build(), "RGB ", "CMYK"));
    EXPECT_EQ(CodeOf([&] { LutSteps(p.Get(), FourCC("A2B0"), kLinkRGBToCMYK); }), QOR_ERR_BPRO);
  }
  // Without the matrix the same tag is fine.
  matrix4.matrix.clear();
  {
    ProfileHandle p(engine, LinkProfile(matrix4.Build(), "RGB ", "CMYK"));
    EXPECT_EQ(CodeOf([&] { LutSteps(p.Get(), FourCC("A2B0"), kLinkRGBToCMYK); }), 0u);
  }
}

// A lutBtoA reading XYZ: its matrix is fitted so that the PCS white maps to device white
// when it is 0.05 % off, and left as read 0.2 % off.
TEST(TableTags, LutBtoAMatrixFittedToTheWhite) {
  StepEngine engine;
  const int32_t ill[3] = {0xF6D6, 0x10000, 0xD32D};
  const double w[3] = {ill[0] / 131070.0, ill[1] / 131070.0, ill[2] / 131070.0};
  for (const double off : {0.0005, 0.002}) {
    SCOPED_TRACE(off);
    // Device to PCS: rows that sum to the white times (1 + off); the tag holds the inverse.
    const double shares[3][3] = {{0.45, 0.35, 0.2}, {0.22, 0.72, 0.06}, {0.02, 0.1, 0.88}};
    double m[12] = {};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) m[4 * r + c] = shares[r][c] * w[r] * (1 + off);
    ASSERT_TRUE(InvertMatrix3x4(m));
    AtoB tag;
    tag.type = FourCC("mBA ");
    tag.bCurves = CurveSet({Curv({}), Curv({}), Curv({})});
    tag.matrix = IccBytes(48, 0);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) Put32(tag.matrix, 4 * size_t(3 * r + c), uint32_t(int32_t(std::lround(m[4 * r + c] * 65536))));
    ProfileHandle p(engine, PrinterProfile(tag.Build(), "B2A0", "RGB ", "XYZ "));
    StepChainPtr chain = LutSteps(p.Get(), FourCC("B2A0"), Sides{kXYZ, FourCC("RGB "), 1, 0});
    const auto out = RunChainPixels(chain.get(), {w[0], w[1], w[2]}, 3, 3);
    const double expected = off < 0.001 ? 1.0 : 1.0 / (1 + off);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(out[size_t(c)], expected, 1e-4) << c;
  }
}

// A lut8 curve is the table of its 256 samples smoothed with radius 8 in 3 passes.
TEST(TableTags, Lut8CurvesAreSmoothedWithRadius8) {
  StepEngine engine;
  IccBytes curve(256);
  for (int i = 0; i < 256; ++i) curve[i] = uint8_t(i == 128 ? 200 : (i == 60 ? 40 : i));
  const IccBytes bytes = IccBuilder().Tag("zzzz", RawTag("zzzz", curve)).Build();
  ProfileHandle p(engine, bytes);
  StepChainPtr step = MakeLut8CurveStep(p.Get(), p->TagOffset(FourCC("zzzz")) + 8, 256, 0, 0);
  auto* read = StepAs<ICCStepSmall1DTable>(step.get());
  ASSERT_NE(read, nullptr);
  uint16_t samples[256];
  for (int i = 0; i < 256; ++i) samples[i] = uint16_t(curve[i] * 257);
  std::unique_ptr<ICCStep1DTable> made(MakeSmallTableFromCurve(engine, 0, 256, samples, false, true));
  auto* expected = StepAs<ICCStepSmall1DTable>(made.get());
  ASSERT_NE(expected, nullptr);
  SmoothSmallTable(*expected, 8, 3);
  for (uint32_t i = 0; i <= 2048; ++i) ASSERT_EQ(read->GetEntryFixed(i), expected->GetEntryFixed(i)) << i;
}

// A one-input table (gray) is a copy into every output and one curve per output.
TEST(TableTags, OneInputTableIsCopyAndCurves) {
  StepEngine engine;
  auto node = [](const double* x, double* y) { y[0] = x[0], y[1] = 0.25 + 0.5 * x[0], y[2] = 1 - x[0]; };
  const IccBytes tag = Lut16Tag(1, 3, 5, 2, Identity, node);
  const IccBytes bytes = IccBuilder()
                             .Version(0x02100000)
                             .DeviceClass("mntr")
                             .ColorSpace("GRAY")
                             .PCS("XYZ ")
                             .Tag("A2B0", tag)
                             .Build();
  ProfileHandle p(engine, bytes);
  StepChainPtr chain = LutSteps(p.Get(), FourCC("A2B0"), Sides{FourCC("GRAY"), kXYZ, 0, 1});
  ASSERT_NE(chain, nullptr);
  const ICCEngineStep* copy = chain->Next();  // after the input curve
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Kind(), ICCStepKind::k1toNCopy);
  for (const ICCEngineStep* s = copy->Next(); s != nullptr; s = s->Next())
    EXPECT_NE(s->Kind(), ICCStepKind::kMDTable);
  const auto out = RunChainPixels(chain.get(), {0.5}, 1, 3);
  EXPECT_NEAR(out[0], 0.5, 1e-3);
  EXPECT_NEAR(out[1], 0.5, 1e-3);
  EXPECT_NEAR(out[2], 0.5, 1e-3);
}

// 'kprs' with a CMYK -> Lab lut16: the whole last K layer becomes L = 0.99 x black L, a =
// b = 0x8000; a lut8 of the same content is left alone.
TEST(TableTags, BlackPreservationSetsTheSolidKLayer) {
  StepEngine engine;
  auto node = [](const double* x, double* y) {
    y[0] = (1 - 0.6 * x[3]) * (1 - 0.3 * x[0]);
    y[1] = 0.5 + 0.1 * x[0];
    y[2] = 0.5 - 0.1 * x[1];
  };
  const IccBytes tag = Lut16Tag(4, 3, 3, 2, Identity, node);
  ProfileHandle p(engine, PrinterProfile(tag, "A2B0", "CMYK"));
  const Sides cmykToLab{FourCC("CMYK"), kLab, 0, 1};
  const uint16_t blackL = 0x1000;
  StepChainPtr chain = LutSteps(p.Get(), FourCC("A2B0"), cmykToLab, 1, blackL);
  const ICCStepMDTable* table = nullptr;
  for (ICCEngineStep* s = chain.get(); s != nullptr; s = s->Next())
    if (auto* t = StepAs<ICCStepMDTable>(s)) table = t;
  ASSERT_NE(table, nullptr);
  const uint16_t* e = const_cast<ICCStepMDTable*>(table)->Entries16();
  const uint16_t l = uint16_t(std::trunc(blackL * 0.99 * 65535.0 / 32768.0 + 0.5));
  for (uint32_t node = 0; node < 81; ++node) {
    const bool solidK = node % 3 == 2;
    if (solidK) {
      EXPECT_EQ(e[node * 3], l) << node;
      EXPECT_EQ(e[node * 3 + 1], 0x8000);
      EXPECT_EQ(e[node * 3 + 2], 0x8000);
    } else {
      EXPECT_NE(e[node * 3], l) << node;
    }
  }
  // Without 'kprs' the table is as stored.
  StepChainPtr plain = LutSteps(p.Get(), FourCC("A2B0"), cmykToLab, 0, blackL);
  for (ICCEngineStep* s = plain.get(); s != nullptr; s = s->Next())
    if (auto* t = StepAs<ICCStepMDTable>(s)) {
      EXPECT_NE(t->Entries16()[2 * 3], l);
    }
}

// The same solid-K rule would write Lab values into an XYZ table: tables to XYZ are left as
// stored.
TEST(TableTags, BlackPreservationLeavesXYZTablesAlone) {
  StepEngine engine;
  auto node = [](const double* x, double* y) { y[0] = y[1] = y[2] = 0.45 * (1 - 0.9 * x[3]); };
  ProfileHandle p(engine, PrinterProfile(Lut16Tag(4, 3, 3, 2, Identity, node), "A2B0", "CMYK", "XYZ "));
  StepChainPtr chain = LutSteps(p.Get(), FourCC("A2B0"), Sides{FourCC("CMYK"), kXYZ, 0, 1}, 1, 0x1000);
  for (ICCEngineStep* s = chain.get(); s != nullptr; s = s->Next())
    if (auto* t = StepAs<ICCStepMDTable>(s)) {
      EXPECT_EQ(t->Entries16()[2 * 3 + 1], uint16_t(std::lround(0.45 * 0.1 * 65535)));
    }
}

// Tables made from values and by sampling another table.
TEST(TableTags, UniformAndResampledTables) {
  StepEngine engine;
  // A 2-point RGB identity: node (i, j, k) holds the corner.
  std::vector<uint16_t> corners;
  for (int n = 0; n < 8; ++n)
    for (int c = 0; c < 3; ++c) corners.push_back(((n >> (2 - c)) & 1) ? 65535 : 0);
  std::unique_ptr<ICCStepMDTable> identity(
      MakeUniformMDTableStep(engine, corners.data(), corners.size(), 2, FourCC("RGB "), FourCC("RGB ")));
  EXPECT_TRUE(identity->IsIdentity());
  EXPECT_EQ(CodeOf([&] {
              delete MakeUniformMDTableStep(engine, corners.data(), corners.size() - 1, 2, FourCC("RGB "),
                                            FourCC("RGB "));
            }),
            QOR_ERR_PARM);

  std::unique_ptr<ICCStepMDTable> five(ResampleMDTableStep(engine, *identity, 5));
  EXPECT_EQ(five->Parameters().gridPoints[2], 5u);
  const uint16_t* e = five->Entries16();
  // Node (1, 2, 3) of 5 points.
  const size_t node = (1 * 5 + 2) * 5 + 3;
  EXPECT_NEAR(e[node * 3 + 0], 65535 / 4.0, 1);
  EXPECT_NEAR(e[node * 3 + 1], 65535 / 2.0, 1);
  EXPECT_NEAR(e[node * 3 + 2], 65535 * 3 / 4.0, 1);
  // One point per input samples the origin (no division by zero); none gives an empty table.
  std::unique_ptr<ICCStepMDTable> one(ResampleMDTableStep(engine, *identity, 1));
  EXPECT_EQ(one->Entries16()[0], 0);
  std::unique_ptr<ICCStepMDTable> none(ResampleMDTableStep(engine, *identity, 0));
  EXPECT_EQ(MDTableGridCount(*none), 0u);
}

// Raw bytes that are not a usable tag: 'bPro', never a read outside the tag.
TEST(TableTags, MalformedTagsAreBadProfile) {
  StepEngine engine;
  auto node = [](const double* x, double* y) { y[0] = x[0], y[1] = x[1], y[2] = x[2]; };
  const IccBytes good = Lut16Tag(3, 3, 2, 2, Identity, node);
  AtoB atob;
  atob.aCurves = CurveSet({Curv({}), Curv({}), Curv({})});
  atob.clut = Clut(3, 3, 2, 2);
  atob.bCurves = atob.aCurves;
  const IccBytes goodAtoB = atob.Build();
  const size_t clutAt = GetBE32(goodAtoB, 24);

  struct Case {
    const char* what;
    IccBytes tag;
    std::function<void(IccBytes&)> damage;
  };
  const std::vector<Case> cases = {
      {"unknown type", good, [](IccBytes& t) { Put32(t, 0, FourCC("mft3")); }},
      {"input channels", good, [](IccBytes& t) { t[8] = 4; }},
      {"output channels", good, [](IccBytes& t) { t[9] = 1; }},
      {"one grid point", good, [](IccBytes& t) { t[10] = 1; }},
      {"input tables past the end", good, [](IccBytes& t) { Put16(t, 48, 60000); }},
      {"output tables past the end", good, [](IccBytes& t) { Put16(t, 50, 60000); }},
      {"grid past the end", good, [](IccBytes& t) { t[10] = 255; }},
      {"cut CLUT", good, [](IccBytes& t) { t.resize(52 + 12 + 10); }},
      {"AtoB CLUT offset past the end", goodAtoB, [](IccBytes& t) { Put32(t, 24, 0xFFFFFFF0u); }},
      {"AtoB curve offset past the end", goodAtoB, [](IccBytes& t) { Put32(t, 28, uint32_t(t.size()) + 4); }},
      {"AtoB matrix offset past the end", goodAtoB, [](IccBytes& t) { Put32(t, 16, uint32_t(t.size()) - 8); }},
      {"AtoB precision 3", goodAtoB, [clutAt](IccBytes& t) { t[clutAt + 16] = 3; }},
      {"AtoB zero grid points", goodAtoB, [clutAt](IccBytes& t) { t[clutAt + 1] = 0; }},
      {"AtoB grid past the end", goodAtoB, [clutAt](IccBytes& t) { t[clutAt + 2] = 255; }},
      {"AtoB curve type", goodAtoB, [](IccBytes& t) { Put32(t, GetBE32(t, 28), FourCC("curx")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IccBytes tag = c.tag;
    c.damage(tag);
    ProfileHandle p(engine, PrinterProfile(tag, "B2A0"));
    EXPECT_EQ(CodeOf([&] { LutSteps(p.Get(), FourCC("B2A0"), kLabToRGB); }), QOR_ERR_BPRO);
  }
}

#if defined(QOR_HAVE_LCMS2)
// Every table tag of the fixtures cut short at many lengths, and with bytes overwritten:
// either a chain or a QORException, and nothing the sanitizers object to.
TEST(TableTags, CutAndDamagedFixtureTagsFailCleanly) {
  StepEngine engine;
  const TempDir scratch("qor_table_tags_damaged");
  const std::string& dir = scratch.Path();
  int failures = 0;
  for (FixtureKind kind : AllFixtureKinds()) {
    const std::vector<uint8_t> bytes = ReadFileBytes(WriteFixtureProfile(kind, dir));
    ProfileHandle profile(engine, bytes);
    for (uint32_t sig : kTableTags) {
      if (profile->TagOffset(sig) == 0 || !IsTableType(profile->TagType(sig))) continue;
      const Sides s = SidesOf(profile->Header(), (sig >> 24) == 'B');
      const uint32_t size = profile->TagSize(sig);
      for (uint32_t cut = 0; cut < size; cut += std::max<uint32_t>(1, size / 97)) {
        const uint32_t code = CodeOf([&] { LutSteps(profile.Get(), sig, s, 0, 0, cut); });
        EXPECT_TRUE(code == 0 || code == QOR_ERR_BPRO) << SigName(code);
        failures += code != 0;
      }
      // Overwritten words in the head and element offsets.
      const uint32_t offset = profile->TagOffset(sig);
      for (uint32_t at = 8; at < std::min<uint32_t>(size, 64); at += 1) {
        for (uint8_t value : {uint8_t(0x00), uint8_t(0xFF)}) {
          std::vector<uint8_t> damaged = bytes;
          damaged[offset + at] = value;
          ProfileHandle p(engine, damaged);
          const uint32_t code = CodeOf([&] { LutSteps(p.Get(), sig, s); });
          EXPECT_TRUE(code == 0 || code == QOR_ERR_BPRO || code == QOR_ERR_UPRO) << SigName(code);
        }
      }
    }
  }
  EXPECT_GT(failures, 100);
}
#endif

}  // namespace
