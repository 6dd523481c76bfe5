/*
 * Supplies the behaviour a transform has until a subclass says otherwise. The constructor derives
 * native packings from the colour spaces, and subclasses may overwrite those slots. Pixel work
 * descends from ApplyRect to ApplyPixels to ApplyPixelsKernel, so a subclass overrides the level
 * whose arguments it needs. Optional abilities such as direct application and matrix or curve
 * extraction answer false, while the shader calls throw.
 */
#include "transform/qor_transform.h"

#include "icc/color_spaces.h"
#include "kernels/packing_codes.h"
#include "qor/fourcc.h"
#include "qor/packing.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_globals.h"
#include "transform/optimized_services.h"

uint32_t DefaultNativePacking(uint32_t space, bool is8Bit, bool inputSide) {
  switch (space) {
    case FourCC("RGB "): return is8Bit ? QORPacking_prgb : QORPacking_PRGB;
    case FourCC("Lab "): return is8Bit ? QORPacking_plab : QORPacking_PLAB;
    case FourCC("XYZ "): return QORPacking_PXYZ;
    case FourCC("GRAY"): return is8Bit ? QORPacking_g8k0 : QORPacking_G15K;
    case FourCC("CMYK"): return is8Bit ? QORPacking_cmyk : QORPacking_CMYK;
    case FourCC("YCbr"):
    case FourCC("3CLR"): return is8Bit ? QORPacking_pabc : QORPacking_pABC;
    case FourCC("4CLR"): return is8Bit ? QORPacking_abcd : QORPacking_ABCD;
    // Space 0 means the side has no colour space. This is the one case where input and output
    // differ.
    case 0: return inputSide ? uint32_t(QORPacking_null) : kQORNoPacking;
    default: break;
  }
  // '2CLR' and '5CLR'..'FCLR': the code itself, or with "clr" in lower case for 8 bits.
  const uint32_t n = CountedChannels(space);
  // '3CLR' and '4CLR' were answered above, so a count below 5 other than 2 has no native packing.
  if (n != 2 && n < 5) return kQORNoPacking;
  // The top byte, the channel digit, is kept and the other three are swapped, so '5CLR' becomes
  // '5clr'.
  return is8Bit ? ((space & 0xFF000000u) | kNColorTail8) : space;
}

namespace {

// Accepts 'CS01' to 'CS09', 'CS0A' to 'CS0F' and 'CS10' to 'CS13'; the letters must be upper case.
bool IsColorRecordCode(uint32_t code) {
  if ((code >> 16) != (FourCC("CS  ") >> 16)) return false;
  // The casts keep the low eight bits, which isolates the third and fourth characters of the code.
  const char tens = static_cast<char>(code >> 8);
  const char units = static_cast<char>(code);
  if (tens == '0') return (units >= '1' && units <= '9') || (units >= 'A' && units <= 'F');
  if (tens == '1') return units >= '0' && units <= '3';
  return false;
}

}  // namespace

bool IsPackingAligned(const void* data, uint32_t packing) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(data);
  // Tested before the pixel size, because colour records need 8-byte alignment whatever their
  // size.
  if (IsColorRecordCode(packing)) return (address & 7) == 0;
  switch (BytesPerPixel(packing)) {
    case 2:
    // Six bytes are handled as three 16-bit words, so an even address is enough: one ending in 2
    // passes here but fails for 8-byte pixels.
    case 6: return (address & 1) == 0;
    case 4: return (address & 3) == 0;
    case 8: return (address & 7) == 0;
    case 16: return (address & 15) == 0;
    // Sizes not listed, single bytes among them, accept any address.
    default: return true;
  }
}

QORTransform::QORTransform(QORGlobals* engine, QORPooled** kindList, uint32_t kind, uint32_t sourceSpace,
                           uint32_t destinationSpace, uint8_t sourceIsXYZ, uint8_t destinationIsXYZ,
                           uint8_t is8Bit)
    : QORPooled(engine, kindList) {
  SetSides(kind, sourceSpace, destinationSpace, sourceIsXYZ, destinationIsXYZ, is8Bit);
  nativeInputs[0] = DefaultNativePacking(sourceSpace, is8Bit != 0, true);
  nativeInputs[1] = kQORNoPacking;
  nativeInputs[2] = kQORNoPacking;
  // A gamut test puts out one 8-bit gray value per pixel, whatever the destination space.
  nativeOutputs[0] = kind == kQORGamutTest ? uint32_t(QORPacking_g8k0) : DefaultNativePacking(destinationSpace, is8Bit != 0, false);
  nativeOutputs[1] = kQORNoPacking;
}

QORTransform::~QORTransform() = default;

