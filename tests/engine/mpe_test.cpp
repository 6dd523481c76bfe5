// Multi-process element tags (D2Bx, B2Dx) as step chains: compared with Little CMS's
// evaluation of the same tags (XYZ and Lab connection spaces), the element rules, and
// malformed bytes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "icc_builder.h"
#include "lcms_fixtures.h"
#include "tag_steps_support.h"

#include "transform/engine/matrix_step.h"
#include "transform/engine/mpe_elements.h"
#include "transform/engine/table_steps.h"

namespace {

constexpr uint32_t kXYZ = FourCC("XYZ ");
constexpr uint32_t kRGB = FourCC("RGB ");

// Builds the step chain of one tag. The header's spaces become input and output in the order the
// direction asks for, and the last two arguments flag which end is the connection space and needs
// its encoding converted. A smaller size makes the tag look cut short; the minimum with the real
// size keeps the argument from reaching past it.
StepChainPtr MpeSteps(QORProfile* p, uint32_t sig, bool pcsToDevice, uint32_t size = UINT32_MAX) {
  const ProfileHeaderRecord& h = p->Header();
  const uint32_t in = pcsToDevice ? h.pcs : h.colorSpace, out = pcsToDevice ? h.colorSpace : h.pcs;
  return MakeMPETagSteps(p, p->TagOffset(sig), std::min(size, p->TagSize(sig)), in, out, pcsToDevice ? 1 : 0,
                         pcsToDevice ? 0 : 1);
}

#if defined(QOR_HAVE_LCMS2)

// Compares a D2Bx (device in) or B2Dx (PCS in) tag with Little CMS on a grid. PCS outputs
// give a Delta E 2000, device outputs a difference in fractions of the range.
double CompareMpe(QORProfile* p, cmsHPROFILE h, uint32_t sig, bool pcsToDevice) {
  const uint32_t pcs = p->Header().pcs;
  const std::vector<double> device = GridPixels(3, 11);
  // Both sides start from the same grid. Device values are used as they are, but connection-space
  // values are coded differently, so B2Dx inputs are rewritten separately for each side.
  std::vector<double> engineIn = device, lcmsIn = device;
  const size_t pixels = device.size() / 3;
  if (pcsToDevice) {
    for (size_t i = 0; i < pixels; ++i) {
      double* e = &engineIn[i * 3];
      double* l = &lcmsIn[i * 3];
      if (pcs == kXYZ) {
        for (int c = 0; c < 3; ++c) e[c] *= kEngineXYZ;  // XYZ 0..1
      } else {
        // The grid value becomes real Lab, with a* and b* running from -128 to 127. The engine
        // gets it in its own encoding and Little CMS gets the Lab numbers themselves.
        const double lab[3] = {100 * l[0], 255 * l[1] - 128, 255 * l[2] - 128};
        LabToEngineLab(lab, e);
        std::copy(lab, lab + 3, l);
      }
    }
  }
  StepChainPtr chain = MpeSteps(p, sig, pcsToDevice);
  const std::vector<double> ours = RunChainPixels(chain.get(), engineIn, 3, 3);
  const std::vector<double> theirs = LcmsEvalTag(h, sig, lcmsIn, 3, 3);
  double worst = 0;
  for (size_t i = 0; i < pixels; ++i) {
    const double* o = &ours[i * 3];
    const double* t = &theirs[i * 3];
    if (pcsToDevice) {
      for (int c = 0; c < 3; ++c) {
        worst = std::max(worst, std::fabs(o[c] - t[c]));
      }
    } else if (pcs == kXYZ) {
      double xa[3], a[3], b[3];
      // The engine's scale is divided out so that both results are plain XYZ; turning them into
      // Lab then gives the colour difference something to work on.
      for (int c = 0; c < 3; ++c) xa[c] = o[c] / kEngineXYZ;
      XYZToLabD50(xa, a);
      XYZToLabD50(t, b);
      worst = std::max(worst, DeltaE2000(a, b));
    } else {
      double a[3];
      EngineLabToLab(o, a);
      worst = std::max(worst, DeltaE2000(a, t));
    }
  }
  return worst;
}

// Frees the pipeline when the scope ends, together with the stages inserted into it. cmsWriteTag
// keeps its own duplicate in the profile, so the two lifetimes are independent.
struct LcmsPipeline {
  cmsPipeline* p;
  ~LcmsPipeline() { cmsPipelineFree(p); }
};

// A display profile with Lab PCS whose D2B0 and B2D0 carry multi-process elements: a curve
// set (a square above 0), a float table to Lab (grays exactly neutral), and back a
// matrix from Lab and a curve set.
std::vector<uint8_t> LabMpeProfile() {
  cmsHPROFILE h = cmsCreateProfilePlaceholder(nullptr);
  cmsSetProfileVersion(h, 4.3);
  cmsSetDeviceClass(h, cmsSigDisplayClass);
  cmsSetColorSpace(h, cmsSigRgbData);
  cmsSetPCS(h, cmsSigLabData);
  cmsWriteTag(h, cmsSigMediaWhitePointTag, cmsD50_XYZ());

  // Segment type 6 is (a x + b)^g + c with the parameters in the order g, a, b, c. The zero
  // initialisation leaves b and c at 0, and a as well in the first segment, which makes that one
  // the constant 0. In the second, g = 2 and a = 1 give x squared.
  cmsCurveSegment seg[2] = {};
  // Below 0 a constant 0: Little CMS gives c for a negative base even with an integer power.
  seg[0].x0 = -1e22f, seg[0].x1 = 0.0f, seg[0].Type = 6, seg[0].Params[0] = 1;
  seg[1].x0 = 0.0f, seg[1].x1 = 1e22f, seg[1].Type = 6, seg[1].Params[0] = 2.0, seg[1].Params[1] = 1;
  cmsToneCurve* c = cmsBuildSegmentedToneCurve(nullptr, 2, seg);
  cmsToneCurve* curves[3] = {c, c, c};
  LcmsPipeline d2b{cmsPipelineAlloc(nullptr, 3, 3)};
  cmsPipelineInsertStage(d2b.p, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, curves));
  // Nine points per axis with no values yet; the sampler below fills them in. Equal inputs give a*
  // = b* = 0 there, because both are differences of channels.
  cmsStage* clut = cmsStageAllocCLutFloat(nullptr, 9, 3, 3, nullptr);
  cmsStageSampleCLutFloat(
      clut,
      [](const cmsFloat32Number in[], cmsFloat32Number out[], void*) -> int {
        out[0] = 100.0f * (in[0] + in[1] + in[2]) / 3.0f;
        out[1] = 60.0f * (in[0] - in[1]);
        out[2] = 60.0f * (in[1] - in[2]);
        return 1;
      },
      nullptr, 0);
  cmsPipelineInsertStage(d2b.p, cmsAT_END, clut);
  cmsWriteTag(h, cmsSigDToB0Tag, d2b.p);

