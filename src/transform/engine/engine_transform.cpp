/*
 * Runs pixels through a linked chain of engine steps and exports chains of a simple shape as
 * matrix and curve blocks. BuildInputTables bakes the leading small tables into 8-bit lookup
 * tables and records where the remaining steps start for each input class, and ApplyPixels later
 * picks among those records by packing. MoveTablesToScratch copies the step tables to one scratch
 * block, after which OnUnload may free them and OnLoad restores them by the same walk over the
 * chain. The Get methods share ReadShape to recognise the chain, then sample its curves while a
 * load scope is open.
 */
#include "transform/engine/engine_transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "icc/color_spaces.h"
#include "kernels/float_sample_buffer.h"
#include "kernels/kernel_table.h"
#include "kernels/packing_codes.h"
#include "profile/qor_profile.h"
#include "qor/fourcc.h"
#include "qor/packing.h"
#include "runtime/qor_crc.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_load_scope.h"
#include "runtime/qor_globals.h"
#include "runtime/qor_scratch.h"
#include "transform/engine/matrix_step.h"
#include "transform/engine/table_1d_step.h"
#include "transform/optimized_services.h"

namespace {

// The count becomes one leading character, with letters from ten on, and the other three
// characters are 'clr': 5 gives '5clr' and 12 gives 'Cclr'.
uint32_t EightBitCountedCode(uint32_t n) {
  const uint32_t lead = n < 10 ? '0' + n : 'A' + (n - 10);
  return lead << 24 | (FourCC("xclr") & 0x00FFFFFFu);
}

bool IsThreeChannelLike(uint32_t space) {
  return space == FourCC("RGB ") || space == FourCC("Lab ") || space == FourCC("YCbr") || space == FourCC("3CLR");
}

// XYZ is tested apart from the three-channel group because that group also selects integer kernels
// in BuildInputTables, where XYZ has its own kinds and no 8-bit input.
uint32_t SpaceChannels(uint32_t space) {
  if (space == FourCC("GRAY")) return 1;
  if (IsThreeChannelLike(space) || space == FourCC("XYZ ")) return 3;
  if (space == FourCC("CMYK")) return 4;
  return CountedChannels(space);
}

// Pads a table size to a multiple of 8, so 13 becomes 16 while 0 stays 0. MoveTablesToScratch and
// OnLoad must both use it, or their offsets into the scratch block would drift apart.
uint32_t Round8(uint64_t n) { return static_cast<uint32_t>((n + 7) & ~uint64_t(7)); }

bool IsSmallTable(const ICCEngineStep* s) { return s != nullptr && s->Kind() == ICCStepKind::kSmall1DTable; }

// Chain shapes of the decompositions: small tables, then at most one matrix, then small
// tables. before/after count the tables; false for any other step.
struct ChainShape {
  const ICCStep3by4Matrix* matrix = nullptr;
  const ICCEngineStep* afterMatrix = nullptr;  // first step after the matrix
  uint32_t before = 0, after = 0;
};

// An empty chain is accepted with a null matrix, so callers that need a matrix test for it
// themselves. A second matrix ends the walk with false, as does any step that is neither a matrix
// nor a small table.
bool ReadShape(const ICCEngineStep* first, ChainShape& shape) {
  for (const ICCEngineStep* s = first; s != nullptr; s = s->Next()) {
    if (IsSmallTable(s)) {
      (shape.matrix ? shape.after : shape.before)++;
      continue;
    }
    const auto* m = StepAs<ICCStep3by4Matrix>(s);
    if (m == nullptr || shape.matrix != nullptr) return false;
    shape.matrix = m;
    shape.afterMatrix = s->Next();
  }
  return true;
}

// The matrix at 24 fraction bits, times num / den, rounded half up with the error carried
// along each row. The engine's XYZ values are 'PXYZ' words / 65535 while the blocks count
// 'PXYZ' words on the 32768 = 1.0 scale, so an XYZ side scales by 65535 / 32768.
bool QuantizeCoefficients(const ICCStep3by4Matrix& m, int64_t num, int64_t den, int16_t out[9]) {
  // The fixed-point coefficients are read only after the matrix reports that it is linear at 24
  // fraction bits.
  if (!m.IsLinear24()) return false;
  const int32_t* fixed = m.FixedCoefficients();
  for (int r = 0; r < 3; ++r) {
    // The carry restarts with each row, so rounding errors are balanced within one output channel
    // and do not leak into the next.
    int64_t carry = 0;
    for (int c = 0; c < 3; ++c) {
      const int64_t v = carry + int64_t{fixed[3 * r + c]} * num;
      const int64_t twice = 2 * v + den;
      // This is a floor division of v / den + 1/2. C++ division truncates toward zero, so negative
      // values need their own branch. With den = 1024, v = -512 gives 0 and v = -513 gives -1.
      const int64_t q = twice >= 0 ? twice / (2 * den) : -((-twice + 2 * den - 1) / (2 * den));
      carry = v - q * den;
      // The limit is symmetric, so -32768 is refused too. Entries of out written before the
      // failure stay changed.
      if (q < -32767 || q > 32767) return false;
      out[3 * r + c] = static_cast<int16_t>(q);
    }
  }
  return true;
}

// Block scales from 24 fraction bits: 'PXYZ' to RGB with 13 fraction bits (2^13 x 32768 /
// 65535 / 2^24), RGB to 'PXYZ' with 14 (2^14 x 65535 / 32768 / 2^24), RGB to RGB with 14.
constexpr int64_t kXYZtoRGBNum = 16, kXYZtoRGBDen = 65535;
// A coefficient of 0.5 is 2^23 on input and 2^23 x 65535 / 2^25 = 16383.75, stored as 16384. A
// coefficient of 1.0 would round to 32768 and be refused.
constexpr int64_t kRGBtoXYZNum = 65535, kRGBtoXYZDen = int64_t{1} << 25;
// A coefficient of 1.0 becomes 2^24 / 2^10 = 16384, so magnitudes just below 2 still fit in 16
// bits.
constexpr int64_t kRGBtoRGBNum = 1, kRGBtoRGBDen = int64_t{1} << 10;

// Runs the steps from first up to (not including) stop on one pixel of 16 channels.
void ApplyRange(const ICCEngineStep* first, const ICCEngineStep* stop, FloatSampleBuffer& buffer) {
  // The loop ends on stop alone, so stop must be null, for the rest of the chain, or a step
  // reachable from first.
  for (const ICCEngineStep* s = first; s != stop; s = s->Next()) ApplyOneStep(*s, buffer.data, 1, buffer.stride);
}

// A small table works on a single channel, so one pixel with the same value in three channels
// samples three curves at once. The steps must be loaded.
void SampleInputCurves(const ICCEngineStep* first, const ICCEngineStep* stop, uint16_t tables[3][256]) {
  FloatSampleBuffer buffer;
  buffer.Init(16, 1);
  for (uint32_t i = 0; i < 256; ++i) {
    for (uint32_t c = 0; c < 3; ++c) buffer.Set8(0, c, static_cast<uint8_t>(i));
    ApplyRange(first, stop, buffer);
    // Halving the 15-bit reading, where full scale is 32768, leaves 14 fraction bits. Clamping
    // comes before the cast so that an overshooting curve saturates instead of wrapping.
    for (uint32_t c = 0; c < 3; ++c) tables[c][i] = static_cast<uint16_t>(std::clamp(buffer.Get15(0, c) >> 1, 0, 65535));
  }
}

void SampleOutputCurves(const ICCEngineStep* first, uint8_t tables8[3][4097], uint16_t (*tables16)[4097]) {
  FloatSampleBuffer buffer;
  buffer.Init(16, 1);
  // There are 4097 nodes because both ends are included: node j stands for 8 * j on the 32768
  // scale, so j = 4096 is exactly full scale.
  for (uint32_t j = 0; j <= 4096; ++j) {
    for (uint32_t c = 0; c < 3; ++c) buffer.Set15(0, c, static_cast<uint16_t>(8 * j));
    ApplyRange(first, nullptr, buffer);
    for (uint32_t c = 0; c < 3; ++c) {
      tables8[c][j] = static_cast<uint8_t>(std::clamp(buffer.Get8(0, c), 0, 255));
      // The 16-bit tables are optional, and GetMatrixCurves passes null because its block takes
      // the 8-bit ones.
      if (tables16 != nullptr) tables16[c][j] = static_cast<uint16_t>(std::clamp(buffer.Get16(0, c), 0, 65535));
    }
  }
}

// One side of the float decomposition: at most one table per channel.
bool FillFloatCurves(const ICCEngineStep* first, const ICCEngineStep* stop, QORFloatCurveSet& set) {
  // Two tables on one channel would have to be composed, which a single curve per channel cannot
  // express, so a repeat makes the function return false.
  bool seen[3] = {};
  for (uint32_t c = 0; c < 3; ++c) {
    // A channel that has no table in the range keeps this type 1 curve with a first parameter of
    // 1.
    set.types[c] = 1;
    set.parameters[c][0] = 1.0f;
  }
  for (const ICCEngineStep* s = first; s != stop; s = s->Next()) {
    const auto* t = StepAs<ICCStepSmall1DTable>(s);
    const uint32_t c = t->Channel();
    // The channel check also guards the three-element arrays indexed below.
    if (c >= 3 || seen[c]) return false;
    seen[c] = true;
    const uint32_t variant = t->Variant();
    set.types[c] = variant;
    const float* k = t->CurveParameters();
    if (variant >= 1 && variant <= 4) {
      std::copy(k, k + 7, set.parameters[c]);
      const double g = k[0], a = k[1], b = k[2], cc = k[3], d = k[4], e = k[5], f = k[6];
      // Slot 7 holds twice the curve's value at input 0. If the break point -b / a lies above 0,
      // the constant piece applies there and gives cc; otherwise the power piece does. With g = 2,
      // a = 1, b = 0.5 and cc = 0.1 the result is 2 * (0.25 + 0.1) = 0.7.
      if (variant == 3) set.parameters[c][7] = float(-b / a > 0 ? 2 * cc : 2 * (std::pow(std::max(b, 0.0), g) + cc));
      // The same value for the variant with a linear piece below d, which at input 0 yields f. The
      // max keeps pow from seeing a negative base.
      if (variant == 4) set.parameters[c][7] = float(d > 0 ? 2 * f : 2 * (std::pow(std::max(b, 0.0), g) + e));
    }
    // These variants are passed on as samples. Dividing by 2047 places the first sample at 0 and
    // the last at exactly 1.
    if (variant == 5 || variant == 0) {
      FloatSampleBuffer buffer;
      buffer.Init(16, 1);
      for (uint32_t i = 0; i < 2048; ++i) {
        buffer.SetFloat(0, c, i / 2047.0);
        ApplyOneStep(*t, buffer.data, 1, buffer.stride);
        set.samples[c][i] = static_cast<float>(buffer.GetFloat(0, c));
      }
    }
  }
  return true;
}

}  // namespace

