// The codes of the transform procedures for null pointers, handles of another kind or
// already released, unsupported spaces and packings, and what they leave in their outs.
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "lcms_support.h"
#include "transform_procs_fixture.h"

namespace {

// Short uint32_t names for the codes the tests expect, so that they compare directly with what the
// procedures return and fit in the case tables.
constexpr uint32_t kParm = QOR_ERR_PARM, kGen = QOR_ERR_GEN, kUSpc = QOR_ERR_USPC, kUPac = QOR_ERR_UPAC,
                   kUQry = QOR_ERR_UQRY, kBCat = QOR_ERR_BCAT, kBMrg = QOR_ERR_BMRG;
// A non-null value that is put into an out before a call and is never dereferenced. If the out is
// null afterwards, the call itself must have cleared it.
void* const kSentinel = reinterpret_cast<void*>(uintptr_t(0x1234));

}  // namespace

// Adds one helper to the shared fixture: a quick way to get a valid transform handle without
// opening any profile.
class Procedures : public TransformProcs {
 protected:
  // Makes an identity transform on the given space. The caller owns the result and must Release
  // it. The check is an EXPECT because gtest's ASSERT macros return without a value and so do not
  // compile in a function that returns one.
  QORTransformRef NOP(uint32_t space) {
    QORTransformRef t = nullptr;
    EXPECT_EQ(MakeNOPTransform(&t, space), 0u);
    return t;
  }
};

// Every procedure that takes a transform: a null one is 'parm', a profile or a string handed
// as a transform and a released transform are 'gen '; object outs are null afterwards.
TEST_F(Procedures, RefuseNullForeignAndStaleTransforms) {
  // The profile and the string are live objects of other kinds. Cast to a transform below, they
  // show that a handle's kind is checked and not just whether it is null.
  QORProfileRef profile = Open(LcmsSRGBBytes());
  QORStringRef string = nullptr;
  ASSERT_EQ(MakeString(&string, "text", nullptr), 0u);
  // Everything the test keeps is made before the stale handle is released, so no live object
  // can take over the released address.
  QORTransformRef good = NOP(FourCC("RGB "));
  QORTransformRef stale = NOP(FourCC("RGB "));
  // Two identities on the same space must be separate objects. If they were one shared object, the
  // release below would give up a reference that good still relies on, and stale would not be
  // stale.
  ASSERT_NE(stale, good);
  Release(stale);

  struct Case {
    QORTransformRef handle;
    uint32_t code;
  };
  // A null handle has its own code; the three non-null ones share 'gen ', so a caller cannot tell
  // a foreign handle from a released one.
  const Case cases[] = {{nullptr, kParm},
                        {reinterpret_cast<QORTransformRef>(profile), kGen},
                        {reinterpret_cast<QORTransformRef>(string), kGen},
                        {stale, kGen}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code == kParm ? "null" : "foreign or stale");
    QORTransformRef t = c.handle;
    // The outs start at 7, a value no check expects from a write, so that a cleared out (0) and an
    // untouched one (still 7) can be told apart.
    uint32_t a = 7, b = 7, q = 7;
    // One pixel of four 16-bit words serves as source and destination, both in the packed call and
    // through the descriptor, so the handle is the thing these calls have to refuse.
    uint16_t pixel[4] = {};
    BufferDescriptor d{};
    d.packing = QORPacking_PRGB;
    d.data = pixel;
    EXPECT_EQ(LoadTransform(t), c.code);
    EXPECT_EQ(UnloadTransform(t), c.code);
    EXPECT_EQ(TransformColorSpaces(t, &a, &b), c.code);
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 0u);
    // Set back to 7, since the zeros from TransformColorSpaces would otherwise satisfy the check
    // on TransformComponents.
    a = b = 7;
    EXPECT_EQ(TransformComponents(t, &a, nullptr), c.code);
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(QueryTransform(t, FourCC("ldam"), &q), c.code);
    EXPECT_EQ(q, 7u) << "QueryTransform leaves its out";
    EXPECT_EQ(ApplyTransform(t, pixel, pixel, 1, QORPacking_PRGB, QORPacking_PRGB, nullptr), c.code);
    EXPECT_EQ(ApplyGeneral(t, &d, &d, 1, 1, nullptr), c.code);
    // The sentinel is stored again before each call, because the previous call has just nulled the
    // out.
    QORTransformRef out = static_cast<QORTransformRef>(kSentinel);
    EXPECT_EQ(OptimizeTransform(&out, t, nullptr), c.code);
    EXPECT_EQ(out, nullptr);
    out = static_cast<QORTransformRef>(kSentinel);
    // The bad handle is tried in both positions, each time beside a good one: a valid first
    // transform must not hide a bad second one, nor the other way round.
    EXPECT_EQ(ConcatTransforms(&out, good, t), c.code);
    EXPECT_EQ(out, nullptr);
    out = static_cast<QORTransformRef>(kSentinel);
    EXPECT_EQ(ConcatTransforms(&out, t, good), c.code);
    EXPECT_EQ(out, nullptr);
    out = static_cast<QORTransformRef>(kSentinel);
    EXPECT_EQ(MergeTransforms(&out, t, good, 1), c.code);
    EXPECT_EQ(out, nullptr);
  }
  // The stale handle gave up its only reference before the loop, so just the live objects are let
  // go here; the string has a release procedure of its own.
  Release(good);
  Release(profile);
  EXPECT_EQ(UnReferenceString(string), 0u);
}