  const double m[9] = {0.01, 1.0 / 60, 0, 0.01, 0, 0, 0.01, 0, -1.0 / 60};
  const double off[3] = {0, 0, 0};
  LcmsPipeline b2d{cmsPipelineAlloc(nullptr, 3, 3)};
  cmsPipelineInsertStage(b2d.p, cmsAT_END, cmsStageAllocMatrix(nullptr, 3, 3, m, off));
  // The same squaring curves again and not their inverse, so B2D0 does not undo D2B0. That is
  // enough for comparing two evaluations of one tag.
  cmsPipelineInsertStage(b2d.p, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, curves));
  cmsWriteTag(h, cmsSigBToD0Tag, b2d.p);
  // The curve stages hold duplicates, so the single curve behind the three pointers is freed once,
  // after its last use.
  cmsFreeToneCurve(c);

  cmsUInt32Number size = 0;
  // With no buffer the call just reports the size needed; the second call writes the bytes.
  cmsSaveProfileToMem(h, nullptr, &size);
  std::vector<uint8_t> bytes(size);
  cmsSaveProfileToMem(h, bytes.data(), &size);
  cmsCloseProfile(h);
  return bytes;
}

TEST(MultiProcessElements, MatchLittleCMSOnXYZAndLabProfiles) {
  StepEngine engine;
  // The tags as Little CMS writes them: element sizes 8 bytes short of their contents.
  const TempDir scratch("qor_mpe");
  const std::vector<uint8_t> xyzBytes = ReadFileBytes(WriteFixtureProfile(FixtureKind::kMpeRgbXYZ, scratch.Path()));
  const std::vector<uint8_t> labBytes = LabMpeProfile();
  struct Case {
    const char* name;
    // A reference, so the two profile buffers have to outlive the table.
    const std::vector<uint8_t>& bytes;
    uint32_t sig;
    bool pcsToDevice;
    double bound;
  };
  const Case cases[] = {
      {"XYZ D2B0", xyzBytes, FourCC("D2B0"), false, 0.05},
      {"XYZ B2D0", xyzBytes, FourCC("B2D0"), true, 0.005},
      {"Lab D2B0", labBytes, FourCC("D2B0"), false, 0.05},
      {"Lab B2D0", labBytes, FourCC("B2D0"), true, 0.005},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProfileHandle profile(engine, c.bytes);
    LcmsProfile lcms(c.bytes);
    double worst = 0;
    // worst is assigned only if the comparison runs to its end, so an engine error must stop the
    // test here; otherwise the initial 0 would pass the bound.
    ASSERT_EQ(CodeOf([&] { worst = CompareMpe(profile.Get(), lcms.Get(), c.sig, c.pcsToDevice); }), 0u);
    std::printf("  %s: max %s %.5f\n", c.name, c.pcsToDevice ? "device difference" : "dE2000", worst);
    EXPECT_LT(worst, c.bound);
  }
}