// The base constructor receives the spaces and the engine's list head; the body then adds the
// further packings this engine can take or produce directly. Slot 0 of the inputs is left as the
// base set it.
QOREngineTransform::QOREngineTransform(QORGlobals* engine, uint32_t sourceSpace, uint32_t destinationSpace,
                                       uint8_t sourceIsXYZ, uint8_t destinationIsXYZ, uint8_t overRangeFlag)
    : QORTransform(engine, engine->ListHead(QORObjectList::kEngineTransforms), kQORColorTransform, sourceSpace,
                   destinationSpace, sourceIsXYZ, destinationIsXYZ, 0) {
  overRange = overRangeFlag;
  uint32_t extra[2] = {kQORNoPacking, kQORNoPacking};
  uint32_t floatOutput = kQORNoPacking;
  switch (sourceSpace) {
    case FourCC("GRAY"): extra[0] = QORPacking_g8k0, extra[1] = QORPacking_gfk0; break;
    case FourCC("RGB "): extra[0] = QORPacking_prgb, extra[1] = QORPacking_fRGB; break;
    case FourCC("XYZ "): extra[0] = QORPacking_fXYZ; break;
    case FourCC("Lab "): extra[0] = QORPacking_plab; break;
    case FourCC("YCbr"):
    case FourCC("3CLR"): extra[0] = QORPacking_pabc; break;
    case FourCC("CMYK"): extra[0] = QORPacking_cmyk; break;
    default:
      // '3CLR' has its own case above, so the counts handled here are 2, 4 and from 5 up.
      if (sourceSpace == FourCC("2CLR") || sourceSpace == FourCC("4CLR") || CountedChannels(sourceSpace) >= 5)
        extra[0] = EightBitCountedCode(CountedChannels(sourceSpace));
      break;
  }
  nativeInputs[1] = extra[0];
  nativeInputs[2] = extra[1];
  switch (destinationSpace) {
    case FourCC("GRAY"): floatOutput = QORPacking_gfk0; break;
    case FourCC("RGB "): floatOutput = QORPacking_fRGB; break;
    case FourCC("XYZ "): floatOutput = QORPacking_fXYZ; break;
    default: break;
  }
  if (floatOutput != kQORNoPacking) {
    // With over-range on, the float packing replaces output slot 0; otherwise it is added in slot
    // 1 beside the existing one.
    if (overRange)
      nativeOutputs[0] = floatOutput;
    else
      nativeOutputs[1] = floatOutput;
  }
  const uint32_t sc = CountedChannels(sourceSpace), dc = CountedChannels(destinationSpace);
  // The sample capacity must hold the wider side of the transform. CMYK to RGB fits in 4, while
  // '6CLR' to RGB needs 16.
  capacity_ = (sc >= 5 || dc >= 5) ? 16 : 4;
}

