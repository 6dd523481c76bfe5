/*
 * Supplies small operations that need no profile data: a pass-through with empty shader text, a
 * constant white fill, scaling of X and Z about Y, and picking or blanking of CMYK channels. The
 * constructors hand the base class their colour spaces and keep at most one parameter, which the
 * pixel methods read and leave unchanged. XYZ pixels and the source pixels of extraction are four
 * 16-bit words in host byte order, while blanking works on single bytes, four to a pixel.
 * MakeCompressXYZ turns a floating factor into fixed point first, then picks the pass-through if
 * that comes out as exactly 1.0.
 */
#include "transform/special_transforms.h"

#include <cmath>
#include <cstring>

#include "icc/signatures.h"
#include "kernels/kernel_table.h"
#include "qor/fourcc.h"
#include "qor/packing.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_globals.h"
#include "runtime/qor_string.h"
#include "transform/shader_text.h"

namespace {


// Copying through memcpy keeps the access valid at odd addresses, which a cast to uint16_t* would
// not.
uint16_t Load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
void Store16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

}  // namespace

// ---- identity

QORNOPTransform::QORNOPTransform(QORGlobals* engine, uint32_t kind, uint32_t space, uint8_t isXYZ)
    : QORTransform(engine, nullptr, kind, space, kind == kQORGamutTest ? kSpaceGray : space, isXYZ,
                   kind == kQORGamutTest ? 0 : isXYZ, 0) {}

void QORNOPTransform::ShaderFunctionName(uint32_t, uint32_t serial, char* name, uint32_t capacity, uint8_t,
                                         uint8_t) {
  if (name == nullptr || capacity == 0) ThrowQORError(QOR_ERR_PARM);
  FormatNameNumber(name, capacity, "QORNOP", serial);
}

uint32_t QORNOPTransform::ShaderFamily(uint32_t) { return FourCC("null"); }

uint32_t QORNOPTransform::ShaderParameterCount(uint32_t) { return 0; }

void QORNOPTransform::ShaderSource(uint32_t language, const char* name, QORString** outText, uint32_t* outCount) {
  char buffer[4096];
  QORShaderText text(buffer, sizeof buffer);
  if (language == kQORShaderGLSL) {
    text.Append("void ");
    text.Append(name, kQORShaderNameLimit);
    text.Append(" (inout vec4 color)\n{\n}\n");
  } else if (language == kQORShaderCg) {
    text.Append("void ");
    text.Append(name, kQORShaderNameLimit);
    text.Append(" (inout float4 color)\n{\n\tcolor = color;\n}\n");
  } else if (language == kQORShaderHLSL) {
    text.Append("void ");
    text.Append(name, kQORShaderNameLimit);
    text.Append(" (inout float4 color)\n{\n}\n");
  }
  // The check comes before the string is made, so a null outText throws with nothing allocated. An
  // unknown language still yields a string, with no text appended, and a count of 1.
  if (outText == nullptr) ThrowQORError(QOR_ERR_PARM);
  QORString* result = QORString::Make(Owner(), text.Text(), nullptr);
  if (outCount != nullptr) *outCount = 1;
  *outText = result;
}

// ---- constant white

QORNullWhiteXYZ::QORNullWhiteXYZ(QORGlobals* engine) : QORTransform(engine, nullptr, 0, 0, kSpaceXYZ, 0, 1, 0) {}

void QORNullWhiteXYZ::ApplyPixels(const void*, void* destination, uint32_t count, uint32_t, uint32_t) {
  // Word 0 stays 0; X, Y and Z follow at byte offsets 2, 4 and 6, the layout the compression loop
  // also reads.
  static const uint16_t kWhite[4] = {0, 32768, 32768, 32768};
  uint8_t* d = static_cast<uint8_t*>(destination);
  for (uint32_t i = 0; i < count; ++i) std::memcpy(d + uint64_t(i) * 8, kWhite, 8);
}

// ---- XYZ compression

QORCompressXYZ::QORCompressXYZ(QORGlobals* engine, uint32_t factor)
    : QORTransform(engine, nullptr, 0, kSpaceXYZ, kSpaceXYZ, 1, 1, 0), factor_(factor) {}

