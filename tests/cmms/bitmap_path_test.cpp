// Whole buffers go to the CMM only in the layouts of its bitmap formats; every other layout
// takes the colour-record path, and both paths give the same pixels.
#include <cmath>
#include <cstring>

#include "cmm_fixture.h"
#include "qor/fourcc.h"
#include "transform/external_formats.h"

namespace {

// A general descriptor over one interleaved buffer (planes one sample apart).
BufferDescriptor Interleaved(uint32_t space, uint32_t channels, uint32_t bytes, void* data, int32_t columnStep,
                             int32_t rowStep, uint32_t flags = 0, bool inverted = false) {
  // Zeroing first leaves the packing field and the planes past the channel count at zero, so a
  // test sets only the property it wants to vary.
  BufferDescriptor d{};
  d.space = space;
  d.channels = channels;
  d.bytesPerSample = bytes;
  d.flags = flags;
  // Each plane starts one sample after the one before and shares the steps: 16-bit RGB with column
  // step 6 has planes at bytes 0, 2 and 4. Inversion is set on all the planes alike.
  for (uint32_t c = 0; c < channels; ++c)
    d.planes[c] = {static_cast<uint8_t*>(data) + c * bytes, rowStep, columnStep, inverted ? 1u : 0u, 0};
  return d;
}

// The same samples in separate planes, each sample followed by a gap (no bitmap format).
BufferDescriptor Planar(const BufferDescriptor& from, std::vector<std::vector<uint8_t>>& planes, uint32_t rows,
                        uint32_t columns) {
  // The copy keeps colour space, sample size, flags and inversion, so only the placement differs.
  // The result points into the caller's planes vector, which must outlive it and must not be
  // resized.
  BufferDescriptor d = from;
  // Twice the sample size leaves a gap as wide as the sample: 8-bit samples land at bytes 0, 2, 4
  // and the bytes between stay zero.
  const uint32_t step = 2 * from.bytesPerSample;
  planes.assign(from.channels, std::vector<uint8_t>(size_t(rows) * columns * step));
  for (uint32_t c = 0; c < from.channels; ++c) {
    // Reading goes through the source's own steps, so padding such as that of 8-bit gray with
    // column step 4 is not copied.
    for (uint32_t r = 0; r < rows; ++r)
      for (uint32_t x = 0; x < columns; ++x)
        std::memcpy(&planes[c][(size_t(r) * columns + x) * step],
                    static_cast<const uint8_t*>(from.planes[c].plane) + r * from.planes[c].rowStep +
                        x * from.planes[c].columnStep,
                    from.bytesPerSample);
    d.planes[c].plane = planes[c].data();
    d.planes[c].columnStep = int32_t(step);
    d.planes[c].rowStep = int32_t(columns * step);
  }
  return d;
}

// Scales integer samples to 0..1 so that different depths compare directly: 255 and 65535 both
// give 1.0, while floats pass unchanged. It ignores inversion, so two buffers are comparable only
// when their planes are inverted alike. The steps must not be negative, because the offsets are
// multiplied as unsigned numbers.
double Sample(const BufferDescriptor& d, uint32_t c, uint32_t r, uint32_t x) {
  const uint8_t* p = static_cast<const uint8_t*>(d.planes[c].plane) + r * d.planes[c].rowStep + x * d.planes[c].columnStep;
  if (d.bytesPerSample == 1) return *p / 255.0;
  if (d.bytesPerSample == 2) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v / 65535.0;
  }
  float f;
  std::memcpy(&f, p, 4);
  return f;
}

}  // namespace