// Grays stay neutral through Lab elements in both directions: the elements see a* = b* = 0
// exactly for the engine's neutral 0.5 (a 255-based scale would move them by half a unit).
TEST(MultiProcessElements, LabNeutralsStayNeutral) {
  StepEngine engine;
  const std::vector<uint8_t> bytes = LabMpeProfile();
  ProfileHandle profile(engine, bytes);
  LcmsProfile lcms(bytes);
  StepChainPtr d2b = MpeSteps(profile.Get(), FourCC("D2B0"), false);
  StepChainPtr b2d = MpeSteps(profile.Get(), FourCC("B2D0"), true);
  for (double g : {0.0, 0.2, 0.5, 0.8, 1.0}) {
    SCOPED_TRACE(g);
    const auto lab = RunChainPixels(d2b.get(), {g, g, g}, 3, 3);
    const auto theirs = LcmsEvalTag(lcms.Get(), FourCC("D2B0"), {g, g, g}, 3, 3);
    // Checks the reference first: the engine's 0.5 means something only if the tag itself gives
    // neutral grays.
    EXPECT_NEAR(theirs[1], 0.0, 1e-5);
    EXPECT_NEAR(lab[1], 0.5, 1e-6);
    EXPECT_NEAR(lab[2], 0.5, 1e-6);
    EXPECT_NEAR(lab[0], theirs[0] / 100.0, 1e-5);
    // Back: an engine neutral of lightness L gives equal device values.
    const auto rgb = RunChainPixels(b2d.get(), {lab[0], 0.5, 0.5}, 3, 3);
    EXPECT_NEAR(rgb[0], rgb[1], 1e-6);
    EXPECT_NEAR(rgb[2], rgb[1], 1e-6);
  }
}

#endif  // QOR_HAVE_LCMS2

// --- Hand-made tags ---

void PutF32(IccBytes& b, size_t o, float v) {
  // The bit pattern is copied unchanged and stored high byte first, so 1.0f, which is 0x3F800000,
  // becomes 3F 80 00 00.
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  PutBE32(b, o, bits);
}
void AppendF32(IccBytes& b, float v) { PutF32(b, b.size(), v); }
// The append helpers write at b.size() and rely on the Put functions to grow the buffer.
void Append32(IccBytes& b, uint32_t v) { PutBE32(b, b.size(), v); }
void Append16(IccBytes& b, uint16_t v) { PutBE16(b, b.size(), v); }

// The 12 bytes the element kinds here share: type, reserved word, and the input and output counts.
IccBytes ElementHead(const char* type, uint16_t inputs, uint16_t outputs) {
  IccBytes e;
  Append32(e, Sig(type));
  Append32(e, 0);
  Append16(e, inputs);
  Append16(e, outputs);
  return e;
}

// The values are the coefficients row by row, one row per output, followed by one offset per
// output: 12 for 3 x 3 and 16 for 3 inputs and 4 outputs. The count is not checked, so a caller
// has to get it right.
IccBytes Matf(uint16_t inputs, uint16_t outputs, const std::vector<float>& values) {
  IccBytes e = ElementHead("matf", inputs, outputs);
  for (float v : values) AppendF32(e, v);
  return e;
}

