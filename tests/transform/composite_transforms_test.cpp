// Concatenations, merges and the gray inverter.
#include <string>

#include "runtime/qor_ref.h"
#include "runtime/qor_string.h"
#include "transform/composite_transforms.h"
#include "transform/special_transforms.h"
#include "transform_fixture.h"

namespace {

using CompositeTest = TransformTest;

// The pointers the probe saw.
class PointerProbe : public ProbeTransform {
 public:
  using ProbeTransform::ProbeTransform;
  void ApplyPixels(const void* source, void* destination, uint32_t count, uint32_t sourcePacking,
                   uint32_t destinationPacking) override {
    // The pointer is noted before the base class does the inversion, so the base still records its
    // call and the pixels are the same as with a plain probe.
    destinations.push_back(destination);
    ProbeTransform::ApplyPixels(source, destination, count, sourcePacking, destinationPacking);
  }
  std::vector<void*> destinations;
};

TEST_F(CompositeTest, ConcatenationRefusesPartsThatDoNotConnect) {
  ProbeTransform* rgbToLab = Probe(0, kRGB, kLab);
  ProbeTransform* labToRGB = Probe(0, kLab, kRGB);
  ProbeTransform* xyzFlat = Probe(0, kRGB, kXYZ, 0, 0, 1);
  ProbeTransform* xyzPlain = Probe(0, kXYZ, kRGB);
  ProbeTransform* mixer = Probe(kQORMixer, kGray, kXYZ, 0, 0, 1);
  ProbeTransform* xyzToXYZ = Probe(0, kXYZ, kXYZ, 0, 1, 1);
  EXPECT_EQ(CodeOf([&] { MakeConcatTransform(rgbToLab, rgbToLab); }), QOR_ERR_BCAT);
  EXPECT_EQ(CodeOf([&] { MakeConcatTransform(xyzFlat, xyzPlain); }), QOR_ERR_BCAT);  // XYZ flags differ
  // The XYZ spaces and flags of these two parts agree, so what is refused here is the mixer as a
  // first part.
  EXPECT_EQ(CodeOf([&] { MakeConcatTransform(mixer, xyzToXYZ); }), QOR_ERR_BCAT);
  QORTransform* both = MakeConcatTransform(rgbToLab, labToRGB);
  EXPECT_NE(dynamic_cast<QORConcatTransform*>(both), nullptr);
  // The concatenation holds its own reference to a part: the count goes from 1 to 2, and back to 1
  // when the concatenation is released.
  EXPECT_EQ(rgbToLab->ReferenceCount(), 2u);
  both->UnReference();
  EXPECT_EQ(rgbToLab->ReferenceCount(), 1u);
  for (ProbeTransform* t : {rgbToLab, labToRGB, xyzFlat, xyzPlain, mixer, xyzToXYZ}) t->UnReference();
}

TEST_F(CompositeTest, IdentityPartsAreLeftOut) {
  ProbeTransform* t = Probe(0, kRGB, kLab);
  QORTransform* identity = new (engine) QORNOPTransform(engine, 0, kRGB, 0);
  QORTransform* gamutIdentity = new (engine) QORNOPTransform(engine, kQORGamutTest, kLab, 0);
  // With an identity in front there is nothing to concatenate, so the maker returns the other part
  // itself with one more reference. The caller releases the result in the same way as a new
  // object.
  QORTransform* a = MakeConcatTransform(identity, t);
  EXPECT_EQ(a, t);
  EXPECT_EQ(t->ReferenceCount(), 2u);
  // An identity gamut test accepts every colour, so the result does not depend on the first part.
  // The answer is a new identity that has the source space of the first part and the gray mask
  // output of the second.
  QORTransform* b = MakeConcatTransform(t, gamutIdentity);
  ASSERT_NE(dynamic_cast<QORNOPTransform*>(b), nullptr);
  EXPECT_EQ(b->Kind(), uint32_t(kQORGamutTest));
  EXPECT_EQ(b->SourceSpace(), kRGB);
  EXPECT_EQ(b->DestinationSpace(), kGray);
  EXPECT_EQ(b->nativeOutputs[0], uint32_t(QORPacking_g8k0));
  QORTransform* labIdentity = new (engine) QORNOPTransform(engine, 0, kLab, 0);
  QORTransform* c = MakeConcatTransform(t, labIdentity);
  EXPECT_EQ(c, t);
  // Both a and c are t, so this loop gives back the two references the maker added. The release
  // after it drops the one from creation.
  for (QORTransform* x : {a, b, c, identity, gamutIdentity, labIdentity}) x->UnReference();
  t->UnReference();
}

TEST_F(CompositeTest, ConcatenationTakesItsSidesFromItsParts) {
  ProbeTransform* first = Probe(0, kRGB, kXYZ, 1, 0, 1);
  ProbeTransform* second = Probe(kQORGamutTest, kXYZ, kGray, 0, 1, 0);
  // Just one part is marked as not thread-safe, and that is enough to make the whole not
  // thread-safe.
  second->threadSafe = false;
  QORRef<QORTransform> both(MakeConcatTransform(first, second));
  EXPECT_EQ(both->Kind(), uint32_t(kQORGamutTest));
  EXPECT_EQ(both->SourceSpace(), kRGB);
  EXPECT_EQ(both->DestinationSpace(), kGray);
  // The first part alone is 8-bit, yet the whole counts as 8-bit, and both its native input and
  // its native output are 8-bit packings.
  EXPECT_EQ(both->Is8Bit(), 1);
  EXPECT_EQ(both->nativeInputs[0], uint32_t(QORPacking_prgb));
  EXPECT_EQ(both->nativeOutputs[0], uint32_t(QORPacking_g8k0));
  EXPECT_EQ(both->SourceChannels(), 3u);
  EXPECT_FALSE(both->IsThreadSafe());
  EXPECT_FALSE(both->IsSampleable());  // the gamut part is not an identity
  EXPECT_FALSE(both->IsOverRange());
  // The flag is changed after the concatenation was built and the answer follows it, so the parts
  // are asked at each call and the value is not stored at construction.
  first->overRange = 1;
  EXPECT_TRUE(both->IsOverRange());
  // Here optimizing returns the same object with an added reference, so the result needs its own
  // release beside the one in the QORRef.
  QORTransform* optimized = both->Optimize(1);
  EXPECT_EQ(optimized, both.Get());
  optimized->UnReference();
  first->UnReference();
  second->UnReference();
}

TEST_F(CompositeTest, ConcatenationWorksInPlaceOrStaged) {
  PointerProbe* rgbToLab = new (engine) PointerProbe(engine, 0, kRGB, kLab);
  PointerProbe* labToLab = new (engine) PointerProbe(engine, 0, kLab, kLab);
  QORRef<QORTransform> both(MakeConcatTransform(rgbToLab, labToLab));
  const uint32_t n = 3000;
  std::vector<uint8_t> in = Pattern16(n, 4, true);
  std::vector<uint8_t> out(n * 8);
  // The intermediate Lab pixels take 8 bytes, the same as the 'PLAB' output. The first part can
  // therefore write straight into the destination and the second can convert it there, with no
  // intermediate buffer.
  both->ApplyPacked(in.data(), out.data(), n, QORPacking_PRGB, QORPacking_PLAB, 0);
  // Two inversions give the input back; both parts worked in the destination.
  EXPECT_EQ(out, in);
  ASSERT_EQ(rgbToLab->destinations.size(), 1u);
  EXPECT_EQ(rgbToLab->destinations[0], out.data());
  EXPECT_EQ(labToLab->destinations[0], out.data());
  // Into 4-byte 'plab': staged in chunks of 8192 / 8 pixels.
  std::vector<uint8_t> out8(n * 4);
  // The 3000 pixels then split into 1024 + 1024 + 952. The destination has half the room the
  // 16-bit intermediate needs, so working in place is not possible.
  rgbToLab->calls.clear();
  both->ApplyPacked(in.data(), out8.data(), n, QORPacking_PRGB, QORPacking_plab, 0);
  ASSERT_EQ(rgbToLab->calls.size(), 3u);
  EXPECT_EQ(rgbToLab->calls[0].count, 1024u);
  EXPECT_EQ(rgbToLab->calls[2].count, 3000u - 2048u);
  EXPECT_EQ(out8, Convert(in, n, QORPacking_PLAB, QORPacking_plab));
  rgbToLab->UnReference();
  labToLab->UnReference();
}

// A part whose Load can be made to fail.
class LoadProbe : public ProbeTransform {
 public:
  using ProbeTransform::ProbeTransform;
  void OnLoad() override {
    // Throwing before the base class runs leaves this part with nothing loaded, as a real failure
    // to get memory would.
    if (failLoad) ThrowQORError(QOR_ERR_MEMF);
    ProbeTransform::OnLoad();
  }
  bool failLoad = false;
};

TEST_F(CompositeTest, LoadingACompositeLoadsBothPartsOrNeither) {
  LoadProbe* first = new (engine) LoadProbe(engine, 0, kRGB, kLab);
  LoadProbe* second = new (engine) LoadProbe(engine, 0, kLab, kRGB);
  QORRef<QORTransform> both(MakeConcatTransform(first, second));
  both->Load();
  EXPECT_EQ(first->LoadCount(), 1u);
  EXPECT_EQ(second->LoadCount(), 1u);
  both->Unload();
  EXPECT_EQ(first->LoadCount(), 0u);
  EXPECT_EQ(second->LoadCount(), 0u);
  // The second part now fails once the first has been loaded, so the first has to be unloaded
  // again. Its unload count reaches 2: one from the normal Unload above and one from undoing the
  // failed load.
  second->failLoad = true;
  EXPECT_EQ(CodeOf([&] { both->Load(); }), QOR_ERR_MEMF);
  EXPECT_EQ(first->LoadCount(), 0u);
  EXPECT_EQ(first->unloads, 2);
  EXPECT_EQ(both->LoadCount(), 0u);
  both->Validate(engine);
  first->UnReference();
  second->UnReference();
}

TEST_F(CompositeTest, DropReferencesReleasesBothParts) {
  ProbeTransform* first = Probe(0, kRGB, kLab);
  ProbeTransform* second = Probe(0, kLab, kRGB);
  QORTransform* both = MakeConcatTransform(first, second);
  // After these two releases the concatenation holds the last references, so dropping them
  // destroys the parts.
  first->UnReference();
  second->UnReference();
  // The composite outlives its parts from here. Its own release below must not try to release them
  // a second time.
  both->DropReferences();
  EXPECT_EQ(engine->FirstPooled(), both);  // the parts are gone
  both->UnReference();
}

// Answers a configured matrix-and-curves decomposition.
class MatrixProbe : public ProbeTransform {
 public:
  // The XYZ flags follow from the spaces, so two of these probes connect through XYZ without
  // further arguments. Taking the matrix as a reference to an array fixes its length at nine.
  MatrixProbe(QORGlobals* engine, uint32_t source, uint32_t destination, const int16_t (&m)[9])
      : ProbeTransform(engine, 0, source, destination, 0, source == kXYZ, destination == kXYZ) {
    std::copy(m, m + 9, matrix);
  }
  bool GetMatrixCurves(QORMatrixCurvesBlock* block) override {
    std::copy(matrix, matrix + 9, block->matrix);
    // Each curve is shifted by its channel number so that mixed-up channels can be told apart:
    // entry 5 is 5, 6 and 7 in curves 0, 1 and 2. The mask makes the values start over after 255.
    for (int c = 0; c < 3; ++c)
      for (int j = 0; j < 4097; ++j) block->outputCurves[c][j] = uint8_t((j + c) & 0xFF);
    return true;
  }
  bool GetCurvesMatrix(QORCurvesMatrixBlock* block) override {
    // The channel number is added here as well: entry 10 of curve 2 is 10 * 64 + 2 = 642.
    for (int c = 0; c < 3; ++c)
      for (int j = 0; j < 256; ++j) block->inputCurves[c][j] = uint16_t(j * 64 + c);
    std::copy(matrix, matrix + 9, block->matrix);
    return true;
  }
  int16_t matrix[9];
};

// b x a of 16.16 and 13-bit matrices, row by row, as a double reference.
TEST_F(CompositeTest, ConcatenatedDecompositionsApplyTheFirstMatrixFirst) {
  QORTransform* compress = MakeCompressXYZ(engine, 0.5);  // [m, 1-m, 0; 0, 1, 0; 0, 1-m, m], m = 0.5
  int32_t a[9];
  ASSERT_TRUE(compress->GetMatrix(a));
  const int16_t rows[9] = {4096, 2048, 0, 0, 4096, 0, 1024, 0, 8192};  // 13 fraction bits
  MatrixProbe* toRGB = new (engine) MatrixProbe(engine, kXYZ, kRGB, rows);
  QORRef<QORTransform> both(MakeConcatTransform(compress, toRGB));
  QORMatrixCurvesBlock block;
  ASSERT_TRUE(both->GetMatrixCurves(&block));
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double sum = 0;
      // The compression is applied first, so it is the right-hand factor. Entry (0, 1) is 4096 *
      // 0.5 + 2048 * 1 = 4096 in stored units, whereas the opposite order would give 3072. Both
      // sides are divided by 4096, so the tolerance is one stored unit.
      for (int k = 0; k < 3; ++k) sum += rows[i * 3 + k] / 4096.0 * (a[k * 3 + j] / 65536.0);
      EXPECT_NEAR(block.matrix[i * 3 + j] / 4096.0, sum, 1.0 / 4096) << i << j;
    }
  EXPECT_EQ(block.outputCurves[1][5], 6);  // the second part's curves stay
  // Row 1 of the product is [0, 4096, 0] applied after the compression: only Y.
  EXPECT_EQ(block.matrix[3], 0);
  EXPECT_EQ(block.matrix[4], 4096);
  EXPECT_EQ(block.matrix[5], 0);