TEST(ExternalBufferFormat, OnlyTheCMMsOwnLayouts) {
  // Supplies plane addresses only; no samples are converted here, so row steps such as 240 may
  // exceed its 64 bytes.
  uint8_t buffer[64] = {};
  const uint32_t rgb = FourCC("RGB "), cmyk = FourCC("CMYK"), gray = FourCC("GRAY");
  struct Case {
    const char* what;
    BufferDescriptor d;
    uint32_t code;
  };
  BufferDescriptor apart = Interleaved(rgb, 3, 1, buffer, 3, 30);
  apart.planes[2].plane = buffer + 3;  // planes in order but not adjacent
  BufferDescriptor rows = Interleaved(rgb, 3, 1, buffer, 3, 30);
  rows.planes[1].rowStep = 33;
  BufferDescriptor oneInverted = Interleaved(rgb, 3, 1, buffer, 3, 30);
  oneInverted.planes[1].invert = 1;
  // Starts from the fully inverted form, which has a code of its own in the table, and clears one
  // plane: mixed inversion must give 0.
  BufferDescriptor cmykPartly = Interleaved(cmyk, 4, 1, buffer, 4, 40, 0, true);
  cmykPartly.planes[3].invert = 0;
  // Same layout as the accepted "rgb 8" case, so the packing field alone causes the 0.
  BufferDescriptor packed = Interleaved(rgb, 3, 1, buffer, 3, 30);
  packed.packing = QORPacking_prgb;
  // A code of 0 means that no bitmap format fits. Many entries differ from an accepted one in a
  // single property: 16-bit RGB gives 0x000A with the full-range flag and 0 without it.
  const Case cases[] = {
      {"rgb 8", Interleaved(rgb, 3, 1, buffer, 3, 30), 0x0004},
      {"rgb 16 full range", Interleaved(rgb, 3, 2, buffer, 6, 60, QOR_BUFFER_FULL_RANGE_16), 0x000A},
      {"rgb 16 without full range", Interleaved(rgb, 3, 2, buffer, 6, 60), 0},
      {"rgb 16 byte-swapped", Interleaved(rgb, 3, 2, buffer, 6, 60, QOR_BUFFER_FULL_RANGE_16 | QOR_BUFFER_BYTE_SWAPPED), 0},
      {"rgb 8 packed 565", Interleaved(rgb, 3, 1, buffer, 3, 30, QOR_BUFFER_PACKED_565), 0},
      {"rgb float", Interleaved(rgb, 3, 4, buffer, 12, 120), 0x0612},
      {"gray 8", Interleaved(gray, 1, 1, buffer, 1, 10), 0x0511},
      {"gray 8 in 4", Interleaved(gray, 1, 1, buffer, 4, 40), 0x0209},
      {"cmyk 8 inverted", Interleaved(cmyk, 4, 1, buffer, 4, 40, 0, true), 0x0305},
      {"cmyk 8 not inverted", Interleaved(cmyk, 4, 1, buffer, 4, 40), 0},
      {"cmyk 16 without full range", Interleaved(cmyk, 4, 2, buffer, 8, 80, 0, true), 0},
      {"cmyk partly inverted", cmykPartly, 0},
      {"lab 16 scaled", Interleaved(FourCC("Lab "), 3, 2, buffer, 6, 60, QOR_BUFFER_LAB_SCALED_16), 0x0503},
      {"6 channels", Interleaved(FourCC("6CLR"), 6, 1, buffer, 6, 60), 0x0206},
      {"12 channels 16", Interleaved(FourCC("CCLR"), 12, 2, buffer, 24, 240, QOR_BUFFER_FULL_RANGE_16), 0x080C},
      {"YCbr", Interleaved(FourCC("YCbr"), 3, 1, buffer, 3, 30), 0},
      {"planes apart", apart, 0},
      {"unequal row steps", rows, 0},
      {"an inverted rgb plane", oneInverted, 0},
      {"packed form", packed, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ExternalBufferFormat(c.d), c.code) << c.what;
}

class BitmapPath : public CmmTest {};

TEST_F(BitmapPath, BitmapAndRecordPathsGiveTheSamePixels) {
  const Bytes srgbBytes = SRGBBytes(), cmykBytes = ReadBytes("/usr/share/color/icc/ghostscript/default_cmyk.icc"),
              grayBytes = ReadBytes("/usr/share/color/icc/Gray.icc");
  if (srgbBytes.empty() || cmykBytes.empty() || grayBytes.empty()) GTEST_SKIP() << "profiles missing";
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_EQ(SetDirectPath(StandIn("directcmm/directcmm.so")), 0u);
  QORProfileRef srgb = Open(srgbBytes), cmyk = Open(cmykBytes), gray = Open(grayBytes);
  const uint32_t kRGB = FourCC("RGB "), kCMYK = FourCC("CMYK"), kGray = FourCC("GRAY");
  constexpr uint32_t rows = 5, columns = 7;
  // The column step is in bytes, and the inversion applies to all planes of the layout.
  struct Layout {
    uint32_t space, channels, bytes, columnStep, flags;
    bool inverted;
  };
  struct Case {
    QORProfileRef from, to;
    Layout in, out;
  };
  // CMYK is inverted and 16-bit data is marked full range because the other forms have no bitmap
  // code and would stop at the assertions below.
  const Layout rgb8{kRGB, 3, 1, 3, 0, false}, rgb16{kRGB, 3, 2, 6, QOR_BUFFER_FULL_RANGE_16, false},
      rgbF{kRGB, 3, 4, 12, 0, false}, cmyk8{kCMYK, 4, 1, 4, 0, true},
      cmyk16{kCMYK, 4, 2, 8, QOR_BUFFER_FULL_RANGE_16, true}, gray8{kGray, 1, 1, 1, 0, false},
      gray8in4{kGray, 1, 1, 4, 0, false}, gray16{kGray, 1, 2, 2, QOR_BUFFER_FULL_RANGE_16, false},
      grayF{kGray, 1, 4, 4, 0, false};
  const Case cases[] = {{srgb, cmyk, rgb8, cmyk8},   {srgb, cmyk, rgb16, cmyk16}, {cmyk, srgb, cmyk8, rgb8},
                        {cmyk, srgb, cmyk16, rgbF},  {gray, srgb, gray8, rgb8},   {gray, srgb, gray8in4, rgb16},
                        {gray, srgb, gray16, rgb8},  {gray, srgb, grayF, rgbF},   {srgb, gray, rgb8, gray8}};
  for (uint32_t kind : {kICM, kDirect}) {
    // Each module keeps its own counts, so they must be read from the one that serves this kind.
    const StandInControls& controls = kind == kICM ? system : direct;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(kind) + " " + std::to_string(c.in.channels) + "x" + std::to_string(c.in.bytes) +
                   " to " + std::to_string(c.out.channels) + "x" + std::to_string(c.out.bytes) + " step " +
                   std::to_string(c.in.columnStep));
      QORTransformRef t = nullptr;
      ASSERT_EQ(Make(&t, c.from, c.to, 0, kind, 0), 0u);
      // The column step already counts bytes, so these sizes are upper bounds: rgb16 gets 5 * 7 *
      // 6 * 2 = 420 bytes and uses 210.
      std::vector<uint8_t> source(rows * columns * c.in.columnStep * c.in.bytes), a(rows * columns * c.out.columnStep * c.out.bytes),
          b(a.size());
      // Gives varied, repeatable bytes: 11, 48, 85 and so on, wrapping at 256. As 37 is odd, all
      // 256 values occur before the pattern repeats.
      for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(i * 37 + 11);
      // Arbitrary bytes could form NaN or huge floats, so float input is overwritten with
      // sixteenths from 0 to 1: 0, 7/16, 14/16, then 21 % 17 = 4 gives 4/16.
      if (c.in.bytes == 4)
        for (size_t i = 0; i < source.size() / 4; ++i) {
          const float f = float((i * 7) % 17) / 16.0f;
          std::memcpy(&source[i * 4], &f, 4);
        }
      const int32_t inRow = int32_t(columns * c.in.columnStep), outRow = int32_t(columns * c.out.columnStep);
      const BufferDescriptor src = Interleaved(c.in.space, c.in.channels, c.in.bytes, source.data(),
                                               int32_t(c.in.columnStep), inRow, c.in.flags, c.in.inverted);
      const BufferDescriptor dstA = Interleaved(c.out.space, c.out.channels, c.out.bytes, a.data(),
                                                int32_t(c.out.columnStep), outRow, c.out.flags, c.out.inverted);
      // Both ends need a bitmap code, or the count below would fail because of the layout and not
      // the path.
      ASSERT_NE(ExternalBufferFormat(src), 0u);
      ASSERT_NE(ExternalBufferFormat(dstA), 0u);
      // The counts run on across the cases, so each check is relative to a value taken just before
      // the call.
      const uint64_t bitmaps = controls.Count(kStandInBitmaps);
      ASSERT_EQ(ApplyGeneral(t, &src, &dstA, rows, columns, nullptr), 0u);
      // One call covers all five rows; a row-by-row conversion would add five.
      EXPECT_EQ(controls.Count(kStandInBitmaps), bitmaps + 1);

      std::vector<std::vector<uint8_t>> inPlanes, outPlanes;
      const BufferDescriptor srcPlanar = Planar(src, inPlanes, rows, columns);
      // Serves only as a template for Planar; the converted pixels go to outPlanes, not to b.
      const BufferDescriptor dstInterleavedB = Interleaved(c.out.space, c.out.channels, c.out.bytes, b.data(),
                                                           int32_t(c.out.columnStep), outRow, c.out.flags,
                                                           c.out.inverted);
      BufferDescriptor dstB = Planar(dstInterleavedB, outPlanes, rows, columns);
      ASSERT_EQ(ExternalBufferFormat(srcPlanar), 0u);
      const uint64_t translates = controls.Count(kStandInTranslates);
      ASSERT_EQ(ApplyGeneral(t, &srcPlanar, &dstB, rows, columns, nullptr), 0u);
      // The number of record batches is left open, so any increase will do.
      EXPECT_GT(controls.Count(kStandInTranslates), translates);
      // Still the value after the first run, so the planar run made no bitmap call.
      EXPECT_EQ(controls.Count(kStandInBitmaps), bitmaps + 1);
      double worst = 0;
      for (uint32_t ch = 0; ch < c.out.channels; ++ch)
        for (uint32_t r = 0; r < rows; ++r)
          for (uint32_t x = 0; x < columns; ++x)
            worst = std::max(worst, std::fabs(Sample(dstA, ch, r, x) - Sample(dstB, ch, r, x)));
      // The record path carries 16-bit records through the engine's 15-bit+1 samples, and the
      // CMM's 8-bit bitmaps round on their own: within one 8-bit step.
      EXPECT_LE(worst, 1.0 / 255.0 + 1e-9);
      Release(t);
    }
  }
  // These locals hide the fixture's members of the same names, which are all that TearDown
  // releases.
  Release(srgb);
  Release(cmyk);
  Release(gray);
}