// The head is followed by 16 grid bytes, zero for inputs that do not exist, and then g^inputs x
// outputs floats. For 3, 3 and 2 that is 24 floats and 12 + 16 + 96 = 124 bytes. value receives
// the flat float index, not the node.
IccBytes ClutElement(uint16_t inputs, uint16_t outputs, uint8_t g, const std::function<float(size_t)>& value) {
  IccBytes e = ElementHead("clut", inputs, outputs);
  for (int i = 0; i < 16; ++i) e.push_back(i < inputs ? g : 0);
  size_t n = outputs;
  for (int i = 0; i < inputs; ++i) n *= g;
  for (size_t i = 0; i < n; ++i) AppendF32(e, value(i));
  return e;
}

struct Segment {
  IccBytes bytes;
};
// Writes whatever parameters it is given, four for type 0 and five for types 1 and 2 in these
// tests, and so can also build segments the parser must refuse.
Segment Parf(uint16_t type, const std::vector<float>& p) {
  Segment s;
  Append32(s.bytes, Sig("parf"));
  Append32(s.bytes, 0);
  Append16(s.bytes, type);
  Append16(s.bytes, 0);
  for (float v : p) AppendF32(s.bytes, v);
  return s;
}
Segment Samf(const std::vector<float>& samples) {
  Segment s;
  Append32(s.bytes, Sig("samf"));
  Append32(s.bytes, 0);
  Append32(s.bytes, uint32_t(samples.size()));
  for (float v : samples) AppendF32(s.bytes, v);
  return s;
}
// A sampled segment that claims count samples and holds none.
Segment SamfCount(uint32_t count) {
  Segment s = Samf({});
  PutBE32(s.bytes, 8, count);
  return s;
}
// The breakpoints lie between the segments, so n segments go with n - 1 of them. Nothing here
// enforces that or their order.
IccBytes Curf(const std::vector<float>& breakpoints, const std::vector<Segment>& segments) {
  IccBytes c;
  Append32(c, Sig("curf"));
  Append32(c, 0);
  Append16(c, uint16_t(segments.size()));
  Append16(c, 0);
  for (float b : breakpoints) AppendF32(c, b);
  for (const Segment& s : segments) c.insert(c.end(), s.bytes.begin(), s.bytes.end());
  return c;
}
// A curve set with the same curve on every channel.
IccBytes Cvst(uint16_t channels, const IccBytes& curve) {
  IccBytes e = ElementHead("cvst", channels, channels);
  // Curve data starts after the 12-byte head and one 8-byte offset and size pair per channel, at
  // 36 for three channels. Offsets count from the start of the element, and each channel points to
  // its own copy.
  const uint32_t first = 12 + 8u * channels;
  for (uint16_t c = 0; c < channels; ++c) {
    Append32(e, first + c * uint32_t(curve.size()));
    Append32(e, uint32_t(curve.size()));
  }
  for (uint16_t c = 0; c < channels; ++c) e.insert(e.end(), curve.begin(), curve.end());
  return e;
}

IccBytes Mpet(uint16_t inputs, uint16_t outputs, const std::vector<IccBytes>& elements) {
  IccBytes t;
  Append32(t, Sig("mpet"));
  Append32(t, 0);
  Append16(t, inputs);
  Append16(t, outputs);
  Append32(t, uint32_t(elements.size()));
  // The position table follows the 16-byte head with 8 bytes per element, so a single element
  // starts at 24. Its offset field is at byte 16 and its size at byte 20, which later tests
  // overwrite.
  uint32_t at = 16 + 8 * uint32_t(elements.size());
  for (const IccBytes& e : elements) {
    Append32(t, at);
    Append32(t, uint32_t(e.size()));
    at += uint32_t(e.size());
  }
  for (const IccBytes& e : elements) t.insert(t.end(), e.begin(), e.end());
  return t;
}

IccBytes MpeProfile(const IccBytes& tag, const char* sig, const char* cls = "mntr", const char* space = "RGB ",
                    const char* pcs = "XYZ ") {
  return IccBuilder().Version(0x04300000).DeviceClass(cls).ColorSpace(space).PCS(pcs).Tag(sig, tag).Build();
}

// In 'matf' order: nine coefficients, then three offsets at the end, not one offset closing each
// row.
const std::vector<float> kIdentity3x3 = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

// Device side in and out: a link, so that no PCS conversions join the chain.
StepChainPtr LinkSteps(QORProfile* p, uint32_t in, uint32_t out) {
  return MakeMPETagSteps(p, p->TagOffset(FourCC("D2B0")), p->TagSize(FourCC("D2B0")), in, out, 0, 0);
}