// Profile arguments: null 'parm', a transform as a profile 'gen ', a released profile 'gen ';
// the out becomes null.
TEST_F(Procedures, RefuseNullForeignAndStaleProfiles) {
  QORProfileRef good = Open(LcmsSRGBBytes());
  QORTransformRef transform = NOP(FourCC("RGB "));
  QORProfileRef stale = Open(LcmsGrayBytes(1.8));
  Release(stale);  // last: nothing made afterwards can reuse its address
  const QORColorXYZ white{0, 32768, 32768, 32768};
  // Valid HDR parameters and, above, a valid colour, so that the profile handle is the argument
  // that decides the result.
  const QORHDRParameters hdr{FourCC("hico"), 0, 1, {}};
  struct Case {
    QORProfileRef handle;
    uint32_t code;
  };
  const Case cases[] = {
      {nullptr, kParm}, {reinterpret_cast<QORProfileRef>(transform), kGen}, {stale, kGen}};
  for (const Case& c : cases) {
    QORTransformRef out = static_cast<QORTransformRef>(kSentinel);
    EXPECT_EQ(MakeColorTransform(&out, c.handle, good, 1, nullptr), c.code);
    EXPECT_EQ(out, nullptr);
    // A null destination is not a 'parm' error for MakeColorTransform: it asks for the source to
    // stand alone, which ColourTransformIntentsAndOptions shows failing with QOR_ERR_BPRO for an
    // sRGB source. Only the foreign and stale handles are therefore tried in that place.
    if (c.handle != nullptr) {
      out = static_cast<QORTransformRef>(kSentinel);
      EXPECT_EQ(MakeColorTransform(&out, good, c.handle, 1, nullptr), c.code);
      EXPECT_EQ(out, nullptr);
    }
    out = static_cast<QORTransformRef>(kSentinel);
    // Unlike MakeColorTransform, the gamut test needs its second profile, so null is 'parm' here
    // too. The same holds for the HDR destination and the spot mixer's gray profile below.
    EXPECT_EQ(MakeGamutTest(&out, good, c.handle, 1, nullptr), c.code);
    EXPECT_EQ(out, nullptr);
    out = static_cast<QORTransformRef>(kSentinel);
    EXPECT_EQ(MakeSpotMixerXYZ(&out, &white, 0.5, c.handle), c.code);
    EXPECT_EQ(out, nullptr);
    out = static_cast<QORTransformRef>(kSentinel);
    EXPECT_EQ(MakeHDRTransform(&out, good, c.handle, 0, &hdr, nullptr), c.code);
    EXPECT_EQ(out, nullptr);
  }
  Release(transform);
  Release(good);
}