  // A combined entry past 32767 answers false.
  const int16_t big[9] = {32767, 32767, 0, 0, 4096, 0, 0, 0, 4096};
  MatrixProbe* huge = new (engine) MatrixProbe(engine, kXYZ, kRGB, big);
  QORTransform* x2 = MakeCompressXYZ(engine, 2.0);  // m = 2: row 0 [2, -1, 0]
  QORRef<QORTransform> overflow(MakeConcatTransform(x2, huge));
  // entry (0, 0) = 32767 * 2 = 65534 > 32767
  EXPECT_FALSE(overflow->GetMatrixCurves(&block));
  compress->UnReference();
  toRGB->UnReference();
  huge->UnReference();
  x2->UnReference();
}

TEST_F(CompositeTest, CurvesMatrixAndCurvesMatrixCurvesOfAConcatenation) {
  const int16_t in[9] = {16384, 0, 0, 0, 8192, 0, 0, 0, 32767};   // 14 fraction bits: 1, 0.5, ~2
  const int16_t out[9] = {4096, 0, 0, 4096, 4096, 0, 0, 0, 4096};  // 13 fraction bits
  MatrixProbe* rgbToXYZ = new (engine) MatrixProbe(engine, kRGB, kXYZ, in);
  MatrixProbe* xyzToRGB = new (engine) MatrixProbe(engine, kXYZ, kRGB, out);
  QORRef<QORTransform> both(MakeConcatTransform(rgbToXYZ, xyzToRGB));
  auto* block = new QORCurvesMatrixCurvesBlock;
  ASSERT_TRUE(both->GetCurvesMatrixCurves(block));
  // out x in at 14 fraction bits: row 1 = [0.5, 0.25, 0].
  EXPECT_EQ(block->matrix[0], 8192);
  // Each product is shifted down by 13 bits, which keeps the 14 fraction bits of the first matrix:
  // (16384 * 4096 + 4096) >> 13 = 8192.
  EXPECT_EQ(block->matrix[3], 8192);
  EXPECT_EQ(block->matrix[4], 4096);
  EXPECT_EQ(block->matrix[5], 0);
  // This entry shows the rounding: 32767 * 4096 / 8192 is 16383.5, and the added half turns it
  // into 16384 where plain truncation would give 16383.
  EXPECT_EQ(block->matrix[8], 16384);  // (32767 * 4096 + 4096) >> 13
  // The input curves come from the first part and the output curves from the second, each
  // unchanged.
  EXPECT_EQ(block->inputCurves[2][10], 10 * 64 + 2);
  EXPECT_EQ(block->outputCurves[0][300], 300 & 0xFF);
  // The 16-bit curve repeats the 8-bit one scaled by 257, which maps 255 to 65535. Entry 300 is 44
  // in 8 bits and 44 * 257 = 11308 in 16.
  EXPECT_EQ(block->outputCurves16[0][300], (300 & 0xFF) * 257);
  delete block;
  // GetCurvesMatrix needs the second part's 16.16 matrix: a compression.
  QORTransform* compress = MakeCompressXYZ(engine, 0.25);
  QORRef<QORTransform> toXYZ(MakeConcatTransform(rgbToXYZ, compress));
  QORCurvesMatrixBlock cm;
  ASSERT_TRUE(toXYZ->GetCurvesMatrix(&cm));
  // Row 0 of compress x in: [0.25 * 1, 0.75 * 0.5, 0].
  EXPECT_EQ(cm.matrix[0], 4096);
  // The 14 fraction bits are kept here too: 0.75 * 8192 = 6144. With the factors the other way
  // round this entry would be 16384 * 0.75 = 12288, so it also checks the order.
  EXPECT_EQ(cm.matrix[1], 6144);
  EXPECT_EQ(cm.matrix[2], 0);
  EXPECT_EQ(cm.inputCurves[0][255], 255 * 64);
  compress->UnReference();
  rgbToXYZ->UnReference();
  xyzToRGB->UnReference();
}