TEST(MultiProcessElements, MatrixElements) {
  StepEngine engine;
  // 3x3: one 3x4 matrix step evaluated in float without clamping.
  {
    ProfileHandle p(engine, MpeProfile(Mpet(3, 3, {Matf(3, 3, {2, 0, 0, 0, 1, 0, 0, 0, 1, 0.5f, 0, -1})}), "D2B0",
                                       "link", "RGB ", "RGB "));
    StepChainPtr chain = LinkSteps(p.Get(), kRGB, kRGB);
    ASSERT_NE(StepAs<ICCStep3by4Matrix>(chain.get()), nullptr);
    EXPECT_EQ(chain->Next(), nullptr);
    EXPECT_EQ(chain->Record().kind, uint32_t(kStepMatrixOffset));
    const auto out = RunChainPixels(chain.get(), {0.75, 0.5, 0.25}, 3, 3);
    // 2 x 0.75 + 0.5 = 2 and 0.25 - 1 = -0.75. Both lie outside 0..1, so a clamp anywhere in the
    // chain would show.
    EXPECT_FLOAT_EQ(out[0], 2.0f);
    EXPECT_FLOAT_EQ(out[2], -0.75f);
  }
  // 3 in, 4 out: a general matrix step.
  {
    // Three identity rows, a fourth row that adds the inputs up, and four zero offsets. The last
    // output is therefore 0.1 + 0.2 + 0.3.
    std::vector<float> m = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0};
    ProfileHandle p(engine, MpeProfile(Mpet(3, 4, {Matf(3, 4, m)}), "D2B0", "link", "RGB ", "CMYK"));
    StepChainPtr chain = LinkSteps(p.Get(), kRGB, FourCC("CMYK"));
    ASSERT_NE(StepAs<ICCStepQxPMatrix>(chain.get()), nullptr);
    const auto out = RunChainPixels(chain.get(), {0.1f, 0.2f, 0.3f}, 3, 4);
    EXPECT_NEAR(out[3], 0.6, 1e-6);
  }
}

TEST(MultiProcessElements, SegmentedCurves) {
  StepEngine engine;
  auto run = [&](const IccBytes& curve, float x) {
    ProfileHandle p(engine, MpeProfile(Mpet(3, 3, {Cvst(3, curve)}), "D2B0", "link", "RGB ", "RGB "));
    StepChainPtr chain = LinkSteps(p.Get(), kRGB, kRGB);
    return RunChainPixels(chain.get(), {x, x, x}, 3, 3)[0];
  };
  // Builds the chain without running it, so curves that cannot be evaluated have to be refused at
  // this stage.
  auto code = [&](const IccBytes& curve) {
    ProfileHandle p(engine, MpeProfile(Mpet(3, 3, {Cvst(3, curve)}), "D2B0", "link", "RGB ", "RGB "));
    return CodeOf([&] { LinkSteps(p.Get(), kRGB, kRGB); });
  };
  // A power over the whole line needs an integer exponent.
  EXPECT_EQ(code(Curf({}, {Parf(0, {2.2f, 1, 0, 0})})), QOR_ERR_BPRO);
  EXPECT_NEAR(run(Curf({}, {Parf(0, {2.0f, 1, 0, 0})}), 0.5f), 0.25, 1e-6);
  // A sampled middle segment starts from the segment before at the shared breakpoint.
  const IccBytes sampled =
      Curf({0.0f, 1.0f}, {Parf(0, {1, 1, 0, 0.25f}), Samf({0.5f, 1.0f}), Parf(0, {1, 1, 0, 0})});
  // Two samples divide the stretch from 0 to 1 into two steps and sit at 0.5 and 1. The value at 0
  // is not stored: it is 0 + 0.25 from the first formula. An input of 0.25 lies halfway, at (0.25
  // + 0.5) / 2.
  EXPECT_NEAR(run(sampled, 0.25f), 0.375, 1e-6);  // between 0.25 (from the first) and 0.5
  // Outside the samples the formulas hold without clamping: -1 + 0.25 on the left and x itself on
  // the right.
  EXPECT_NEAR(run(sampled, -1.0f), -0.75, 1e-6);
  EXPECT_NEAR(run(sampled, 2.0f), 2.0, 1e-6);

  struct Bad {
    const char* what;
    IccBytes curve;
  };
  // The sample count 0x3FFFFFFF is 0xFFFFFFFC bytes, and adding the 12-byte segment head in 32
  // bits would wrap to 8, so a size check must not rely on such a sum. The last entry raises -2 to
  // the power 0.5 whatever the input is.
  const Bad bad[] = {
      {"unordered breakpoints", Curf({0.5f, 0.5f}, {Parf(0, {1, 1, 0, 0}), Parf(0, {1, 1, 0, 0}), Parf(0, {1, 1, 0, 0})})},
      {"sampled first segment", Curf({0.0f}, {Samf({0.5f}), Parf(0, {1, 1, 0, 0})})},
      {"sampled last segment", Curf({0.0f}, {Parf(0, {1, 1, 0, 0}), Samf({0.5f})})},
      {"function type 3", Curf({}, {Parf(3, {1, 1, 0, 0, 0})})},
      {"segment type", Curf({}, {Segment{RawTag("parx", IccBytes(16, 0))}})},
      {"no segments", Curf({}, {})},
      {"samples past the end", Curf({0.0f, 1.0f}, {Parf(0, {1, 1, 0, 0}), SamfCount(0x3FFFFFFF), Parf(0, {1, 1, 0, 0})})},
      {"log of a negative", Curf({}, {Parf(1, {1, 1, -1, 0, 0})})},
      {"negative base with a fraction", Curf({}, {Parf(2, {1, -2, 0, 0.5f, 0})})},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.what);
    EXPECT_EQ(code(b.curve), QOR_ERR_BPRO);
  }
}