QOREngineTransform::~QOREngineTransform() {
  delete steps_;
  steps_ = nullptr;
  delete tableBlock_;
  tableBlock_ = nullptr;
}

void QOREngineTransform::SetSteps(ICCEngineStep* first) noexcept {
  // Passing the current head again must not delete the chain that is about to be kept.
  if (steps_ != first) delete steps_;
  steps_ = first;
}

uint32_t QOREngineTransform::LoadedSize() {
  return tableBlock_ != nullptr ? static_cast<uint32_t>(tableBlock_->Size()) : 0;
}

// Offsets are not stored but recomputed, so the chain's order and table sizes must be unchanged
// since MoveTablesToScratch wrote the block.
void QOREngineTransform::OnLoad() {
  if (tableBlock_ == nullptr) return;
  uint64_t offset = 0;
  for (ICCEngineStep* s = steps_; s != nullptr; s = s->Next()) {
    const uint32_t size = s->TableByteSize();
    if (size == 0) continue;
    s->AllocateTable();
    tableBlock_->Read(offset, size, s->TableData());
    offset += Round8(size);
  }
}

void QOREngineTransform::OnUnload() {
  // Without a scratch block the steps hold the sole copy of their tables, so nothing may be freed.
  if (tableBlock_ == nullptr) return;
  for (ICCEngineStep* s = steps_; s != nullptr; s = s->Next()) s->FreeTable();
}

