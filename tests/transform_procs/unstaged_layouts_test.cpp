// Hosts' packed three-channel layouts (8-bit 'rgb ', interleaved 8-bit, 16-bit and float
// descriptors, 8-bit 'cmyk' out) go straight into the engine's pipeline; each must give bit
// for bit what the staged path gives: the same pixels in separate planes (gathered and
// scattered), or in the native padded layouts with the integer rules applied by hand.
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "kernels/fixed_point.h"
#include "lcms_fixtures.h"
#include "scalar_kernels.h"
#include "qor/options.h"
#include "temp_dir.h"
#include "transform_procs_fixture.h"

namespace {

// The odd column count gives rows of 903 samples, and the last pixel index is 2106. Buffers
// without row padding hold kPixels times the channel count, so the one-run calls and the
// row-by-column calls cover the same samples.
constexpr uint32_t kRows = 7, kColumns = 301;  // 2107 pixels: several pipeline and staging chunks
constexpr uint32_t kPixels = kRows * kColumns;

// Random samples in [0, 1] with runs of equal pixels (so that compaction has work), some
// exact 0 and 1, and for floats some values outside [0, 1].
std::vector<double> Colours(bool overRange) {
  // The fixed seed gives the same samples on each call with the same flag. The two flag values
  // give different sequences, because the over-range test draws extra numbers.
  std::mt19937 rng(23);
  std::vector<double> v(kPixels * 3);
  for (uint32_t p = 0; p < kPixels; ++p) {
    // Pixels at multiples of 5 are freshly drawn, so copying makes runs of at most five: pixel 5
    // is new, and 6 to 9 may repeat it.
    if (p % 5 != 0 && p > 0 && rng() % 3 == 0) {
      std::memcpy(&v[p * 3], &v[(p - 1) * 3], 3 * sizeof(double));
      continue;
    }
    for (int c = 0; c < 3; ++c) {
      double x = (rng() & 0xFFFF) / 65535.0;
      if (rng() % 17 == 0) x = rng() % 2;
      // Maps [0, 1] onto [-0.3, 1.3]: an exact 0 becomes -0.3, an exact 1 becomes 1.3, and 0.5
      // stays put.
      if (overRange && rng() % 13 == 0) x = x * 1.6 - 0.3;
      v[p * 3 + c] = x;
    }
  }
  return v;
}

// Describes the caller's buffer without copying it, so the data must outlive the descriptor and
// hold kRows * rowPixels * 3 samples. Plane pointers advance in samples, but the steps are in
// bytes. For uint16_t and 304 pixels per row, interleaved steps are 6 and 1824; separate planes
// have steps 2 and 608 and start 2128 samples apart.
template <class T>
BufferDescriptor General(T* data, uint32_t rowPixels, bool interleaved, uint32_t flags = 0) {
  BufferDescriptor d{};
  d.space = FourCC("RGB ");
  d.channels = 3;
  d.bytesPerSample = sizeof(T);
  d.flags = flags;
  for (uint32_t c = 0; c < 3; ++c) {
    BufferPlane& p = d.planes[c];
    if (interleaved) {
      p.plane = data + c;
      p.columnStep = int32_t(3 * sizeof(T));
      p.rowStep = int32_t(3 * sizeof(T) * rowPixels);
    } else {
      p.plane = data + size_t(c) * kRows * rowPixels;
      p.columnStep = int32_t(sizeof(T));
      p.rowStep = int32_t(sizeof(T) * rowPixels);
    }
  }
  return d;
}

// Interleaved samples to separate planes of rowPixels per row.
template <class T>
std::vector<T> ToPlanes(const std::vector<T>& interleaved, uint32_t rowPixels) {
  // rowPixels must include any row padding, which is moved along with the pixels. With 301 per
  // row, channel 1 of pixel 2 in row 1 moves from index 910 to 2410.
  std::vector<T> planes(interleaved.size());
  for (uint32_t r = 0; r < kRows; ++r)
    for (uint32_t x = 0; x < rowPixels; ++x)
      for (uint32_t c = 0; c < 3; ++c)
        planes[(size_t(c) * kRows + r) * rowPixels + x] = interleaved[(size_t(r) * rowPixels + x) * 3 + c];
  return planes;
}

}  // namespace