TEST(MultiProcessElements, TableElements) {
  StepEngine engine;
  auto ramp = [](size_t i) { return float(i % 7) / 7.0f; };
  auto code = [&](const IccBytes& tag, const char* space, const char* pcs) {
    ProfileHandle p(engine, MpeProfile(tag, "D2B0", "link", space, pcs));
    return CodeOf([&] {
      LinkSteps(p.Get(), p->Header().colorSpace, p->Header().pcs);
    });
  };
  // The intact table has to pass, so that the failures below come from the one thing each of them
  // changes.
  EXPECT_EQ(code(Mpet(3, 3, {ClutElement(3, 3, 2, ramp)}), "RGB ", "RGB "), 0u);
  // Five table inputs get an error code of their own, apart from the QOR_ERR_BPRO of the malformed
  // tables.
  EXPECT_EQ(code(Mpet(5, 3, {ClutElement(5, 3, 2, ramp)}), "5CLR", "RGB "), QOR_ERR_UPRO);
  // Fewer than two points on an axis leaves no cell to interpolate in.
  EXPECT_EQ(code(Mpet(3, 3, {ClutElement(3, 3, 1, ramp)}), "RGB ", "RGB "), QOR_ERR_BPRO);
  EXPECT_EQ(code(Mpet(3, 3, {ClutElement(3, 3, 0, ramp)}), "RGB ", "RGB "), QOR_ERR_BPRO);
  IccBytes shortTable = ClutElement(3, 3, 2, ramp);
  shortTable.resize(shortTable.size() - 4);
  EXPECT_EQ(code(Mpet(3, 3, {shortTable}), "RGB ", "RGB "), QOR_ERR_BPRO);

  // A table of 2 points per input interpolates its corners.
  ProfileHandle p(engine, MpeProfile(Mpet(3, 3, {ClutElement(3, 3, 2, [](size_t i) {
                                                    // The first input varies slowest, so it is the top
                                                    // bit of the node number. Output 0 reads that bit,
                                                    // and node 6 = 110 in binary holds 1, 1, 0. The
                                                    // corners reproduce their own coordinates, and
                                                    // interpolation must return the input.
                                                    const size_t node = i / 3, out = i % 3;
                                                    return float((node >> (2 - out)) & 1);
                                                  })}),
                                     "D2B0", "link", "RGB ", "RGB "));
  StepChainPtr chain = LinkSteps(p.Get(), kRGB, kRGB);
  ASSERT_NE(StepAs<ICCStepMDTable>(chain.get()), nullptr);
  const auto out = RunChainPixels(chain.get(), {0.25, 0.5, 0.75}, 3, 3);
  EXPECT_NEAR(out[0], 0.25, 1e-6);
  EXPECT_NEAR(out[2], 0.75, 1e-6);
}