void QOREngineTransform::BuildInputTables() {
  const uint32_t space = SourceSpace();
  const uint32_t channels = SpaceChannels(space);
  const bool over = overRange != 0;
  // A kind left at 0 means that the space has no unpacking for that class.
  uint32_t kinds[3] = {};  // float, 16-bit, 8-bit
  if (space == FourCC("GRAY")) {
    kinds[0] = over ? 58 : 55, kinds[1] = 38, kinds[2] = 23;
  } else if (IsThreeChannelLike(space)) {
    kinds[0] = over ? 59 : 56, kinds[1] = 40, kinds[2] = 25;
  } else if (space == FourCC("XYZ ")) {
    kinds[0] = over ? 60 : 57, kinds[1] = 54;
  } else if (space == FourCC("2CLR")) {
    kinds[1] = 39, kinds[2] = 24;
  } else if (space == FourCC("4CLR")) {
    kinds[1] = 41, kinds[2] = 26;
  } else if (space == FourCC("CMYK")) {
    // CMYK shares the 8-bit kind of '4CLR' because its inversion is baked into the input tables
    // below; at 16 bits it needs a kind of its own.
    kinds[1] = 53, kinds[2] = 26;
  } else if (CountedChannels(space) >= 5) {
    // Kinds run consecutively from five channels: 5 gives 42 and 27, and 15 gives 52 and 37.
    kinds[1] = 42 + CountedChannels(space) - 5, kinds[2] = 27 + CountedChannels(space) - 5;
  }
  for (uint32_t k = 0; k < 3; ++k) unpack_[k].kind = kinds[k];

  if (kinds[k8BitInput] != 0) {
    FloatSampleBuffer buffer;
    buffer.Init(capacity_, 256);
    // Channels beyond the space's own are not set below, so they are cleared before the steps run
    // over the buffer.
    std::memset(buffer.data, 0, size_t(256) * buffer.stride * sizeof(float));
    for (uint32_t i = 0; i < 256; ++i)
      for (uint32_t c = 0; c < channels; ++c) {
        // Maps a byte to the 32768 scale with rounding: 255 gives (65535 + 1) >> 1 = 32768.
        uint32_t v = (257 * i + 1) >> 1;
        // The second and third Lab channels use 128 per step, so byte 128 lands exactly on the
        // midpoint 16384. The general formula would give 16448.
        if (space == FourCC("Lab ") && c > 0) v = 128 * i;
        // CMYK is inverted: byte 0 gives 32768 and byte 255 gives (65536 - 65535) >> 1 = 0.
        if (space == FourCC("CMYK")) v = (65536 - 257 * i) >> 1;
        buffer.Set15(i, c, static_cast<uint16_t>(v));
      }
    // Treats the 256 byte values as 256 pixels and runs the leading small tables over them,
    // stopping at the first other step.
    for (const ICCEngineStep* s = steps_; IsSmallTable(s); s = s->Next()) ApplyOneStep(*s, buffer.data, 256, buffer.stride);
    for (uint32_t c = 0; c < channels && c < 15; ++c) {
      for (uint32_t i = 0; i < 256; ++i) inputTables_[c][i] = buffer.At(i, c);
      // The descriptor points into this object's own array, so the tables must stay at the same
      // address while the descriptor is in use.
      unpack_[k8BitInput].tables[c] = inputTables_[c];
    }
  }

  // The kernels walk these plain nodes, not the steps. The links are a snapshot, so this method
  // must run again whenever the chain changes.
  for (ICCEngineStep* s = steps_; s != nullptr; s = s->Next())
    s->Node().next = s->Next() != nullptr ? &s->Next()->Node() : nullptr;
  lists_[kFloatInput] = lists_[k16BitInput] = steps_ != nullptr ? &steps_->Node() : nullptr;
  const ICCEngineStep* first8 = steps_;
  while (IsSmallTable(first8)) first8 = first8->Next();
  // The 8-bit list skips the steps already baked into the tables, which would otherwise be applied
  // twice. It is null when the chain has nothing but small tables.
  lists_[k8BitInput] = first8 != nullptr ? &const_cast<ICCEngineStep*>(first8)->Node() : nullptr;

  const uint32_t out = DestinationSpace();
  uint32_t packs[2] = {};
  if (out == FourCC("GRAY")) {
    packs[0] = 82, packs[1] = 65;
  } else if (out == FourCC("RGB ")) {
    // ApplyUnstaged tests these kinds as characters: 83 is 'S', 67 is 'C' and, for CMYK, 80 is
    // 'P'. A changed number here would make its checks fail.
    packs[0] = 83, packs[1] = 67;
  } else if (out == FourCC("XYZ ")) {
    packs[0] = 84, packs[1] = 81;
  } else if (IsThreeChannelLike(out)) {
    packs[1] = 67;
  } else if (out == FourCC("2CLR")) {
    packs[1] = 66;
  } else if (out == FourCC("4CLR")) {
    packs[1] = 68;
  } else if (out == FourCC("CMYK")) {
    packs[1] = 80;
  } else if (CountedChannels(out) >= 5) {
    packs[1] = 69 + CountedChannels(out) - 5;
  }
  pack_[kFloatOutput].kind = packs[0];
  pack_[kIntegerOutput].kind = packs[1];
}