QORTransform* MakeCompressXYZ(QORGlobals* engine, double factor) {
  // NaN fails both range tests below and would reach the cast to uint32_t, which is undefined for
  // it.
  if (std::isnan(factor)) ThrowQORError(QOR_ERR_PARM);
  const double scaled = factor * 4096.0;
  uint32_t k;
  if (scaled <= 0.0)
    k = 0;
  else if (scaled >= 32768.0)
    k = 32768;
  else
    k = static_cast<uint32_t>(std::floor(scaled + 0.5));  // positive: half away from zero
  // The test is on the rounded value, so 1.0001 (4096.41, rounded to 4096) gives the identity too.
  // A factor of 0.5 gives 2048, and anything from 8.0 up gives 32768.
  if (k == 4096) return new (engine) QORNOPTransform(engine, 0, kSpaceXYZ, 1);
  return new (engine) QORCompressXYZ(engine, k);
}

void QORCompressXYZ::ApplyPixelsKernel(const void* source, void* destination, uint32_t count, uint32_t,
                                       uint32_t) {
  const uint64_t bytes = uint64_t(count) * 8;
  // The copy carries word 0 and Y across, as the loop below rewrites only X and Z in the
  // destination.
  if (source != destination && KernelTable().CheckedCopy(source, destination, bytes, bytes) != 0)
    ThrowQORError(QOR_ERR_PARM);
  const int32_t k = static_cast<int32_t>(factor_);
  // With k = 2048, v = 20000 and y = 10000 this gives 5000 + 10000 = 15000. With k = 8192 and v =
  // 0 it gives -10000, which is clamped to 0. When v equals y the result is y for any k, so pixels
  // with X = Y = Z do not move.
  auto scale = [k](int32_t v, int32_t y) {
    // |v - y| <= 65535 and k <= 32768: the product stays inside 32 bits.
    int32_t r = (((v - y) * k + 2048) >> 12) + y;
    return static_cast<uint16_t>(r < 0 ? 0 : (r > 65535 ? 65535 : r));
  };
  uint8_t* d = static_cast<uint8_t*>(destination);
  for (uint32_t i = 0; i < count; ++i, d += 8) {
    const int32_t y = Load16(d + 4);
    Store16(d + 2, scale(Load16(d + 2), y));
    Store16(d + 6, scale(Load16(d + 6), y));
  }
}

bool QORCompressXYZ::GetMatrix(int32_t matrix[9]) {
  // Times 16 takes the factor from 4096 to 65536 for 1.0, and each row sums to 65536. For a factor
  // of 2048 the X row is {32768, 32768, 0}. The matrix does not express the clamp of the pixel
  // loop.
  const int32_t m = static_cast<int32_t>(factor_) * 16;
  const int32_t rows[9] = {m, 65536 - m, 0, 0, 65536, 0, 0, 65536 - m, m};
  std::memcpy(matrix, rows, sizeof rows);
  return true;
}

// ---- CMYK channels

QORExtractCMYK::QORExtractCMYK(QORGlobals* engine, uint32_t channel)
    : QORTransform(engine, nullptr, 0, kSpaceCMYK, kSpaceGray, 0, 0, 0), channel_(channel) {}

void QORExtractCMYK::ApplyPixelsKernel(const void* source, void* destination, uint32_t count, uint32_t,
                                       uint32_t) {
  uint32_t index;
  // The channel is a single bit, so a combination such as 3 ends in the default case and throws
  // when pixels are applied.
  switch (channel_) {
    case 1: index = 0; break;
    case 2: index = 1; break;
    case 4: index = 2; break;
    case 8: index = 3; break;
    default: ThrowQORError(QOR_ERR_GEN);
  }
  const uint8_t* s = static_cast<const uint8_t*>(source) + index * 2;
  uint8_t* d = static_cast<uint8_t*>(destination);
  // In place the destination trails the source: pixel i is read before it is overwritten.
  for (uint32_t i = 0; i < count; ++i) Store16(d + uint64_t(i) * 2, Load16(s + uint64_t(i) * 8));
}

QORSubsetCMYK::QORSubsetCMYK(QORGlobals* engine, uint32_t mask)
    : QORTransform(engine, nullptr, 0, kSpaceCMYK, kSpaceCMYK, 0, 0, 1), mask_(mask) {}

void QORSubsetCMYK::ApplyPixelsKernel(const void* source, void* destination, uint32_t count, uint32_t,
                                      uint32_t) {
  const uint8_t* s = static_cast<const uint8_t*>(source);
  uint8_t* d = static_cast<uint8_t*>(destination);
  // i counts bytes and is 64-bit because count * 4 can pass 32 bits. Mask 9 keeps bytes 0 and 3 of
  // a pixel and sets bytes 1 and 2 to 255. Each byte is read before its own slot is written, so
  // working in place is fine.
  for (uint64_t i = 0; i < uint64_t(count) * 4; i += 4)
    for (uint32_t c = 0; c < 4; ++c) d[i + c] = (mask_ >> c & 1) != 0 ? s[i + c] : 255;
}
