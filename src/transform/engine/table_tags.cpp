/*
 * Turns a table-based profile tag into a chain of engine steps, and builds or resamples u16
 * interpolation tables. MakeLutTagSteps reads the tag header, appends the input curves and matrix,
 * adapts Lab input, then appends the table, the output stage and the Lab output scaling. The order
 * matters: AdaptLabInput runs probe pixels through the chain as it stands, so at that moment the
 * chain must hold the input stage and nothing later. Positions in the tag are kept in 64 bits and
 * pass through BytesFrom before a curve or table reader gets them.
 */
#include "transform/engine/table_tags.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "icc/color_spaces.h"
#include "icc/matrix3x4.h"
#include "icc/signatures.h"
#include "kernels/float_sample_buffer.h"
#include "profile/profile_tag_stream.h"
#include "profile/qor_profile.h"
#include "qor/fourcc.h"
#include "runtime/memory_kernels.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_globals.h"
#include "transform/engine/curve_tags.h"
#include "transform/engine/matrix_step.h"
#include "transform/engine/profile_steps.h"
#include "transform/engine/table_1d_makers.h"
#include "transform/engine/table_steps.h"
#include "transform/engine/tag_reading.h"

namespace {


// Factors between the engine's Lab encoding and those of the tag types.
constexpr double kLIntoLegacy = 65280.0 / 65535.0;
// Equals 257/256, since 65535 is 255 * 257 and 65280 is 255 * 256: a legacy L of 0xFF00 comes out
// as 0xFFFF.
constexpr double kLOutOfLegacy = 65535.0 / 65280.0;
// Moves the neutral a and b value from the engine's 0.5 to 128/255, the byte value 128.
constexpr double kABIntoV4 = 256.0 / 255.0;
constexpr double kABOutOfV4 = 255.0 / 256.0;
// Moves the neutral from 0.5 to 32768/65535, the u16 value 0x8000; the factor below takes it back.
constexpr double kABIntoLegacy = 65536.0 / 65535.0;
constexpr double kABOutOfLegacy = 65535.0 / 65536.0;

// An s15Fixed16 value of 1.0 is the integer 65536, which becomes 65536/131070 = 32768/65535, so
// XYZ 1.0 is 0x8000 on a u16 scale.
constexpr double kS15Fixed16ToEngineXYZ = 1.0 / 131070.0;

// Bytes of the tag from a start offset on; 'bPro' when the start lies beyond the tag.
uint32_t BytesFrom(uint64_t start, uint32_t tagSize) {
  // A start equal to the tag size passes and yields 0 bytes, which leaves the refusal to the size
  // checks of whoever reads there.
  if (start > tagSize) BadProfile();
  return static_cast<uint32_t>(tagSize - start);
}

// Profile offset of a position inside the tag (the tag lies inside the profile).
uint32_t At(uint32_t tagOffset, uint64_t start) { return static_cast<uint32_t>(tagOffset + start); }

double RoundHalfAway(double x) { return std::round(x); }

// Puts front (a whole chain) before the chain held by head.
void Prepend(StepChainPtr& head, StepChainPtr front) {
  // An empty front must leave head as it is, because Last() below needs a step to be called on.
  if (!front) return;
  // head gives up its chain to the tail of front here, so the assignment that follows finds head
  // empty and deletes nothing.
  front->Last()->SetNext(head.release());
  head = std::move(front);
}

StepChainPtr ScaleStep(QORGlobals* engine, uint32_t channel, double factor, bool overRange) {
  return StepChainPtr(MakeScaledSmallTable(engine, channel, factor, overRange));
}

// Scales channels 1 and 2, the a and b of a Lab pixel; channel 0 passes unchanged.
StepChainPtr ABScaleSteps(QORGlobals* engine, double factor, bool overRange) {
  StepChainPtr steps = ScaleStep(engine, 1, factor, overRange);
  AppendSteps(steps, ScaleStep(engine, 2, factor, overRange));
  return steps;
}

// Twelve s15Fixed16 values: e1..e9 (rows), then the offsets of rows 0, 1 and 2.
void ReadLutMatrix(QORProfileTagStream& stream, uint64_t position, double m[12]) {
  // Positions count from the start of the tag, because the stream was opened on it.
  stream.SetPosition(position);
  int32_t v[12];
  // The cast to a signed type keeps negative coefficients: 0xFFFF0000 becomes -65536 and then
  // -1.0.
  for (int32_t& x : v) x = static_cast<int32_t>(stream.ReadU32());
  // The tag stores nine coefficients and then three offsets, while the engine wants rows of four
  // with the offset last. The offset of row 1, v[10], therefore lands in m[7].
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) m[4 * r + c] = v[3 * r + c] / 65536.0;
    m[4 * r + 3] = v[9 + r] / 65536.0;
  }
}