void QOREngineTransform::MoveTablesToScratch() {
  QORLoadScope loaded(this);
  uint64_t total = 0;
  for (ICCEngineStep* s = steps_; s != nullptr; s = s->Next()) total += Round8(s->TableByteSize());
  if (total == 0) return;
  // Tables lie one after another at 8-byte steps: sizes 1030 and 512 go to offsets 0 and 1032, for
  // a total of 1544. If no block is obtained, the tables simply stay in the steps.
  QORScratch* block = MakeScratch(Owner(), total, 1, 1);
  if (block == nullptr) return;
  try {
    uint64_t offset = 0;
    for (ICCEngineStep* s = steps_; s != nullptr; s = s->Next()) {
      const uint32_t size = s->TableByteSize();
      if (size == 0) continue;
      block->Write(offset, size, s->TableData());
      offset += Round8(size);
    }
  } catch (...) {
    // The member does not own the block yet, so a failed write has to release it here.
    delete block;
    throw;
  }
  // Set last, since OnLoad and OnUnload take a non-null block as proof that it holds complete
  // tables.
  tableBlock_ = block;
}

void QOREngineTransform::ApplyPixels(const void* source, void* destination, uint32_t count, uint32_t sourcePacking,
                                     uint32_t destinationPacking) {
  // A packing not matched below is treated as 16-bit.
  uint32_t input = k16BitInput;
  switch (sourcePacking) {
    case QORPacking_gfk0:
    case QORPacking_fRGB:
    case QORPacking_fXYZ: input = kFloatInput; break;
    case QORPacking_g8k0:
    case QORPacking_prgb:
    case QORPacking_cmyk:
    case QORPacking_plab:
    case QORPacking_pabc:
    case QORPacking_abcd: input = k8BitInput; break;
    default:
      if (CountedChannels(sourcePacking, kNColorTail8) != 0) input = k8BitInput;
      break;
  }
  const bool floatOut = destinationPacking == QORPacking_gfk0 || destinationPacking == QORPacking_fRGB ||
                        destinationPacking == QORPacking_fXYZ;
  // The pipeline takes pixel sizes in bits. The unpack descriptor and step list must come from the
  // same input class, because the 8-bit tables already contain the steps that the 8-bit list
  // leaves out.
  KernelTable().ApplyStepPipeline(source, destination, count, capacity_,
                                  8u * static_cast<uint32_t>(BytesPerPixel(sourcePacking)),
                                  8u * static_cast<uint32_t>(BytesPerPixel(destinationPacking)), &unpack_[input],
                                  lists_[input], &pack_[floatOut ? kFloatOutput : kIntegerOutput],
                                  key.flags.rle);
}