// A null out pointer is 'parm' before anything else is looked at.
TEST_F(Procedures, NullOutPointers) {
  QORProfileRef p = Open(LcmsSRGBBytes());
  QORTransformRef t = NOP(FourCC("RGB "));
  const QORColorXYZ c{};
  const QORTintEntry table[256] = {};
  const uint16_t entry[4] = {};
  const QORHDRParameters hdr{};
  // Wrapping the calls in lambdas gives the different signatures one type, so one loop can check
  // them all; a failure prints the index, counted from 0 in this order. TransformColorSpaces fails
  // here because both of its outs are null: SpacesComponentsAndQueries passes one at a time and
  // gets 0.
  const std::function<uint32_t()> calls[] = {
      [&] { return MakeColorTransform(nullptr, p, p, 0, nullptr); },
      [&] { return MakeGamutTest(nullptr, p, p, 0, nullptr); },
      [&] { return ConcatTransforms(nullptr, t, t); },
      [&] { return MergeTransforms(nullptr, t, t, 1); },
      [&] { return OptimizeTransform(nullptr, t, nullptr); },
      [&] { return QueryTransform(t, FourCC("ldam"), nullptr); },
      [&] { return TransformColorSpaces(t, nullptr, nullptr); },
      [&] { return TransformComponents(t, nullptr, nullptr); },
      [&] { return MakeCompressXYZ(nullptr, 1.0); },
      [&] { return MakeExtractChannel(nullptr, FourCC("CMYK"), 1); },
      [&] { return MakeSubsetChannels(nullptr, FourCC("CMYK"), 1); },
      [&] { return MakeSpotMixerXYZ(nullptr, &c, 0.5, p); },
      [&] { return MakeAlphaMixerXYZ(nullptr, &c, 0.5); },
      [&] { return MakeCheckerMixerXYZ(nullptr, 8, &c, &c); },
      [&] { return MakeTintMixerXYZ(nullptr, table, 0.5); },
      [&] { return MakeNOPTransform(nullptr, FourCC("RGB ")); },
      [&] { return MakeNullWhiteXYZ(nullptr); },
      [&] { return MakeTableTransform(nullptr, FourCC("RGB "), 1, QORPacking_PRGB, entry, 0); },
      [&] { return MakeHDRTransform(nullptr, p, p, 0, &hdr, nullptr); },
  };
  // The lambdas hold t and p by reference, so both must stay alive until this loop has run.
  for (size_t i = 0; i < std::size(calls); ++i) EXPECT_EQ(calls[i](), kParm) << "call " << i;
  Release(t);
  Release(p);
}

