// The engine transform builder: sharing of equal live transforms and the key fields that keep
// different requests apart, the adaptors chosen between two profiles, the gray to K-only
// chain, malformed profiles and refused memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "icc_builder.h"
#include "lcms_fixtures.h"
#include "qor/fourcc.h"
#include "qor/packing.h"
#include "runtime/qor_globals.h"
#include "tag_steps_support.h"
#include "temp_dir.h"
#include "transform/engine/engine_builder.h"
#include "transform/engine/engine_transform.h"
#include "transform/engine/profile_steps.h"
#include "transform/composite_transforms.h"
#include "transform/qor_transform.h"

namespace {

// One reference to a transform, released at the end of the scope.
using TransformRef = std::unique_ptr<QORTransform, void (*)(QORTransform*)>;
// Takes over the reference the caller already owns instead of adding one, so a TransformRef going
// out of scope gives back exactly one. ReferenceCount therefore equals the number of live holders
// in these tests.
TransformRef Hold(QORTransform* t) {
  return TransformRef(t, [](QORTransform* x) {
    if (x != nullptr) x->UnReference();
  });
}

// Builds with a fixed base request, which is intent 1 with rle set unless told otherwise, so two
// calls differ just in what a test passes. The edit is a plain function pointer, so its lambdas
// cannot capture; a test that needs run-time values fills in a request itself.
TransformRef Build(QORProfile* source, QORProfile* destination, uint32_t intentWord = 1,
                   void (*edit)(QOREngineBuildRequest&) = nullptr) {
  QOREngineBuildRequest r;
  r.source = source;
  r.destination = destination;
  r.intentWord = intentWord;
  r.flags.rle = 1;
  // Runs after the defaults are in place, so an edit can undo them. The "RLE" variant relies on
  // this to put rle back to 0.
  if (edit != nullptr) edit(r);
  return Hold(BuildEngineTransform(r));
}

// Walks the engine's linked list of live engine transforms. It counts objects, not references: a
// shared result leaves the number unchanged, and a build that fails halfway must leave it where it
// was.
uint32_t EngineTransformCount(QORGlobals* e) {
  uint32_t n = 0;
  for (QORPooled* p = *e->ListHead(QORObjectList::kEngineTransforms); p != nullptr; p = p->NextOfKind()) ++n;
  return n;
}

// Makes a matrix/TRC profile with s15Fixed16 XYZ values and a u8Fixed8 gamma: 0x10000 is 1.0,
// 0x0100 is gamma 1.0 and 0x01CD about 1.8. The colorants' X and Z scale with the illuminant so
// that their sums stay near the white: by default the X values add up to 63195 against 0xF6D6,
// which is 63190. whiteY changes the media white tag alone, not the header.
IccBytes RGBProfile(int64_t illuminantX = 0xF6D6, int64_t illuminantZ = 0xD32C, uint16_t gamma = 0x0233,
                    const char* cls = "mntr", int32_t whiteY = 0x10000) {
  return IccBuilder()
      .DeviceClass(cls)
      .HeaderU32(68, uint32_t(illuminantX))
      .HeaderU32(76, uint32_t(illuminantZ))
      .Tag("desc", DescTag("Test RGB"))
      .Tag("wtpt", XYZTag(int32_t(illuminantX), whiteY, int32_t(illuminantZ)))
      .Tag("rXYZ", XYZTag(int32_t(0x6FA2 * illuminantX / 0xF6D6), 0x38F5, int32_t(0x0390 * illuminantZ / 0xD32C)))
      .Tag("gXYZ", XYZTag(int32_t(0x6299 * illuminantX / 0xF6D6), 0xB785, int32_t(0x18DA * illuminantZ / 0xD32C)))
      .Tag("bXYZ", XYZTag(int32_t(0x24A0 * illuminantX / 0xF6D6), 0x0F84, int32_t(0xB6CF * illuminantZ / 0xD32C)))
      .Tag("rTRC", CurveGammaTag(gamma))
      .Share("gTRC", "rTRC")
      .Share("bTRC", "rTRC")
      .Build();
}

// fRGB pixels (pad first) through a transform to fRGB.
std::vector<float> ApplyRGB(QORTransform* t, std::vector<float> rgb) {
  const uint32_t n = uint32_t(rgb.size() / 3);
  // An fRGB pixel takes four floats with the pad at index 0, so channel c of pixel i sits at 4 * i
  // + 1 + c. The vectors start zeroed, which gives the pad a defined value.
  std::vector<float> in(4 * n), out(4 * n);
  for (uint32_t i = 0; i < n; ++i)
    for (int c = 0; c < 3; ++c) in[4 * i + 1 + c] = rgb[3 * i + c];
  t->ApplyBuffer(in.data(), out.data(), n, QORPacking_fRGB, QORPacking_fRGB, 0);
  std::vector<float> r(3 * n);
  for (uint32_t i = 0; i < n; ++i)
    for (int c = 0; c < 3; ++c) r[3 * i + c] = out[4 * i + 1 + c];
  return r;
}

}  // namespace