class UnstagedLayouts : public TransformProcs {
 protected:
  void SetUp() override {
    // Must come first: Open calls MakeBufferProfile, which the base fetches once the engine is
    // running.
    TransformProcs::SetUp();
    const TempDir dir("qor_unstaged_layouts");
    cmyk_ = Open(ReadFileBytes(WriteFixtureProfile(FixtureKind::kCmykPress, dir.Path())));
    rgbV4_ = Open(ReadFileBytes(WriteFixtureProfile(FixtureKind::kMatrixRgbV4, dir.Path())));
    rgbV2_ = Open(ReadFileBytes(WriteFixtureProfile(FixtureKind::kMatrixRgbV2, dir.Path())));
  }
  void TearDown() override {
    // The handles go before the base teardown, which expects no pooled object to be left. Release
    // skips null handles.
    Release(cmyk_);
    Release(rgbV4_);
    Release(rgbV2_);
    TransformProcs::TearDown();
  }
  QORTransformRef MakeWith(QORProfileRef s, QORProfileRef d, bool overRange, bool rle) {
    // Count first, then code and value pairs, the same word layout that Options builds. The count
    // must match the entries filled in. Both options are passed even when off, with value 0.
    struct {
      uint32_t count;
      QOROptionEntry entries[2];
    } options{2, {{QOR_OPT_OVRN, overRange ? 1u : 0u}, {QOR_OPT_RLE, rle ? 1u : 0u}}};
    return Make(s, d, 0, reinterpret_cast<const QOROptionList*>(&options));
  }

