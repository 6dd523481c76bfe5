#pragma once
// Records through which the ICC engine describes its float pipeline to the kernels:
// step records and their parameter blocks, the table block, unpack and pack descriptors
// and the unpack context. Layouts are shared with the engine's steps; keep them fixed.

#include <cstddef>
#include <cstdint>

#include "kernels/float_sample_buffer.h"

// Step kinds 1..22 (kind 21 does nothing).
enum StepKind : uint32_t {
  kStepMatrixOffsetClamp = 1,
  kStepMatrixClamp = 2,
  kStepScaleClamp = 3,
  kStepOneToThree = 4,
  kStepWeightedSum = 5,
  kStepXYZToLinearLab = 6,
  kStepLinearLabToXYZ = 7,
  kStepMatrixOffset = 8,
  kStepCurve = 9,
  kStepGamma = 10,
  kStepSquareRoot = 11,
  kStepParametric = 12,
  kStepParametricLinear = 13,
  kStepCurvePower = 14,
  kStepTable = 15,
  kStepTablePower = 16,
  kStepInterpolateCLUT = 17,
  kStepClampAndInterpolateCLUT = 18,
  kStepMatrixMxN = 19,
  kStepSegmentedCurve = 20,
  kStepNone = 21,
  kStepCopyChannel0 = 22,
};

// Full matrix form (kinds 1, 6, 7, 8): the kernels read the float part.
struct StepMatrixBlock {
  int32_t coefficients[9];  // rows
  int32_t fractionBits;
  int32_t offsets[3];
  float fcoefficients[9];   // rows
  float foffsets[3];
};

// Kind 2.
struct StepMatrix3x3Block {
  int32_t coefficients[9];
  float fcoefficients[9];
};

// Kinds 3 (diagonal), 4 (column 0), 5 (row 0).
struct StepVector3Block {
  int32_t values[3];
  float fvalues[3];
};

// Kinds 9..14: 2049-entry table for x = i/2048, with a guard entry before entry 0 and one
// after entry 2048.
struct StepSmallTableBlock {
  uint32_t channel;
  const float* table;    // entry 0
  const float* curve;    // g, a, b, c, d, e, f, mirror m
  uint32_t limitIndex;   // kind 14: last index the table serves
  const float* power;    // power continuation g, a, b, c
};

// Kinds 15, 16: n + 1 entries for x = i/n, with the same two guards.
struct StepLargeTableBlock {
  uint32_t channel;
  uint32_t last;         // n, the last index
  const float* table;    // entry 0
  uint32_t limitIndex;
  const float* power;    // g, a, b, c
};

// Kind 19: for each output its input coefficients, then one offset per output.
struct StepMatrixMxNBlock {
  uint32_t outputs;
  uint32_t inputs;
  const float* data;
};

// Kind 20.
struct StepSegmentedCurveBlock {
  uint32_t channel;
  uint32_t segments;                 // at least 1
  const float* breakpoints;          // segments - 1, ascending
  const uint32_t* kinds;             // 'parf' or 'samf'
  const uint32_t* functionTypes;     // 0, 1, 2
  const float* const* parameters;    // per segment
  const uint32_t* sampleCounts;      // per segment
  const float* const* samples;       // per segment
};

// Kind 22.
struct StepCopyChannelBlock {
  uint32_t channels;
};

struct CLUTParameterBlock;

// An interpolation kernel (slots 19..28).
using CLUTKernelFn = void (*)(float* samples, uint32_t pixels, uint32_t stride, const CLUTParameterBlock* block);

// Kinds 17 and 18. Entries node after node, outputs of a node together, last input fastest;
// u16 entries are full range. The storage has 32 bytes of room after the last entry.
struct CLUTParameterBlock {
  uint32_t inputSpace;
  uint32_t outputSpace;
  uint32_t inputs;           // 1..16
  uint32_t outputs;
  uint32_t gridPoints[16];   // first input slowest
  const uint16_t* entries16; // null for a float grid
  const float* entries32;
  // The interpolation kernel, chosen once the block is complete (ChooseCLUTKernel), so that
  // chunks do not choose again; null: InterpolateCLUT chooses on every call.
  CLUTKernelFn kernel;
};

struct StepRecord {
  uint32_t kind;
  uint32_t reserved;
  union {
    StepMatrixBlock matrix;
    StepMatrix3x3Block matrix3x3;
    StepVector3Block vector3;
    StepSmallTableBlock smallTable;
    StepLargeTableBlock largeTable;
    CLUTParameterBlock clut;
    StepMatrixMxNBlock mxn;
    StepSegmentedCurveBlock segmented;
    StepCopyChannelBlock copy;
  };
};

// One node of a step list; the chain is owned by the engine transform's steps.
struct StepListNode {
  const StepListNode* next;
  StepRecord record;
};

static_assert(offsetof(StepRecord, matrix) == 8);
static_assert(sizeof(StepMatrixBlock) == 100);
static_assert(sizeof(CLUTParameterBlock) == 104);
static_assert(sizeof(StepRecord) == 112);  // the chosen kernel fits beside the largest block
static_assert(offsetof(StepSmallTableBlock, table) == 8);
static_assert(offsetof(StepSmallTableBlock, power) == 32);
static_assert(offsetof(StepLargeTableBlock, table) == 8);
static_assert(offsetof(CLUTParameterBlock, entries16) == 80);
static_assert(offsetof(StepListNode, record) == 8);

// Unpack kinds 23..64; only the 8-bit kinds 23..37 read the tables.
struct UnpackDescriptor {
  uint32_t kind;
  uint32_t reserved;
  const float* tables[15];  // per channel: the input curve at the 256 byte values
};

// Pack kinds 65..88, written as the characters 'A'..'X'.
struct PackDescriptor {
  uint32_t kind;
};

// State of one chunk shared by the unpack and pack kernels.
struct UnpackContext {
  FloatSampleBuffer* samples;
  uint8_t* runCounts;  // per run: how many more pixels repeat the run's pixel
  uint32_t runCount;
};

static_assert(offsetof(UnpackDescriptor, tables) == 8);
static_assert(sizeof(UnpackDescriptor) == 8 + 15 * 8);
static_assert(offsetof(UnpackContext, runCount) == 16);
