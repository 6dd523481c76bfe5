/*
 * Runs pixels through a chain of float processing steps, one chunk at a time. Each chunk is
 * unpacked into a float buffer, changed in place by every step in the list, then packed to the
 * destination. With compaction on, neighbouring equal pixels are merged first so that the steps
 * handle each run once, and the runs are expanded again before packing or by the packer itself.
 * The chunk's buffer, run counters and run count travel between the stages in one context.
 */
#include "kernels/pipeline.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kernels/kernel_table.h"

void ApplyStep(float* samples, uint32_t pixels, uint32_t stride, const StepRecord* record) {
  const QORKernelTable& t = KernelTable();
  // An empty slot (a kernel group not present) is skipped like an unknown kind.
  auto run = [&](auto kernel, const auto* block) {
    // The block type is deduced for each call, so a kernel paired with the wrong record member
    // fails to compile unless the pointer converts.
    if (kernel != nullptr) kernel(samples, pixels, stride, block);
  };
  switch (record->kind) {
    case kStepMatrixOffsetClamp: return run(t.StepMatrixOffsetClamp, &record->matrix);
    case kStepMatrixClamp: return run(t.StepMatrixClamp, &record->matrix3x3);
    case kStepScaleClamp: return run(t.StepScaleClamp, &record->vector3);
    case kStepOneToThree: return run(t.StepOneToThree, &record->vector3);
    case kStepWeightedSum: return run(t.StepWeightedSum, &record->vector3);
    // The two Lab steps receive the whole record, not one of its members.
    case kStepXYZToLinearLab: return run(t.StepXYZToLinearLab, record);
    case kStepLinearLabToXYZ: return run(t.StepLinearLabToXYZ, record);
    case kStepMatrixOffset: return run(t.StepMatrixOffset, &record->matrix);
    case kStepCurve: return run(t.StepCurve, &record->smallTable);
    case kStepGamma: return run(t.StepGamma, &record->smallTable);
    case kStepSquareRoot: return run(t.StepSquareRoot, &record->smallTable);
    case kStepParametric: return run(t.StepParametric, &record->smallTable);
    case kStepParametricLinear: return run(t.StepParametricLinear, &record->smallTable);
    case kStepCurvePower: return run(t.StepCurvePower, &record->smallTable);
    case kStepTable: return run(t.StepTable, &record->largeTable);
    case kStepTablePower: return run(t.StepTablePower, &record->largeTable);
    case kStepInterpolateCLUT: return run(t.InterpolateCLUT, &record->clut);
    case kStepClampAndInterpolateCLUT: return run(t.ClampAndInterpolateCLUT, &record->clut);
    case kStepMatrixMxN: return run(t.StepMatrixMxN, &record->mxn);
    case kStepSegmentedCurve: return run(t.StepSegmentedCurve, &record->segmented);
    case kStepCopyChannel0: return run(t.StepCopyChannel0, &record->copy);
    default: return;  // kind 21 and unknown kinds
  }
}

// Spreads channel 0 over the other channels in place: with 3 channels and stride 4, (0.2, 0.5,
// 0.9, x) becomes (0.2, 0.2, 0.2, x). The channel count must not exceed the stride, or the writes
// would reach the next pixel.
void StepCopyChannel0(float* samples, uint32_t pixels, uint32_t stride,
                      const StepCopyChannelBlock* block) {
  const uint32_t n = block->channels;
  if (n < 2) return;
  for (uint32_t p = 0; p < pixels; ++p) {
    float* px = samples + static_cast<size_t>(p) * stride;
    for (uint32_t c = 1; c < n; ++c) px[c] = px[0];
  }
}

uint32_t CompactRuns(float* samples, uint8_t* runCounts, uint32_t count, uint32_t stride) {
  // In these cases runCounts is not written. The result equals the pixel count, for which
  // ExpandRuns returns before reading any counter.
  if (count < 2 || stride != 4) return count;
  // Compared as bit patterns: 0.0 and -0.0 stay apart, equal NaNs merge.
#if defined(__SSE2__)
  // One 16-byte compare per pixel; a run is written back only once an earlier run has merged
  // pixels, before that every pixel already sits in its place.
  __m128i current = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples));
  // Counts the pixels after the first in a run, so A A A B gives counters 2 and 0 and a result of
  // 2.
  uint32_t counter = 0;
  uint32_t runs = 0;
  for (uint32_t p = 1; p < count; ++p) {
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + static_cast<size_t>(p) * 4));
    // All 16 mask bits must be set for four equal samples. The 255 limit keeps the counter within
    // a byte, so 300 equal pixels become two runs with counters 255 and 43.
    if (counter < 255 && _mm_movemask_epi8(_mm_cmpeq_epi32(next, current)) == 0xFFFF) {
      ++counter;
      continue;
    }
    if (runs + 1 != p) _mm_storeu_si128(reinterpret_cast<__m128i*>(samples + static_cast<size_t>(runs) * 4), current);
    runCounts[runs] = static_cast<uint8_t>(counter);
    ++runs;
    current = next;
    counter = 0;
  }
  // The loop closes a run only when another pixel starts a new one, so the last run is always
  // still open here.
  _mm_storeu_si128(reinterpret_cast<__m128i*>(samples + static_cast<size_t>(runs) * 4), current);
  runCounts[runs] = static_cast<uint8_t>(counter);
  return runs + 1;