// The embedded curves of one element of a lutAtoB or lutBtoA tag, one per channel, each
// starting on a 4-byte boundary after the one before.
void AppendCurveSet(StepChainPtr& chain, QORProfile* profile, uint32_t tagOffset, uint32_t tagSize,
                    uint32_t elementOffset, uint32_t count, bool overRange, bool repair) {
  uint64_t start = elementOffset;
  for (uint32_t c = 0; c < count; ++c) {
    // Goes into the call as the room left in the tag. The advance below relies on it holding the
    // curve's own length afterwards.
    uint32_t bytes = BytesFrom(start, tagSize);
    AppendSteps(chain, MakeCurveTagStep(profile, At(tagOffset, start), bytes, c, overRange, repair));
    // The length is rounded up, not the position: 14 bytes advance by 16. Later curves thus keep
    // the alignment of elementOffset, and the 64-bit sum cannot wrap before BytesFrom checks it.
    start += (uint64_t(bytes) + 3) & ~uint64_t(3);
  }
}

// A probe of up to three pixels through the chain built so far.
struct Probe {
  FloatSampleBuffer buffer;
  uint32_t pixels = 0;

  Probe(uint32_t channels, uint32_t count) : pixels(count) {
    buffer.Init(channels, count);
    // Channels that a caller does not set must enter the chain as 0, so the whole stride of each
    // pixel is cleared.
    std::fill(buffer.data, buffer.data + size_t(buffer.stride) * count, 0.0f);
  }
  void Run(const ICCEngineStep* chain) {
    // The chain works in place, so results are read from the buffer that held the inputs. With no
    // chain yet, the inputs themselves are the result, as for identity curves.
    if (chain != nullptr) ApplyStepChain(chain, buffer.data, pixels, buffer.stride);
  }
};

// Distance of a probe's a output from the nearest grid node, in node units.
double NodeDistance(double value, uint32_t gridPoints) {
  // With 33 points a value of 0.5 gives x = 16 and distance 0; with 16 points it gives 7.5 and
  // distance 0.5, the largest possible.
  const double x = value * (gridPoints - 1.0);
  return std::fabs(x - RoundHalfAway(x));
}