bool QOREngineTransform::CanOptimize() { return IsOptimizable(this); }

bool QOREngineTransform::GetMatrixCurves(QORMatrixCurvesBlock* block) {
  if (SourceSpace() != FourCC("XYZ ") || DestinationSpace() != FourCC("RGB ")) return false;
  ChainShape shape;
  // The block has no input curves, so a table ahead of the matrix rules it out. When false is
  // returned after this point, the block's matrix may be partly written.
  if (!ReadShape(steps_, shape) || shape.matrix == nullptr || shape.before != 0) return false;
  QORLoadScope loaded(this);
  if (!QuantizeCoefficients(*shape.matrix, kXYZtoRGBNum, kXYZtoRGBDen, block->matrix)) return false;
  SampleOutputCurves(shape.afterMatrix, block->outputCurves, nullptr);
  return true;
}

bool QOREngineTransform::GetCurvesMatrix(QORCurvesMatrixBlock* block) {
  if (SourceSpace() != FourCC("RGB ") || DestinationSpace() != FourCC("XYZ ")) return false;
  ChainShape shape;
  // The mirror case: the block has no output curves, so no table may follow the matrix.
  if (!ReadShape(steps_, shape) || shape.matrix == nullptr || shape.after != 0) return false;
  QORLoadScope loaded(this);
  if (!QuantizeCoefficients(*shape.matrix, kRGBtoXYZNum, kRGBtoXYZDen, block->matrix)) return false;
  SampleInputCurves(steps_, shape.matrix, block->inputCurves);
  return true;
}

