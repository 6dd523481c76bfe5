/*
 * Turns a multiProcessElements tag into a chain of engine steps, checking the data as it reads.
 * MakeMPETagSteps walks the element table, requires each element to take as many channels as the
 * one before it gave, and appends the steps built by the curve, matrix and table readers. PCS
 * conversions go in front of or behind the elements when the tag reads or writes the PCS. Partly
 * built objects sit in owning pointers until they are handed on, so an exception on the way
 * releases them.
 */
#include "transform/engine/mpe_elements.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "icc/color_spaces.h"
#include "icc/signatures.h"
#include "kernels/float_sample_buffer.h"
#include "profile/profile_tag_stream.h"
#include "profile/qor_profile.h"
#include "qor/fourcc.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_globals.h"
#include "transform/engine/matrix_step.h"
#include "transform/engine/table_1d_makers.h"
#include "transform/engine/table_steps.h"
#include "transform/engine/tag_reading.h"

namespace {


// An element's stored size is the size its contents need, or 8 bytes less (the element's type
// and reserved words left out, as Little CMS writes it); either way the data must lie in the
// tag. The stream stands where the element's data begins.
void CheckElementSize(const QORProfileTagStream& stream, uint64_t dataBytes, uint64_t headerBytes,
                      uint32_t storedSize) {
  // A 3x3 matrix element has 48 data bytes and 12 header bytes, so stored sizes of 60 and 52 both
  // pass. The sums are 64-bit so that a huge stored size cannot wrap into a match.
  const uint64_t needed = dataBytes + headerBytes;
  if (storedSize != needed && uint64_t(storedSize) + 8 != needed) BadProfile();
  if (stream.Position() + dataBytes > stream.TagSize()) BadProfile();
}

// Infinities and NaN count as non-integers.
bool IsInteger(float x) { return std::isfinite(x) && std::trunc(x) == x; }

// The domain checks of one formula segment; lower and upper are null for the open ends.
void CheckFormula(uint32_t type, const float* p, const float* lower, const float* upper, uint32_t segments) {
  if (type == 0) {
    const float g = p[0], a = p[1], b = p[2];
    // A fractional power needs a base a·x + b that is not negative anywhere in the segment. The
    // base is smallest at the lower end when a is positive and at the upper end when a is
    // negative, so that end must exist. The negated comparisons also reject NaN.
    if (!IsInteger(g)) {
      if (a > 0) {
        if (lower == nullptr || !(a * *lower + b >= 0)) BadProfile();
      } else if (a < 0) {
        if (upper == nullptr || !(a * *upper + b >= 0)) BadProfile();
      } else if (!(b >= 0)) {
        BadProfile();
      }
    }
    // With a negative exponent the base must not reach zero inside the segment.
    if (g < 0) {
      if (a == 0) {
        if (b == 0) BadProfile();
      } else {
        // With at least two segments one of the two bounds is always present, which the
        // dereferences below rely on.
        if (segments < 2) BadProfile();
        const float root = -b / a;
        if (lower == nullptr) {
          if (!(root > *upper)) BadProfile();
        } else if (upper == nullptr) {
          if (root > *lower) BadProfile();
        } else if (root > *lower && root <= *upper) {
          BadProfile();
        }
      }
    }
  } else if (type == 1) {
    const float g = p[0], b = p[2], c = p[3];
    // Here x itself is raised to g, so a fractional g needs a segment that starts at zero or
    // above.
    if (!IsInteger(g) && (lower == nullptr || !(*lower >= 0))) BadProfile();
    // An open end has no breakpoint to test, so the logarithm's argument is checked at -10000 or
    // 10000 instead.
    const float lo = lower != nullptr ? *lower : -10000.0f;
    const float hi = upper != nullptr ? *upper : 10000.0f;
    if (!(b * std::pow(lo, g) + c >= 0) || !(b * std::pow(hi, g) + c >= 0)) BadProfile();
  } else {
    const float b = p[1], c = p[2], d = p[3];
    // A negative base has a real power just for integer exponents, so c·x + d must be constant and
    // whole.
    if (b < 0 && (c != 0 || !IsInteger(d))) BadProfile();
  }
}

// One 'curf' of a curve set as a segmented-curve step on channel.
StepChainPtr ReadSegmentedCurve(QORGlobals* engine, QORProfileTagStream& stream, uint32_t channel) {
  if (stream.ReadU32() != kElementSegmentedCurve) BadProfile();
  SkipBytes(stream, 4);
  const uint32_t segments = stream.ReadU16();
  SkipBytes(stream, 2);
  // The count includes both open-ended segments, so n segments have n - 1 breakpoints, and a
  // single segment has none.
  if (segments == 0) BadProfile();
  // Up to 65534 breakpoints: a temporary block of engine memory.
  struct Block {
    // The destructor frees the breakpoints on every way out, including an exception from a failed
    // check.
    QORGlobals* engine;
    float* data;
    ~Block() { engine->Free(data); }
  } block{engine, static_cast<float*>(engine->Allocate(uint64_t(segments) * sizeof(float)))};
  float* const breakpoints = block.data;
  for (uint32_t j = 0; j + 1 < segments; ++j) {
    breakpoints[j] = stream.ReadF32();
    // Breakpoints must rise strictly, so no segment is empty; the negated test also fails when
    // either value is NaN.
    if (j > 0 && !(breakpoints[j] > breakpoints[j - 1])) BadProfile();
  }
  auto curve = std::unique_ptr<ICCStepMPECurve>(new (engine) ICCStepMPECurve(engine, channel, segments, breakpoints));

  for (uint32_t j = 0; j < segments; ++j) {
    const uint32_t kind = stream.ReadU32();
    SkipBytes(stream, 4);
    // With three segments, the first has only an upper bound, the second has both, and the third
    // has only a lower bound.
    const float* lower = j > 0 ? &breakpoints[j - 1] : nullptr;
    const float* upper = j + 1 < segments ? &breakpoints[j] : nullptr;
    if (kind == kSegmentFormula) {
      const uint32_t type = stream.ReadU16();
      SkipBytes(stream, 2);
      if (type > 2) BadProfile();
      const uint32_t count = type == 0 ? 4 : 5;
      float p[5] = {};
      for (uint32_t i = 0; i < count; ++i) p[i] = stream.ReadF32();
      CheckFormula(type, p, lower, upper, segments);
      curve->AddSegment(new (engine) ICCMPECurveSegment(engine, type, count, p));
    } else if (kind == kSegmentSampled) {
      // Samples are spread between two breakpoints, so the open-ended first and last segments
      // cannot be sampled. This also keeps the index j - 1 below valid.
      if (j == 0 || j + 1 == segments) BadProfile();
      const uint32_t m = stream.ReadU32();
      // Keeps m + 1 and the byte size of that many floats within 32 bits.
      if (uint64_t(m) + 2 > UINT32_MAX / 4) BadProfile();
      // Every sample must be in the tag before room is made for them.
      if (stream.Position() + uint64_t(m) * 4 > stream.TagSize()) BadProfile();
      auto segment = std::unique_ptr<ICCMPECurveSegment>(new (engine) ICCMPECurveSegment(engine, m + 1));
      // Sample 0 continues the curve built so far at the segment's lower breakpoint.
      FloatSampleBuffer probe;
      probe.Init(15, 1);
      std::fill(probe.data, probe.data + probe.stride, 0.0f);
      // The curve holds just the segments before j here, so this evaluates them at the shared
      // breakpoint. The new segment must therefore be added only after its sample 0 is known.
      probe.data[channel] = breakpoints[j - 1];
      ApplyOneStep(*curve, probe.data, 1, probe.stride);
      float* samples = segment->Samples();
      samples[0] = probe.data[channel];
      for (uint32_t i = 1; i <= m; ++i) samples[i] = stream.ReadF32();
      curve->AddSegment(segment.release());
    } else {
      BadProfile();
    }
  }
  return StepChainPtr(curve.release());
}

// PCS values in the engine's encodings become the elements' float PCS values.
StepChainPtr PCSIntoElements(QORGlobals* engine, uint32_t space) {
  // The factor 65535/32768 takes an encoded 32768/65535 to XYZ 1.0. For a space other than XYZ or
  // Lab the chain stays null and nothing is added.
  StepChainPtr steps;
  if (space == kSpaceXYZ) {
    for (uint32_t c = 0; c < 3; ++c) AppendSteps(steps, MakeScaledSmallTable(engine, c, 65535.0 / 32768.0, true));
  } else if (space == kSpaceLab) {
    AppendSteps(steps, MakeScaledSmallTable(engine, 0, 100.0, true));
    // a* = 256·v - 128: the engine's a*/b* encoding is 256-based.
    for (uint32_t c = 1; c < 3; ++c)
      AppendSteps(steps, MakeSegmentedParametricCurveStep(engine, c, 1.0, 256.0, 0.0, 0.0, 0.0, -128.0, 0.0, true,
                                                          false));
  }
  return steps;
}

// The elements' float PCS values back into the engine's encodings.
StepChainPtr PCSOutOfElements(QORGlobals* engine, uint32_t space) {
  // Undoes PCSIntoElements: a* of 0 becomes 0.5 here, and 256 · 0.5 - 128 gives 0 again there.
  StepChainPtr steps;
  if (space == kSpaceXYZ) {
    for (uint32_t c = 0; c < 3; ++c) AppendSteps(steps, MakeScaledSmallTable(engine, c, 32768.0 / 65535.0, true));
  } else if (space == kSpaceLab) {
    AppendSteps(steps, MakeScaledSmallTable(engine, 0, 0.01, true));
    // v = (a* + 128)/256.
    for (uint32_t c = 1; c < 3; ++c)
      AppendSteps(steps, MakeSegmentedParametricCurveStep(engine, c, 1.0, 1.0 / 256.0, 128.0 / 256.0, 0.0, -128.0,
                                                          0.0, 0.0, true, false));
  }
  return steps;
}

}  // namespace