// Lab entering a table: the factors that bring the engine's encoding to the one the table
// was built for, decided for lut8 and lut16 tables that read the PCS by probing them.
void AdaptLabInput(StepChainPtr& chain, QORGlobals* engine, uint32_t type, uint32_t probeChannels,
                   const uint32_t* grid, uint8_t outputSide, bool overRange) {
  // No probing for these cases: a and b are scaled by 256/255 in front of the input curves, and L
  // is left alone.
  if (!outputSide || type == kTypeLutAtoB || type == kTypeLutBtoA) {
    Prepend(chain, ABScaleSteps(engine, kABIntoV4, overRange));
    return;
  }
  double defaultFactor = kABIntoV4;
  if (type == kTypeLut16) {
    bool scaleL = true;
    // With fewer than three grid points on L the probe is skipped and L is scaled.
    if (grid[0] >= 3) {
      Probe probe(probeChannels, 1);
      // Sends the legacy white, 0xFF00, through the input curves. Curves that lift it to 0xFF80 or
      // more expect legacy L, so the scale stays on; identity curves leave it at 0xFF00 and switch
      // the scale off.
      probe.buffer.Set16(0, 0, 0xFF00);
      probe.buffer.Set16(0, 1, 0x8000);
      probe.buffer.Set16(0, 2, 0x8000);
      probe.Run(chain.get());
      if (probe.buffer.Get16(0, 0) < 0xFF80) scaleL = false;
    }
    // Goes in before the a and b probes below, which therefore already run with the L scale in
    // place.
    if (scaleL) Prepend(chain, ScaleStep(engine, 0, kLIntoLegacy, overRange));
    defaultFactor = kABIntoLegacy;
  }

  // Two points have no inner node for a neutral to fall on: 0.5 would sit at distance 0.5 from
  // both ends and tell nothing.
  const bool probeAB = grid[1] >= 3 && grid[2] >= 3;
  double factor = defaultFactor;
  if (probeAB) {
    Probe probe(probeChannels, 3);
    // The neutral in each candidate encoding: the engine's, legacy u16 and the byte form. The one
    // that the input curves bring closest to a node shows which encoding the grid was laid out
    // for.
    const double neutrals[3] = {0.5, 32768.0 / 65535.0, 128.0 / 255.0};
    for (uint32_t p = 0; p < 3; ++p) {
      probe.buffer.SetFloat(p, 0, 1.0);
      probe.buffer.SetFloat(p, 1, neutrals[p]);
      probe.buffer.SetFloat(p, 2, neutrals[p]);
    }
    probe.Run(chain.get());
    double d[3];
    // Only the a channel decides; the factor found is then applied to both a and b.
    for (uint32_t p = 0; p < 3; ++p) d[p] = NodeDistance(probe.buffer.GetFloat(p, 1), grid[1]);
    // A candidate must land within a quarter of a node spacing and be no farther off than the
    // other two. When none does, the default factor stays.
    auto best = [&](uint32_t p) {
      return d[p] < 0.25 && d[p] <= d[(p + 1) % 3] && d[p] <= d[(p + 2) % 3];
    };
    // Ties go to the earlier test. With identity curves and 33 points, 0.5 lands on node 16
    // exactly, so no scale is added; with 256 points it lands at 127.5 while 128/255 lands on node
    // 128, so 256/255 is chosen.
    if (best(0))
      factor = 0.0;  // built for the engine's encoding
    else if (best(1))
      factor = kABIntoLegacy;
    else if (best(2))
      factor = kABIntoV4;
  }
  // Zero is a marker for "no scaling needed", not a factor to multiply by.
  if (factor != 0.0) Prepend(chain, ABScaleSteps(engine, factor, overRange));

  if (!probeAB) return;
  // A neutral that lands just beside a node is moved onto it.
  Probe probe(probeChannels, 1);
  probe.buffer.SetFloat(0, 0, 1.0);
  probe.buffer.SetFloat(0, 1, 0.5);
  probe.buffer.SetFloat(0, 2, 0.5);
  // This probe sees the scales just prepended, so what it measures is the neutral as it will reach
  // the table.
  probe.Run(chain.get());
  for (uint32_t ch = 1; ch <= 2; ++ch) {
    const double points = grid[ch];
    const double x = probe.buffer.GetFloat(0, ch) * (points - 1.0);
    // Only neutrals that round to an inner node are corrected. The lower bound also keeps the
    // division below away from zero, and the negated form rejects a NaN.
    if (!(x > 0.5 && x < points - 1.5)) continue;
    const double r = RoundHalfAway(x) / x;
    // Corrects by at most one percent, and not when the ratio equals 1 to within about half of
    // 1/1048576. With 33 points, x = 16.1 gives r = 0.9938 and a step; x = 16.2 gives 0.9877 and
    // none. The step is appended, after the input curves and directly before the table.
    if (r >= 0.99 && r <= 1.01 && RoundHalfAway(r * 1048576.0) != 1048576.0)
      AppendSteps(chain, ScaleStep(engine, ch, r, overRange));
  }
}

// The matrix of a lutBtoA tag that reads XYZ, fitted so that its inverse maps device white
// to the PCS white; left as read when any stage fails.
void FitBtoAMatrix(double m[12], const int32_t illuminant[3]) {
  // All work is done on a copy, so each early return leaves m with the values read from the tag.
  double copy[12];
  CopyMatrix3x4(copy, m);
  // The matrix runs from PCS to device, but the white fit works on the device-to-PCS direction;
  // hence one inversion before the fit and one after it.
  if (!InvertMatrix3x4(copy)) return;
  if (!FitMatrixToWhite(copy, illuminant[0] * kS15Fixed16ToEngineXYZ, illuminant[1] * kS15Fixed16ToEngineXYZ,
                        illuminant[2] * kS15Fixed16ToEngineXYZ, 0.001))
    return;
  if (!InvertMatrix3x4(copy)) return;
  CopyMatrix3x4(m, copy);
}

}  // namespace