bool QOREngineTransform::GetCurvesMatrixCurves(QORCurvesMatrixCurvesBlock* block) {
  if (SourceSpace() != FourCC("RGB ") || DestinationSpace() != FourCC("RGB ")) return false;
  ChainShape shape;
  if (!ReadShape(steps_, shape) || shape.matrix == nullptr) return false;
  QORLoadScope loaded(this);
  if (!QuantizeCoefficients(*shape.matrix, kRGBtoRGBNum, kRGBtoRGBDen, block->matrix)) return false;
  // With no tables before the matrix the sampled range is empty, and the curves come out as
  // straight ramps; the output side behaves likewise.
  SampleInputCurves(steps_, shape.matrix, block->inputCurves);
  SampleOutputCurves(shape.afterMatrix, block->outputCurves, block->outputCurves16);
  return true;
}

bool QOREngineTransform::GetFloatCurvesMatrixCurves(QORFloatCurvesMatrixCurvesBlock* block) {
  if (SourceSpace() != FourCC("RGB ") || DestinationSpace() != FourCC("RGB ") || overRange == 0) return false;
  ChainShape shape;
  if (!ReadShape(steps_, shape)) return false;
  QORLoadScope loaded(this);
  // With no matrix, stop is null and the whole chain is taken as input curves, which the other
  // decompositions refuse.
  const ICCEngineStep* stop = shape.matrix;
  if (!FillFloatCurves(steps_, stop, block->input)) return false;
  static constexpr float kIdentity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  std::copy(kIdentity, kIdentity + 12, block->matrix);
  if (shape.matrix != nullptr) {
    // The float block keeps the offset column as well, and no fixed-point range limits the
    // coefficients.
    for (int i = 0; i < 12; ++i) block->matrix[i] = static_cast<float>(shape.matrix->Matrix()[i]);
    if (!FillFloatCurves(shape.afterMatrix, nullptr, block->output)) return false;
  } else {
    // An empty range cannot fail; the call just fills in the default curves.
    FillFloatCurves(nullptr, nullptr, block->output);
  }
  return true;
}

uint32_t EngineProfileFingerprintForTag(QORProfile* profile, uint32_t tag) {
  if (profile == nullptr) return 0;
  QORCRC crc;
  const ProfileHeaderRecord& h = profile->Header();
  // A CRC depends on the order in which bytes are fed, so reordering these updates or the tag list
  // below would change the fingerprints.
  crc.Update(&h.deviceClass, 4);
  crc.Update(&h.colorSpace, 4);
  crc.Update(&h.pcs, 4);
  crc.Update(h.illuminant, 12);
  auto add = [&](uint32_t signature) {
    const uint32_t value = profile->TagCRC(signature);
    crc.Update(&value, 4);
  };
  if (tag == FourCC("rXYZ")) {
    for (const char* s : {"rXYZ", "gXYZ", "bXYZ", "rTRC", "gTRC", "bTRC"})
      add(QOR_FOURCC(s[0], s[1], s[2], s[3]));
  } else {
    add(tag);
  }
  return crc.Value();
}
