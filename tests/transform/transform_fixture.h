/*
 * Gives transform tests a heap-backed engine, a transform with predictable pixels, and the sample
 * data and reference conversions to compare with. The fixture creates the engine before a test,
 * Probe builds transforms on it, and teardown expects them to have been released. A probe's Apply
 * logs the request and hands it to the base class; ApplyPixels logs and checks the calls that
 * reach it, then writes the samples. Tests steer a probe through failApply and threadSafe before
 * applying and read its logs and counters afterwards.
 */
#pragma once
// An engine for transform tests and probe transforms whose pixel work is simple enough to
// predict: each channel is inverted (max - v) in the transform's native packings.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "heap_engine.h"
#include "kernels/kernel_table.h"
#include "kernels/packing_codes.h"
#include "qor/fourcc.h"
#include "qor/packing.h"
#include "raised_code.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_globals.h"
#include "transform/qor_transform.h"

inline constexpr uint32_t kRGB = FourCC("RGB ");
inline constexpr uint32_t kLab = FourCC("Lab ");
inline constexpr uint32_t kXYZ = FourCC("XYZ ");
inline constexpr uint32_t kGray = FourCC("GRAY");
inline constexpr uint32_t kCMYK = FourCC("CMYK");

// True when another thread cannot enter the section now.
inline bool HeldByThisThread(QORCriticalSection& section) {
  bool entered = false;
  // The attempt is made on a second thread because a recursive section would let its owner in
  // again and hide that it is held.
  std::thread other([&] {
    entered = section.TryEnter();
    if (entered) section.Leave();
  });
  // The join must come before entered is read: it ends the other thread's write, so a plain bool
  // is enough.
  other.join();
  return !entered;
}