StepChainPtr MakeLut8CurveStep(QORProfile* profile, uint32_t offset, uint32_t available, uint32_t channel,
                               uint8_t overRange) {
  if (available < 256) BadProfile();
  QORProfileTagStream stream(profile, offset, available);
  uint8_t bytes[256];
  stream.Read(256, bytes);
  uint16_t samples[256];
  // Multiplying by 257 repeats the byte in both halves of the u16, so 0 stays 0, 128 becomes 32896
  // and 255 becomes 65535.
  for (int i = 0; i < 256; ++i) samples[i] = static_cast<uint16_t>(bytes[i] * 257);
  StepChainPtr step(MakeSmallTableFromCurve(profile->Engine(), channel, 256, samples, overRange != 0, true));
  // The maker may return another kind of step; StepAs then gives null and the smoothing is
  // skipped.
  if (auto* small = StepAs<ICCStepSmall1DTable>(step.get())) SmoothSmallTable(*small, 8, 3);
  return step;
}

ICCStepMDTable* MakeLutCLUTTableStep(QORProfile* profile, uint32_t offset, uint32_t available, uint32_t precision,
                                     const uint32_t* gridPoints, uint32_t inputs, uint32_t outputs,
                                     uint32_t inputSpace, uint32_t outputSpace, uint8_t kprs, uint8_t overRange,
                                     uint16_t blackL) {
  // Tested before the grid points are copied, as that loop writes one entry for each input.
  if (inputs > 16 || (precision != 1 && precision != 2)) BadProfile();
  // The unique_ptr deletes the table if a later check or read throws; ownership passes to the
  // caller only at release().
  auto table = std::unique_ptr<ICCStepMDTable>(new (profile->Engine()) ICCStepMDTable(profile->Engine(), false));
  CLUTParameterBlock& block = table->Parameters();
  block.inputSpace = inputSpace;
  block.outputSpace = outputSpace;
  block.inputs = inputs;
  block.outputs = outputs;
  for (uint32_t i = 0; i < inputs; ++i) block.gridPoints[i] = gridPoints[i];
  table->SetClampInputs(overRange != 0);

  const uint32_t values = CheckedProduct(MDTableGridCount(*table), outputs);
  // Comes before AllocateTable on purpose: a grid that claims more values than the tag has bytes
  // for is refused before storage is requested.
  if (uint64_t(values) * precision > available) BadProfile();
  table->AllocateTable();
  uint16_t* entries = table->Entries16();

  QORProfileTagStream stream(profile, offset, available);
  if (precision == 2) {
    stream.ReadU16Array(values, entries);
  } else {
    // Bytes read into the front of the storage, widened from the back.
    auto* bytes = reinterpret_cast<uint8_t*>(entries);
    stream.Read(values, bytes);
    // Entry i covers bytes 2i and 2i + 1, which never lie below byte i. Going downwards therefore
    // overwrites only bytes already widened; going upwards, entry 0 would destroy byte 1 before it
    // was read.
    for (uint32_t i = values; i-- > 0;) entries[i] = static_cast<uint16_t>(bytes[i] * 257u);
  }

  // Solid K maps to a neutral just below the source black, whatever C, M and Y say.
  if (precision == 2 && kprs && inputSpace == kSpaceCMYK && outputSpace == kSpaceLab && inputs == 4 && outputs >= 3) {
    const uint32_t g1 = gridPoints[1], g2 = gridPoints[2], g3 = gridPoints[3];
    // The last input varies fastest, so node g3 - 1 is full K with no C, M or Y, and node 0 is no
    // ink at all. The change applies only when L is lower at full K than at no ink.
    if (entries[uint64_t(g3 - 1) * outputs] < entries[0]) {
      // blackL has 0x8000 for L* 100, the table 65535. A blackL of 8192 gives 8110.08 after the
      // 0.99 and about 16219.9 on the table's scale, rounded to 16220. The cap keeps a large
      // blackL within 16 bits.
      const double l = std::min(65535.0, std::trunc(blackL * 0.99 * 65535.0 / 32768.0 + 0.5));
      for (uint32_t c = 0; c < gridPoints[0]; ++c)
        for (uint32_t m = 0; m < g1; ++m)
          for (uint32_t y = 0; y < g2; ++y) {
            // Index of the node with this C, M and Y and the last K point. With 11 points per
            // input, c = 0, m = 0, y = 1 gives 1 * 11 + 10 = 21.
            const uint64_t node = ((uint64_t(c) * g1 + m) * g2 + y) * g3 + g3 - 1;
            uint16_t* out = entries + node * outputs;
            out[0] = static_cast<uint16_t>(l);
            out[1] = 0x8000;
            out[2] = 0x8000;
          }
    }
  }
  return table.release();
}