TEST(EngineBuilder, EqualRequestsShareOneTransform) {
  StepEngine e;
  ProfileHandle a(e, RGBProfile());
  ProfileHandle b(e, RGBProfile(0xF6D6, 0xD32C, 0x01CD));
  TransformRef first = Build(a.Get(), b.Get(), 0);
  // Intent 1 reads the same tags: same fingerprints, the same transform.
  TransformRef second = Build(a.Get(), b.Get(), 1);
  EXPECT_EQ(first.get(), second.get());
  // The two references are first and second. This has to be checked before the next build, which
  // finds the same transform and takes a third.
  EXPECT_EQ(first->ReferenceCount(), 2u);
  // Equal black points: the key ignores their values.
  TransformRef blacks = Build(a.Get(), b.Get(), 1, [](QOREngineBuildRequest& r) {
    // Both sides change together, from the default to 0x300, so no black scaling is needed and the
    // earlier transform still fits.
    r.sourceBlackL = r.destinationBlackL = 0x300;
  });
  EXPECT_EQ(blacks.get(), first.get());
  EXPECT_EQ(EngineTransformCount(e), 1u);
}

// Each variant departs from the plain request in one respect and must get a transform of its own,
// distinct from the plain one and from the variants before it. Asking for it a second time must
// find it again, which shows that the difference comes from the key and not from a cache that
// never matches.
TEST(EngineBuilder, RequestsDifferingInAKeyedFieldDoNotShare) {
  StepEngine e;
  ProfileHandle a(e, RGBProfile());
  ProfileHandle b(e, RGBProfile(0xF6D6, 0xD32C, 0x01CD));
  ProfileHandle c(e, RGBProfile(0xF6D6, 0xD32C, 0x0200));
  // Media white unlike the illuminant: absolute colorimetric differs from relative.
  ProfileHandle dim(e, RGBProfile(0xF6D6, 0xD32C, 0x0233, "prtr", 0xF000));
  TransformRef plain = Build(a.Get(), b.Get(), 1);
  struct Variant {
    const char* name;
    QORProfile *source, *destination;
    uint32_t intent;
    void (*edit)(QOREngineBuildRequest&);
  } variants[] = {
      {"kprs", a.Get(), b.Get(), 1, [](QOREngineBuildRequest& r) { r.flags.kprs = 1; }},
      {"gr2k", a.Get(), b.Get(), 1, [](QOREngineBuildRequest& r) { r.flags.gr2k = 1; }},
      {"ovrn", a.Get(), b.Get(), 1, [](QOREngineBuildRequest& r) { r.flags.ovrn = 1; }},
      {"fppf", a.Get(), b.Get(), 1, [](QOREngineBuildRequest& r) { r.flags.fppf = 1; }},
      {"rndr", a.Get(), b.Get(), 1, [](QOREngineBuildRequest& r) { r.flags.rndr = 1; }},
      {"RLE", a.Get(), b.Get(), 1, [](QOREngineBuildRequest& r) { r.flags.rle = 0; }},
      {"black points", a.Get(), b.Get(), 1, [](QOREngineBuildRequest& r) { r.destinationBlackL = 0x400; }},
      {"destination tags", a.Get(), c.Get(), 1, nullptr},
      {"source tags", c.Get(), b.Get(), 1, nullptr},
      {"absolute white", dim.Get(), b.Get(), 3, nullptr},
  };
  // Keeps the earlier variants alive. A released transform could be freed and its address used
  // again, and then comparing pointers would prove nothing; sharing also works among live
  // transforms alone.
  std::vector<TransformRef> held;
  for (const Variant& v : variants) {
    TransformRef t = Build(v.source, v.destination, v.intent, v.edit);
    EXPECT_NE(t.get(), plain.get()) << v.name;
    for (const TransformRef& h : held) EXPECT_NE(t.get(), h.get()) << v.name;
    // The same variant again is shared.
    TransformRef again = Build(v.source, v.destination, v.intent, v.edit);
    EXPECT_EQ(t.get(), again.get()) << v.name;
    // Moving hands over the reference without changing the pointer, so later variants compare
    // against the same object. The second reference in again ends with this pass.
    held.push_back(std::move(t));
  }
  // Black points that differ: both values count.
  TransformRef black1 = Build(a.Get(), b.Get(), 1, [](QOREngineBuildRequest& r) { r.destinationBlackL = 0x500; });
  for (const TransformRef& h : held) EXPECT_NE(black1.get(), h.get());
  // With 'kprs' the source black point shapes the source table even when both are equal.
  TransformRef k1 = Build(a.Get(), b.Get(), 1, [](QOREngineBuildRequest& r) {
    r.flags.kprs = 1;
    r.sourceBlackL = r.destinationBlackL = 0x200;
  });
  TransformRef k2 = Build(a.Get(), b.Get(), 1, [](QOREngineBuildRequest& r) {
    r.flags.kprs = 1;
    r.sourceBlackL = r.destinationBlackL = 0x300;
  });
  // This is the opposite of the plain case, where equal black points of 0x300 share with the
  // default ones. Under kprs the values 0x200 and 0x300 must stay apart although neither request
  // needs black scaling.
  EXPECT_NE(k1.get(), k2.get());
}

