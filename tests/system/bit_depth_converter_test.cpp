// The bit-depth converter as a host drives it through the broker: rows of top-aligned deep
// samples against the engine's own transform of the same pixels stretched to 16 bits, the
// refusals at construction and conversion, and converters outliving their engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#if defined(QOR_HAVE_LCMS2)
#include <lcms2.h>
#endif

#include "brokered_engine_test.h"
#include "profile/qor_profile.h"
#include "qor/buffers.h"
#include "qor/errors.h"
#include "qor/fourcc.h"
#include "qor/interface2.h"
#include "qor_broker/qor_broker.h"
#include "runtime/qor_globals.h"
#include "runtime/qor_ref.h"
#include "transform/construction.h"
#include "transform/qor_transform.h"

namespace {

using NewColorSpaceFn = DUXErrorRef (*)(uint32_t, void*, const uint8_t*, uint32_t, const QOROptionList*,
                                        DUXContainerRef*);
using NewProfileFn = DUXErrorRef (*)(void*, void*, const uint8_t*, uint32_t, const QOROptionList*,
                                     DUXContainerRef*);
using ConvertFn = DUXErrorRef (*)(DUXContainerRef, const uint16_t*, uint8_t*, uint32_t);

// The cast is unchecked, so Fn must match the signature of the named proc. Callers test the result
// for null before using it.
template <class Fn>
Fn Lookup(const char* interfaceName, const char* method, const char* proc) {
  return reinterpret_cast<Fn>(QORBrokerLookup(interfaceName, method, proc));
}

// The handle is the address of the pooled base, and static_cast makes the step down to the
// profile. Nothing checks the type, so pass profile handles only.
QORProfile* Internal(QORProfileRef p) { return static_cast<QORProfile*>(reinterpret_cast<QORPooled*>(p)); }

// An id of 0 with an empty message stands for success.
struct ErrorText {
  std::string message;
  uint32_t id = 0;
};

// Fixture that reaches the converter through the broker, as a host would, and the profile calls
// through the engine's own procs. It owns three profiles that the tests may borrow, and its
// teardown doubles as a leak check for every test.
class BitDepthConverter : public BrokeredEngineTest {
 protected:
  void SetUp() override {
    // The broker starts from a clean state, so the live counts checked later belong to this test.
    ResetBroker();
    ASSERT_EQ(StartThroughBroker(&engine), 1);
    const char* i = "QORBitDepthConverterInterface";
    newColorSpace = Lookup<NewColorSpaceFn>(i, "NewColorSpaceConverter", "QORNewBitDepthConverterColorSpaceProc");
    newProfile = Lookup<NewProfileFn>(i, "NewProfileConverter", "QORNewBitDepthConverterProfileProc");
    convert = Lookup<ConvertFn>(i, "Convert", "QORBitDepthConverterConvertProc");
    errorInfo = Lookup<DUXGetErrorInfoProc>("DUXErrorInterface", "GetErrorInfo", "DUXGetErrorInfoProc");
    errorRelease = Lookup<DUXErrorReleaseProc>("DUXErrorInterface", "Release", "DUXErrorReleaseProc");
    coreError = Lookup<DUXGetCoreErrorProc>("DUXErrorInterface", "GetCoreError", "DUXGetCoreErrorProc");
    release = Lookup<DUXReleaseContainerProc>("DUXContainerInterface", "Release", "DUXReleaseContainerProc");
    fromCode = Proc<QOR_ProfileFromCodeProc2>("ProfileFromCode");
    makeBuffer = Proc<QOR_MakeBufferProfileProc2>("MakeBufferProfile");
    unReference = Proc<QOR_UnReferenceProfileProc2>("UnReferenceProfile");
    // All procs are checked together before the first one is called below.
    ASSERT_TRUE(newColorSpace && newProfile && convert && errorInfo && errorRelease && coreError && release &&
                fromCode && makeBuffer && unReference);
    ASSERT_EQ(fromCode(&srgb, FourCC("sRGB")), 0u);
    ASSERT_EQ(fromCode(&gray, FourCC("sGra")), 0u);
    std::ifstream file(QOR_CORPUS_DIR "/real/qcms/ps_cmyk_min.icc", std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    // A missing corpus file reads as no bytes, so it is caught here and not later as a strange
    // profile error.
    ASSERT_FALSE(bytes.empty());
    ASSERT_EQ(makeBuffer(&cmyk, bytes.data(), uint32_t(bytes.size())), 0u);
  }

  void TearDown() override {
    // A test may have terminated the engine, and then the stored pointer must not be followed. The
    // comparison uses its value alone.
    if (GlobalEngine().load() == engine) {
      for (QORProfileRef p : {srgb, gray, cmyk})
        if (p != nullptr) {
          EXPECT_EQ(unReference(p), 0u);
        }
      // The fixture's own profiles are gone by now, so any object left in the pool was leaked by
      // the test, for instance a transform held by a converter.
      EXPECT_EQ(engine->FirstPooled(), nullptr) << "an object is still alive";
    }
    EXPECT_EQ(QORBrokerErrorReportCount(), 0u);
    ResetBroker();
    EXPECT_EQ(qor_broker::LiveContainerCount(), 0u);
  }

  // Message and code of an error, which is released; empty for success.
  ErrorText Take(DUXErrorRef error) {
    // Takes over the error. The texts are copied into the result before the release, as the
    // pointers come from the error object. The component is checked just for the converter's own
    // messages, because the broker's errors come through here too.
    ErrorText text;
    if (error == nullptr) return text;
    const char* message = nullptr;
    const char* component = nullptr;
    EXPECT_NE(errorInfo(error, &message, &component, &text.id), 0u);
    text.message = message != nullptr ? message : "";
    if (text.message.rfind("QORBitDepthConv::", 0) == 0) {
      EXPECT_STREQ(component, "QOR");
    }
    errorRelease(error);
    return text;
  }

  // Compares by identity: the broker's generic error is one object, so the same pointer means the
  // same error. The comparison is done before either reference is released, and the passed error
  // is used up as well. Success, a null error, gives false.
  bool IsGeneric(DUXErrorRef error) {
    DUXErrorRef generic = coreError(DUX_CORE_ERROR_GENERIC);
    const bool same = error != nullptr && error == generic;
    errorRelease(generic);
    if (error != nullptr) errorRelease(error);
    return same;
  }

  // The engine's transform of 16-bit full-range pixels into 8-bit ones, planar, no inversion.
  std::vector<uint8_t> Exact(QORProfileRef from, QORProfileRef to, const std::vector<uint16_t>& pixels,
                             uint32_t inChannels, uint32_t outChannels) {
    // Internal objects are used directly here, so the engine lock is needed. It is declared first
    // and thus destroyed last, which lets the transform go away while the lock is still held.
    QOREngineLock lock(engine);
    QORRef<QORTransform> t(
        MakeTransformFromProfiles(Internal(from), Internal(to), 0, 0, kQORProbeFlags, 0, 0, 0));
    const uint32_t count = uint32_t(pixels.size() / inChannels);
    std::vector<uint8_t> out(count * outChannels);
    BufferDescriptor s{}, d{};
    s.space = Internal(from)->Header().colorSpace;
    s.channels = inChannels;
    s.bytesPerSample = 2;
    // Marks the samples as using the full 0 to 65535 range, which is what Stretched produces.
    s.flags = QOR_BUFFER_FULL_RANGE_16;
    d.space = Internal(to)->Header().colorSpace;
    d.channels = outChannels;
    d.bytesPerSample = 1;
    for (uint32_t c = 0; c < inChannels; ++c)
      s.planes[c] = {const_cast<uint16_t*>(pixels.data()) + c, 0, int32_t(2 * inChannels), 0, 0};
    // Interleaved pixels are described as planes: plane c starts at channel c and steps over a
    // whole pixel. For three channels the 8-bit output steps 3 bytes, and the 16-bit input above
    // steps 6.
    for (uint32_t c = 0; c < outChannels; ++c) d.planes[c] = {out.data() + c, 0, int32_t(outChannels), 0, 0};
    t->ApplyGeneralBuffer(&s, &d, 1, count, 0);
    return out;
  }

  QORGlobals* engine = nullptr;
  NewColorSpaceFn newColorSpace;
  NewProfileFn newProfile;
  ConvertFn convert;
  DUXGetErrorInfoProc errorInfo;
  DUXErrorReleaseProc errorRelease;
  DUXGetCoreErrorProc coreError;
  DUXReleaseContainerProc release;
  QOR_ProfileFromCodeProc2 fromCode;
  QOR_MakeBufferProfileProc2 makeBuffer;
  QOR_UnReferenceProfileProc2 unReference;
  // Owned references. TearDown releases those that are not null, so a test that releases one
  // itself must set it to null.
  QORProfileRef srgb = nullptr, gray = nullptr, cmyk = nullptr;
};

// Top-aligned samples of the depths, every channel's extremes first, then a spread of values.
std::vector<uint16_t> DeepRow(const std::vector<uint8_t>& depths, uint32_t count) {
  const uint32_t n = uint32_t(depths.size());
  std::vector<uint16_t> row(n * count);
  // The fixed seed gives the same row on every run, so a mismatch can be repeated.
  uint32_t seed = 12345;
  for (uint32_t p = 0; p < count; ++p)
    for (uint32_t c = 0; c < n; ++c) {
      const uint32_t max = (1u << depths[c]) - 1;
      seed = seed * 1103515245u + 12345u;
      // Pixel 0 is all zeros and pixel 1 all maxima. Later pixels drop the low 8 bits of the
      // generator, which repeat with short periods, and reduce the rest to the channel's range, 0
      // to 1023 at depth 10.
      const uint32_t v = p == 0 ? 0 : p == 1 ? max : (seed >> 8) % (max + 1);
      // Moves the value to the top of the 16-bit word. The 10-bit maximum 1023 becomes 1023 << 6 =
      // 0xFFC0, and a 16-bit value is not shifted.
      row[n * p + c] = uint16_t(v << (16 - depths[c]));
    }
  return row;
}

// The N-bit values stretched to the full 16-bit range. The host's CMYK samples are ink amounts and
// are stretched as such; the reference reads unflagged planes, which hold their complements.
std::vector<uint16_t> Stretched(const std::vector<uint16_t>& row, const std::vector<uint8_t>& depths, bool inverted) {
  std::vector<uint16_t> out(row.size());
  const size_t n = depths.size();
  for (size_t i = 0; i < row.size(); ++i) {
    // The row is interleaved, so the depth repeats with the channel index.
    const uint32_t d = depths[i % n];
    // Divides by the largest top-aligned sample, so that it lands on 65535. At depth 10 this is
    // 1023 * 64 = 65472, and the sample 32768 becomes 32799.53, stored as 32800, or as 32735 when
    // inverted. The minimum keeps rounding in the division from exceeding the 16-bit range.
    const double v = std::fmin(row[i] * 65535.0 / (double((1u << d) - 1) * double(1u << (16 - d))), 65535.0);
    out[i] = uint16_t(std::lround(inverted ? 65535.0 - v : v));
  }
  return out;
}

TEST_F(BitDepthConverter, RowsAgreeWithTheExactTransformWithinOneCode) {
  struct Case {
    const char* name;
    uint32_t code;  // 0: the profile form from the source profile
    QORProfileRef source;
    QORProfileRef destination;
    std::vector<uint8_t> depths;
    int tolerance = 1;
  };
  // The source profile is given in the code form too, because the reference transform needs one
  // even where the converter is made from the code alone.
  const Case cases[] = {
      {"8-bit sRGB", FourCC("sRGB"), srgb, srgb, {8, 8, 8}},
      {"16-bit sRGB", FourCC("sRGB"), srgb, srgb, {16, 16, 16}},
      {"mixed sRGB to CMYK", FourCC("sRGB"), srgb, cmyk, {10, 12, 16}},
      {"12-bit gray", FourCC("sGry"), gray, srgb, {12}},
      {"16-bit gray profile", 0, gray, srgb, {16}},
      {"10-bit CMYK profile", 0, cmyk, srgb, {10, 10, 10, 10}},
      {"16-bit CMYK profile", 0, cmyk, srgb, {16, 16, 16, 16}},
      {"8-bit sRGB profile to CMYK", 0, srgb, cmyk, {8, 8, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QORProfileRef from = c.source;
    QORProfileRef to = c.destination;
    const bool fromCMYK = from == cmyk;
    const bool toCMYK = to == cmyk;
    const uint32_t outChannels = toCMYK ? 4 : 3;
    DUXContainerRef converter = nullptr;
    const ErrorText made = Take(c.code != 0 ? newColorSpace(c.code, to, c.depths.data(), 0, nullptr, &converter)
                                            : newProfile(from, to, c.depths.data(), 0, nullptr, &converter));
    ASSERT_EQ(made.id, 0u) << made.message;
    ASSERT_NE(converter, nullptr);
    const uint32_t count = 300;
    const std::vector<uint16_t> row = DeepRow(c.depths, count);
    // The fill shows up as a mismatch if part of the row is left unwritten, unless the expected
    // code happens to be near it.
    std::vector<uint8_t> out(count * outChannels, 0xA5);
    EXPECT_EQ(Take(convert(converter, row.data(), out.data(), count)).id, 0u);
    std::vector<uint8_t> expected =
        Exact(from, to, Stretched(row, c.depths, fromCMYK), uint32_t(c.depths.size()), outChannels);
    // The reference leaves complements in its CMYK output, while the converter delivers ink
    // amounts, so the reference is turned round before the comparison.
    if (toCMYK)
      for (uint8_t& v : expected) v = uint8_t(255 - v);
    int worst = 0;
    // Keeps the largest difference over all channels, so that one bad sample cannot be averaged
    // away.
    for (size_t i = 0; i < out.size(); ++i) worst = std::max(worst, std::abs(int(out[i]) - int(expected[i])));
    EXPECT_LE(worst, c.tolerance);
    release(converter);
  }
}

// Intent 4 stands for the source profile's own rendering intent, and absolute colorimetric
// ignores black point compensation; at relative colorimetric compensation shows.
TEST_F(BitDepthConverter, IntentWordAndCompensation) {
  const std::vector<uint8_t> depths = {16, 16, 16, 16};
  const std::vector<uint16_t> row = DeepRow(depths, 300);
  // Lays out a list of one entry by hand: the count, then the entry right behind it. It is read
  // through a cast to QOROptionList, so the two members must stay in this order.
  struct {
    uint32_t count = 1;
    QOROptionEntry entry{QOR_OPT_KPTC, 1};
  } compensate;
  const QOROptionList* on = reinterpret_cast<const QOROptionList*>(&compensate);
  // Converts the same row with the given intent and options, so two results differ only through
  // those. It captures cmyk by reference and therefore follows the switch to another source
  // profile further down. If no converter is made, the fill bytes come back.
  auto run = [&](uint32_t intent, const QOROptionList* options) {
    DUXContainerRef converter = nullptr;
    EXPECT_EQ(Take(newProfile(cmyk, srgb, depths.data(), intent, options, &converter)).id, 0u);
    std::vector<uint8_t> out(3 * 300, 0xA5);
    if (converter != nullptr) {
      EXPECT_EQ(Take(convert(converter, row.data(), out.data(), 300)).id, 0u);
      release(converter);
    }
    return out;
  };
  const uint32_t own = Internal(cmyk)->Header().intent;
  // The profile's own intent must be one of the four real ones; if it were 4, the next comparison
  // would check a call against itself.
  ASSERT_LT(own, 4u);
  EXPECT_EQ(run(4, nullptr), run(own, nullptr));
  EXPECT_EQ(run(3, on), run(3, nullptr));
  // A press profile, whose black is far from sRGB's, shows the compensation.
  QORProfileRef fixture = cmyk;
  ASSERT_EQ(fromCode(&cmyk, FourCC("pel5")), 0u);
  EXPECT_EQ(run(3, on), run(3, nullptr));
  // The same profile and options as in the line before, but at intent 1, where the outputs must
  // differ. This also proves that the option list is read at all, which the equal results at
  // intent 3 could not.
  EXPECT_NE(run(1, on), run(1, nullptr));
  // Gives back the press profile, after which the fixture's own one is put back for TearDown to
  // release.
  EXPECT_EQ(unReference(cmyk), 0u);
  cmyk = fixture;
}

TEST_F(BitDepthConverter, ConstructionRefusals) {
  const uint8_t depths[4] = {10, 10, 10, 10};
  // The 0 sits in the second channel, so checking the first depth alone would not find it.
  const uint8_t zero[4] = {10, 0, 10, 10};
  struct Case {
    const char* name;
    uint32_t code;  // 0: the profile form
    const uint8_t* depths;
    bool nullDestination;
    uint32_t id;
  };
  const Case cases[] = {
      {"unknown colour-space code", FourCC("xxxx"), depths, false, QOR_ERR_PARM},
      {"depth 0 from a code", FourCC("sRGB"), zero, false, QOR_ERR_PARM},
      {"depth 0 from a profile", 0, zero, false, QOR_ERR_PARM},
      {"null depths", FourCC("sRGB"), nullptr, false, QOR_ERR_PARM},
      {"null destination", FourCC("sRGB"), depths, true, QOR_ERR_PARM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts as a non-null value that is never followed, so the check for null below proves that a
    // refused construction clears the out handle.
    DUXContainerRef converter = reinterpret_cast<DUXContainerRef>(this);
    QORProfileRef to = c.nullDestination ? nullptr : srgb;
    const ErrorText e = Take(c.code != 0 ? newColorSpace(c.code, to, c.depths, 0, nullptr, &converter)
                                         : newProfile(srgb, to, c.depths, 0, nullptr, &converter));
    EXPECT_EQ(e.message, "QORBitDepthConv::QORBitDepthConv");
    EXPECT_EQ(e.id, c.id);
    EXPECT_EQ(converter, nullptr);
  }
#if defined(QOR_HAVE_LCMS2)
  {
    // A five-channel source has no converter.
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    // All five entries share one curve. The device link makes its own copies, so the curve is
    // freed once, right after the link is built.
    cmsToneCurve* curves[5] = {linear, linear, linear, linear, linear};
    cmsHPROFILE five = cmsCreateLinearizationDeviceLink(cmsSigMCH5Data, curves);
    cmsFreeToneCurve(linear);
    ASSERT_NE(five, nullptr);
    cmsUInt32Number size = 0;
    // Without a buffer the call reports just the size needed; the second call fills a buffer of
    // that size.
    ASSERT_TRUE(cmsSaveProfileToMem(five, nullptr, &size));
    std::vector<uint8_t> bytes(size);
    ASSERT_TRUE(cmsSaveProfileToMem(five, bytes.data(), &size));
    cmsCloseProfile(five);
    QORProfileRef source = nullptr;
    ASSERT_EQ(makeBuffer(&source, bytes.data(), size), 0u);
    const uint8_t deep[5] = {10, 10, 10, 10, 10};
    DUXContainerRef converter = nullptr;
    const ErrorText e = Take(newProfile(source, srgb, deep, 0, nullptr, &converter));
    EXPECT_EQ(e.message, "QORBitDepthConv::QORBitDepthConv");
    // A source with an unsupported channel count is reported as a profile error and not as a
    // parameter error like the cases above.
    EXPECT_EQ(e.id, QOR_ERR_BPRO);
    EXPECT_EQ(converter, nullptr);
    EXPECT_EQ(unReference(source), 0u);
  }
#endif
  // A refused broker allocation is the broker's generic error.
  DUXContainerRef converter = nullptr;
  qor_broker::FailAllocation(1);
  EXPECT_TRUE(IsGeneric(newColorSpace(FourCC("sRGB"), srgb, depths, 0, nullptr, &converter)));
  EXPECT_EQ(converter, nullptr);
  // Switches the refusal off again, so that it cannot reach later broker allocations.
  qor_broker::FailAllocation(0);
}

// A refused container atom destroys the built converter: no transform or profile reference
// is left behind, and the next converter is made as usual.
TEST_F(BitDepthConverter, RefusedAtomLeaksNothing) {
  const uint8_t depths[4] = {10, 10, 10, 10};
  // Counts the engine's live objects by walking its pool under the lock, as the list may be
  // changed by other engine calls.
  auto pooled = [&] {
    QOREngineLock lock(engine);
    size_t n = 0;
    for (QORPooled* p = engine->FirstPooled(); p != nullptr; p = p->NextPooled()) ++n;
    return n;
  };
  const size_t before = pooled();
  // The pool count would miss an extra reference to a profile that is alive anyway, so the
  // profile's reference count is compared too.
  const uint32_t references = Internal(srgb)->ReferenceCount();
  // Refuses the first and then the second string atom, so construction is broken off at two
  // different points, each in both forms.
  for (uint64_t n : {1u, 2u}) {
    SCOPED_TRACE(n);
    for (bool fromProfile : {false, true}) {
      qor_broker::FailStringAtom(n);
      DUXContainerRef converter = nullptr;
      DUXErrorRef error = fromProfile ? newProfile(srgb, srgb, depths, 0, nullptr, &converter)
                                      : newColorSpace(FourCC("sRGB"), srgb, depths, 0, nullptr, &converter);
      // Switched off before the error is examined, so that reading and releasing it run under
      // normal conditions.
      qor_broker::FailStringAtom(0);
      EXPECT_NE(error, nullptr) << "the refusal is reported";
      const ErrorText e = Take(error);
      // The refusal comes from the broker's side, so the error must not carry the converter's own
      // prefix.
      EXPECT_FALSE(e.message.rfind("QORBitDepthConv::", 0) == 0) << e.message;
      EXPECT_EQ(converter, nullptr);
      EXPECT_EQ(pooled(), before);
      EXPECT_EQ(Internal(srgb)->ReferenceCount(), references);
    }
  }
  DUXContainerRef converter = nullptr;
  ASSERT_EQ(Take(newColorSpace(FourCC("sRGB"), srgb, depths, 0, nullptr, &converter)).message, "");
  ASSERT_NE(converter, nullptr);
  release(converter);
  EXPECT_EQ(pooled(), before);
}

// Samples are top-aligned, so at depth 10 the low 16 - 10 = 6 bits have to be clear. Convert looks
// for set bits there in the first five pixels and refuses the row before writing any output.
TEST_F(BitDepthConverter, ConvertChecksTheFirstFivePixels) {
  const uint8_t depths[3] = {10, 16, 10};
  DUXContainerRef converter = nullptr;
  ASSERT_EQ(Take(newColorSpace(FourCC("sRGB"), srgb, depths, 0, nullptr, &converter)).id, 0u);
  struct Case {
    const char* name;
    uint32_t pixel;
    uint32_t channel;
    uint16_t sample;
    uint32_t id;
  };
  // 0x03C0 is 15 << 6 and leaves the low six bits clear; 0x03C1 sets one of them. Pixel index 4 is
  // the last one examined, so the same stray bit passes at index 5. A 16-bit channel has no spare
  // bits to check.
  const Case cases[] = {
      {"low six bits clear", 0, 0, 0x03C0, 0},
      {"a low bit set", 0, 0, 0x03C1, QOR_ERR_PARM},
      {"a low bit set in the fifth pixel", 4, 2, 0x0001, QOR_ERR_PARM},
      {"a low bit set in the sixth pixel", 5, 0, 0x0001, 0},
      {"a 16-bit channel is not examined", 0, 1, 0x0001, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint16_t> row(3 * 8, 0);
    row[3 * c.pixel + c.channel] = c.sample;
    std::vector<uint8_t> out(3 * 8, 0xA5);
    const ErrorText e = Take(convert(converter, row.data(), out.data(), 8));
    EXPECT_EQ(e.id, c.id);
    if (c.id != 0) {
      EXPECT_EQ(e.message, "QORBitDepthConv::Convert");
      EXPECT_EQ(out, std::vector<uint8_t>(3 * 8, 0xA5)) << "nothing is written";
    }
  }
  uint8_t out[3] = {};
  const ErrorText nullRow = Take(convert(converter, nullptr, out, 1));
  EXPECT_EQ(nullRow.message, "QORBitDepthConv::Convert");
  EXPECT_EQ(nullRow.id, QOR_ERR_PARM);
  // The count is looked at before the pointers matter: with 0 pixels, even null rows succeed.
  EXPECT_EQ(Take(convert(converter, nullptr, nullptr, 0)).id, 0u) << "a count of 0 converts nothing";
  // A handle that is no converter is the broker's own error.
  DUXErrorRef foreign = convert(nullptr, nullptr, out, 1);
  EXPECT_NE(foreign, nullptr);
  // The error is released through Take, but its text is not compared; the test requires just that
  // there is one.
  Take(foreign);
  release(converter);
}

TEST_F(BitDepthConverter, ConverterOutlivesItsEngine) {
  const uint8_t depths[3] = {12, 12, 12};
  DUXContainerRef converter = nullptr;
  ASSERT_EQ(Take(newColorSpace(FourCC("sRGB"), srgb, depths, 0, nullptr, &converter)).id, 0u);
  // The profiles have to go back while the engine still exists. The loop works on pointers to the
  // members, so each becomes null and TearDown leaves it alone.
  for (QORProfileRef* p : {&srgb, &gray, &cmyk}) {
    EXPECT_EQ(unReference(*p), 0u);
    *p = nullptr;
  }
  // Taken while the converter is alive, as the mark that the count has to fall below once it is
  // released.
  const size_t blocks = qor_broker::LiveBlockCount();
  QORTerminate();
  std::vector<uint16_t> row(3 * 4, 0);
  std::vector<uint8_t> out(3 * 4, 0xA5);
  // With the engine gone, the call fails with the broker's generic error and must leave the output
  // buffer alone.
  EXPECT_TRUE(IsGeneric(convert(converter, row.data(), out.data(), 4)));
  EXPECT_EQ(out, std::vector<uint8_t>(3 * 4, 0xA5));
  release(converter);  // must touch nothing of the terminated engine
  EXPECT_LT(qor_broker::LiveBlockCount(), blocks) << "the converter's memory went back to the broker";
  EXPECT_EQ(qor_broker::LiveContainerCount(), 0u);
}

}  // namespace

namespace {

// The direct builders into sRGB against their encodings worked out on their own: e-sRGB
// scales and offsets each channel, sYCC and e-sYCC stretch the luma and apply their matrix.
TEST_F(BitDepthConverter, DirectEncodingsIntoSRGB) {
  struct Case {
    const char* name;
    uint32_t code;
    std::vector<uint8_t> depths;
    uint32_t profile = 0;  // the profile form from this built-in source instead of the code
  };
  // In the profile cases the code no longer chooses the constructor; it just selects the formula
  // used for the expected values.
  const Case cases[] = {
      {"8-bit sYCC", FourCC("sYCC"), {8, 8, 8}},
      {"mixed e-sRGB", FourCC("esRG"), {10, 12, 16}},
      {"10-bit e-sYCC", FourCC("esYC"), {10, 10, 10}},
      {"e-sRGB profile, 8-bit clamped to 9", FourCC("esRG"), {8, 8, 8}, FourCC("esRG")},
      {"sYCC profile", FourCC("sYCC"), {12, 12, 12}, FourCC("sYC8")},
      {"e-sYCC profile", FourCC("esYC"), {16, 16, 16}, FourCC("esY8")},
  };
  // Nine matrix factors row by row, for red, green and blue, then the three offsets. In the first
  // matrix a neutral chroma of 0x8000 gives 1.40199 * 0.500008 - 0.701, practically 0, so red
  // equals the luma.
  const double sycc[12] = {1, 0, 1.40199, 1, -0.34410, -0.71410, 1, 1.77200, 0, -0.70100, 0.52911, -0.88602};
  const double esycc[12] = {1, 0, 2.80400, 1, -0.68820, -1.42821, 1, 3.54401, 0.00031, -1.40201, 1.05821, -1.77217};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DUXContainerRef converter = nullptr;
    QORProfileRef source = nullptr;
    if (c.profile != 0) {
      ASSERT_EQ(fromCode(&source, c.profile), 0u);
      ASSERT_EQ(Take(newProfile(source, srgb, c.depths.data(), 0, nullptr, &converter)).id, 0u);
      // Released before the first conversion, so the converter has to work without the caller's
      // reference to its source.
      EXPECT_EQ(unReference(source), 0u);
    } else {
      ASSERT_EQ(Take(newColorSpace(c.code, srgb, c.depths.data(), 0, nullptr, &converter)).id, 0u);
    }
    const uint32_t count = 200;
    const std::vector<uint16_t> row = DeepRow(c.depths, count);
    std::vector<uint8_t> out(3 * count);
    ASSERT_EQ(Take(convert(converter, row.data(), out.data(), count)).id, 0u);
    int worst = 0;
    for (uint32_t i = 0; i < 3 * count; ++i) {
      const uint32_t p = i / 3, ch = i % 3;
      double y;
      if (c.code == FourCC("esRG")) {
        // Depths below 9 are computed as 9, which also keeps the shift by n - 9 and the index into
        // the eight offsets in range.
        const uint32_t n = std::clamp<uint32_t>(c.depths[ch], 9, 16);
        const double offsets[8] = {-0.75146107393152572, -0.75121693330652572, -0.75204090791590072,
                                   -0.75249867158777572, -0.75271229463465072, -0.75281910615808822,
                                   -0.75286488252527572, -0.75294117647058822};
        // The slope is close to 2 and depends slightly on the depth: 511 / 255 = 2.0039 at depth 9
        // and 2.0078 at depth 16.
        const double a = double((1u << n) - 1) / double(1u << (n - 9)) / 255.0;
        // Values below black (negative sRGB) meet the monotonic repair of the link's curves,
        // which lifts a flat run by 16 fixed units per table entry: x / 32 at x.
        const double x = row[i] / 65535.0;
        // At depth 16 and x = 0.2 the line gives about 0.40 - 0.75 = -0.35, so the floor 0.2 / 32
        // = 0.00625 is taken, which is code 2 and not 0.
        y = std::fmax(a * x + offsets[n - 9], x / 32.0);
      } else {
        const double* m = c.code == FourCC("sYCC") ? sycc : esycc;
        const uint32_t n = c.depths[0];
        // The luma is stretched so that its top code is exactly 1: at depth 10, 65472 >> 6 = 1023,
        // over 1023. The chroma samples below are divided by 65535 as they stand, so their top
        // code stays at 0.999.
        const double luma = (row[3 * p] >> (16 - n)) / double((1u << n) - 1);
        const double cb = row[3 * p + 1] / 65535.0, cr = row[3 * p + 2] / 65535.0;
        y = m[3 * ch] * luma + m[3 * ch + 1] * cb + m[3 * ch + 2] * cr + m[9 + ch];
      }
      // Values outside 0 to 1 are clamped before scaling, so colours that sRGB cannot hold are
      // expected as 0 or 255.
      const int expected = int(std::lround(255.0 * std::fmin(1.0, std::fmax(0.0, y))));
      worst = std::max(worst, std::abs(int(out[i]) - expected));
    }
    EXPECT_LE(worst, 1);
    release(converter);
  }
}

}  // namespace
