// Every route of the apply path against the plain packed, aligned, native result.
#include <algorithm>

#include "transform/special_transforms.h"
#include "transform_fixture.h"

namespace {

// Gives the tests an independent reference for the probe's arithmetic and a way to see how the
// work was split. A test runs the probe through one route, compares the bytes with Inverted16 and
// then reads the calls the probe recorded. The largest recorded call tells a direct pass from a
// staged one, because staging shows up as calls of at most 1024 pixels. The recorded calls pile up
// on the probe, so a test that checks two routes clears them in between.
class ApplyPathTest : public TransformTest {
 protected:
  // The probe's result for native 'PRGB' pixels, computed directly.
  static std::vector<uint8_t> Inverted16(const std::vector<uint8_t>& in) {
    std::vector<uint8_t> out(in.size());
    for (size_t i = 0; i < in.size(); i += 8) {
      for (int c = 0; c < 4; ++c) {
        uint16_t v;
        std::memcpy(&v, &in[i + c * 2], 2);
        // The pad becomes 0 and a colour sample v becomes 32768 - v, so 1000 gives 31768. Samples
        // above 32768 are clamped first and give 0; without the clamp 40000 would go negative and
        // wrap to 58304.
        const uint16_t w = c == 0 ? 0 : uint16_t(32768 - std::min<uint16_t>(v, 32768));
        std::memcpy(&out[i + c * 2], &w, 2);
      }
    }
    return out;
  }
  static size_t MaxCall(const ProbeTransform* t) {
    size_t m = 0;
    for (const auto& c : t->calls) m = std::max<size_t>(m, c.count);
    return m;
  }
};

TEST_F(ApplyPathTest, PackedAlignedNativeDataReachThePixelOperationInOneCall) {
  ProbeTransform* t = Probe(0, kRGB, kRGB);
  // 5000 pixels are well past the 1024 of a staging chunk, so a single call of 5000 shows that no
  // staging took place.
  const uint32_t n = 5000;
  std::vector<uint8_t> in = Pattern16(n, 4, true);
  std::vector<uint8_t> out(in.size());
  t->ApplyPacked(in.data(), out.data(), n, QORPacking_PRGB, QORPacking_PRGB, 0);
  ASSERT_EQ(t->calls.size(), 1u);
  EXPECT_EQ(t->calls[0].count, n);
  EXPECT_EQ(out, Inverted16(in));
  t->UnReference();
}

TEST_F(ApplyPathTest, UnalignedBuffersAreStagedAndGiveTheAlignedResult) {
  ProbeTransform* t = Probe(0, kRGB, kRGB);
  const uint32_t n = 3000;
  std::vector<uint8_t> in = Pattern16(n, 4, true);
  const std::vector<uint8_t> expected = Inverted16(in);
  // One extra byte in front lets the pixel data start at an odd address. In the destination that
  // byte also acts as a guard: it must still hold 0xEE after the apply, which shows that nothing
  // was written before the start.
  std::vector<uint8_t> src(in.size() + 1), dst(in.size() + 1, 0xEE);
  std::memcpy(src.data() + 1, in.data(), in.size());
  // Odd destination.
  t->ApplyPacked(in.data(), dst.data() + 1, n, QORPacking_PRGB, QORPacking_PRGB, 0);
  EXPECT_EQ(std::vector<uint8_t>(dst.begin() + 1, dst.end()), expected);
  EXPECT_EQ(dst[0], 0xEE);
  EXPECT_EQ(MaxCall(t), 1024u);  // 8192 / 8 pixels per staging chunk
  // Odd source.
  std::vector<uint8_t> out(in.size());
  // Without this the chunks of the first apply would still be recorded, and the maximum below
  // would pass even if the odd source were not staged.
  t->calls.clear();
  t->ApplyPacked(src.data() + 1, out.data(), n, QORPacking_PRGB, QORPacking_PRGB, 0);
  EXPECT_EQ(out, expected);
  EXPECT_EQ(MaxCall(t), 1024u);
  t->UnReference();
}

TEST_F(ApplyPathTest, ConvertedPackingsOnBothSides) {
  ProbeTransform* t = Probe(0, kRGB, kRGB);
  const uint32_t n = 2500;
  const std::vector<uint8_t> in8 = Pattern(n * 4);
  std::vector<uint8_t> out8(n * 4);
  t->ApplyPacked(in8.data(), out8.data(), n, QORPacking_prgb, QORPacking_prgb, 0);
  // The reference takes the same three steps one at a time over the whole buffer: widen to 16
  // bits, invert, narrow to 8 bits. A difference at a chunk border in the apply path would show up
  // here.
  const std::vector<uint8_t> expected =
      Convert(Inverted16(Convert(in8, n, QORPacking_prgb, QORPacking_PRGB)), n, QORPacking_PRGB, QORPacking_prgb);
  EXPECT_EQ(out8, expected);
  // The caller's packings are 8-bit on both sides, yet the pixel operation must see its native
  // 16-bit packing in each call.
  for (const auto& c : t->calls) {
    EXPECT_EQ(c.sourcePacking, QORPacking_PRGB);
    EXPECT_EQ(c.destinationPacking, QORPacking_PRGB);
  }
  t->UnReference();
}

TEST_F(ApplyPathTest, PlanarSourceIsGatheredThenConverted) {
  ProbeTransform* t = Probe(0, kRGB, kRGB);
  const uint32_t rows = 7, columns = 900;  // a chunk of 2048 'prgb' pixels spans two rows
  const uint32_t n = rows * columns;
  const std::vector<uint8_t> r = Pattern(n, 1), g = Pattern(n, 2), b = Pattern(n, 3);
  BufferDescriptor source{};
  source.space = kRGB;
  source.channels = 3;
  source.bytesPerSample = 1;
  const std::vector<uint8_t>* planes[3] = {&r, &g, &b};
  for (int c = 0; c < 3; ++c)
    source.planes[c] = {const_cast<uint8_t*>(planes[c]->data()), int32_t(columns), 1, 0, 0};
  std::vector<uint8_t> out(uint64_t(n) * 8);
  BufferDescriptor destination = Packed(QORPacking_PRGB, out.data());
  t->ApplyDescriptors(&source, &destination, rows, columns, 0);

  // The reference is the packed picture the gathering should produce, with the pad set to 0,
  // followed by the usual widening and inversion.
  std::vector<uint8_t> packed(n * 4);
  for (uint32_t i = 0; i < n; ++i) {
    packed[i * 4] = 0;
    packed[i * 4 + 1] = r[i];
    packed[i * 4 + 2] = g[i];
    packed[i * 4 + 3] = b[i];
  }
  EXPECT_EQ(out, Inverted16(Convert(packed, n, QORPacking_prgb, QORPacking_PRGB)));
  EXPECT_LE(MaxCall(t), 1024u);
  // Gathered two whole rows (1800 of 2048 pixels) at a time into 'prgb'.
  ASSERT_EQ(t->applies.size(), 5u);
  // The first recorded apply is the outer one with the planar source, which has no packing code
  // and so reports 0. The rest are the nested applies on the gathered chunks.
  EXPECT_EQ(t->applies[0].sourcePacking, 0u);
  for (size_t i = 1; i < 5; ++i) {
    EXPECT_EQ(t->applies[i].sourcePacking, uint32_t(QORPacking_prgb));
    // 2048 / 900 leaves room for two whole rows, so the seven rows split as 2 + 2 + 2 + 1, which
    // makes four nested applies after the outer one.
    EXPECT_EQ(t->applies[i].rows, i < 4 ? 2u : 1u);
    EXPECT_EQ(t->applies[i].columns, columns);
  }
  t->UnReference();
}

TEST_F(ApplyPathTest, StridedAndInvertedPlanesOnBothSides) {
  ProbeTransform* t = Probe(0, kRGB, kRGB);
  const uint32_t rows = 5, columns = 3000;  // wider than a chunk: single-row chunks
  const uint32_t n = rows * columns;
  // Source: 16-bit planes interleaved in one buffer with a padded row step.
  const int32_t rowStep = int32_t(columns * 6 + 10);
  std::vector<uint8_t> src(uint64_t(rowStep) * rows);
  std::vector<uint8_t> packed = Pattern16(n, 4, true, 9);
  // The source planes have no pad, so the packed index skips sample 0 of each pixel. For y = 0, x
  // = 1, c = 0 the packed sample is 1 * 4 + 1 = 5, at byte 10, and it goes to byte 6 of the source
  // row.
  for (uint32_t y = 0; y < rows; ++y)
    for (uint32_t x = 0; x < columns; ++x)
      for (int c = 0; c < 3; ++c) std::memcpy(&src[y * rowStep + x * 6 + c * 2], &packed[((y * columns + x) * 4 + 1 + c) * 2], 2);
  BufferDescriptor source{};
  source.space = kRGB;
  source.channels = 3;
  source.bytesPerSample = 2;
  // The three planes share one buffer: each starts 2 bytes after the one before and steps 6 bytes
  // per pixel. The row step is 3000 * 6 + 10 = 18010, so code that took rows to be contiguous
  // would drift by 10 bytes a row.
  for (int c = 0; c < 3; ++c) source.planes[c] = {src.data() + c * 2, rowStep, 6, 0, 0};
  // Destination: three separate 16-bit planes, the last inverted.
  std::vector<uint16_t> dst[3] = {std::vector<uint16_t>(n), std::vector<uint16_t>(n), std::vector<uint16_t>(n)};
  BufferDescriptor destination{};
  destination.space = kRGB;
  destination.channels = 3;
  destination.bytesPerSample = 2;
  for (int c = 0; c < 3; ++c) destination.planes[c] = {dst[c].data(), int32_t(columns * 2), 2, c == 2 ? 1u : 0u, 0};
  t->ApplyDescriptors(&source, &destination, rows, columns, 0);

  const std::vector<uint8_t> expected = Inverted16(packed);
  // Reference through the kernels: the same scatter of the packed result.
  std::vector<uint16_t> ref[3] = {std::vector<uint16_t>(n), std::vector<uint16_t>(n), std::vector<uint16_t>(n)};
  // Copying the descriptor keeps the steps and the inversion of the last plane. The plane pointers
  // must then be replaced, or the reference scatter would overwrite the very output it is compared
  // with.
  BufferDescriptor refDescriptor = destination;
  for (int c = 0; c < 3; ++c) refDescriptor.planes[c].plane = ref[c].data();
  ASSERT_TRUE(KernelTable().ScatterPixels(expected.data(), QORPacking_PRGB, &refDescriptor, rows, columns));
  for (int c = 0; c < 3; ++c) EXPECT_EQ(dst[c], ref[c]) << c;
  EXPECT_EQ(MaxCall(t), 1024u);
  t->UnReference();
}

TEST_F(ApplyPathTest, ApplyCounterSeedsTheDitherState) {
  ProbeTransform* t = Probe(0, kRGB, kRGB);
  std::vector<uint8_t> in = Pattern16(64, 4, true);
  std::vector<uint8_t> out(64 * 4);
  // This is a reference into the engine's context, so the checks below see each change and the
  // test can set the state through it.
  uint32_t& counter = engine->ApplyContext().ditherState;
  EXPECT_EQ(counter, 1u);
  t->ApplyPacked(in.data(), out.data(), 64, QORPacking_PRGB, QORPacking_prgb, 1);
  t->ApplyBuffer(in.data(), out.data(), 64, QORPacking_PRGB, QORPacking_prgb, 1);
  // An apply uses the current state and then advances it by one: the two runs see 1 and 2 and
  // leave 3. Both entry points advance it once, so ApplyBuffer must not count again when it passes
  // the work on.
  EXPECT_EQ(t->ditherStates, (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(t->dithers, (std::vector<uint8_t>{1, 1}));
  EXPECT_EQ(counter, 3u);
  // With this option set the state is used but not advanced, so both of the next applies start
  // from 3 and the counter stays there.
  engine->Options().rstd = 1;
  t->ApplyPacked(in.data(), out.data(), 64, QORPacking_PRGB, QORPacking_prgb, 1);
  t->ApplyPacked(in.data(), out.data(), 64, QORPacking_PRGB, QORPacking_prgb, 1);
  EXPECT_EQ(counter, 3u);
  EXPECT_EQ(t->ditherStates.back(), 3u);
  counter = 0xFFFFFFFFu;
  engine->Options().rstd = 0;
  t->ApplyPacked(in.data(), out.data(), 64, QORPacking_PRGB, QORPacking_prgb, 1);
  EXPECT_EQ(counter, 0u);  // wraps
  t->UnReference();
}

TEST_F(ApplyPathTest, DitheringFollowsTheStateAndNeverAppliesToEightBitTransforms) {
  ProbeTransform* t = Probe(0, kRGB, kRGB);
  const uint32_t n = 4000;
  std::vector<uint8_t> in = Pattern16(n, 4, true, 5);
  std::vector<uint8_t> a(n * 4), b(n * 4), plain(n * 4);
  t->ApplyPacked(in.data(), plain.data(), n, QORPacking_PRGB, QORPacking_prgb, 0);
  EXPECT_EQ(plain, Convert(Inverted16(in), n, QORPacking_PRGB, QORPacking_prgb));
  // Consecutive dithered applies start from consecutive states.
  t->ApplyPacked(in.data(), a.data(), n, QORPacking_PRGB, QORPacking_prgb, 1);
  t->ApplyPacked(in.data(), b.data(), n, QORPacking_PRGB, QORPacking_prgb, 1);
  EXPECT_NE(a, plain);
  EXPECT_NE(a, b);
  // The same state gives the same output.
  engine->ApplyContext().ditherState = 7;
  t->ApplyPacked(in.data(), a.data(), n, QORPacking_PRGB, QORPacking_prgb, 1);
  // The state must be set again before the second run, because the first one has moved it on to 8.
  engine->ApplyContext().ditherState = 7;
  t->ApplyPacked(in.data(), b.data(), n, QORPacking_PRGB, QORPacking_prgb, 1);
  EXPECT_EQ(a, b);
  t->UnReference();

  // The last argument makes this an 8-bit transform.
  ProbeTransform* eight = Probe(0, kRGB, kRGB, 1);
  // 16-bit input is reduced to the transform's 8 bits: never dithered.
  std::vector<uint8_t> out8(n * 4), dithered(n * 4);
  eight->ApplyPacked(in.data(), out8.data(), n, QORPacking_PRGB, QORPacking_prgb, 0);
  eight->ApplyPacked(in.data(), dithered.data(), n, QORPacking_PRGB, QORPacking_prgb, 1);
  // Both applies report 0 although the second one asked for dithering, so the request is dropped
  // before it reaches the transform.
  EXPECT_EQ(eight->dithers, (std::vector<uint8_t>{0, 0}));
  EXPECT_EQ(out8, dithered);
  eight->UnReference();
}

TEST_F(ApplyPathTest, IdentityGamutTestFillsTheMask) {
  QORTransform* t = new (engine) QORNOPTransform(engine, kQORGamutTest, kRGB, 0);
  std::vector<uint8_t> in = Pattern(100 * 4);
  // The masks start at 7, a value no check expects, so an entry that is left unwritten makes the
  // comparison fail.
  std::vector<uint8_t> mask8(100, 7);
  std::vector<uint16_t> mask16(100, 7);
  t->ApplyPacked(in.data(), mask8.data(), 100, QORPacking_prgb, QORPacking_g8k0, 0);
  EXPECT_EQ(mask8, std::vector<uint8_t>(100, 255));
  t->ApplyPacked(in.data(), mask16.data(), 100, QORPacking_prgb, QORPacking_G15K, 0);
  EXPECT_EQ(mask16, std::vector<uint16_t>(100, 32768));
  // The same "in gamut" answer has the opposite sense in this packing: 0 here against 255 in
  // 'g8k0'. The mask still holds 255 from the first apply, so reading 0 proves that it was
  // rewritten.
  t->ApplyPacked(in.data(), mask8.data(), 100, QORPacking_prgb, QORPacking_g8w0, 0);
  EXPECT_EQ(mask8, std::vector<uint8_t>(100, 0));
  // A gamut test yields one mask value per pixel, so a colour packing as its destination is
  // refused.
  std::vector<uint8_t> rgb(400);
  EXPECT_EQ(CodeOf([&] { t->ApplyPacked(in.data(), rgb.data(), 100, QORPacking_prgb, QORPacking_prgb, 0); }),
            QOR_ERR_UPAC);
  t->UnReference();
}

TEST_F(ApplyPathTest, IdentityColourTransformConvertsOrRefuses) {
  QORTransform* t = new (engine) QORNOPTransform(engine, kQORColorTransform, kRGB, 0);
  std::vector<uint8_t> in = Pattern(50 * 4);
  std::vector<uint8_t> out(50 * 8);
  t->ApplyPacked(in.data(), out.data(), 50, QORPacking_prgb, QORPacking_PRGB, 0);
  EXPECT_EQ(out, Convert(in, 50, QORPacking_prgb, QORPacking_PRGB));
  // An identity can only repack pixels within its own space. An unknown packing code and a gray
  // destination are therefore both refused with the same error.
  EXPECT_EQ(CodeOf([&] { t->ApplyPacked(in.data(), out.data(), 50, QORPacking_prgb, FourCC("zzzz"), 0); }),
            QOR_ERR_UPAC);
  EXPECT_EQ(CodeOf([&] { t->ApplyPacked(in.data(), out.data(), 50, QORPacking_prgb, QORPacking_G15K, 0); }),
            QOR_ERR_UPAC);
  t->UnReference();
}

TEST_F(ApplyPathTest, SpaceWithoutNativePackingFailsOnConversion) {
  // There is no native packing for this source space, so the 'prgb' input has nothing to be
  // converted to. The error must come before the pixel operation runs, which the empty call list
  // confirms.
  ProbeTransform* t = Probe(0, FourCC("HSV "), kRGB);
  std::vector<uint8_t> in(40), out(80);
  EXPECT_EQ(CodeOf([&] { t->ApplyPacked(in.data(), out.data(), 10, QORPacking_prgb, QORPacking_PRGB, 0); }),
            QOR_ERR_UPAC);
  EXPECT_TRUE(t->calls.empty());
  t->UnReference();
}

// A mixer that adds its mask to the pad of the destination's 'PXYZ' pixels.
class AddingMixer : public ProbeTransform {
 public:
  explicit AddingMixer(QORGlobals* engine) : ProbeTransform(engine, kQORMixer, kGray, kXYZ, 0, 0, 1) {}
  void ApplyPixels(const void* source, void* destination, uint32_t count, uint32_t sourcePacking,
                   uint32_t) override {
    EXPECT_EQ(sourcePacking, QORPacking_G15K);
    const uint16_t* mask = static_cast<const uint16_t*>(source);
    uint16_t* d = static_cast<uint16_t*>(destination);
    // Sample 0 of a 'PXYZ' pixel is the pad, so i * 4 + 1 is X. The sum reads the destination, so
    // the result is right only if the existing pixels were brought in before this call.
    for (uint32_t i = 0; i < count; ++i) d[i * 4 + 1] = uint16_t(d[i * 4 + 1] + mask[i]);
  }
};

TEST_F(ApplyPathTest, MixerReadsThePixelsAlreadyInTheDestination) {
  AddingMixer* mixer = new (engine) AddingMixer(engine);
  // 1500 pixels do not fit in one chunk of 1024, so the destination has to be read back correctly
  // for a second chunk too.
  const uint32_t n = 1500;
  std::vector<uint16_t> mask(n);
  for (uint32_t i = 0; i < n; ++i) mask[i] = uint16_t(i % 1000);
  // Planar 'XYZ ' destination: gathered, mixed, scattered.
  std::vector<uint16_t> x(n), y(n, 5), z(n, 6);
  for (uint32_t i = 0; i < n; ++i) x[i] = uint16_t(10000 + i);
  BufferDescriptor destination{};
  destination.space = kXYZ;
  destination.channels = 3;
  destination.bytesPerSample = 2;
  destination.planes[0] = {x.data(), int32_t(n * 2), 2, 0, 0};
  destination.planes[1] = {y.data(), int32_t(n * 2), 2, 0, 0};
  destination.planes[2] = {z.data(), int32_t(n * 2), 2, 0, 0};
  BufferDescriptor source = Packed(QORPacking_G15K, mask.data());
  mixer->ApplyDescriptors(&source, &destination, 1, n, 0);
  // For i = 1200 the expected X is 10000 + 1200 + 200 = 11400. Y and Z pass through the gather and
  // the scatter unchanged.
  for (uint32_t i = 0; i < n; ++i) {
    ASSERT_EQ(x[i], uint16_t(10000 + i + i % 1000)) << i;
    ASSERT_EQ(y[i], 5);
    ASSERT_EQ(z[i], 6);
  }
  // Unaligned packed destination: staged by copying the destination in first.
  std::vector<uint8_t> raw(n * 8 + 1);
  for (uint32_t i = 0; i < n; ++i) {
    const uint16_t px[4] = {0, 100, 200, 300};
    std::memcpy(&raw[1 + i * 8], px, 8);
  }
  // The data start one byte into the buffer, which forces staging. For i = 1200 the X of 100
  // becomes 100 + 200 = 300, and a stage that was not filled from the destination would lose the
  // 100.
  mixer->ApplyPacked(mask.data(), raw.data() + 1, n, QORPacking_G15K, QORPacking_PXYZ, 0);
  for (uint32_t i = 0; i < n; ++i) {
    uint16_t px[4];
    std::memcpy(px, &raw[1 + i * 8], 8);
    ASSERT_EQ(px[1], uint16_t(100 + i % 1000)) << i;
    ASSERT_EQ(px[3], 300);
  }
  mixer->UnReference();
}

TEST_F(ApplyPathTest, EmptyRequestsDoNothing) {
  ProbeTransform* t = Probe(0, kRGB, kRGB);
  uint8_t buffer[8] = {};
  const uint32_t counter = engine->ApplyContext().ditherState;
  t->ApplyPacked(buffer, buffer, 0, QORPacking_PRGB, QORPacking_PRGB, 0);
  BufferDescriptor d = Packed(QORPacking_PRGB, buffer);
  // Zero rows and zero columns are tried separately, since either one alone makes the request
  // empty whatever the other says.
  t->ApplyDescriptors(&d, &d, 0, 5, 0);
  t->ApplyDescriptors(&d, &d, 5, 0, 0);
  t->ApplyBuffer(buffer, buffer, 0, QORPacking_PRGB, QORPacking_PRGB, 0);
  EXPECT_TRUE(t->calls.empty());
  EXPECT_EQ(engine->ApplyContext().ditherState, counter);
  EXPECT_EQ(t->loads, 1);  // the buffer entry loads even for no pixels
  EXPECT_EQ(t->unloads, 1);
  t->UnReference();
}

TEST_F(ApplyPathTest, LoadsReferencesAndLockAreReleasedOnFailure) {
  ProbeTransform* t = Probe(0, kRGB, kRGB);
  // A transform that is not thread-safe has to be applied under its lock, which gives the failure
  // below a lock to release.
  t->threadSafe = false;
  std::vector<uint8_t> in = Pattern16(10, 4, true), out(80);
  t->ApplyBuffer(in.data(), out.data(), 10, QORPacking_PRGB, QORPacking_PRGB, 0);  // lock held inside
  // From here on the probe throws while applying, after the load and the lock have been taken.
  t->failApply = true;
  EXPECT_EQ(CodeOf([&] { t->ApplyBuffer(in.data(), out.data(), 10, QORPacking_PRGB, QORPacking_PRGB, 0); }),
            QOR_ERR_PARM);
  BufferDescriptor s = Packed(QORPacking_PRGB, in.data()), d = Packed(QORPacking_PRGB, out.data());
  EXPECT_EQ(CodeOf([&] { t->ApplyGeneralBuffer(&s, &d, 1, 10, 0); }), QOR_ERR_PARM);
  EXPECT_EQ(t->LoadCount(), 0u);
  // One successful and two failed applies make three loads, and each has its unload. The reference
  // count must also be back at the one this test holds.
  EXPECT_EQ(t->loads, 3);
  EXPECT_EQ(t->unloads, 3);
  EXPECT_EQ(t->ReferenceCount(), 1u);
  // A lock left held after the exception would block the next thread that applies this transform.
  EXPECT_FALSE(HeldByThisThread(t->TransformLock()));
  t->UnReference();
}

TEST_F(ApplyPathTest, NullSourceDescriptorReachesAConstantTransform) {
  QORTransform* white = new (engine) QORNullWhiteXYZ(engine);
  EXPECT_EQ(white->nativeInputs[0], uint32_t(QORPacking_null));
  BufferDescriptor none{};  // general, no space, no channels
  // The output starts at 1, so the zero pads checked below must have been written. The 4 rows of 5
  // columns cover all 20 pixels.
  std::vector<uint16_t> out(4 * 20, 1);
  BufferDescriptor d = Packed(QORPacking_PXYZ, out.data());
  white->ApplyDescriptors(&none, &d, 4, 5, 0);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(out[i * 4], 0);
    EXPECT_EQ(out[i * 4 + 1], 32768);
    EXPECT_EQ(out[i * 4 + 2], 32768);
    EXPECT_EQ(out[i * 4 + 3], 32768);
  }
  white->UnReference();
}

}  // namespace