// Stands for a transform with an optimized form: a fresh transform of the same sides.
class OptimizableProbe : public ProbeTransform {
 public:
  using ProbeTransform::ProbeTransform;
  bool CanOptimize() override { return true; }
  QORTransform* Optimize(uint8_t) override {
    // The result has the same sides but a new address, so a test can tell by comparing pointers
    // whether a part was replaced. The caller owns its single reference.
    return new (Owner()) ProbeTransform(Owner(), Kind(), SourceSpace(), DestinationSpace(), Is8Bit(), SourceIsXYZ(),
                                        DestinationIsXYZ());
  }
};

TEST_F(CompositeTest, CompositesOptimizePartByPart) {
  OptimizableProbe* first = new (engine) OptimizableProbe(engine, 0, kRGB, kXYZ, 0, 0, 1);
  // RGB to five colours: no optimized class stands in for the whole, so the parts go one by one.
  ProbeTransform* second = Probe(0, kXYZ, FourCC("5CLR"), 0, 1, 0);
  QORRef<QORTransform> both(MakeConcatTransform(first, second));
  EXPECT_TRUE(both->CanOptimize());
  QORRef<QORTransform> optimized(both->Optimize(1));
  auto* concat = dynamic_cast<QORConcatTransform*>(optimized.Get());
  ASSERT_NE(concat, nullptr);
  // The first part offers an optimized form and is replaced, while the second does not and is
  // shared as it is.
  EXPECT_NE(concat->First(), first);
  EXPECT_EQ(concat->First()->ReferenceCount(), 1u);  // held by the new concatenation alone
  EXPECT_EQ(concat->Second(), second);
  // The three holders are this test, the original concatenation and the optimized one.
  EXPECT_EQ(second->ReferenceCount(), 3u);

  // A merge goes through its parts in the same way: the colour part is replaced, the mixer is
  // kept, and the separate-sources setting carries over to the new merge.
  ProbeTransform* mixer = Probe(kQORMixer, kGray, kXYZ, 0, 0, 1);
  QORRef<QORTransform> merged(MakeMergedTransform(first, mixer, false));
  QORRef<QORTransform> mergedOptimized(merged->Optimize(0));
  auto* merge = dynamic_cast<QORMergedTransform*>(mergedOptimized.Get());
  ASSERT_NE(merge, nullptr);
  EXPECT_NE(merge->Colour(), first);
  EXPECT_EQ(merge->Mixer(), mixer);
  EXPECT_FALSE(merge->SameSource());
  first->UnReference();
  second->UnReference();
  mixer->UnReference();
}

