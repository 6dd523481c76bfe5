// Sides, native packings and the default answers every transform starts from.
#include "runtime/qor_ref.h"
#include "transform_fixture.h"

namespace {

using BaseTest = TransformTest;

// Gray with and without the flag shows its effect: G15K at 0, g8k0 at 1. XYZ stays PXYZ even when
// the flag is set. Spaces such as '2CLR' with no named packing use their own code, lowercased for
// 8 bits, so '2CLR' becomes '2clr'. Source 0 maps to the null packing, while destination 0 and
// unrecognised codes, lowercase '3clr' among them, leave kQORNoPacking.
TEST_F(BaseTest, NativePackingsFollowTheSpacesAndTheEightBitFlag) {
  struct Case {
    uint32_t kind, source, destination;
    uint8_t is8Bit;
    uint32_t in, out;
  } cases[] = {
      {0, kGray, kRGB, 0, QORPacking_G15K, QORPacking_PRGB},
      {0, kGray, kRGB, 1, QORPacking_g8k0, QORPacking_prgb},
      {0, kLab, kXYZ, 1, QORPacking_plab, QORPacking_PXYZ},
      {0, kCMYK, FourCC("YCbr"), 0, QORPacking_CMYK, QORPacking_pABC},
      {0, FourCC("3CLR"), FourCC("4CLR"), 1, QORPacking_pabc, QORPacking_abcd},
      {0, FourCC("2CLR"), FourCC("7CLR"), 1, FourCC("2clr"), FourCC("7clr")},
      {0, FourCC("FCLR"), FourCC("5CLR"), 0, FourCC("FCLR"), FourCC("5CLR")},
      {1, kCMYK, kLab, 0, QORPacking_CMYK, QORPacking_g8k0},  // a gamut test always masks 'g8k0'
      {0, 0, kXYZ, 0, QORPacking_null, QORPacking_PXYZ},
      {0, FourCC("HSV "), 0, 0, kQORNoPacking, kQORNoPacking},
      {0, FourCC("3clr"), FourCC("GCLR"), 0, kQORNoPacking, kQORNoPacking},
  };
  for (const Case& c : cases) {
    ProbeTransform* t = Probe(c.kind, c.source, c.destination, c.is8Bit);
    EXPECT_EQ(t->nativeInputs[0], c.in) << std::hex << c.source;
    // By default a transform offers one native packing per side, so the slots after the first must
    // hold kQORNoPacking.
    EXPECT_EQ(t->nativeInputs[1], kQORNoPacking);
    EXPECT_EQ(t->nativeInputs[2], kQORNoPacking);
    EXPECT_EQ(t->nativeOutputs[0], c.out) << std::hex << c.destination;
    EXPECT_EQ(t->nativeOutputs[1], kQORNoPacking);
    EXPECT_EQ(t->overRange, 0);
    EXPECT_EQ(t->shaderOption1, 1);
    EXPECT_EQ(t->shaderOption2, 1);
    // Gives back the probe's only reference; TearDown expects the engine's pool to be empty.
    t->UnReference();
  }
}

TEST_F(BaseTest, DefaultAnswers) {
  ProbeTransform* colour = Probe(0, kRGB, kCMYK);
  ProbeTransform* gamut = Probe(1, kRGB, kGray);
  EXPECT_EQ(colour->SourceChannels(), 3u);
  EXPECT_EQ(colour->DestinationChannels(), 4u);
  EXPECT_TRUE(colour->IsSampleable());
  EXPECT_FALSE(gamut->IsSampleable());  // a real gamut test is sampled only when it is an identity
  EXPECT_FALSE(colour->IsNOP());
  EXPECT_FALSE(colour->CanOptimize());
  EXPECT_FALSE(colour->HasLoadableData());
  EXPECT_TRUE(colour->IsThreadSafe());
  EXPECT_FALSE(colour->IsOverRange());
  // Setting the field directly shows that IsOverRange follows its current value, not one fixed at
  // construction.
  colour->overRange = 1;
  EXPECT_TRUE(colour->IsOverRange());
  int32_t m[9];
  QORMatrixCurvesBlock mc;
  QORCurvesMatrixBlock cm;
  EXPECT_FALSE(colour->GetMatrix(m));
  EXPECT_FALSE(colour->GetMatrixCurves(&mc));
  EXPECT_FALSE(colour->GetCurvesMatrix(&cm));
  // The default answer needs no buffers, so null descriptors are enough to ask for it.
  EXPECT_FALSE(colour->ApplyDirect(nullptr, nullptr, 1, 1));
  gamut->UnReference();
  colour->UnReference();
}

TEST_F(BaseTest, OptimizeWithoutAnOptimizedFormGivesTheSameTransformWithAReference) {
  ProbeTransform* t = Probe(0, kRGB, kRGB);
  // The new probe holds one reference and Optimize adds another for its result, even when that
  // result is the same object. Both pointers therefore have to be released.
  QORTransform* o = t->Optimize(1);
  EXPECT_EQ(o, t);
  EXPECT_EQ(t->ReferenceCount(), 2u);
  o->UnReference();
  t->UnReference();
}

TEST_F(BaseTest, ShaderOperationsOfANonShaderFailWithParm) {
  ProbeTransform* t = Probe(0, kRGB, kRGB);
  char name[64];
  QORString* text = nullptr;
  uint32_t count = 0;
  const uint32_t glsl = FourCC("safs");
  EXPECT_EQ(CodeOf([&] { t->ShaderFunctionName(glsl, 1, name, sizeof name, 1, 1); }), QOR_ERR_PARM);
  EXPECT_EQ(CodeOf([&] { t->ShaderFamily(glsl); }), QOR_ERR_PARM);
  EXPECT_EQ(CodeOf([&] { t->ShaderSource(glsl, "f", &text, &count); }), QOR_ERR_PARM);
  EXPECT_EQ(CodeOf([&] { t->ShaderParameterCount(glsl); }), QOR_ERR_PARM);
  EXPECT_EQ(CodeOf([&] { t->ShaderParameterSize(glsl, 0); }), QOR_ERR_PARM);
  EXPECT_EQ(CodeOf([&] { t->ShaderParameterData(glsl, "f", 0, nullptr); }), QOR_ERR_PARM);
  t->UnReference();
}

TEST_F(BaseTest, PackingAlignment) {
  // The 16-byte alignment lets the offset alone decide the result: buffer + 4 is a multiple of 4
  // but not of 8, so prgb passes there and PRGB fails.
  alignas(16) uint8_t buffer[32];
  struct Case {
    uint32_t packing, offset;
    bool aligned;
  } cases[] = {
      {QORPacking_G15K, 1, false}, {QORPacking_G15K, 2, true},  {QORPacking_prgb, 1, false},
      {QORPacking_prgb, 4, true},  {QORPacking_PRGB, 4, false}, {QORPacking_PRGB, 8, true},
      {QORPacking_g8k0, 3, true},  {FourCC("CS01"), 8, true},   {FourCC("CS0F"), 4, false},
      {FourCC("CS13"), 12, false}, {FourCC("CS14"), 1, true},   {FourCC("zzzz"), 1, true},
  };
  // std::hex stays in force for the offset too, so 12 appears as c in a failure message.
  for (const Case& c : cases)
    EXPECT_EQ(IsPackingAligned(buffer + c.offset, c.packing), c.aligned) << std::hex << c.packing << " " << c.offset;
}

}  // namespace