void QORTransform::SetSides(uint32_t kind, uint32_t sourceSpace, uint32_t destinationSpace, uint8_t sourceIsXYZ,
                            uint8_t destinationIsXYZ, uint8_t is8Bit) noexcept {
  kind_ = kind;
  sourceSpace_ = sourceSpace;
  destinationSpace_ = destinationSpace;
  sourceIsXYZ_ = sourceIsXYZ;
  destinationIsXYZ_ = destinationIsXYZ;
  is8Bit_ = is8Bit;
}

bool QORTransform::IsNativeInput(uint32_t packing) const noexcept {
  // Unused slots hold kQORNoPacking themselves, so without this test that code would match them
  // and count as native.
  return packing != kQORNoPacking &&
         (packing == nativeInputs[0] || packing == nativeInputs[1] || packing == nativeInputs[2]);
}

bool QORTransform::IsNativeOutput(uint32_t packing) const noexcept {
  return packing != kQORNoPacking && (packing == nativeOutputs[0] || packing == nativeOutputs[1]);
}

uint32_t QORTransform::SourceChannels() { return ColorSpaceChannelCount(sourceSpace_); }

uint32_t QORTransform::DestinationChannels() const { return ColorSpaceChannelCount(destinationSpace_); }

// False tells the caller that nothing was done and another path must handle the request.
bool QORTransform::ApplyDirect(const BufferDescriptor*, const BufferDescriptor*, uint32_t, uint32_t) {
  return false;
}

bool QORTransform::ApplyUnstaged(const BufferDescriptor*, const BufferDescriptor*, uint32_t, uint32_t, uint8_t) {
  return false;
}

void QORTransform::ApplyPixels(const void* source, void* destination, uint32_t count, uint32_t sourcePacking,
                               uint32_t destinationPacking) {
  ApplyPixelsKernel(source, destination, count, sourcePacking, destinationPacking);
}

bool QORTransform::IsNOP() { return false; }

// A gamut test can be sampled only when it is a NOP; the other kinds can by default.
bool QORTransform::IsSampleable() { return kind_ == kQORGamutTest ? IsNOP() : true; }

bool QORTransform::IsOverRange() { return overRange != 0; }

bool QORTransform::CanOptimize() { return false; }

QORTransform* QORTransform::Optimize(uint8_t level) {
  if (CanOptimize()) return NewOptimizedTransform(this, level);
  // Returning this must cost the caller one release, just as a new object would, so a reference is
  // added first.
  Reference();
  return this;
}

// False means the transform has no such form; the block is left as it was.
bool QORTransform::GetMatrixCurves(QORMatrixCurvesBlock*) { return false; }
bool QORTransform::GetCurvesMatrix(QORCurvesMatrixBlock*) { return false; }
bool QORTransform::GetCurvesMatrixCurves(QORCurvesMatrixCurvesBlock*) { return false; }
bool QORTransform::GetFloatCurvesMatrixCurves(QORFloatCurvesMatrixCurvesBlock*) { return false; }
bool QORTransform::GetMatrix(int32_t[9]) { return false; }

// Derived from LoadedSize, so a subclass that reports a size needs no override here.
bool QORTransform::HasLoadableData() { return LoadedSize() != 0; }

bool QORTransform::IsThreadSafe() { return true; }

// The shader defaults throw instead of returning empty results, so a transform without a shader
// cannot be mistaken for one with an empty shader.
void QORTransform::ShaderFunctionName(uint32_t, uint32_t, char*, uint32_t, uint8_t, uint8_t) {
  ThrowQORError(QOR_ERR_PARM);
}
uint32_t QORTransform::ShaderFamily(uint32_t) { ThrowQORError(QOR_ERR_PARM); }
void QORTransform::ShaderSource(uint32_t, const char*, QORString**, uint32_t*) { ThrowQORError(QOR_ERR_PARM); }
uint32_t QORTransform::ShaderParameterCount(uint32_t) { ThrowQORError(QOR_ERR_PARM); }
uint32_t QORTransform::ShaderParameterSize(uint32_t, uint32_t) { ThrowQORError(QOR_ERR_PARM); }
void QORTransform::ShaderParameterData(uint32_t, const char*, uint32_t, QORShaderParameterDesc*) {
  ThrowQORError(QOR_ERR_PARM);
}

// Packed rows have no gaps, so the rectangle is passed on as one run of pixels. The product is
// formed in 64 bits and then narrowed; 65536 by 65536 would narrow to 0, so the limit below is a
// precondition.
void QORTransform::ApplyRect(const BufferDescriptor* source, const BufferDescriptor* destination, uint32_t rows,
                             uint32_t columns) {
  // The packed dispatch hands over at most 2^32 - 1 pixels at once.
  ApplyPixels(source->data, destination->data, static_cast<uint32_t>(uint64_t(rows) * columns), source->packing,
              destination->packing);
}

// Does nothing, so a subclass that overrides none of the pixel operations leaves the destination
// unchanged.
void QORTransform::ApplyPixelsKernel(const void*, void*, uint32_t, uint32_t, uint32_t) {}