// The black-differ flag is part of the key: a request with equal black points (no black
// scaling) never takes a transform built with black scaling, whose values it does not compare.
TEST(EngineBuilder, BlackDifferFlagKeepsScalingApart) {
  StepEngine e;
  ProfileHandle a(e, RGBProfile()), b(e, RGBProfile(0xF6D6, 0xD32C, 0x01CD));
  // Captures the profiles and takes the black points as arguments, which Build's function pointer
  // cannot do, so it fills in the same base request by hand.
  auto withBlacks = [&](uint16_t source, uint16_t destination) {
    QOREngineBuildRequest r;
    r.source = a.Get(), r.destination = b.Get(), r.intentWord = 1, r.flags.rle = 1;
    r.sourceBlackL = source, r.destinationBlackL = destination;
    return Hold(BuildEngineTransform(r));
  };
  // Declarators initialise from left to right, so the scaled transform is already live when the
  // equal request searches for a match. Both have a source black of 0x400; one maps it to 0, the
  // other has nothing to map.
  TransformRef scaled = withBlacks(0x400, 0), equal = withBlacks(0x400, 0x400);
  EXPECT_NE(scaled.get(), equal.get());
  EXPECT_EQ(EngineTransformCount(e), 2u);
}

// The per-side fingerprint covers the header illuminant: two profiles that differ only there
// fit their matrices to different whites and do not share a transform.
TEST(EngineBuilder, FingerprintCoversTheIlluminant) {
  StepEngine e;
  // The finished bytes are patched because passing another illuminantX to RGBProfile would also
  // move the media white and the colorants. Here the header field is the sole difference, so
  // differing fingerprints can come from nothing else.
  IccBytes moved = RGBProfile();
  PutBE32(moved, 68, 0xF6D6 + 0x200);  // X 0.8 % up, inside the white fit's tolerance
  ProfileHandle a(e, RGBProfile()), a2(e, moved);
  ProfileHandle b(e, RGBProfile(0xF6D6, 0xD32C, 0x01CD));
  EXPECT_NE(EngineProfileFingerprint(a.Get(), 0, 1, 0), EngineProfileFingerprint(a2.Get(), 0, 1, 0));
  TransformRef first = Build(a.Get(), b.Get());
  TransformRef second = Build(a2.Get(), b.Get());
  EXPECT_NE(first.get(), second.get());
}

TEST(EngineBuilder, AbsoluteWithMonitorIlluminantIsRelative) {
  StepEngine e;
  // A display profile whose media white Y is below 1.0 takes its illuminant; a destination
  // whose media white is its illuminant: nothing to scale, the relative transform serves.
  ProfileHandle monitor(e, RGBProfile(0xF6D6, 0xD32C, 0x0233, "mntr", 0xF6D6));
  ProfileHandle printer(e, RGBProfile(0xF6D6, 0xD32C, 0x01CD, "prtr"));
  TransformRef relative = Build(monitor.Get(), printer.Get(), 1);
  TransformRef absolute = Build(monitor.Get(), printer.Get(), 3);
  // Getting the same pointer shows that intent 3 added no white scaling step and was keyed like
  // intent 1.
  EXPECT_EQ(relative.get(), absolute.get());
  // The media white Y of 0xE000 is 0.875. With the printer class the profile keeps that white,
  // whereas a display profile with a Y below 1.0 would take its illuminant and leave nothing to
  // scale.
  ProfileHandle dim(e, RGBProfile(0xF6D6, 0xD32C, 0x01CD, "prtr", 0xE000));
  TransformRef toDim = Build(monitor.Get(), dim.Get(), 3);
  // The dim white lowers Y and leaves X and Z at the illuminant, so it is not a neutral darkening.
  // The checks read index 1, green, whose colorant carries the largest share of Y: 0xB785 is about
  // 0.72.
  const std::vector<float> white = ApplyRGB(toDim.get(), {1, 1, 1});
  // The monitor's white is brighter than the dim paper: it clips at full device values.
  EXPECT_NEAR(white[1], 1.0, 1e-3);
  TransformRef relDim = Build(monitor.Get(), dim.Get(), 1);
  const std::vector<float> mid = ApplyRGB(relDim.get(), {0.5f, 0.5f, 0.5f});
  const std::vector<float> midAbs = ApplyRGB(toDim.get(), {0.5f, 0.5f, 0.5f});
  EXPECT_GT(midAbs[1], mid[1] + 0.02) << "absolute keeps the monitor's mid gray as measured";
}

TEST(EngineBuilder, WhiteScalingJoinsDifferentIlluminants) {
  StepEngine e;
  // Gamma 1.0 on both sides makes device values proportional to light, so an error in the white
  // scaling shows directly in the result instead of being bent by a curve. The same holds for the
  // 0.4 gray below.
  ProfileHandle d50(e, RGBProfile(0xF6D6, 0xD32C, 0x0100));
  ProfileHandle d65(e, RGBProfile(int32_t(0.9505 * 65536), int32_t(1.089 * 65536), 0x0100));
  TransformRef t = Build(d65.Get(), d50.Get(), 1);
  // Relative colorimetric: white stays white whatever the illuminants.
  const std::vector<float> white = ApplyRGB(t.get(), {1, 1, 1});
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(white[c], 1.0, 2e-3) << c;
  const std::vector<float> gray = ApplyRGB(t.get(), {0.4f, 0.4f, 0.4f});
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(gray[c], 0.4, 4e-3) << c;
}