// A 'matf' or 'clut' element's stored size is what its contents need or 8 bytes less (as
// Little CMS writes it), and either way its data must lie inside the tag.
TEST(MultiProcessElements, ElementSizes) {
  StepEngine engine;
  auto ramp = [](size_t i) { return float(i % 5) / 5.0f; };
  const IccBytes elements[] = {Matf(3, 3, kIdentity3x3), ClutElement(3, 3, 2, ramp)};
  for (const IccBytes& element : elements) {
    SCOPED_TRACE(element[0] == 'm' ? "matf" : "clut");
    // sizeChange alters the size stored for the element, while cut removes real bytes from the end
    // of the tag. Separating the two shows that the parser checks the stored number as well as the
    // data present.
    auto code = [&](int64_t sizeChange, size_t cut) {
      IccBytes tag = Mpet(3, 3, {element});
      tag.resize(tag.size() - cut);
      PutBE32(tag, 20, uint32_t(int64_t(element.size()) + sizeChange));
      ProfileHandle p(engine, MpeProfile(tag, "D2B0", "link", "RGB ", "RGB "));
      return CodeOf([&] { LinkSteps(p.Get(), kRGB, kRGB); });
    };
    // The 3x3 'matf' takes 12 + 48 = 60 bytes, so stored sizes of 60 and 52 are accepted and
    // others such as 56 or 64 are not.
    EXPECT_EQ(code(0, 0), 0u) << "exact";
    EXPECT_EQ(code(-8, 0), 0u) << "without type and reserved words";
    for (int64_t change : {-4, -12, -16, 4, 8})
      EXPECT_EQ(code(change, 0), QOR_ERR_BPRO) << "size changed by " << change;
    // The stored 52 would fit the shortened tag, but the contents still need 60 bytes.
    EXPECT_EQ(code(-8, 8), QOR_ERR_BPRO) << "8 bytes short and cut to that size";
    EXPECT_EQ(code(0, 4), QOR_ERR_BPRO) << "exact size past the tag's end";
  }
}

TEST(MultiProcessElements, TagStructure) {
  StepEngine engine;
  const IccBytes m33 = Matf(3, 3, kIdentity3x3);
  auto code = [&](const IccBytes& tag) {
    ProfileHandle p(engine, MpeProfile(tag, "D2B0", "link", "RGB ", "RGB "));
    return CodeOf([&] { LinkSteps(p.Get(), kRGB, kRGB); });
  };
  EXPECT_EQ(code(Mpet(3, 3, {m33, m33})), 0u);
  EXPECT_EQ(code(Mpet(3, 3, {})), QOR_ERR_BPRO);
  EXPECT_EQ(code(Mpet(4, 3, {m33})), QOR_ERR_BPRO);  // the tag disagrees with the space
  // Three outputs into a four-input element.
  EXPECT_EQ(code(Mpet(3, 3, {m33, Matf(4, 3, std::vector<float>(15, 0))})), QOR_ERR_BPRO);
  EXPECT_EQ(code(Mpet(3, 3, {Matf(3, 4, std::vector<float>(16, 0))})), QOR_ERR_BPRO);  // last outputs
  EXPECT_EQ(code(Mpet(3, 3, {ElementHead("bACS", 3, 3)})), QOR_ERR_BPRO);
  IccBytes wrongSize = m33;
  wrongSize.resize(wrongSize.size() - 4);
  EXPECT_EQ(code(Mpet(3, 3, {wrongSize})), QOR_ERR_BPRO);
  IccBytes farOffset = Mpet(3, 3, {m33});
  // Adding the element's 60 bytes gives 0x8000003B, which is negative as a signed 32-bit number;
  // the range check must refuse it all the same.
  PutBE32(farOffset, 16, 0x7FFFFFFF);
  EXPECT_EQ(code(farOffset), QOR_ERR_BPRO);
  IccBytes wrongType = Mpet(3, 3, {m33});
  PutBE32(wrongType, 0, Sig("mpeT"));
  EXPECT_EQ(code(wrongType), QOR_ERR_BPRO);
}

