#pragma once
// The engine's float pipeline: unpack a chunk, run the step list, pack; plus the step
// dispatcher and run compaction.

#include <cstdint>

#include "kernels/pipeline_records.h"

// Slot 32: runs one step in place on pixels spaced stride floats apart; kind 21 and kinds
// outside 1..22 do nothing.
void ApplyStep(float* samples, uint32_t pixels, uint32_t stride, const StepRecord* record);

// Slot 29 (kind 22): channel 0 copied into channels 1..N-1.
void StepCopyChannel0(float* samples, uint32_t pixels, uint32_t stride,
                      const StepCopyChannelBlock* block);

// Slot 101: collapses runs of equal pixels (stride 4 only) to the start of the samples.
uint32_t CompactRuns(float* samples, uint8_t* runCounts, uint32_t count, uint32_t stride);

// Slot 102: expands runs again, working from the end.
void ExpandRuns(float* samples, const uint8_t* runCounts, uint32_t runs, uint32_t count,
                uint32_t stride);

// The two ends of a pipeline run: an unpack kernel with its descriptor and a pack kernel with
// its descriptor, and whether the pack kernel expands compacted runs itself. A null kernel
// leaves its end alone.
struct PipelineEnds {
  void (*unpack)(const void* source, UnpackContext* context, uint32_t pixels, uint32_t stride,
                 const UnpackDescriptor* descriptor, uint8_t compact);
  const UnpackDescriptor* unpackDescriptor;
  void (*pack)(void* destination, const UnpackContext* context, uint32_t pixels, uint32_t stride,
               const PackDescriptor* descriptor);
  const PackDescriptor* packDescriptor;
  bool packExpandsRuns;
};

// The pipeline with the ends given: unpack a chunk, run the step list, pack.
void RunStepPipeline(const void* source, void* destination, uint32_t count, uint32_t capacity,
                     uint32_t sourceBitsPerPixel, uint32_t destinationBitsPerPixel, const PipelineEnds& ends,
                     const StepListNode* steps, uint8_t compact);

// Slot 103: converts count pixels from source to destination through the step list.
void ApplyStepPipeline(const void* source, void* destination, uint32_t count, uint32_t capacity,
                       uint32_t sourceBitsPerPixel, uint32_t destinationBitsPerPixel,
                       const UnpackDescriptor* unpack, const StepListNode* steps,
                       const PackDescriptor* pack, uint8_t compact);
