// Hosts' packed three-channel layouts straight into the pipeline: the unpack and pack kernels
// read and write them in place instead of gathering into, converting to, or scattering from
// the transform's padded layouts. Used only where the staged path would run exactly these
// integer rules (no dither, the padded layouts native), so the results are the same.
#include <cstdint>

#include "kernels/interleaved_kernels.h"
#include "kernels/kernel_table.h"
#include "kernels/pipeline.h"
#include "qor/buffers.h"
#include "qor/fourcc.h"
#include "qor/packing.h"
#include "transform/engine/engine_transform.h"

namespace {

// One side of a request: where row r starts, how many bytes a pixel takes, whether rows lie
// back to back, and whether the layout is one of the host's (not already native).
struct Side {
  uintptr_t base = 0;
  int64_t rowStep = 0;
  uint32_t pixelBytes = 0;
  bool contiguous = false;
  bool hostLayout = false;
  uint8_t* Row(uint32_t r) const { return reinterpret_cast<uint8_t*>(base + static_cast<uintptr_t>(r * rowStep)); }
};

// An interleaved general descriptor of three RGB samples per pixel with no gaps between
// samples; sampleBytes 0 when it is not one.
uint32_t InterleavedRGBSampleBytes(const BufferDescriptor& d) {
  if (d.packing != 0 || d.space != FourCC("RGB ") || d.channels != 3) return 0;
  const uint32_t size = d.bytesPerSample;
  if (size != 1 && size != 2 && size != 4) return 0;
  if ((d.flags & ~(size == 2 ? uint32_t(QOR_BUFFER_FULL_RANGE_16) : 0u)) != 0) return 0;
  const BufferPlane& p0 = d.planes[0];
  if (p0.plane == nullptr || p0.columnStep != int32_t(3 * size)) return 0;
  for (uint32_t c = 0; c < 3; ++c) {
    const BufferPlane& p = d.planes[c];
    if (p.invert != 0 || p.rowStep != p0.rowStep || p.columnStep != p0.columnStep ||
        reinterpret_cast<uintptr_t>(p.plane) != reinterpret_cast<uintptr_t>(p0.plane) + c * size)
      return 0;
  }
  return size;
}

Side GeneralSide(const BufferDescriptor& d, uint32_t size, uint32_t columns) {
  Side s;
  s.base = reinterpret_cast<uintptr_t>(d.planes[0].plane);
  s.rowStep = d.planes[0].rowStep;
  s.pixelBytes = 3 * size;
  s.contiguous = s.rowStep == int64_t(columns) * s.pixelBytes;
  s.hostLayout = true;
  return s;
}

Side PackedSide(const BufferDescriptor& d, uint32_t pixelBytes, uint32_t columns, bool hostLayout) {
  Side s;
  s.base = reinterpret_cast<uintptr_t>(d.data);
  s.rowStep = int64_t(columns) * pixelBytes;
  s.pixelBytes = pixelBytes;
  s.contiguous = true;
  s.hostLayout = hostLayout;
  return s;
}

}  // namespace