// Argument checks of the special transforms and mixers: 'uSpc' for spaces, 'parm' for the
// rest.
TEST_F(Procedures, SpecialTransformArguments) {
  const QORColorXYZ c{0, 16384, 16384, 16384};
  const QORTintEntry table[256] = {};
  // One table entry in the PRGB layout: a pad word, then three colour words.
  const uint16_t entry[4] = {0, 100, 200, 300};
  // NaN compares false with everything, so a range test written as x < 0 || x > 1 would let it
  // through. It gets cases of its own beside the values just outside the range.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    // The out is a parameter and not a capture, so the loop can hand each case a fresh sentinel.
    std::function<uint32_t(QORTransformRef*)> call;
    uint32_t code;
  };
  // A code of 0 means that the call must succeed. The channel arguments are bit masks: extraction
  // accepts the single bit 8 but not 3, which is 1 + 2; a subset of CMYK accepts 14 but neither 0
  // (no channel) nor 15 (all four). The opacities 0 and 1 are accepted, 1.01 and -0.01 are not.
  // Checker sizes 0 and 32 pass while 3 and 64 fail.
  const Case cases[] = {
      {"extract from RGB", [&](QORTransformRef* o) { return MakeExtractChannel(o, FourCC("RGB "), 1); }, kUSpc},
      {"extract channel 3", [&](QORTransformRef* o) { return MakeExtractChannel(o, FourCC("CMYK"), 3); }, kParm},
      {"extract black", [&](QORTransformRef* o) { return MakeExtractChannel(o, FourCC("CMYK"), 8); }, 0},
      {"subset mask 0", [&](QORTransformRef* o) { return MakeSubsetChannels(o, FourCC("CMYK"), 0); }, kParm},
      {"subset mask 15", [&](QORTransformRef* o) { return MakeSubsetChannels(o, FourCC("CMYK"), 15); }, kParm},
      {"subset mask 14", [&](QORTransformRef* o) { return MakeSubsetChannels(o, FourCC("CMYK"), 14); }, 0},
      {"subset of Lab", [&](QORTransformRef* o) { return MakeSubsetChannels(o, FourCC("Lab "), 1); }, kUSpc},
      {"identity on Luv", [&](QORTransformRef* o) { return MakeNOPTransform(o, FourCC("Luv ")); }, kUSpc},
      {"identity on 4CLR", [&](QORTransformRef* o) { return MakeNOPTransform(o, FourCC("4CLR")); }, 0},
      {"table of no entries", [&](QORTransformRef* o) { return MakeTableTransform(o, FourCC("RGB "), 0, QORPacking_PRGB, entry, 0); }, kParm},
      {"table without data", [&](QORTransformRef* o) { return MakeTableTransform(o, FourCC("RGB "), 1, QORPacking_PRGB, nullptr, 0); }, kParm},
      {"table on HSV", [&](QORTransformRef* o) { return MakeTableTransform(o, FourCC("HSV "), 1, QORPacking_PRGB, entry, 0); }, kUSpc},
      {"table of a bad packing", [&](QORTransformRef* o) { return MakeTableTransform(o, FourCC("RGB "), 1, FourCC("zzzz"), entry, 0); }, kUPac},
      {"table", [&](QORTransformRef* o) { return MakeTableTransform(o, FourCC("RGB "), 1, QORPacking_PRGB, entry, 1); }, 0},
      {"compress NaN", [&](QORTransformRef* o) { return MakeCompressXYZ(o, nan); }, kParm},
      {"compress", [&](QORTransformRef* o) { return MakeCompressXYZ(o, 0.5); }, 0},
      {"null white", [&](QORTransformRef* o) { return MakeNullWhiteXYZ(o); }, 0},
      {"alpha without colour", [&](QORTransformRef* o) { return MakeAlphaMixerXYZ(o, nullptr, 0.5); }, kParm},
      {"alpha opacity above 1", [&](QORTransformRef* o) { return MakeAlphaMixerXYZ(o, &c, 1.01); }, kParm},
      {"alpha opacity below 0", [&](QORTransformRef* o) { return MakeAlphaMixerXYZ(o, &c, -0.01); }, kParm},
      {"alpha opacity NaN", [&](QORTransformRef* o) { return MakeAlphaMixerXYZ(o, &c, nan); }, kParm},
      {"alpha", [&](QORTransformRef* o) { return MakeAlphaMixerXYZ(o, &c, 1.0); }, 0},
      {"tint without table", [&](QORTransformRef* o) { return MakeTintMixerXYZ(o, nullptr, 0.5); }, kParm},
      {"tint", [&](QORTransformRef* o) { return MakeTintMixerXYZ(o, table, 0.0); }, 0},
      {"checker size 3", [&](QORTransformRef* o) { return MakeCheckerMixerXYZ(o, 3, &c, &c); }, kParm},
      {"checker size 64", [&](QORTransformRef* o) { return MakeCheckerMixerXYZ(o, 64, &c, &c); }, kParm},
      {"checker without colour", [&](QORTransformRef* o) { return MakeCheckerMixerXYZ(o, 8, &c, nullptr); }, kParm},
      {"checker size 0", [&](QORTransformRef* o) { return MakeCheckerMixerXYZ(o, 0, &c, &c); }, 0},
      {"checker size 32", [&](QORTransformRef* o) { return MakeCheckerMixerXYZ(o, 32, &c, &c); }, 0},
  };
  for (const Case& k : cases) {
    QORTransformRef out = static_cast<QORTransformRef>(kSentinel);
    EXPECT_EQ(k.call(&out), k.code) << k.what;
    // The out has to agree with the code: null after a failure, so nothing is left to release, and
    // a new object after a success, which the caller owns.
    if (k.code != 0) {
      EXPECT_EQ(out, nullptr) << k.what;
    } else {
      EXPECT_NE(out, nullptr) << k.what;
      Release(out);
    }
  }
}

