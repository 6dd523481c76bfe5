// External transforms: sharing on the whole request, the intents each CMM receives, falling
// back to the built-in engine, the memory reservation, compensation through Lab, and a
// library reload while transforms of the old library live.
#include <cstring>

#include "cmm_fixture.h"
#include "icc_builder.h"
#include "platform/memory_status.h"
#include "profile/qor_profile.h"
#include "raised_code.h"
#include "runtime/qor_memory_reservation.h"
#include "transform/external_bindings.h"
#include "qor/fourcc.h"
#include "transform/composite_transforms.h"
#include "transform/engine/engine_transform.h"
#include "transform/external_transform.h"

namespace {

const StandInControls* gMeasured = nullptr;
uint64_t StandInBytes() { return uint64_t(gMeasured->AllocatedBytes()); }

template <class T>
T* As(QORTransformRef t) {
  return dynamic_cast<T*>(reinterpret_cast<QORPooled*>(t));
}

}  // namespace

class ExternalTransforms : public CmmTest {
 protected:
  void SetUp() override {
    CmmTest::SetUp();
    WriteRegistry({{"ALFA", RegistryString(StandIn("icm/alpha.so"))}});
    ASSERT_NO_FATAL_FAILURE(Start());
    if (!OpenCommonProfiles()) GTEST_SKIP() << "profiles missing";
    ASSERT_EQ(SetDirectPath(StandIn("directcmm/directcmm.so")), 0u);
  }
  void TearDown() override {
    platform::SetCommitChargeSourceForTesting(nullptr);
    CmmTest::TearDown();
  }
};

// The sharing key holds the whole normalised intent word: a request with another destination
// intent gets its own transform, and each CMM receives the source intent for the source and
// the destination intent for the destination.
TEST_F(ExternalTransforms, SharedOnlyByEqualRequestsWithTheWholeIntentWord) {
  struct Case {
    uint32_t kind;
    const StandInControls* controls;
  };
  for (const Case& c : {Case{kICM, &system}, Case{kDirect, &direct}}) {
    SCOPED_TRACE(c.kind);
    const uint64_t creates = c.controls->Count(kStandInCreates);
    QORTransformRef a = nullptr, b = nullptr, split = nullptr;
    ASSERT_EQ(Make(&a, srgb, wide, 1, c.kind, 0), 0u);
    ASSERT_EQ(Make(&b, srgb, wide, 1 | 0x40, c.kind, 0), 0u);  // bits outside the word's fields
    EXPECT_EQ(a, b);
    ASSERT_EQ(Make(&split, srgb, wide, 0x8000 | (2 << 8) | 1, c.kind, 0), 0u);
    EXPECT_NE(split, a);
    EXPECT_EQ(c.controls->Count(kStandInCreates), creates + 2);
    uint32_t intents[2] = {};
    c.controls->LastIntents(intents);
    EXPECT_EQ(intents[0], 1u);
    EXPECT_EQ(intents[1], 2u);
    Release(a);
    Release(b);
    Release(split);
  }
}

// A CMM that could not be selected leaves the default CMM: the transform is keyed by it, so a
// later request for the CMM makes its own transform and a request for the default shares.
TEST_F(ExternalTransforms, FailedSelectionIsKeyedByTheDefaultCMM) {
  system.Set(kStandInFailSelect, true);
  QORTransformRef failed = nullptr, viaDefault = nullptr, selected = nullptr;
  ASSERT_EQ(Make(&failed, srgb, wide, 0, kICM, FourCC("ALFA")), 0u);
  system.Set(kStandInFailSelect, false);
  ASSERT_EQ(Make(&viaDefault, srgb, wide, 0, kICM, 0), 0u);
  EXPECT_EQ(viaDefault, failed);
  ASSERT_EQ(Make(&selected, srgb, wide, 0, kICM, FourCC("ALFA")), 0u);
  EXPECT_NE(selected, failed);
  EXPECT_EQ(system.LastCMM(), FourCC("ALFA"));
  Release(failed);
  Release(viaDefault);
  Release(selected);
}

TEST_F(ExternalTransforms, RefusalsFallBackToTheBuiltInEngineButResourceErrorsFail) {
  struct Case {
    uint32_t kind;
    const StandInControls* controls;
    StandInSwitch which;
  };
  for (const Case& c : {Case{kICM, &system, kStandInFailOpen}, Case{kICM, &system, kStandInFailCreate},
                        Case{kDirect, &direct, kStandInFailCreate}}) {
    SCOPED_TRACE(c.which);
    c.controls->Set(c.which, true);
    QORTransformRef t = nullptr;
    ASSERT_EQ(Make(&t, srgb, wide, 0, c.kind, 0), 0u);
    EXPECT_NE(As<QOREngineTransform>(t), nullptr) << "not the built-in engine's transform";
    Release(t);
    c.controls->Set(c.which, false);
  }
  host.reserveRefuse = true;
  QORTransformRef t = nullptr;
  EXPECT_EQ(Make(&t, srgb, wide, 0, kICM, 0), QOR_ERR_MEMF);
  EXPECT_EQ(Make(&t, srgb, wide, 0, kDirect, 0), QOR_ERR_MEMF);
  EXPECT_EQ(t, nullptr);
  host.reserveRefuse = false;
}