#else
  uint32_t current[4];
  std::memcpy(current, samples, sizeof current);
  uint32_t counter = 0;
  uint32_t runs = 0;
  auto close = [&] {
    std::memcpy(samples + static_cast<size_t>(runs) * 4, current, sizeof current);
    runCounts[runs] = static_cast<uint8_t>(counter);
    ++runs;
  };
  for (uint32_t p = 1; p < count; ++p) {
    uint32_t next[4];
    std::memcpy(next, samples + static_cast<size_t>(p) * 4, sizeof next);
    if (counter < 255 && std::memcmp(next, current, sizeof next) == 0) {
      ++counter;
      continue;
    }
    // The write goes to an index below p, and pixel p is already copied into next, so no unread
    // pixel is lost.
    close();
    std::memcpy(current, next, sizeof current);
    counter = 0;
  }
  close();
  return runs;
#endif
}

void ExpandRuns(float* samples, const uint8_t* runCounts, uint32_t runs, uint32_t count,
                uint32_t stride) {
  // With one run per pixel everything is already in place, and with no runs there is nothing to
  // copy.
  if (runs == count || runs == 0 || runs > count) return;
  const size_t bytes = static_cast<size_t>(stride) * sizeof(float);
  uint32_t position = count;
  // Works from the last run backwards because the runs sit at the front of the same buffer. With
  // counters 2 and 0 and 4 pixels, run 1 fills pixel 3, then run 0 fills pixels 2 and 1 and
  // already sits at 0. Going forwards would overwrite run 1 before it was read.
  for (uint32_t r = runs; r-- > 0 && position > 0;) {
    const float* source = samples + static_cast<size_t>(r) * stride;
    // Counters that claim more pixels than remain are cut short rather than written before
    // the buffer.
    uint32_t n = std::min<uint32_t>(runCounts[r] + 1u, position);
    while (n-- > 0) {
      --position;
      // At position r source and target are the same memory, which memcpy does not allow.
      if (position != r) std::memcpy(samples + static_cast<size_t>(position) * stride, source, bytes);
    }
  }
}

void RunStepPipeline(const void* source, void* destination, uint32_t count, uint32_t capacity,
                     uint32_t sourceBitsPerPixel, uint32_t destinationBitsPerPixel, const PipelineEnds& ends,
                     const StepListNode* steps, uint8_t compact) {
  if (count == 0) return;
  const QORKernelTable& t = KernelTable();
  FloatSampleBuffer buffer;
  // Sets the stride and chunk size used below. The chunk size must be from 1 to 512: zero would
  // keep the loop from advancing, and more could overrun runCounts.
  buffer.Init(capacity, count);
  uint8_t runCounts[512];  // one per pixel of the largest chunk
  UnpackContext context{&buffer, runCounts, 0};
  const uint32_t stride = buffer.stride;

  auto* src = static_cast<const unsigned char*>(source);
  auto* dst = static_cast<unsigned char*>(destination);
  uint32_t remaining = count;
  while (remaining != 0) {
    const uint32_t n = std::min(remaining, buffer.pixelsPerChunk);
    // Cleared for each chunk so that a nonzero value after unpacking means the unpacker has
    // already formed the runs.
    context.runCount = 0;
    if (ends.unpack != nullptr) ends.unpack(src, &context, n, stride, ends.unpackDescriptor, compact);
    uint32_t runs = context.runCount;
    if (compact) {
      if (runs == 0) runs = t.CompactRuns(buffer.data, runCounts, n, stride);
    } else if (runs == 0) {
      runs = n;
    }
    // Stored in every case: the packers that expand runs write nothing for a run count of 0.
    context.runCount = runs;
    for (const StepListNode* node = steps; node != nullptr; node = node->next) {
      // Steps see only the merged pixels, so a step's result must depend on the pixel's values,
      // not on its position.
      if (t.ApplyStep != nullptr) t.ApplyStep(buffer.data, runs, stride, &node->record);
    }
    // A packer that expands runs needs the counters and the run count as they are. Any other
    // expects n full pixels, so the context is updated to match.
    if (compact && !ends.packExpandsRuns) {
      t.ExpandRuns(buffer.data, runCounts, runs, n, stride);
      context.runCount = n;
    }
    if (ends.pack != nullptr) ends.pack(dst, &context, n, stride, ends.packDescriptor);
    // Multiplying in 64 bits before dividing avoids overflow and keeps packings under a byte
    // usable: 512 pixels of 4 bits advance 256 bytes. A chunk that is followed by another must end
    // on a whole byte.
    src += static_cast<uint64_t>(n) * sourceBitsPerPixel / 8;
    dst += static_cast<uint64_t>(n) * destinationBitsPerPixel / 8;
    remaining -= n;
  }
}

void ApplyStepPipeline(const void* source, void* destination, uint32_t count, uint32_t capacity,
                       uint32_t sourceBitsPerPixel, uint32_t destinationBitsPerPixel,
                       const UnpackDescriptor* unpack, const StepListNode* steps,
                       const PackDescriptor* pack, uint8_t compact) {
  if (count == 0) return;
  const QORKernelTable& t = KernelTable();
  // Kinds 'C' and 'Q' are marked as expanding runs themselves, so ExpandRuns is skipped for them.
  // The pack descriptor is read here and must not be null once count is nonzero.
  const PipelineEnds ends{t.UnpackSamples, unpack, t.PackSamples, pack, pack->kind == 'C' || pack->kind == 'Q'};
  RunStepPipeline(source, destination, count, capacity, sourceBitsPerPixel, destinationBitsPerPixel, ends, steps,
                  compact);
}