StepChainPtr MakeLutCLUTSteps(QORProfile* profile, uint32_t offset, uint32_t available, uint32_t precision,
                              const uint32_t* gridPoints, uint32_t inputs, uint32_t outputs, uint32_t inputSpace,
                              uint32_t outputSpace, uint8_t kprs, uint8_t overRange, uint16_t blackL) {
  // Repeated from the table maker because the one-input path below never calls it.
  if (precision != 1 && precision != 2) BadProfile();
  if (inputs != 1)
    return StepChainPtr(MakeLutCLUTTableStep(profile, offset, available, precision, gridPoints, inputs, outputs,
                                             inputSpace, outputSpace, kprs, overRange, blackL));

  // One input: a copy into every output and one curve per output.
  const uint32_t points = gridPoints[0];
  // The upper limit is the size of the samples array below.
  if (points < 2 || points > 256) BadProfile();
  const uint64_t values = uint64_t(points) * outputs;
  if (values * precision > available) BadProfile();
  QORGlobals* engine = profile->Engine();
  QORProfileTagStream stream(profile, offset, available);
  StepChainPtr chain(new (engine) ICCStep1toNCopy(engine, outputs));
  uint16_t samples[256];
  for (uint32_t o = 0; o < outputs; ++o) {
    for (uint32_t i = 0; i < points; ++i) {
      // Values are interleaved by node, so one output's curve is gathered with a stride. With 3
      // outputs of 2 bytes, point 2 of output 1 is at (2 * 3 + 1) * 2 = 14.
      stream.SetPosition((uint64_t(i) * outputs + o) * precision);
      samples[i] = precision == 2 ? stream.ReadU16() : static_cast<uint16_t>(stream.ReadU8() * 257u);
    }
    AppendSteps(chain, MakeSmallTableFromCurve(engine, o, points, samples, false, true));
  }
  return chain;
}