// The reservation is 700000 bytes with a CMYK side, else 300000, and settles at what Little
// CMS took inside the stand-in while the transform was made; it goes back with the transform.
TEST_F(ExternalTransforms, ReservationKeepsWhatTheCMMTook) {
  gMeasured = &direct;
  platform::SetCommitChargeSourceForTesting(&StandInBytes);
  struct Case {
    QORProfileRef destination;
    int32_t amount;
  };
  for (const Case& c : {Case{cmyk, 700000}, Case{wide, 300000}}) {
    host.reserveLog.clear();
    const int64_t before = host.reservedBytes;
    const int64_t heldBefore = direct.AllocatedBytes();
    QORTransformRef t = nullptr;
    ASSERT_EQ(Make(&t, srgb, c.destination, 0, kDirect, 0), 0u);
    const int64_t took = direct.AllocatedBytes() - heldBefore;
    ASSERT_FALSE(host.reserveLog.empty());
    EXPECT_EQ(host.reserveLog[0], c.amount);
    auto* external = As<QORExternalTransform>(t);
    ASSERT_NE(external, nullptr);
    ASSERT_GT(took, 0);
    if (took <= 3 * c.amount) {
      EXPECT_EQ(int64_t(external->Tracker().Reserved()), took);
    }
    EXPECT_EQ(host.reservedBytes - before, int64_t(external->Tracker().Reserved()));
    Release(t);
    EXPECT_EQ(host.reservedBytes, before);
  }
}

// With compensation and differing black points, a CMM that cannot compensate itself is
// used for source to Lab and Lab to destination, with the built-in engine's black scaling
// between; a CMM that can compensate gets the whole request.
TEST_F(ExternalTransforms, CompensationThroughLabUnlessTheCMMCompensates) {
  QORTransformRef t = nullptr;
  ASSERT_EQ(Make(&t, srgb, cmyk, 1, kICM, 0, {{QOR_OPT_KPTC, 1}}), 0u);
  auto* outer = As<QORConcatTransform>(t);
  ASSERT_NE(outer, nullptr);
  auto* head = dynamic_cast<QORConcatTransform*>(outer->First());
  ASSERT_NE(head, nullptr);
  EXPECT_NE(dynamic_cast<QORExternalTransform*>(head->First()), nullptr);
  EXPECT_NE(dynamic_cast<QOREngineTransform*>(head->Second()), nullptr);
  EXPECT_EQ(head->Second()->SourceSpace(), FourCC("Lab "));
  EXPECT_EQ(head->Second()->DestinationSpace(), FourCC("Lab "));
  EXPECT_NE(dynamic_cast<QORExternalTransform*>(outer->Second()), nullptr);
  Release(t);

  ASSERT_EQ(Make(&t, srgb, cmyk, 1, kDirect, 0, {{QOR_OPT_KPTC, 1}}), 0u);
  EXPECT_NE(As<QORExternalTransform>(t), nullptr);
  EXPECT_EQ(direct.LastCompensation(), 1u);
  Release(t);
}

// Replacing the path reloads the library at the next creation; transforms of the old library
// keep reaching it (translating and deleting) while they live.
TEST_F(ExternalTransforms, ReloadKeepsTheOldLibraryForItsTransforms) {
  StandInControls other(StandIn("directcmm/directcmm-nobpc.so"));
  ASSERT_TRUE(other.Loaded());
  QORTransformRef old = nullptr, fresh = nullptr;
  ASSERT_EQ(Make(&old, srgb, wide, 0, kDirect, 0), 0u);
  ASSERT_EQ(SetDirectPath(StandIn("directcmm/directcmm-nobpc.so")), 0u);
  ASSERT_EQ(Make(&fresh, srgb, wide, 1, kDirect, 0), 0u);
  EXPECT_EQ(other.Count(kStandInCreates), 1u);
  const uint64_t translated = direct.Count(kStandInTranslates);
  uint16_t pixel[4] = {0, 16384, 8192, 4096}, out[4] = {};
  ASSERT_EQ(ApplyTransform(old, pixel, out, 1, QORPacking_PRGB, QORPacking_PRGB, nullptr), 0u);
  EXPECT_EQ(direct.Count(kStandInTranslates), translated + 1);
  EXPECT_EQ(other.Count(kStandInTranslates), 0u);
  Release(old);
  EXPECT_EQ(direct.Count(kStandInLiveTransforms), 0u);
  EXPECT_EQ(other.Count(kStandInLiveTransforms), 1u);
  Release(fresh);
}