ICCStepMDTable* MakeMPECLUTStep(QORGlobals* engine, QORProfileTagStream& stream, uint32_t inputs, uint32_t outputs,
                                uint32_t elementSize) {
  if (inputs > 4 || outputs > 4) ThrowQORError(QOR_ERR_UPRO);
  if (inputs == 0 || outputs == 0) BadProfile();
  auto table = std::unique_ptr<ICCStepMDTable>(new (engine) ICCStepMDTable(engine, true));
  CLUTParameterBlock& block = table->Parameters();
  block.inputSpace = 0;
  block.outputSpace = 0;
  block.inputs = inputs;
  block.outputs = outputs;
  ReadGridPoints(stream, inputs, block.gridPoints);
  // The grid must be read before the count is known, and the size is checked before memory is
  // allocated, so the table cannot be larger than the tag's own data. A 17-point grid with three
  // inputs and three outputs has 14739 values, or 58956 bytes plus 28 for the header.
  const uint32_t values = CheckedProduct(MDTableGridCount(*table), outputs);
  CheckElementSize(stream, uint64_t(values) * 4, 28, elementSize);
  table->AllocateTable();
  float* entries = table->Entries32();
  for (uint32_t i = 0; i < values; ++i) entries[i] = stream.ReadF32();
  return table.release();
}