// Uses an extraction from CMYK because its two sides differ, in space and in number of components;
// source and destination swapped by mistake would show.
TEST_F(Procedures, SpacesComponentsAndQueries) {
  QORTransformRef t = nullptr;
  ASSERT_EQ(MakeExtractChannel(&t, FourCC("CMYK"), 2), 0u);
  uint32_t s = 0, d = 0;
  // Either out may be null when the caller wants only the other.
  EXPECT_EQ(TransformColorSpaces(t, &s, nullptr), 0u);
  EXPECT_EQ(s, FourCC("CMYK"));
  EXPECT_EQ(TransformColorSpaces(t, nullptr, &d), 0u);
  EXPECT_EQ(d, FourCC("GRAY"));
  EXPECT_EQ(TransformComponents(t, &s, &d), 0u);
  EXPECT_EQ(s, 4u);
  EXPECT_EQ(d, 1u);
  uint32_t q = 7;
  EXPECT_EQ(QueryTransform(t, FourCC("ldam"), &q), 0u);
  EXPECT_EQ(q, 0u);
  q = 7;
  // Selectors are case-sensitive: 'ldaM' is unknown although 'ldam' is served, and the failed
  // query leaves the 7 in place.
  EXPECT_EQ(QueryTransform(t, FourCC("ldaM"), &q), kUQry);
  EXPECT_EQ(q, 7u);

  // Load and Unload pair; an Unload without a Load is 'gen '.
  EXPECT_EQ(UnloadTransform(t), kGen);
  // Loads are counted, not just flagged: after two of them two unloads succeed and the third is
  // refused.
  EXPECT_EQ(LoadTransform(t), 0u);
  EXPECT_EQ(LoadTransform(t), 0u);
  EXPECT_EQ(UnloadTransform(t), 0u);
  EXPECT_EQ(UnloadTransform(t), 0u);
  EXPECT_EQ(UnloadTransform(t), kGen);
  Release(t);
}

TEST_F(Procedures, ApplyArgumentsAndPackings) {
  QORTransformRef white = nullptr;
  ASSERT_EQ(MakeNullWhiteXYZ(&white), 0u);
  uint16_t out[8] = {};
  // The null white reads no source.
  EXPECT_EQ(ApplyTransform(white, nullptr, out, 2, QORPacking_null, QORPacking_PXYZ, nullptr), 0u);
  // Words 1 and 7 are the first colour word of the first pixel and the last of the second, so both
  // pixels are seen to be written.
  EXPECT_EQ(out[1], 32768);
  EXPECT_EQ(out[7], 32768);
  // A null source is accepted only together with QORPacking_null. Once the call names a real
  // source packing, missing data is 'parm'; a missing destination is refused even with the null
  // source.
  EXPECT_EQ(ApplyTransform(white, nullptr, out, 2, QORPacking_PXYZ, QORPacking_PXYZ, nullptr), kParm);
  EXPECT_EQ(ApplyTransform(white, nullptr, nullptr, 2, QORPacking_null, QORPacking_PXYZ, nullptr), kParm);
  Release(white);

  QORTransformRef rgb = NOP(FourCC("RGB "));
  // Two pixels with zero pads. They differ from the white that out still holds, so the comparison
  // below passes only if the identity has really written them.
  uint16_t in[8] = {0, 100, 200, 300, 0, 32768, 0, 16384};
  EXPECT_EQ(ApplyTransform(rgb, in, out, 2, FourCC("zzzz"), QORPacking_PRGB, nullptr), kUPac);
  // An option the engine does not know is skipped.
  const Options unknown{{FourCC("what"), 1}};
  EXPECT_EQ(ApplyTransform(rgb, in, out, 2, QORPacking_PRGB, QORPacking_PRGB, unknown.get()), 0u);
  EXPECT_EQ(std::memcmp(in, out, sizeof in), 0);
  // A value the engine refuses fails the call and leaves nothing loaded.
  const Options refused{{QOR_OPT_CMS, FourCC("what")}};
  EXPECT_NE(ApplyTransform(rgb, in, out, 2, QORPacking_PRGB, QORPacking_PRGB, refused.get()), 0u);
  // 'gen ' from an unload means that the load count is zero, so the failed apply has not kept a
  // load of its own.
  EXPECT_EQ(UnloadTransform(rgb), kGen);

  BufferDescriptor packed{};
  packed.packing = QORPacking_PRGB;
  packed.data = out;
  // Each descriptor is left out in turn while the other one is valid.
  EXPECT_EQ(ApplyGeneral(rgb, nullptr, &packed, 1, 2, nullptr), kParm);
  EXPECT_EQ(ApplyGeneral(rgb, &packed, nullptr, 1, 2, nullptr), kParm);
  // 16-bit planes at odd addresses.
  alignas(8) uint8_t planes[64] = {};
  BufferDescriptor planar{};
  planar.space = FourCC("RGB ");
  planar.channels = 3;
  planar.bytesPerSample = 2;
  // The planes start at offsets 1, 17 and 33 of an 8-byte aligned array, so each address is odd
  // and cannot hold aligned 16-bit samples. Two samples take 4 bytes, so the last plane ends at
  // byte 37 of 64.
  for (int c = 0; c < 3; ++c) planar.planes[c] = {planes + 1 + 16 * c, 4, 2, 0, 0};
  EXPECT_EQ(ApplyGeneral(rgb, &planar, &packed, 1, 2, nullptr), QOR_ERR_ALIG);
  EXPECT_EQ(UnloadTransform(rgb), kGen);
  Release(rgb);
}