// Sample layout of the packings the probes work in.
struct ProbeLayout {
  uint32_t samples;    // per pixel, pad included
  uint32_t bytes;      // per sample
  uint32_t firstData;  // 1 when a pad comes first
  uint32_t max;
};
inline ProbeLayout LayoutOf(uint32_t packing) {
  switch (packing) {
    case QORPacking_PRGB:
    case QORPacking_PLAB:
    case QORPacking_PXYZ:
    case QORPacking_pABC: return {4, 2, 1, 32768};
    case QORPacking_CMYK: return {4, 2, 0, 32768};
    case QORPacking_G15K: return {1, 2, 0, 32768};
    case QORPacking_prgb:
    case QORPacking_plab:
    case QORPacking_pabc: return {4, 1, 1, 255};
    case QORPacking_cmyk: return {4, 1, 0, 255};
    case QORPacking_g8k0: return {1, 1, 0, 255};
    // Records a test failure but still returns a one-byte layout, so the caller can carry on
    // without dividing by zero.
    default: ADD_FAILURE() << "probe packing"; return {1, 1, 0, 255};
  }
}
inline uint32_t GetSample(const uint8_t* p, uint32_t bytes) {
  if (bytes == 1) return *p;
  // Copying the bytes avoids an aligned 16-bit read through a byte pointer; the value is in the
  // machine's own byte order.
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline void PutSample(uint8_t* p, uint32_t bytes, uint32_t v) {
  if (bytes == 1) {
    *p = uint8_t(v);
    return;
  }
  const uint16_t w = uint16_t(v);
  std::memcpy(p, &w, 2);
}

// Inverts every data channel; pads become 0. Counts calls and checks what the apply path
// promises: native packings and aligned pointers.
class ProbeTransform : public QORTransform {
 public:
  struct Call {
    uint32_t count, sourcePacking, destinationPacking;
  };
  // is8Bit comes before the two XYZ arguments here but last in the base constructor, so keep the
  // orders apart when adding arguments.
  ProbeTransform(QORGlobals* engine, uint32_t kind, uint32_t source, uint32_t destination, uint8_t is8Bit = 0,
                 uint8_t sourceXYZ = 0, uint8_t destinationXYZ = 0)
      : QORTransform(engine, nullptr, kind, source, destination, sourceXYZ, destinationXYZ, is8Bit) {}

  void ApplyPixels(const void* source, void* destination, uint32_t count, uint32_t sourcePacking,
                   uint32_t destinationPacking) override {
    // Logged before the checks and the forced failure, so a call that throws is still counted.
    calls.push_back({count, sourcePacking, destinationPacking});
    EXPECT_TRUE(IsNativeInput(sourcePacking)) << std::hex << sourcePacking;
    EXPECT_TRUE(IsNativeOutput(destinationPacking)) << std::hex << destinationPacking;
    EXPECT_TRUE(IsPackingAligned(source, sourcePacking));
    EXPECT_TRUE(IsPackingAligned(destination, destinationPacking));
    if (failApply) ThrowQORError(QOR_ERR_PARM);
    // A probe that says it is not thread safe expects its caller to hold the transform lock around
    // the pixel work.
    if (!threadSafe) {
      EXPECT_TRUE(HeldByThisThread(TransformLock()));
    }
    const ProbeLayout in = LayoutOf(sourcePacking);
    const ProbeLayout out = LayoutOf(destinationPacking);
    const uint8_t* s = static_cast<const uint8_t*>(source);
    uint8_t* d = static_cast<uint8_t*>(destination);
    const uint32_t inData = in.samples - in.firstData;
    std::vector<uint32_t> pixel(in.samples);
    for (uint32_t i = 0; i < count; ++i) {
      // The whole pixel is read before any of it is written, so working in place holds when both
      // sides start together and output pixels are no larger than input pixels.
      for (uint32_t c = 0; c < in.samples; ++c)
        pixel[c] = GetSample(s + (uint64_t(i) * in.samples + c) * in.bytes, in.bytes);
      uint8_t* o = d + uint64_t(i) * out.samples * out.bytes;
      for (uint32_t c = 0; c < out.samples; ++c) {
        uint32_t v = 0;
        if (c >= out.firstData) {
          // Output channels wrap around the input's data channels: from prgb to cmyk the four inks
          // take channels 0, 1, 2 and 0, while from CMYK to PRGB the fourth ink is dropped.
          const uint32_t k = (c - out.firstData) % inData;
          uint32_t x = pixel[in.firstData + k];
          // A 16-bit word can exceed 32768; without this limit the unsigned subtraction below
          // would wrap.
          if (x > in.max) x = in.max;
          // Scales to the output range, truncating, then inverts: 51 in prgb becomes 51 * 32768 /
          // 255 = 6553 and is written to PRGB as 26215. The largest product, 32768 * 32768, fits
          // in 32 bits.
          v = out.max - x * out.max / in.max;
        }
        PutSample(o + c * out.bytes, out.bytes, v);
      }
    }
  }
  bool IsThreadSafe() override { return threadSafe; }
  void Apply(const BufferDescriptor* source, const BufferDescriptor* destination, uint32_t rows, uint32_t columns,
             uint8_t dither, QORApplyContext* context) override {
    applies.push_back({rows, columns, source->packing});
    // Taken before the base call, so the log shows the dither state each Apply started from.
    ditherStates.push_back(context->ditherState);
    dithers.push_back(dither);
    QORTransform::Apply(source, destination, rows, columns, dither, context);
  }
  void OnLoad() override { ++loads; }
  void OnUnload() override { ++unloads; }

  std::vector<Call> calls;
  struct ApplyCall {
    uint32_t rows, columns, sourcePacking;
  };
  std::vector<ApplyCall> applies;  // every Apply, the staged ones included
  // Filled together with applies and dithers, so one index names the same Apply in all three.
  std::vector<uint32_t> ditherStates;
  std::vector<uint8_t> dithers;
  bool failApply = false;
  bool threadSafe = true;
  int loads = 0;
  int unloads = 0;
};

// An engine over the C heap.
class TransformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureKernelTable();
    engine = NewHeapEngine();
  }
  void TearDown() override {
    // Checked while the engine still exists; a probe missing an UnReference shows up here.
    EXPECT_EQ(engine->FirstPooled(), nullptr) << "a test left an object alive";
    delete engine;
  }

  ProbeTransform* Probe(uint32_t kind, uint32_t source, uint32_t destination, uint8_t is8Bit = 0,
                        uint8_t sourceXYZ = 0, uint8_t destinationXYZ = 0) {
    // The object is allocated through the engine and starts with one reference, which the test
    // must release.
    return new (engine) ProbeTransform(engine, kind, source, destination, is8Bit, sourceXYZ, destinationXYZ);
  }

  // Packing conversion by the kernels, undithered, as a reference.
  std::vector<uint8_t> Convert(const std::vector<uint8_t>& source, uint32_t count, uint32_t from, uint32_t to) {
    // The 16 spare bytes give the kernel room past the last pixel; the resize below cuts them off
    // so that results compare by exact size.
    std::vector<uint8_t> out(uint64_t(count) * BytesPerPixel(to) + 16);
    QORApplyContext context{1, 0, 0, 0};
    EXPECT_TRUE(KernelTable().ConvertPacking(source.data(), out.data(), count, from, to, 0, &context));
    out.resize(uint64_t(count) * BytesPerPixel(to));
    return out;
  }

  QORGlobals* engine = nullptr;
};

inline BufferDescriptor Packed(uint32_t packing, void* data) {
  // Zeroing leaves the plane fields empty. The descriptor only points at data, which must outlive
  // it.
  BufferDescriptor d{};
  d.packing = packing;
  d.data = data;
  return d;
}

// Deterministic bytes.
inline std::vector<uint8_t> Pattern(size_t bytes, uint32_t seed = 1) {
  std::vector<uint8_t> v(bytes);
  uint32_t x = seed * 2654435761u + 12345;
  for (auto& b : v) {
    x = x * 1103515245u + 12345;
    // Takes bits 16 to 23, since the low bits of such a generator repeat after short periods.
    b = uint8_t(x >> 16);
  }
  return v;
}

// 16-bit samples in 0..32768 with pads of 0, for codes of four u16.
inline std::vector<uint8_t> Pattern16(uint32_t pixels, uint32_t samplesPerPixel, bool padFirst, uint32_t seed = 1) {
  std::vector<uint8_t> v(uint64_t(pixels) * samplesPerPixel * 2);
  uint32_t x = seed * 2654435761u + 7;
  for (uint32_t i = 0; i < pixels * samplesPerPixel; ++i) {
    x = x * 1103515245u + 12345;
    // The remainder by 32769 makes 32768, full scale, a possible sample.
    uint16_t s = uint16_t((x >> 8) % 32769);
    // The generator has already advanced, so zeroing a pad leaves the other samples as they would
    // be without pads.
    if (padFirst && i % samplesPerPixel == 0) s = 0;
    std::memcpy(&v[uint64_t(i) * 2], &s, 2);
  }
  return v;
}