StepChainPtr MakeMPETagSteps(QORProfile* profile, uint32_t tagOffset, uint32_t tagSize, uint32_t inputSpace,
                             uint32_t outputSpace, uint8_t outputSide, uint8_t inputSide) {
  QORGlobals* engine = profile->Engine();
  StepChainPtr chain;
  if (outputSide) chain = PCSIntoElements(engine, inputSpace);

  QORProfileTagStream stream(profile, tagOffset, tagSize);
  if (stream.ReadU32() != kTypeMultiProcess) BadProfile();
  SkipBytes(stream, 4);
  const uint32_t tagInputs = stream.ReadU16();
  const uint32_t tagOutputs = stream.ReadU16();
  const uint32_t elements = stream.ReadU32();
  if (tagInputs != ColorSpaceChannels(inputSpace) || tagOutputs != ColorSpaceChannels(outputSpace) || elements == 0)
    BadProfile();

  // Holds the channel count flowing between elements: it starts as the tag's inputs and must end
  // as its outputs.
  uint32_t channels = tagInputs;
  for (uint32_t k = 0; k < elements; ++k) {
    // The element table follows a 16-byte tag header with 8 bytes per entry. The position is set
    // afresh each time because reading an element moves the stream.
    stream.SetPosition(16 + 8 * uint64_t(k));
    const uint32_t offset = stream.ReadU32();
    const uint32_t size = stream.ReadU32();
    if (offset > tagSize) BadProfile();
    stream.SetPosition(offset);
    const uint32_t type = stream.ReadU32();
    SkipBytes(stream, 4);
    const uint32_t inputs = stream.ReadU16();
    const uint32_t outputs = stream.ReadU16();
    if (inputs != channels) BadProfile();

    if (type == kElementCurveSet) {
      if (inputs != outputs) BadProfile();
      for (uint32_t c = 0; c < inputs; ++c) {
        // The curve table follows the element's 12-byte header, and its offsets count from the
        // element, not from the tag. For an element at 64, the entry of curve 2 is at 92.
        stream.SetPosition(uint64_t(offset) + 12 + 8 * uint64_t(c));
        const uint32_t curveOffset = stream.ReadU32();
        stream.ReadU32();  // size: the curve's own counts bound it
        const uint64_t start = uint64_t(offset) + curveOffset;
        if (start > tagSize) BadProfile();
        stream.SetPosition(start);
        AppendSteps(chain, ReadSegmentedCurve(engine, stream, c));
      }
    } else if (type == kElementMatrix) {
      const uint64_t count = (uint64_t(inputs) + 1) * outputs;
      CheckElementSize(stream, count * 4, 12, size);
      // Four inputs and four outputs give 20 values, exactly the size of the array below, so this
      // test must come before the reads.
      if (inputs >= 5 || outputs >= 5) ThrowQORError(QOR_ERR_UPRO);
      float data[(4 + 1) * 4];
      for (uint64_t i = 0; i < count; ++i) data[i] = stream.ReadF32();
      if (inputs == 3 && outputs == 3) {
        double m[12];
        for (int r = 0; r < 3; ++r) {
          for (int c = 0; c < 3; ++c) m[4 * r + c] = data[3 * r + c];
          // The element stores all nine coefficients first and the three offsets after them, while
          // the engine keeps each offset at the end of its row. Row 1 takes values 3 to 5 and
          // value 10.
          m[4 * r + 3] = data[9 + r];
        }
        // Unclamped, because element values such as L* of 100 lie outside 0 to 1.
        AppendSteps(chain, new (engine) ICCStep3by4Matrix(engine, m, true));
      } else {
        auto step = std::unique_ptr<ICCStepQxPMatrix>(new (engine) ICCStepQxPMatrix(engine));
        step->SetMatrix(ICCQxPMatrix{engine, outputs, inputs, data});
        AppendSteps(chain, step.release());
      }
    } else if (type == kElementCLUT) {
      AppendSteps(chain, MakeMPECLUTStep(engine, stream, inputs, outputs, size));
    } else {
      BadProfile();
    }
    channels = outputs;
  }
  if (channels != tagOutputs) BadProfile();

  if (inputSide) AppendSteps(chain, PCSOutOfElements(engine, outputSpace));
  // Elements that change nothing (an empty curve set) still give a chain.
  if (!chain) chain.reset(new (engine) ICCStep1toNCopy(engine, 1));
  return chain;
}