TEST(EngineBuilder, BlackScalingMapsBlackToBlack) {
  StepEngine e;
  ProfileHandle a(e, RGBProfile(0xF6D6, 0xD32C, 0x0100));
  // The same profile stands on both sides, so without black scaling the values would come back
  // unchanged and any shift of black is due to the scaling alone.
  TransformRef t = Build(a.Get(), a.Get(), 1, [](QOREngineBuildRequest& r) {
    r.sourceBlackL = 0;
    r.destinationBlackL = 0x800;  // L* 6.25
  });
  // 0x800 is 2048 of 32768, or L* 6.25. Below L* 8 the Lab formula is linear, so Y is 6.25 /
  // 903.3, about 0.0069. That is more than three times the tolerance of 2e-3, so a black left at 0
  // would fail.
  const std::vector<float> black = ApplyRGB(t.get(), {0, 0, 0});
  const std::vector<float> white = ApplyRGB(t.get(), {1, 1, 1});
  // Linear RGB of the destination black: Y = Y(L* 6.25) on every channel.
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(black[c], 6.25 / 903.2962962962963, 2e-3) << c;
    EXPECT_NEAR(white[c], 1.0, 2e-3) << c;
  }
}

TEST(EngineBuilder, SidesAndRefusals) {
  StepEngine e;
  ProfileHandle rgb(e, RGBProfile());
  // Has a media white but no table to run, so standing alone does not save it: the second refusal
  // below comes from having a destination, the third from the missing A2B0.
  ProfileHandle abst(e, IccBuilder().DeviceClass("abst").ColorSpace("Lab ").PCS("Lab ").Tag("wtpt", XYZTag(1, 2, 3)).Build());
  EXPECT_EQ(CodeOf([&] { Build(rgb.Get(), nullptr); }), QOR_ERR_BPRO) << "a device profile needs a destination";
  EXPECT_EQ(CodeOf([&] { Build(abst.Get(), rgb.Get()); }), QOR_ERR_BPRO) << "an abstract profile stands alone";
  EXPECT_EQ(CodeOf([&] { Build(abst.Get(), nullptr); }), QOR_ERR_BPRO) << "no A2B0";
  EXPECT_EQ(EngineTransformCount(e), 0u) << "failed builds leave nothing behind";
}

#if defined(QOR_HAVE_LCMS2)
TEST(EngineBuilder, FixtureLinksAndGrayToKOnly) {
  if (!LcmsFixturesAvailable()) GTEST_SKIP() << "no Little CMS";
  StepEngine e;
  const TempDir scratch("qor_h11_builder");
  const std::string& dir = scratch.Path();
  ProfileHandle link(e, ReadFileBytes(WriteFixtureProfile(FixtureKind::kDeviceLinkV4, dir)));
  ProfileHandle press(e, ReadFileBytes(WriteFixtureProfile(FixtureKind::kCmykPress, dir)));
  ProfileHandle gray(e, ReadFileBytes(WriteFixtureProfile(FixtureKind::kGrayV2, dir)));

  // A device link holds both device spaces itself, so it is built without a destination. The
  // spaces checked next come from the one profile.
  TransformRef l = Build(link.Get(), nullptr, 0);
  EXPECT_EQ(l->SourceSpace(), FourCC("RGB "));
  EXPECT_EQ(l->DestinationSpace(), FourCC("CMYK"));
  EXPECT_EQ(Build(link.Get(), nullptr, 2).get(), l.get()) << "a link ignores the intent";

  // Gray to CMYK with 'gr2k' prints black ink alone; with absolute colorimetric it uses the
  // destination's table.
  auto inks = [&](QORTransform* t, uint16_t g) {
    // QOR's 16-bit values run from 0 to 32768, and in CMYK the top means no ink. Turning them
    // round gives ink amounts: 32768 becomes 0, 16384 becomes 0.5 and 0 becomes 1. The gray input
    // runs the same way, with 32768 as white.
    uint16_t in = g, out[4] = {};
    t->ApplyBuffer(&in, out, 1, QORPacking_G15K, QORPacking_CMYK, 0);
    return std::vector<double>{1 - out[0] / 32768.0, 1 - out[1] / 32768.0, 1 - out[2] / 32768.0, 1 - out[3] / 32768.0};
  };
  auto gr2k = [](QOREngineBuildRequest& r) { r.flags.gr2k = 1; };
  TransformRef kOnly = Build(gray.Get(), press.Get(), 1, gr2k);
  // Steps through nine grays with both ends included. The counter stops at 36864, which still fits
  // 16 bits, so the loop ends without wrapping round.
  for (uint16_t g = 0; g <= 32768; g += 4096) {
    const std::vector<double> ink = inks(kOnly.get(), g);
    EXPECT_NEAR(ink[0] + ink[1] + ink[2], 0.0, 1e-4) << g;
  }
  EXPECT_NEAR(inks(kOnly.get(), 32768)[3], 0.0, 0.01) << "white: no ink";
  EXPECT_GT(inks(kOnly.get(), 0)[3], 0.9) << "black: full black ink";
  EXPECT_EQ(Build(gray.Get(), press.Get(), 1, gr2k).get(), kOnly.get()) << "an equal request shares it";
  // The source black is scaled onto solid K: equal black points of another value differ.
  TransformRef lifted = Build(gray.Get(), press.Get(), 1, [](QOREngineBuildRequest& r) {
    r.flags.gr2k = 1;
    r.sourceBlackL = r.destinationBlackL = 0x1000;
  });
  EXPECT_NE(lifted.get(), kOnly.get());
  EXPECT_GT(inks(lifted.get(), 4096)[3], inks(kOnly.get(), 4096)[3] + 0.01) << "a lighter source black";
  TransformRef colour = Build(gray.Get(), press.Get(), 1);
  EXPECT_NE(colour.get(), kOnly.get());
  const std::vector<double> mid = inks(colour.get(), 12000);
  EXPECT_GT(mid[0] + mid[1] + mid[2], 0.05) << "without gr2k the press table's CMY are used";
  // The gr2k flag is still set here; intent 3 overrides it. The mid gray must therefore show cyan,
  // magenta or yellow again, as in the build without the flag.
  TransformRef absolute = Build(gray.Get(), press.Get(), 3, gr2k);
  const std::vector<double> midAbs = inks(absolute.get(), 12000);
  EXPECT_GT(midAbs[0] + midAbs[1] + midAbs[2], 0.05) << "absolute colorimetric keeps the table";
}
#endif