  // Each RGB layout against its staged equal, for one transform to RGB.
  void CheckRGB(QORTransformRef t, bool overRange, const std::string& what) {
    // The separate-plane result is the reference throughout. A failed ASSERT returns from this
    // function only, so the calling test goes on to release the transform.
    const std::vector<double> colours = Colours(overRange);
    // 8 bits: packed 'rgb ' and interleaved descriptors against planes.
    std::vector<uint8_t> in8(kPixels * 3);
    // Over-range colours are clamped first, since converting a negative double to uint8_t is
    // undefined. Adding 0.5 rounds to nearest: 0.5 gives 128 and 1.0 gives 255.
    for (size_t i = 0; i < in8.size(); ++i) in8[i] = uint8_t(std::clamp(colours[i], 0.0, 1.0) * 255 + 0.5);
    std::vector<uint8_t> packed8(kPixels * 3), inter8(kPixels * 3), planes8(kPixels * 3);
    ASSERT_EQ(ApplyTransform(t, in8.data(), packed8.data(), kPixels, QORPacking_rgb, QORPacking_rgb, nullptr), 0u);
    BufferDescriptor si = General(in8.data(), kColumns, true), di = General(inter8.data(), kColumns, true);
    ASSERT_EQ(ApplyGeneral(t, &si, &di, kRows, kColumns, nullptr), 0u);
    std::vector<uint8_t> in8Planes = ToPlanes(in8, kColumns);
    // sp is used again for the float output check below, so in8Planes has to stay alive and
    // unchanged until then.
    BufferDescriptor sp = General(in8Planes.data(), kColumns, false), dp = General(planes8.data(), kColumns, false);
    ASSERT_EQ(ApplyGeneral(t, &sp, &dp, kRows, kColumns, nullptr), 0u);
    EXPECT_EQ(ToPlanes(packed8, kColumns), planes8) << what << ": 'rgb '";
    EXPECT_EQ(ToPlanes(inter8, kColumns), planes8) << what << ": interleaved 8-bit";
    // Mixed: 'rgb ' in, native 'PRGB' out, against 'prgb' in.
    std::vector<uint8_t> padded8(kPixels * 4);
    // Byte 0 of each 'prgb' pixel is the pad and stays 0; the three samples follow it.
    for (uint32_t p = 0; p < kPixels; ++p) std::memcpy(&padded8[p * 4 + 1], &in8[p * 3], 3);
    std::vector<uint16_t> fromPacked(kPixels * 4), fromPadded(kPixels * 4);
    ASSERT_EQ(ApplyTransform(t, in8.data(), fromPacked.data(), kPixels, QORPacking_rgb, QORPacking_PRGB, nullptr), 0u);
    ASSERT_EQ(ApplyTransform(t, padded8.data(), fromPadded.data(), kPixels, QORPacking_prgb, QORPacking_PRGB, nullptr),
              0u);
    EXPECT_EQ(fromPacked, fromPadded) << what << ": 'rgb ' to 'PRGB'";

    // 16 bits, full range and 15-bit+1, with rows of 3 pixels' padding (one row at a time).
    for (uint32_t flags : {uint32_t(QOR_BUFFER_FULL_RANGE_16), 0u}) {
      // The row step is 1806 bytes without padding and 1824 with it; the gap keeps the rows from
      // being one continuous run.
      for (uint32_t rowPixels : {kColumns, kColumns + 3}) {
        std::vector<uint16_t> in16(size_t(kRows) * rowPixels * 3, 0);
        for (uint32_t r = 0; r < kRows; ++r)
          for (uint32_t x = 0; x < kColumns * 3; ++x) {
            // The colours have no row padding, so the source index uses kColumns while the target
            // index uses rowPixels.
            const double v = std::clamp(colours[r * kColumns * 3 + x], 0.0, 1.0);
            // 0.5 becomes 32768 in full range and 16384 in the other coding, where 1.0 is 32768.
            in16[size_t(r) * rowPixels * 3 + x] = uint16_t(flags ? v * 65535 + 0.5 : v * 32768 + 0.5);
          }
        // Zero filled, because the comparison takes in the padding too: a write there by just one
        // of the two paths shows as a difference.
        std::vector<uint16_t> inter16(in16.size(), 0), planes16(in16.size(), 0);
        BufferDescriptor s16 = General(in16.data(), rowPixels, true, flags);
        BufferDescriptor d16 = General(inter16.data(), rowPixels, true, flags);
        ASSERT_EQ(ApplyGeneral(t, &s16, &d16, kRows, kColumns, nullptr), 0u);
        std::vector<uint16_t> in16Planes = ToPlanes(in16, rowPixels);
        BufferDescriptor s16p = General(in16Planes.data(), rowPixels, false, flags);
        BufferDescriptor d16p = General(planes16.data(), rowPixels, false, flags);
        ASSERT_EQ(ApplyGeneral(t, &s16p, &d16p, kRows, kColumns, nullptr), 0u);
        EXPECT_EQ(ToPlanes(inter16, rowPixels), planes16) << what << ": 16-bit flags " << flags << " row " << rowPixels;
      }
    }

    // Floats, and 8-bit in with float out.
    std::vector<float> inF(kPixels * 3), interF(kPixels * 3), planesF(kPixels * 3);
    // Not clamped, so values below 0 and above 1 reach the transform here.
    for (size_t i = 0; i < inF.size(); ++i) inF[i] = float(colours[i]);
    BufferDescriptor sf = General(inF.data(), kColumns, true), df = General(interF.data(), kColumns, true);
    ASSERT_EQ(ApplyGeneral(t, &sf, &df, kRows, kColumns, nullptr), 0u);
    std::vector<float> inFPlanes = ToPlanes(inF, kColumns);
    BufferDescriptor sfp = General(inFPlanes.data(), kColumns, false), dfp = General(planesF.data(), kColumns, false);
    ASSERT_EQ(ApplyGeneral(t, &sfp, &dfp, kRows, kColumns, nullptr), 0u);
    // Comparing bytes rather than values also tells -0 from +0 and lets identical NaNs match.
    EXPECT_EQ(0, std::memcmp(ToPlanes(interF, kColumns).data(), planesF.data(), planesF.size() * 4)) << what << ": float";
    std::vector<float> f8(kPixels * 3), f8Planes(kPixels * 3);
    BufferDescriptor df8 = General(f8.data(), kColumns, true), df8p = General(f8Planes.data(), kColumns, false);
    BufferDescriptor s8 = PackedRGB(in8.data());
    ASSERT_EQ(ApplyGeneral(t, &s8, &df8, kRows, kColumns, nullptr), 0u);
    ASSERT_EQ(ApplyGeneral(t, &sp, &df8p, kRows, kColumns, nullptr), 0u);
    EXPECT_EQ(0, std::memcmp(ToPlanes(f8, kColumns).data(), f8Planes.data(), f8Planes.size() * 4))
        << what << ": 'rgb ' to float";
  }