TEST_F(Procedures, ConcatMergeAndOptimize) {
  // Two identities whose spaces do not meet: the first ends in RGB and the second starts in CMYK,
  // which concatenating and merging each refuse with their own code.
  QORTransformRef rgb = NOP(FourCC("RGB ")), cmyk = NOP(FourCC("CMYK"));
  QORTransformRef out = static_cast<QORTransformRef>(kSentinel);
  EXPECT_EQ(ConcatTransforms(&out, rgb, cmyk), kBCat);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(MergeTransforms(&out, rgb, cmyk, 1), kBMrg);
  EXPECT_EQ(out, nullptr);
  // Identities concatenate to the other part itself.
  EXPECT_EQ(ConcatTransforms(&out, rgb, rgb), 0u);
  // The same pointer comes back, but with a reference added for the caller. Both out and rgb must
  // therefore be released, here and at the end.
  EXPECT_EQ(out, rgb);
  Release(out);
  // A transform that cannot be optimized comes back with one more reference.
  for (uint32_t level : {0u, 100u}) {
    // Levels 0 and 100 must give the same result, since an identity leaves nothing to optimize.
    const Options options{{QOR_OPT_OPTL, level}};
    ASSERT_EQ(OptimizeTransform(&out, cmyk, options.get()), 0u);
    EXPECT_EQ(out, cmyk);
    Release(out);
  }
  Release(cmyk);
  Release(rgb);
}

// Equal profiles give the identity, also with 'SetE' (no wrapper for an identity); every
// intent word and compensation setting builds.
TEST_F(Procedures, ColourTransformIntentsAndOptions) {
  QORProfileRef srgb = Open(LcmsSRGBBytes());
  // Asks for 'SetE' on a pair of equal profiles, where the result must still be a plain RGB to RGB
  // identity.
  const Options follow{{QOR_OPT_SETE, 1}};
  QORTransformRef t = Make(srgb, srgb, 0, follow.get());
  ASSERT_NE(t, nullptr);
  uint32_t s = 0, d = 0;
  EXPECT_EQ(TransformColorSpaces(t, &s, &d), 0u);
  EXPECT_EQ(s, FourCC("RGB "));
  EXPECT_EQ(d, FourCC("RGB "));
  Release(t);

  QORProfileRef g = Open(LcmsGrayBytes(2.2));
  // The words 0 to 4 and three with higher bits set are each built with compensation off and on,
  // 16 transforms in all.
  for (uint32_t word : {0u, 1u, 2u, 3u, 4u, 0x8103u, 0x8301u, 0x8404u}) {
    for (uint32_t bpc : {0u, 1u}) {
      // The unknown option rides along in each build: it has to be skipped here just as
      // ApplyTransform skips it.
      const Options options{{QOR_OPT_KPTC, bpc}, {FourCC("what"), 3}};
      QORTransformRef x = Make(srgb, g, word, options.get());
      EXPECT_NE(x, nullptr) << word;
      Release(x);
    }
  }
  // No destination: only a device link or abstract profile stands alone.
  QORTransformRef out = static_cast<QORTransformRef>(kSentinel);
  // Little CMS builds its sRGB as a display profile, which is neither of those, so the call fails
  // and clears the sentinel.
  EXPECT_EQ(MakeColorTransform(&out, srgb, nullptr, 0x8401u, nullptr), QOR_ERR_BPRO);
  EXPECT_EQ(out, nullptr);
  Release(g);
  Release(srgb);
}