TEST(EngineBuilder, ZeroWhitesAreBadProfile) {
  StepEngine e;
  // Illuminant Z of 0 in an XYZ source, divided by on the way to Lab or to white-relative XYZ.
  ProfileHandle flat(e, RGBProfile(0xF6D6, 0, 0x0100));
  ProfileHandle grayLab(e, IccBuilder()
                               .ColorSpace("GRAY")
                               .PCS("Lab ")
                               .Tag("desc", DescTag("Gray"))
                               .Tag("kTRC", CurveGammaTag(0x0100))
                               .Build());
  ProfileHandle rgb(e, RGBProfile());
  EXPECT_EQ(CodeOf([&] { Build(flat.Get(), grayLab.Get(), 1); }), QOR_ERR_BPRO) << "XYZ to Lab";
  // Both sides have an XYZ connection space, so there is no Lab conversion to trip over the zero.
  // The differing black point brings in the scaling that has to divide by the white.
  EXPECT_EQ(CodeOf([&] {
              Build(flat.Get(), rgb.Get(), 1, [](QOREngineBuildRequest& r) { r.destinationBlackL = 0x400; });
            }),
            QOR_ERR_BPRO)
      << "black scaling";
  // A media white of zeros, reached by absolute colorimetric.
  ProfileHandle dark(e, RGBProfile(0xF6D6, 0xD32C, 0x0233, "prtr", 0));
  // Of this media white, Y alone is 0; the header illuminant is intact. Intent 3 is what brings
  // the media white into the calculation, and the printer class keeps it from being replaced by
  // the illuminant.
  EXPECT_EQ(CodeOf([&] { Build(dark.Get(), rgb.Get(), 3); }), QOR_ERR_BPRO) << "white scaling";
  EXPECT_EQ(EngineTransformCount(e), 0u);
}

TEST(EngineBuilder, SceneReferredGoesThroughTheVideoProfile) {
  StepEngine e;
  // A media white above 1.0 marks scene-referred RGB.
  ProfileHandle scene(e, RGBProfile(0xF6D6, 0xD32C, 0x0100, "mntr", 0x18000));
  ProfileHandle display(e, RGBProfile());
  auto rndr = [](QOREngineBuildRequest& r) { r.flags.rndr = 1; };
  // Scene to the HDTV video profile, then sRGB to the display: two engine transforms.
  TransformRef t = Build(scene.Get(), display.Get(), 1, rndr);
  // Must be an ASSERT, since the space checks below dereference the pointer and an EXPECT would
  // carry on with null.
  ASSERT_NE(t.get(), nullptr);
  EXPECT_NE(dynamic_cast<QORConcatTransform*>(t.get()), nullptr);
  EXPECT_EQ(t->SourceSpace(), FourCC("RGB "));
  EXPECT_EQ(t->DestinationSpace(), FourCC("RGB "));
  // The joined transform is not in the engine transform list, so the count covers just its two
  // parts. They stay alive through t, which is why the plain build below makes three.
  EXPECT_EQ(EngineTransformCount(e), 2u);
  // Without the option the ordinary transform is built.
  TransformRef plain = Build(scene.Get(), display.Get(), 1);
  EXPECT_EQ(dynamic_cast<QORConcatTransform*>(plain.get()), nullptr);
  EXPECT_EQ(EngineTransformCount(e), 3u);
}