TEST_F(CompositeTest, ConcatenationShaderNamesNestPartByPart) {
  QORTransform* a = new (engine) QORNOPTransform(engine, 0, kRGB, 0);
  // NOP parts would be left out by the maker: build the concatenations directly.
  QORConcatTransform* inner1 = new (engine) QORConcatTransform(engine, a, a);
  QORConcatTransform* inner2 = new (engine) QORConcatTransform(engine, a, a);
  QORConcatTransform* outer = new (engine) QORConcatTransform(engine, inner1, inner2);
  const uint32_t glsl = FourCC("safs");
  char name[64];
  // The number passed in ends up in the generic name, so 12 gives "QORGeneric12".
  outer->ShaderFunctionName(glsl, 12, name, sizeof name, 1, 1);
  EXPECT_STREQ(name, "QORGeneric12");
  EXPECT_EQ(outer->ShaderFamily(glsl), 0u);
  EXPECT_EQ(outer->ShaderParameterCount(glsl), 0u);
  QORString* text = nullptr;
  uint32_t count = 0;
  // Each level adds Part1 or Part2 to the name it was given, which keeps the functions apart even
  // though all four leaves are the same transform. The parts come before the function that calls
  // them, because GLSL needs a function declared before its use.
  outer->ShaderSource(glsl, "F", &text, &count);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(count, 1u);
  const std::string s = text->ASCII();
  // The string comes back with a reference for the caller. It is released before each reuse of the
  // pointer, or the earlier text would leak.
  text->UnReference();
  const std::string expected =
      "void FPart1Part1 (inout vec4 color)\n{\n}\n"
      "void FPart1Part2 (inout vec4 color)\n{\n}\n"
      "void FPart1 (inout vec4 color)\n{\n\tFPart1Part1(color);\n\tFPart1Part2(color);\n}\n"
      "void FPart2Part1 (inout vec4 color)\n{\n}\n"
      "void FPart2Part2 (inout vec4 color)\n{\n}\n"
      "void FPart2 (inout vec4 color)\n{\n\tFPart2Part1(color);\n\tFPart2Part2(color);\n}\n"
      "void F (inout vec4 color)\n{\n\tFPart1(color);\n\tFPart2(color);\n}\n";
  EXPECT_EQ(s, expected);
  // Long names are cut at 63 characters.
  const std::string longName(60, 'n');
  // The base name has 60 characters, so 3 of the suffix fit and "Part1" becomes "Par". A nested
  // name has no room left to grow, which is why "Part1Part" must not occur.
  outer->ShaderSource(FourCC("scfs"), longName.c_str(), &text, &count);
  const std::string cut = text->ASCII();
  text->UnReference();
  EXPECT_NE(cut.find("void " + longName + "Par (inout float4 color)\n{\n\tcolor = color;\n}\n"), std::string::npos);
  EXPECT_EQ(cut.find("Part1Part"), std::string::npos);
  // Another language: the part texts alone.
  outer->ShaderSource(FourCC("xxxx"), "F", &text, &count);
  // The identity parts have no text for this language and the concatenation adds no function of
  // its own around them, so the result is an empty string.
  EXPECT_STREQ(text->ASCII(), "");
  text->UnReference();
  outer->UnReference();
  inner1->UnReference();
  inner2->UnReference();
  a->UnReference();
}