// A refused translation fails the apply with the kind's code; a refused bitmap falls back to
// colour records; a library without compensation support (or without the Ex entry point)
// gets compensation through Lab.
TEST_F(ExternalTransforms, TranslationFailuresAndLibrariesWithoutCompensation) {
  struct Case {
    uint32_t kind;
    const StandInControls* controls;
    uint32_t code;
  };
  const uint16_t pixel[4] = {0, 20000, 10000, 5000};
  uint16_t out[4] = {};
  for (const Case& c : {Case{kICM, &system, QOR_ERR_ICME}, Case{kDirect, &direct, QOR_ERR_CMME}}) {
    QORTransformRef t = nullptr;
    ASSERT_EQ(Make(&t, srgb, wide, 0, c.kind, 0), 0u);
    c.controls->Set(kStandInFailTranslate, true);
    EXPECT_EQ(ApplyTransform(t, pixel, out, 1, QORPacking_PRGB, QORPacking_PRGB, nullptr), c.code);
    c.controls->Set(kStandInFailTranslate, false);
    c.controls->Set(kStandInFailBitmap, true);
    uint8_t in8[3] = {10, 200, 30}, out8[3] = {};
    BufferDescriptor s{}, d{};
    for (BufferDescriptor* x : {&s, &d}) {
      x->space = FourCC("RGB ");
      x->channels = 3;
      x->bytesPerSample = 1;
    }
    for (int ch = 0; ch < 3; ++ch) {
      s.planes[ch] = {in8 + ch, 3, 3, 0, 0};
      d.planes[ch] = {out8 + ch, 3, 3, 0, 0};
    }
    const uint64_t translates = c.controls->Count(kStandInTranslates);
    EXPECT_EQ(ApplyGeneral(t, &s, &d, 1, 1, nullptr), 0u);
    EXPECT_GT(c.controls->Count(kStandInTranslates), translates);
    c.controls->Set(kStandInFailBitmap, false);
    Release(t);
  }
  for (const char* library : {"directcmm/directcmm-nobpc.so", "directcmm/directcmm-noex.so"}) {
    SCOPED_TRACE(library);
    ASSERT_EQ(SetDirectPath(StandIn(library)), 0u);
    QORTransformRef t = nullptr;
    ASSERT_EQ(Make(&t, srgb, cmyk, 1, kDirect, 0, {{QOR_OPT_KPTC, 1}}), 0u);
    EXPECT_NE(As<QORConcatTransform>(t), nullptr);
    Release(t);
  }
}

// The colour system refuses spaces of 9 to 15 channels unless 'xCMM' is set.
TEST_F(ExternalTransforms, WideSpacesNeedTheOption) {
  IccBuilder b;
  b.Version(0x02100000).DeviceClass("prtr").ColorSpace("9CLR").PCS("Lab ");
  b.Tag("desc", DescTag("nine")).Tag("cprt", TextTypeTag("none")).Tag("wtpt", XYZTag(63190, 65536, 54061));
  const Bytes nine = b.Build();
  QORProfileRef p = Open(nine);
  ASSERT_NE(p, nullptr);
  auto* profile = dynamic_cast<QORProfile*>(reinterpret_cast<QORPooled*>(p));
  auto* destination = dynamic_cast<QORProfile*>(reinterpret_cast<QORPooled*>(srgb));
  QOREngineLock hold(engine);
  QORMemoryTracker tracker(engine);
  uint32_t used = 0;
  EXPECT_EQ(CodeOf([&] { MakeICMTransform(profile, destination, 0, 0, tracker, &used); }), QOR_ERR_ICME);
  EXPECT_EQ(system.Count(kStandInOpens), 0u);
  engine->Options().xCMM = 1;
  // Passed on to the colour system, which has no transform for a profile without tags.
  EXPECT_EQ(CodeOf([&] { MakeICMTransform(profile, destination, 0, 0, tracker, &used); }), QOR_ERR_ICME);
  EXPECT_GT(system.Count(kStandInOpens), 0u);
  engine->Options().xCMM = 0;
  Release(p);
}

TEST_F(ExternalTransforms, ColorSystemStaysLoadedWhileReferenced) {
  QOREngineLock hold(engine);
  ASSERT_TRUE(LoadSystemCMS(engine));
  ASSERT_TRUE(LoadSystemCMS(engine));
  ReleaseSystemCMS(engine);
  EXPECT_NE(engine->systemCMSModule, nullptr);
  ReleaseSystemCMS(engine);
  EXPECT_EQ(engine->systemCMSModule, nullptr);
  ReleaseSystemCMS(engine);  // nothing loaded: nothing happens
  EXPECT_EQ(engine->systemCMSLoadCount, 0u);
}