#if defined(QOR_HAVE_LCMS2)
// Absolute colorimetric between the press profile (Lab, paper white) and a display profile,
// in both directions, against Little CMS's absolute colorimetric transform.
TEST(EngineBuilder, AbsoluteColorimetricMatchesLittleCMS) {
  if (!LcmsFixturesAvailable()) GTEST_SKIP() << "no Little CMS";
  StepEngine e;
  const TempDir scratch("qor_h11_absolute");
  const std::string& dir = scratch.Path();
  const std::vector<uint8_t> pressBytes = ReadFileBytes(WriteFixtureProfile(FixtureKind::kCmykPress, dir));
  const std::vector<uint8_t> rgbBytes = ReadFileBytes(WriteFixtureProfile(FixtureKind::kMatrixRgbV2, dir));
  ProfileHandle press(e, pressBytes), rgb(e, rgbBytes);
  LcmsProfile lpress(pressBytes), lrgb(rgbBytes);
  // Little CMS gives this Lab profile a D50 white when passed null. It is a raw handle that
  // labOfRGB uses for every sample, so it is closed by hand after the last comparison.
  cmsHPROFILE lab = cmsCreateLab2Profile(nullptr);
  auto labOfRGB = [&](const double v[3], double out[3]) {
    // Turning off optimisation keeps Little CMS from replacing the calculation with a sampled
    // table, whose own error would count against the engine in the comparison.
    cmsHTRANSFORM t = cmsCreateTransform(lrgb.Get(), TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                         cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    cmsDoTransform(t, v, out, 1);
    cmsDeleteTransform(t);
  };
  // Press to display.
  TransformRef toRGB = Build(press.Get(), rgb.Get(), 3);
  cmsHTRANSFORM ref = cmsCreateTransform(lpress.Get(), TYPE_CMYK_DBL, lrgb.Get(), TYPE_RGB_DBL,
                                         INTENT_ABSOLUTE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
  double worst = 0;
  for (const std::vector<double>& ink : {std::vector<double>{0, 0, 0, 0}, {0.5, 0, 0, 0}, {0, 0.5, 0.5, 0},
                                         {0.2, 0.2, 0.2, 0.2}, {0, 0, 0, 0.6}, {0.8, 0.1, 0, 0}}) {
    // Converts ink amounts to QOR's inverted scale: 0.5 ink becomes 16384, and 0.2 becomes 26214
    // after the fraction is cut off. Little CMS takes the same inks as percentages, 50 and 20.
    const uint16_t in[4] = {uint16_t(32768 * (1 - ink[0])), uint16_t(32768 * (1 - ink[1])),
                            uint16_t(32768 * (1 - ink[2])), uint16_t(32768 * (1 - ink[3]))};
    float out[4] = {};
    toRGB->ApplyBuffer(in, out, 1, QORPacking_CMYK, QORPacking_fRGB, 0);
    const double pct[4] = {ink[0] * 100, ink[1] * 100, ink[2] * 100, ink[3] * 100};
    // Index 0 of the engine's output is the pad, so the colour starts at index 1.
    double theirs[3], ours[3] = {out[1], out[2], out[3]}, a[3], b[3];
    cmsDoTransform(ref, pct, theirs, 1);
    // Floating-point output from Little CMS can leave 0 to 1 for colours the display cannot show,
    // while the engine clips when ovrn is off. Clamping compares like with like, and both results
    // then go to Lab through the same profile.
    for (double& v : theirs) v = std::clamp(v, 0.0, 1.0);
    labOfRGB(ours, a);
    labOfRGB(theirs, b);
    worst = std::max(worst, DeltaE2000(a, b));
  }
  cmsDeleteTransform(ref);
  // The paper is darker than the display white: absolute keeps it off white.
  uint16_t paper[4] = {32768, 32768, 32768, 32768};
  float paperRGB[4] = {};
  toRGB->ApplyBuffer(paper, paperRGB, 1, QORPacking_CMYK, QORPacking_fRGB, 0);
  EXPECT_LT(paperRGB[2], 0.995);
  std::printf("absolute press to display: max dE2000 %.4f\n", worst);
  EXPECT_LT(worst, 0.5);
  EXPECT_NE(toRGB.get(), Build(press.Get(), rgb.Get(), 1).get());
  cmsCloseProfile(lab);
}
#endif

TEST(EngineBuilder, OverRangeValuesPassThrough) {
  StepEngine e;
  ProfileHandle d50(e, RGBProfile(0xF6D6, 0xD32C, 0x0100));
  ProfileHandle d65(e, RGBProfile(int32_t(0.9505 * 65536), int32_t(1.089 * 65536), 0x0100));
  TransformRef clamped = Build(d65.Get(), d50.Get(), 1);
  TransformRef over = Build(d65.Get(), d50.Get(), 1, [](QOREngineBuildRequest& r) { r.flags.ovrn = 1; });
  EXPECT_TRUE(over->IsOverRange());
  const std::vector<float> a = ApplyRGB(clamped.get(), {1.3f, 1.3f, 1.3f});
  // The second pixel puts a negative green between two ordinary channels. It comes back at b[4],
  // which is 3 * 1 + 1.
  const std::vector<float> b = ApplyRGB(over.get(), {1.3f, 1.3f, 1.3f, 0.5f, -0.1f, 0.5f});
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(a[c], 1.0, 2e-3) << c;
    EXPECT_NEAR(b[c], 1.3, 5e-3) << c;
  }
  EXPECT_LT(b[4], 0.0f) << "below 0 too";
}

TEST(EngineBuilder, BlackPreservationIsBuiltOnTheCachedPlainTransform) {
  StepEngine e;
  ProfileHandle a(e, RGBProfile());
  ProfileHandle b(e, RGBProfile(0xF6D6, 0xD32C, 0x01CD));
  TransformRef plain = Build(a.Get(), b.Get(), 1);
  const uint32_t before = EngineTransformCount(e);
  TransformRef preserving = Build(a.Get(), b.Get(), 1, [](QOREngineBuildRequest& r) { r.flags.ppok = 1; });
  // RGB has no inks to preserve: the plain transform serves, and it was not built again.
  EXPECT_EQ(preserving.get(), plain.get());
  EXPECT_EQ(EngineTransformCount(e), before);
#if defined(QOR_HAVE_LCMS2)
  // Returns instead of skipping, so the RGB half that has already run still counts as a test
  // result.
  if (!LcmsFixturesAvailable()) return;
  const TempDir dir("qor_ppok");
  ProfileHandle press(e, ReadFileBytes(WriteFixtureProfile(FixtureKind::kCmykPress, dir.Path())));
  TransformRef cmyk = Build(press.Get(), press.Get(), 1);
  const uint32_t plainCount = EngineTransformCount(e);
  // The unary plus turns each lambda into a function pointer. Without it the two elements would
  // have unrelated types and the list could not be deduced.
  for (auto edit : {+[](QOREngineBuildRequest& r) { r.flags.ppok = 1; }, +[](QOREngineBuildRequest& r) { r.flags.pall = 1; }}) {
    TransformRef kept = Build(press.Get(), press.Get(), 1, edit);
    auto* table = dynamic_cast<QOREngineTransform*>(kept.get());
    ASSERT_NE(table, nullptr);
    // The kept transform is released at the end of each pass, so the count falls back to
    // plainCount and both passes can expect exactly one more.
    EXPECT_NE(kept.get(), cmyk.get());
    // Only the one-table result joined the list: the plain chain came from the cache.
    EXPECT_EQ(EngineTransformCount(e), plainCount + 1);
    ASSERT_NE(table->Steps(), nullptr);
    // One step with no successor means the whole chain was collapsed into a single table. The key
    // must carry the flag that was asked for, or a plain request could find this transform.
    EXPECT_EQ(table->Steps()->Next(), nullptr);
    EXPECT_EQ(table->key.flags.ppok + table->key.flags.pall, 1);
  }
#endif
}

TEST(EngineBuilder, RefusedMemoryIsReportedAsSuch) {
  StepEngine e;
  // Owns the profile bytes, so fresh profiles can be made for each attempt after the temporary
  // directory is gone.
  struct Case {
    const char* name;
    IccBytes source, destination;
    void (*edit)(QOREngineBuildRequest&);
  };
  std::vector<Case> cases;
  cases.push_back({"matrix/TRC with black scaling", RGBProfile(), RGBProfile(0xF6D6, 0xD32C, 0x01CD),
                   [](QOREngineBuildRequest& r) { r.destinationBlackL = 0x400; }});
#if defined(QOR_HAVE_LCMS2)
  if (LcmsFixturesAvailable()) {
    const TempDir scratch("qor_h11_memory");
    const std::string& dir = scratch.Path();
    cases.push_back({"gray to K only", ReadFileBytes(WriteFixtureProfile(FixtureKind::kGrayV2, dir)),
                     ReadFileBytes(WriteFixtureProfile(FixtureKind::kCmykPress, dir)),
                     [](QOREngineBuildRequest& r) { r.flags.gr2k = 1; }});
  }
#endif
  for (const Case& c : cases) {
    bool succeeded = false;
    // Refuses the first allocation, then the second and so on, until a build finishes before
    // reaching the refused one. Every allocation in the build is thus tried once. The bound of
    // 2000 stops a build that never succeeds, which the check after the loop reports.
    for (uint64_t n = 1; n < 2000 && !succeeded; ++n) {
      ProfileHandle a(e, c.source);
      ProfileHandle b(e, c.destination);
      // Armed after both profiles exist, so the refusal lands in the build and not in setting it
      // up. It is switched off again before any checks run.
      e.host.FailAllocation(n);
      const uint32_t err = CodeOf([&] {
        // The transform is released inside the lambda, so the list must be empty after a success
        // as well as after a failure.
        TransformRef t = Build(a.Get(), b.Get(), 1, c.edit);
        succeeded = true;
      });
      e.host.FailAllocation(0);
      if (!succeeded) {
        EXPECT_EQ(err, QOR_ERR_MEMF) << c.name << ", allocation " << n;
      }
      EXPECT_EQ(EngineTransformCount(e), 0u) << c.name << ", allocation " << n;
    }
    EXPECT_TRUE(succeeded) << c.name;
  }
}

// Malformed profiles (and the real ones beside them), as either side of a transform, give
// error codes; the transforms that can be built apply.
TEST(EngineBuilder, MalformedProfilesFailCleanly) {
  StepEngine e;
  std::vector<std::pair<std::string, IccBytes>> inputs;
  const std::filesystem::path corpus = std::filesystem::path(QOR_CORPUS_DIR) / "malformed";
  if (std::filesystem::exists(corpus))
    for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus))
      if (entry.is_regular_file()) inputs.emplace_back(entry.path().string(), ReadFileBytes(entry.path().string()));
  // Hand-made damage.
  inputs.emplace_back("curve with no room", IccBuilder()
                                                 .Tag("rXYZ", XYZTag(0x6FA2, 0x38F5, 0x0390))
                                                 .Share("gXYZ", "rXYZ")
                                                 .Share("bXYZ", "rXYZ")
                                                 .Tag("rTRC", RawTag("curv", {0, 0, 0xFF, 0xFF}))
                                                 .Share("gTRC", "rTRC")
                                                 .Share("bTRC", "rTRC")
                                                 .Build());
  inputs.emplace_back("zero illuminant", IccBuilder()
                                             .DeviceClass("prtr")
                                             .PCS("Lab ")
                                             .HeaderU32(68, 0)
                                             .HeaderU32(72, 0)
                                             .HeaderU32(76, 0)
                                             .Tag("rXYZ", XYZTag(0, 0, 0))
                                             .Build());
  // Two bytes of data where an XYZ value needs twelve, with sound curves beside it, so the damage
  // lies in the colorants alone.
  inputs.emplace_back("short colorant", IccBuilder()
                                            .Tag("rXYZ", RawTag("XYZ ", {0, 0}))
                                            .Share("gXYZ", "rXYZ")
                                            .Share("bXYZ", "rXYZ")
                                            .Tag("rTRC", CurveGammaTag(0x100))
                                            .Share("gTRC", "rTRC")
                                            .Share("bTRC", "rTRC")
                                            .Build());
  const std::filesystem::path real = std::filesystem::path(QOR_CORPUS_DIR) / "real";
  if (std::filesystem::exists(real))
    for (const auto& entry : std::filesystem::recursive_directory_iterator(real))
      if (entry.is_regular_file()) inputs.emplace_back(entry.path().string(), ReadFileBytes(entry.path().string()));
  ProfileHandle good(e, RGBProfile());
  int opened = 0, built = 0;
  for (const auto& input : inputs) {
    const auto& name = input.first;
    const auto& bytes = input.second;  // a plain reference: lambdas below capture it
    QORProfile* raw = nullptr;
    // Refusal at opening is an accepted outcome, and such an input is skipped. The rest must have
    // got past this check to reach the builder.
    if (CodeOf([&] { raw = MakeRAMMemoryProfile(e, bytes.data(), uint32_t(bytes.size())); }) != 0) continue;
    ++opened;
    QORRef<QORProfile> owned(raw);
    // Links and abstract profiles are built without a destination, so they are tried on one side
    // only. Others are paired with the good profile, first as source and then as destination.
    const bool alone = raw->Header().deviceClass == FourCC("link") || raw->Header().deviceClass == FourCC("abst");
    for (uint32_t intent = 0; intent <= 3; ++intent)
      for (int side = 0; side < (alone ? 1 : 2); ++side) {
        QORTransform* t = nullptr;
        const uint32_t err = CodeOf([&] {
          QOREngineBuildRequest r;
          r.source = side == 0 ? raw : good.Get();
          r.destination = alone ? nullptr : (side == 0 ? good.Get() : raw);
          r.intentWord = intent;
          // Unequal black points bring black scaling into the build, so the damaged whites and
          // curves pass through more of the adaptor code.
          r.destinationBlackL = 0x300;
          t = BuildEngineTransform(r);
        });
        if (err != 0) {
          // The generic error code is not accepted: a damaged profile has to be reported with a
          // more specific one.
          EXPECT_NE(err, QOR_ERR_GEN) << name;
          continue;
        }
        TransformRef held = Hold(t);
        ++built;
        // Room for 64 pixels of up to 16 channels, whatever space the profile names. The fill
        // stays within 0 to 32768 and wraps unevenly: sample 11 is 30041 and sample 12 is 3, so
        // the channels get mixed values.
        std::vector<uint16_t> in(16 * 64), out(16 * 64);
        for (size_t i = 0; i < in.size(); ++i) in[i] = uint16_t((i * 2731) % 32769);
        const uint32_t inPack = DefaultNativePacking(t->SourceSpace(), false, true);
        const uint32_t outPack = DefaultNativePacking(t->DestinationSpace(), false, false);
        // A space without a native packing cannot be applied here; the transform still counts as
        // built.
        if (inPack == kQORNoPacking || outPack == kQORNoPacking) continue;
        EXPECT_EQ(CodeOf([&] { t->ApplyBuffer(in.data(), out.data(), 64, inPack, outPack, 0); }), 0u) << name;
      }
  }
  std::printf("malformed profiles: %zu inputs, %d opened, %d transforms built\n", inputs.size(), opened, built);
  // Guards against a run in which every input was turned away at opening and nothing reached the
  // builder. The number of transforms built is printed but not checked.
  EXPECT_GT(opened, 0);
}