StepChainPtr MakeLutTagSteps(QORProfile* profile, uint32_t tagOffset, uint32_t tagSize, uint32_t inputSpace,
                             uint32_t outputSpace, const int32_t illuminant[3], uint8_t outputSide,
                             uint8_t inputSide, uint8_t kprs, uint8_t overRange, uint16_t blackL) {
  QORGlobals* engine = profile->Engine();
  const bool over = overRange != 0;
  const uint32_t probeChannels = ColorSpaceChannels(profile->Header().colorSpace) > 4 ? 16 : 4;

  QORProfileTagStream stream(profile, tagOffset, tagSize);
  const uint32_t type = stream.ReadU32();
  if (type != kTypeLut8 && type != kTypeLut16 && type != kTypeLutAtoB && type != kTypeLutBtoA) BadProfile();
  stream.SetPosition(8);
  const uint32_t inputs = stream.ReadU8();
  const uint32_t outputs = stream.ReadU8();
  // The counts in the tag must match the two colour spaces, because the stages below loop over
  // channels by these counts.
  if (inputs != ColorSpaceChannels(inputSpace) || outputs != ColorSpaceChannels(outputSpace)) BadProfile();
  const bool isLut = type == kTypeLut8 || type == kTypeLut16;

  uint32_t grid[16] = {};
  uint32_t offB = 0, offMatrix = 0, offM = 0, offCLUT = 0, offA = 0;
  uint32_t nIn = 0, nOut = 0;
  if (isLut) {
    stream.SetPosition(10);
    const uint32_t points = stream.ReadU8();
    if (points < 2) BadProfile();
    // lut8 and lut16 store one grid size that holds for every input; the other two types store one
    // per input with the CLUT.
    std::fill(grid, grid + inputs, points);
    if (type == kTypeLut16) {
      stream.SetPosition(48);
      nIn = stream.ReadU16();
      nOut = stream.ReadU16();
    }
  } else {
    stream.SetPosition(12);
    // The five offsets count from the start of the tag, and 0 means that the element is absent.
    offB = stream.ReadU32();
    offMatrix = stream.ReadU32();
    offM = stream.ReadU32();
    offCLUT = stream.ReadU32();
    offA = stream.ReadU32();
    if (offCLUT != 0) {
      stream.SetPosition(offCLUT);
      ReadGridPoints(stream, inputs, grid);
    }
  }
  // Serves to locate the output curves of lut8 and lut16, which follow the CLUT directly. Three
  // inputs of 33 points and three outputs make 35937 * 3 = 107811 values.
  uint32_t clutValues = outputs;
  for (uint32_t i = 0; i < inputs; ++i) clutValues = CheckedProduct(clutValues, grid[i]);

  // The matrix of a lutAtoB or lutBtoA tag works on three channels.
  const uint32_t matrixChannels = type == kTypeLutBtoA ? inputs : outputs;
  if (!isLut && offMatrix != 0 && matrixChannels != 3) BadProfile();

  StepChainPtr chain;

  // Input stage.
  if (isLut) {
    if (inputSpace == kSpaceXYZ) {
      stream.SetPosition(12);
      // lut8 and lut16 tags carry nine coefficients and no offsets, so the offset column has to
      // start at zero.
      double m[12] = {};
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[4 * r + c] = static_cast<int32_t>(stream.ReadU32()) / 65536.0;
      AppendSteps(chain, new (engine) ICCStep3by4Matrix(engine, m, over));
    }
    for (uint32_t c = 0; c < inputs; ++c) {
      if (type == kTypeLut8) {
        const uint64_t start = 48 + 256 * uint64_t(c);
        const uint32_t bytes = BytesFrom(start, tagSize);
        AppendSteps(chain, MakeLut8CurveStep(profile, At(tagOffset, start), bytes, c, overRange));
      } else {
        // Input curves start at byte 52 with nIn two-byte entries each: with nIn = 256, channel 1
        // starts at 564.
        const uint64_t start = 52 + 2 * uint64_t(nIn) * c;
        const uint32_t bytes = BytesFrom(start, tagSize);
        AppendSteps(chain, ReadCurveTagStep(profile, At(tagOffset, start), bytes, c, nIn, over));
      }
    }
  } else if (type == kTypeLutBtoA) {
    if (offB != 0) AppendCurveSet(chain, profile, tagOffset, tagSize, offB, inputs, over, true);
    if (offMatrix != 0) {
      double m[12];
      ReadLutMatrix(stream, offMatrix, m);
      // Must precede the construction of the matrix step, which takes the values of m.
      if (inputSpace == kSpaceXYZ && outputSide) FitBtoAMatrix(m, illuminant);
      AppendSteps(chain, new (engine) ICCStep3by4Matrix(engine, m, over));
    }
    if (offM != 0) AppendCurveSet(chain, profile, tagOffset, tagSize, offM, inputs, over, true);
  } else {
    if (offA != 0) AppendCurveSet(chain, profile, tagOffset, tagSize, offA, inputs, over, true);
  }

  if (inputSpace == kSpaceLab) AdaptLabInput(chain, engine, type, probeChannels, grid, outputSide, over);

  // Table and output stage.
  if (type == kTypeLut8) {
    const uint64_t start = 48 + 256 * uint64_t(inputs);
    AppendSteps(chain, MakeLutCLUTSteps(profile, At(tagOffset, start), BytesFrom(start, tagSize), 1, grid, inputs,
                                        outputs, inputSpace, outputSpace, kprs, overRange, blackL));
    for (uint32_t c = 0; c < outputs; ++c) {
      // CLUT values are single bytes here, so clutValues is also the CLUT's length in bytes. With
      // three inputs of 33 points and three outputs, the CLUT starts at 816 and the first output
      // curve at 108627.
      const uint64_t curve = start + clutValues + 256 * uint64_t(c);
      AppendSteps(chain, MakeLut8CurveStep(profile, At(tagOffset, curve), BytesFrom(curve, tagSize), c, overRange));
    }
  } else if (type == kTypeLut16) {
    const uint64_t start = 52 + 2 * uint64_t(nIn) * inputs;
    AppendSteps(chain, MakeLutCLUTSteps(profile, At(tagOffset, start), BytesFrom(start, tagSize), 2, grid, inputs,
                                        outputs, inputSpace, outputSpace, kprs, overRange, blackL));
    for (uint32_t c = 0; c < outputs; ++c) {
      // The bracket counts u16 entries before this curve: all input curves, the CLUT and the
      // earlier output curves. Doubling it gives bytes.
      const uint64_t curve = 52 + 2 * (uint64_t(nIn) * inputs + clutValues + uint64_t(nOut) * c);
      AppendSteps(chain, ReadCurveTagStep(profile, At(tagOffset, curve), BytesFrom(curve, tagSize), c, nOut, over));
    }
  } else {
    if (offCLUT == 0) {
      // Without a table no step in the chain changes the number of channels, so the two counts
      // have to agree.
      if (inputs != outputs) BadProfile();
    } else {
      // The CLUT element opens with 16 bytes of grid sizes, then the precision byte and three
      // bytes of padding; values begin at byte 20.
      stream.SetPosition(uint64_t(offCLUT) + 16);
      const uint32_t precision = stream.ReadU8();
      if (precision != 1 && precision != 2) BadProfile();
      const uint64_t start = uint64_t(offCLUT) + 20;
      AppendSteps(chain, MakeLutCLUTSteps(profile, At(tagOffset, start), BytesFrom(start, tagSize), precision, grid,
                                          inputs, outputs, inputSpace, outputSpace, kprs, overRange, blackL));
    }
    if (type == kTypeLutAtoB) {
      // The curve set that follows the table, M here and A in a lutBtoA tag, is read with repair
      // off; the other sets are read with it on.
      if (offM != 0) AppendCurveSet(chain, profile, tagOffset, tagSize, offM, outputs, over, false);
      if (offMatrix != 0) {
        double m[12];
        ReadLutMatrix(stream, offMatrix, m);
        // This matrix already runs from device to PCS, so the white fit applies to it directly,
        // without the inversions of FitBtoAMatrix.
        if (outputSpace == kSpaceXYZ && inputSide)
          FitMatrixToWhite(m, illuminant[0] * kS15Fixed16ToEngineXYZ, illuminant[1] * kS15Fixed16ToEngineXYZ,
                           illuminant[2] * kS15Fixed16ToEngineXYZ, 0.001);
        AppendSteps(chain, new (engine) ICCStep3by4Matrix(engine, m, over));
      }
      if (offB != 0) AppendCurveSet(chain, profile, tagOffset, tagSize, offB, outputs, over, true);
    } else if (offA != 0) {
      AppendCurveSet(chain, profile, tagOffset, tagSize, offA, outputs, over, false);
    }
  }

  if (outputSpace == kSpaceLab) {
    // A lut16 tag that writes the PCS holds legacy Lab, so L needs rescaling as well as a and b.
    // In the other cases only a and b change, with 128/255 returning to 0.5.
    if (type == kTypeLut16 && inputSide) {
      AppendSteps(chain, ScaleStep(engine, 0, kLOutOfLegacy, over));
      AppendSteps(chain, ABScaleSteps(engine, kABOutOfLegacy, over));
    } else {
      AppendSteps(chain, ABScaleSteps(engine, kABOutOfV4, over));
    }
  }
  // A tag of curves only, all absent, still gives a chain: the identity of its channels.
  if (!chain) chain.reset(new (engine) ICCStep1toNCopy(engine, 1));
  return chain;
}