TEST_F(CompositeTest, MergeColoursFromTheFirstPlanesAndMasksWithTheLast) {
  class PadMixer : public ProbeTransform {
   public:
    explicit PadMixer(QORGlobals* engine) : ProbeTransform(engine, kQORMixer, kGray, kXYZ, 0, 0, 1) {}
    void ApplyPixels(const void* source, void* destination, uint32_t count, uint32_t, uint32_t) override {
      const uint16_t* mask = static_cast<const uint16_t*>(source);
      uint16_t* d = static_cast<uint16_t*>(destination);
      // The mask goes into sample 0, the pad, which keeps it apart from the colour part's output
      // in the same pixel. Both can then be checked after one apply.
      for (uint32_t i = 0; i < count; ++i) d[i * 4] = mask[i];  // X, Y, Z untouched
    }
  };
  ProbeTransform* colour = Probe(0, kRGB, kXYZ, 0, 0, 1);
  PadMixer* mixer = new (engine) PadMixer(engine);
  // The second part has to be a mixer, so a colour transform in that place is refused.
  EXPECT_EQ(CodeOf([&] { MakeMergedTransform(colour, colour, false); }), QOR_ERR_BMRG);
  EXPECT_EQ(CodeOf([&] { MakeMergedTransform(colour, mixer, true); }), QOR_ERR_BMRG);  // sources differ
  QORRef<QORTransform> merged(MakeMergedTransform(colour, mixer, false));
  // Separate sources add up: three RGB channels for the colour part and one mask channel for the
  // mixer.
  EXPECT_EQ(merged->SourceChannels(), 4u);
  EXPECT_EQ(merged->nativeOutputs[0], uint32_t(QORPacking_PXYZ));
  const uint32_t n = 700;
  std::vector<uint16_t> planes[4];
  for (int c = 0; c < 4; ++c) {
    planes[c].resize(n);
    // The remainder keeps samples within 0 to 32768, so the inversion needs no clamping, and the
    // factor c + 3 gives each plane its own sequence. Pixel 1 holds 111, 148, 185 and 222.
    for (uint32_t i = 0; i < n; ++i) planes[c][i] = uint16_t((i * (c + 3) * 37) % 32769);
  }
  BufferDescriptor source{};
  source.space = kRGB;  // the colour part sees the first three planes
  source.channels = 4;
  source.bytesPerSample = 2;
  for (int c = 0; c < 4; ++c) source.planes[c] = {planes[c].data(), int32_t(n * 2), 2, 0, 0};
  std::vector<uint16_t> out(n * 4);
  BufferDescriptor destination = Packed(QORPacking_PXYZ, out.data());
  merged->ApplyDescriptors(&source, &destination, 1, n, 0);
  for (uint32_t i = 0; i < n; ++i) {
    // Pixel 1 therefore comes out as 222 in the pad, then 32657, 32620 and 32583.
    ASSERT_EQ(out[i * 4], planes[3][i]) << i;
    for (int c = 0; c < 3; ++c) ASSERT_EQ(out[i * 4 + 1 + c], 32768 - planes[c][i]) << i;
  }
  BufferDescriptor packed = Packed(QORPacking_PRGB, out.data());
  // The merge hands its parts separate planes of the source, which a packed pixel does not offer,
  // so a packed source is refused.
  EXPECT_EQ(CodeOf([&] { merged->ApplyDescriptors(&packed, &destination, 1, 4, 0); }), QOR_ERR_UPAC);
  source.channels = 16;  // more planes than a descriptor holds
  EXPECT_EQ(CodeOf([&] { merged->ApplyDescriptors(&source, &destination, 1, 4, 0); }), QOR_ERR_UPAC);
  colour->UnReference();
  mixer->UnReference();
}