bool QOREngineTransform::ApplyUnstaged(const BufferDescriptor* source, const BufferDescriptor* destination,
                                       uint32_t rows, uint32_t columns, uint8_t dither) {
  if (IsNOP() || SourceSpace() != FourCC("RGB ")) return false;
  const QORKernelTable& t = KernelTable();
  PipelineEnds ends{};
  Side in, out;
  uint32_t input = k16BitInput;

  // The source: the staged path would bring it into 'prgb', 'PRGB' or 'fRGB' and unpack it
  // with the transform's descriptor of that class.
  const uint32_t sourceSize = InterleavedRGBSampleBytes(*source);
  if (source->packing == QORPacking_rgb || sourceSize == 1) {
    if (!IsNativeInput(QORPacking_prgb) || unpack_[k8BitInput].kind != 25) return false;
    input = k8BitInput;
    ends.unpack = interleaved_.unpackRGB8;
    in = sourceSize == 1 ? GeneralSide(*source, 1, columns) : PackedSide(*source, 3, columns, true);
  } else if (sourceSize == 2) {
    if (!IsNativeInput(QORPacking_PRGB) || unpack_[k16BitInput].kind != 40) return false;
    ends.unpack = (source->flags & QOR_BUFFER_FULL_RANGE_16) != 0 ? interleaved_.unpackRGB16Full : interleaved_.unpackRGB16;
    in = GeneralSide(*source, 2, columns);
  } else if (sourceSize == 4) {
    const uint32_t kind = unpack_[kFloatInput].kind;
    if (!IsNativeInput(QORPacking_fRGB) || (kind != 56 && kind != 59)) return false;
    input = kFloatInput;
    ends.unpack = kind == 56 ? interleaved_.unpackRGBFloatClamped : interleaved_.unpackRGBFloat;
    in = GeneralSide(*source, 4, columns);
  } else if (source->packing == QORPacking_prgb || source->packing == QORPacking_PRGB ||
             source->packing == QORPacking_fRGB) {
    const uint32_t code = source->packing;
    if (!IsNativeInput(code) || !IsPackingAligned(source->data, code)) return false;
    input = code == QORPacking_prgb ? k8BitInput : code == QORPacking_PRGB ? k16BitInput : kFloatInput;
    ends.unpack = t.UnpackSamples;
    in = PackedSide(*source, code == QORPacking_prgb ? 4 : code == QORPacking_PRGB ? 8 : 16, columns, false);
  } else {
    return false;
  }
  ends.unpackDescriptor = &unpack_[input];

  // The destination: the staged path would pack into 'PRGB', 'CMYK' or 'fRGB' and then round
  // to 8 bits (without dither), widen or copy.
  const PackDescriptor& integer = pack_[kIntegerOutput];
  const bool rgbOut = DestinationSpace() == FourCC("RGB ");
  const bool rgb16Native = rgbOut && nativeOutputs[0] == QORPacking_PRGB && integer.kind == 'C';
  const uint32_t destinationSize = rgbOut ? InterleavedRGBSampleBytes(*destination) : 0;
  ends.packDescriptor = &integer;
  if (destination->packing == QORPacking_rgb || destinationSize == 1) {
    if (dither != 0 || !rgb16Native) return false;
    ends.pack = interleaved_.packRGB8;
    out = destinationSize == 1 ? GeneralSide(*destination, 1, columns) : PackedSide(*destination, 3, columns, true);
  } else if (destination->packing == QORPacking_cmyk) {
    if (dither != 0 || DestinationSpace() != FourCC("CMYK") || nativeOutputs[0] != QORPacking_CMYK ||
        integer.kind != 'P')
      return false;
    ends.pack = interleaved_.packCMYK8;
    out = PackedSide(*destination, 4, columns, true);
  } else if (destinationSize == 2) {
    if (!rgb16Native) return false;
    ends.pack = (destination->flags & QOR_BUFFER_FULL_RANGE_16) != 0 ? interleaved_.packRGB16Full : interleaved_.packRGB16;
    out = GeneralSide(*destination, 2, columns);
  } else if (destinationSize == 4) {
    if (!IsNativeOutput(QORPacking_fRGB) || pack_[kFloatOutput].kind != 'S') return false;
    ends.pack = interleaved_.packRGBFloat;
    out = GeneralSide(*destination, 4, columns);
  } else if (destination->packing == QORPacking_PRGB || destination->packing == QORPacking_CMYK ||
             destination->packing == QORPacking_fRGB) {
    const uint32_t code = destination->packing;
    if (!IsNativeOutput(code) || !IsPackingAligned(destination->data, code)) return false;
    const bool floatOut = code == QORPacking_fRGB;
    if (floatOut ? !rgbOut : (code == QORPacking_PRGB) != rgbOut) return false;
    ends.pack = t.PackSamples;
    ends.packDescriptor = &pack_[floatOut ? kFloatOutput : kIntegerOutput];
    ends.packExpandsRuns = ends.packDescriptor->kind == 'C' || ends.packDescriptor->kind == 'Q';
    out = PackedSide(*destination, code == QORPacking_fRGB ? 16 : 8, columns, false);
  } else {
    return false;
  }
  // Native on both sides: the ordinary path has nothing to stage either.
  if (!in.hostLayout && !out.hostLayout) return false;

  const StepListNode* steps = lists_[input];
  auto run = [&](const uint8_t* from, uint8_t* to, uint32_t count) {
    RunStepPipeline(from, to, count, capacity_, 8 * in.pixelBytes, 8 * out.pixelBytes, ends, steps, key.flags.rle);
  };
  const uint64_t total = uint64_t(rows) * columns;
  if (in.contiguous && out.contiguous && total <= 0xFFFFFFFFu) {
    run(in.Row(0), out.Row(0), static_cast<uint32_t>(total));
  } else {
    for (uint32_t r = 0; r < rows; ++r) run(in.Row(r), out.Row(r), columns);
  }
  return true;
}