ICCStepMDTable* MakeUniformMDTableStep(QORGlobals* engine, const uint16_t* values, uint64_t valueCount,
                                       uint32_t gridPoints, uint32_t inputSpace, uint32_t outputSpace) {
  auto table = std::unique_ptr<ICCStepMDTable>(new (engine) ICCStepMDTable(engine, false));
  CLUTParameterBlock& block = table->Parameters();
  block.inputSpace = inputSpace;
  block.outputSpace = outputSpace;
  block.inputs = ColorSpaceChannels(inputSpace);
  block.outputs = ColorSpaceChannels(outputSpace);
  for (uint32_t i = 0; i < block.inputs; ++i) block.gridPoints[i] = gridPoints;
  // The number of values is checked in 32 bits, and the doubling to bytes is done in 64 so that it
  // cannot wrap.
  const uint64_t bytes = uint64_t(CheckedProduct(MDTableGridCount(*table), block.outputs)) * 2;
  table->AllocateTable();
  // The size test comes first, so nothing is copied when the count does not match.
  if (valueCount * 2 != bytes || CheckedCopy(values, table->Entries16(), bytes, bytes) != 0)
    ThrowQORError(QOR_ERR_PARM);
  return table.release();
}

ICCStepMDTable* ResampleMDTableStep(QORGlobals* engine, const ICCStepMDTable& source, uint32_t n) {
  const CLUTParameterBlock& from = source.Parameters();
  // Inputs are limited by the index array below, outputs by the width that the sample buffer can
  // hold.
  if (from.inputs > 16 || from.outputs > FloatSampleBuffer::kMaxChannels) BadProfile();
  auto table = std::unique_ptr<ICCStepMDTable>(new (engine) ICCStepMDTable(engine, false));
  CLUTParameterBlock& block = table->Parameters();
  block.inputSpace = from.inputSpace;
  block.outputSpace = from.outputSpace;
  block.inputs = from.inputs;
  block.outputs = from.outputs;
  for (uint32_t i = 0; i < block.inputs && i < 16; ++i) block.gridPoints[i] = n;
  const uint32_t nodes = MDTableGridCount(*table);
  // Called only for its failure: the result is unused, but a product past 32 bits is refused
  // before the allocation.
  CheckedProduct(nodes, block.outputs);
  table->AllocateTable();
  if (n == 0) return table.release();

  const uint32_t inputs = block.inputs, outputs = block.outputs;
  // Outputs past the third are not written by the loop below.
  const uint32_t stored = std::min<uint32_t>(outputs, 3);
  const double step = n > 1 ? 1.0 / (n - 1) : 0.0;  // one point per input: every node at 0
  FloatSampleBuffer buffer;
  // Inputs and outputs share the same pixels, so each pixel needs room for the larger of the two
  // counts.
  buffer.Init(std::max<uint32_t>(std::max(inputs, outputs), 1), 256);
  const uint32_t chunk = buffer.pixelsPerChunk;
  uint16_t* entries = table->Entries16();
  // Lives outside the chunk loop, so that each chunk resumes at the node where the previous one
  // stopped.
  uint32_t index[16] = {};
  for (uint32_t first = 0; first < nodes; first += chunk) {
    const uint32_t count = std::min(chunk, nodes - first);
    for (uint32_t p = 0; p < count; ++p) {
      float* px = buffer.Pixel(p);
      std::fill(px, px + buffer.stride, 0.0f);
      for (uint32_t i = 0; i < inputs; ++i) px[i] = static_cast<float>(index[i] * step);
      // Next node, last input fastest.
      for (uint32_t i = inputs; i-- > 0;) {
        // Counts like an odometer, matching the table's storage order. With three inputs and n =
        // 3, node (0, 0, 2) is followed by (0, 1, 0).
        if (++index[i] < n) break;
        index[i] = 0;
      }
    }
    ApplyOneStep(source, buffer.data, count, buffer.stride);
    for (uint32_t p = 0; p < count; ++p)
      for (uint32_t o = 0; o < stored; ++o) {
        // Read as a signed 32-bit value and clamped, because a plain cast would wrap a result
        // outside 0 to 65535.
        const int32_t v = buffer.Get16(p, o);
        entries[(uint64_t(first) + p) * outputs + o] = static_cast<uint16_t>(std::clamp(v, 0, 65535));
      }
  }
  return table.release();
}