TEST_F(CompositeTest, SameSourceMergeAppliesBothPartsToTheSameDescriptors) {
  ProbeTransform* colour = Probe(0, kGray, kXYZ, 0, 0, 1);
  ProbeTransform* mixer = Probe(kQORMixer, kGray, kXYZ, 0, 0, 1);
  // With a shared source both parts read the same gray channel, so the channel count is 1 and not
  // 1 + 1. A packed source is accepted here because no planes have to be divided between the
  // parts.
  QORRef<QORTransform> merged(MakeMergedTransform(colour, mixer, true));
  EXPECT_EQ(merged->SourceChannels(), 1u);
  std::vector<uint16_t> in(10, 100), out(40);
  merged->ApplyPacked(in.data(), out.data(), 10, QORPacking_G15K, QORPacking_PXYZ, 0);
  EXPECT_EQ(colour->calls.size(), 1u);
  EXPECT_EQ(mixer->calls.size(), 1u);
  colour->UnReference();
  mixer->UnReference();
}

TEST_F(CompositeTest, InvertGray) {
  QORInvertGrayTransform* t = new (engine) QORInvertGrayTransform(engine);
  EXPECT_EQ(t->nativeInputs[0], uint32_t(QORPacking_G15K));
  EXPECT_EQ(t->nativeOutputs[0], uint32_t(QORPacking_G15K));
  // The last two inputs lie above full scale: 0x8000 | 5 is 32773. They must give 0, as 32768
  // does, and not wrap round to a large value.
  const uint16_t in[5] = {0, 32768, 1000, 0x8000 | 5, 0xFFFF};
  uint16_t out[5];
  t->ApplyPacked(in, out, 5, QORPacking_G15K, QORPacking_G15K, 0);
  const uint16_t expected[5] = {32768, 0, 31768, 0, 0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(out[i], expected[i]) << i;
  t->UnReference();
}

}  // namespace