// The connection-space conversions around the elements.
TEST(MultiProcessElements, PCSEncodings) {
  StepEngine engine;
  // With an identity matrix as the one element, the outputs show the conversions alone.
  const IccBytes identity = Mpet(3, 3, {Matf(3, 3, kIdentity3x3)});
  // Lab in: L x 100; a* = 256 v - 128, so a = 0.25 reaches the elements as -64.
  {
    ProfileHandle p(engine, MpeProfile(identity, "B2D0", "mntr", "RGB ", "Lab "));
    StepChainPtr chain = MpeSteps(p.Get(), FourCC("B2D0"), true);
    const auto out = RunChainPixels(chain.get(), {0.5, 0.25, 0.5}, 3, 3);
    EXPECT_NEAR(out[0], 50.0, 1e-4);
    EXPECT_NEAR(out[1], -64.0, 1e-4);
    EXPECT_NEAR(out[2], 0.0, 1e-4);
    // Values past the ends continue the line.
    const auto wide = RunChainPixels(chain.get(), {1.2, -0.25, 1.5}, 3, 3);
    EXPECT_NEAR(wide[0], 120.0, 1e-3);
    EXPECT_NEAR(wide[1], -192.0, 1e-3);
    EXPECT_NEAR(wide[2], 256.0, 1e-3);
  }
  // Lab out: L / 100, (a* + 128) / 256.
  {
    ProfileHandle p(engine, MpeProfile(identity, "D2B0", "mntr", "RGB ", "Lab "));
    StepChainPtr chain = MpeSteps(p.Get(), FourCC("D2B0"), false);
    const auto out = RunChainPixels(chain.get(), {50.0, -64.0, 0.0}, 3, 3);
    EXPECT_NEAR(out[0], 0.5, 1e-6);
    EXPECT_NEAR(out[1], 0.25, 1e-6);
    EXPECT_NEAR(out[2], 0.5, 1e-6);
  }
  // XYZ: 1.0 (the white) is 32768/65535 in the engine.
  {
    ProfileHandle p(engine, MpeProfile(identity, "D2B0"));
    StepChainPtr chain = MpeSteps(p.Get(), FourCC("D2B0"), false);
    const auto out = RunChainPixels(chain.get(), {1.0, 0.5, 1.5}, 3, 3);
    EXPECT_NEAR(out[0], kEngineXYZ, 1e-6);
    EXPECT_NEAR(out[1], 0.5 * kEngineXYZ, 1e-6);
    EXPECT_NEAR(out[2], 1.5 * kEngineXYZ, 1e-5);
  }
}

#if defined(QOR_HAVE_LCMS2)
// The fixture's tags cut short and with bytes overwritten: a chain or an engine error, and
// nothing the sanitizers object to.
TEST(MultiProcessElements, CutAndDamagedTagsFailCleanly) {
  StepEngine engine;
  const TempDir scratch("qor_mpe_damaged");
  const std::vector<uint8_t> bytes = ReadFileBytes(WriteFixtureProfile(FixtureKind::kMpeRgbXYZ, scratch.Path()));
  ProfileHandle profile(engine, bytes);
  int failures = 0;
  for (uint32_t sig : {FourCC("D2B0"), FourCC("B2D0")}) {
    const bool pcsToDevice = sig == FourCC("B2D0");
    const uint32_t size = profile->TagSize(sig), offset = profile->TagOffset(sig);
    // Tries about 200 lengths from 0 up to just below the full size; the lower limit of 1 keeps
    // the loop moving for tags shorter than 200 bytes.
    for (uint32_t cut = 0; cut < size; cut += std::max<uint32_t>(1, size / 200)) {
      const uint32_t code = CodeOf([&] { MpeSteps(profile.Get(), sig, pcsToDevice, cut); });
      EXPECT_TRUE(code == 0 || code == QOR_ERR_BPRO) << SigName(code);
      failures += code != 0;
    }
    // Starts behind the signature and the reserved word, so that the damage falls on counts,
    // positions and contents.
    for (uint32_t at = 8; at < std::min<uint32_t>(size, 400); ++at) {
      for (uint8_t value : {uint8_t(0x00), uint8_t(0xFF), uint8_t(0x41)}) {
        // A fresh copy for each try, so exactly one byte is overwritten at a time.
        std::vector<uint8_t> damaged = bytes;
        damaged[offset + at] = value;
        ProfileHandle p(engine, damaged);
        const uint32_t code = CodeOf([&] { MpeSteps(p.Get(), sig, pcsToDevice); });
        // QOR_ERR_UPRO is accepted here as well, the code the five-input table gets above.
        EXPECT_TRUE(code == 0 || code == QOR_ERR_BPRO || code == QOR_ERR_UPRO) << SigName(code);
      }
    }
  }
  // Counts failures of the shortened tags alone. Without this bound the loops would also pass if a
  // cut were never noticed.
  EXPECT_GT(failures, 100);
}
#endif

}  // namespace