// A colour system without bitmap translation: every buffer takes the record path.
TEST_F(BitmapPath, ColorSystemWithoutBitmapsUsesRecords) {
  const Bytes srgbBytes = SRGBBytes(), wideBytes = ReadBytes("/usr/share/color/icc/colord/WideGamutRGB.icc");
  if (srgbBytes.empty() || wideBytes.empty()) GTEST_SKIP() << "profiles missing";
  // Replaces the folder chosen by SetUp, and must do so before Start brings up the engine.
  UseSystemFolder("system-nobitmap");
  // The constructor resets the counts, so the single create checked below comes from this test's
  // transform.
  StandInControls plain(StandIn("system-nobitmap/libqorcolorsystem.so"));
  ASSERT_NO_FATAL_FAILURE(Start());
  QORProfileRef srgb = Open(srgbBytes), wide = Open(wideBytes);
  QORTransformRef t = nullptr;
  ASSERT_EQ(Make(&t, srgb, wide, 0, kICM, 0), 0u);
  ASSERT_EQ(plain.Count(kStandInCreates), 1u);
  uint8_t in[3 * 4] = {10, 20, 30, 200, 100, 50, 0, 0, 0, 255, 255, 255}, out[3 * 4] = {};
  // This layout has a bitmap code, so taking the record path is due to the colour system, not to
  // the buffers.
  const BufferDescriptor s = Interleaved(FourCC("RGB "), 3, 1, in, 3, 12), d = Interleaved(FourCC("RGB "), 3, 1, out, 3, 12);
  ASSERT_EQ(ApplyGeneral(t, &s, &d, 1, 4, nullptr), 0u);
  EXPECT_GT(plain.Count(kStandInTranslates), 0u);
  // Byte 9 is the red of the fourth pixel, white in the source; the output began as zeros, so 255
  // shows that the last pixel was written.
  EXPECT_EQ(out[9], 255);
  Release(t);
  Release(srgb);
  Release(wide);
}