  static BufferDescriptor PackedRGB(uint8_t* data) {
    BufferDescriptor d{};
    d.packing = QORPacking_rgb;
    d.data = data;
    return d;
  }

  QORProfileRef cmyk_ = nullptr, rgbV4_ = nullptr, rgbV2_ = nullptr;
};

TEST_F(UnstagedLayouts, RGBLayoutsEqualTheStagedPath) {
  // With the vector kernels and with scalar kernels only (transforms choose when built).
  for (bool scalar : {false, true}) {
    UseScalarKernels(scalar);
    for (bool overRange : {false, true}) {
      for (bool rle : {true, false}) {
        // The source is rgbV4_ in each case, so the second destination passes the same handle on
        // both sides.
        for (QORProfileRef d : {rgbV2_, rgbV4_}) {
          QORTransformRef t = MakeWith(rgbV4_, d, overRange, rle);
          ASSERT_NE(t, nullptr);
          CheckRGB(t, overRange,
                   std::string(d == rgbV2_ ? "v4 to v2" : "v4 to v4") + (overRange ? ", over range" : "") +
                       (rle ? ", runs" : "") + (scalar ? ", scalar" : ""));
          Release(t);
        }
      }
    }
  }
  // The loop leaves the scalar setting on, so it is switched off for whatever runs next.
  UseScalarKernels(false);
}

TEST_F(UnstagedLayouts, EightBitCMYKOutEqualsRoundedCMYKWords) {
  const std::vector<double> colours = Colours(false);
  std::vector<uint8_t> in8(kPixels * 3), padded(kPixels * 4, 0);
  // No clamp is needed, as Colours(false) stays within [0, 1].
  for (size_t i = 0; i < in8.size(); ++i) in8[i] = uint8_t(colours[i] * 255 + 0.5);
  for (uint32_t p = 0; p < kPixels; ++p) std::memcpy(&padded[p * 4 + 1], &in8[p * 3], 3);
  for (bool rle : {true, false}) {
    QORTransformRef t = MakeWith(rgbV4_, cmyk_, false, rle);
    ASSERT_NE(t, nullptr);
    std::vector<uint8_t> direct(kPixels * 4);
    std::vector<uint16_t> words(kPixels * 4);
    ASSERT_EQ(ApplyTransform(t, in8.data(), direct.data(), kPixels, QORPacking_rgb, QORPacking_cmyk, nullptr), 0u);
    // The reference: the same pixels in padded form, written as 16-bit words that Round8 then
    // reduces by hand.
    ASSERT_EQ(ApplyTransform(t, padded.data(), words.data(), kPixels, QORPacking_prgb, QORPacking_CMYK, nullptr), 0u);
    for (uint32_t i = 0; i < kPixels * 4; ++i) ASSERT_EQ(direct[i], Round8(words[i])) << "sample " << i << " rle " << rle;
    // With dither the staged path is kept: the result differs from plain rounding somewhere.
    struct {
      // Dither is passed when applying, not when making, so the same transform serves both
      // results.
      uint32_t count;
      QOROptionEntry entries[1];
    } dither{1, {{QOR_OPT_DTH8, 1}}};
    std::vector<uint8_t> dithered(kPixels * 4);
    ASSERT_EQ(ApplyTransform(t, in8.data(), dithered.data(), kPixels, QORPacking_rgb, QORPacking_cmyk,
                             reinterpret_cast<const QOROptionList*>(&dither)),
              0u);
    // One differing sample is enough; if the direct route ignored the option, the two buffers
    // would be equal.
    EXPECT_NE(dithered, direct);
    Release(t);
  }
}
