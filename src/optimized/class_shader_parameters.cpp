/*
 * Describes the textures and matrices that a transform's shader takes as parameters and fills them
 * from the transform's lookup tables. Params is the one description of a class: it lists the
 * parameters in index order with format, size and a recipe for the bytes, and the size and data
 * queries both build that list afresh, so they agree. WriteData then carries out the recipe.
 * ClassShaderFunctionName has to run first where formats depend on options, because it stores on
 * the transform the two options that Params reads.
 */
#include "optimized/class_shader_parameters.h"

#include <cmath>

#include "icc/signatures.h"
#include "optimized/over_range_matrix_shader.h"
#include "optimized/shader_parameter_data.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_string.h"

namespace {

using C = QORShaderClass;

// How a parameter's bytes are made.
enum class Data : uint8_t {
  FoldComplement4,  // CMYK fold of 4-byte nodes, each byte complemented
  Fold3,            // CMYK fold, the node's first three bytes
  Grid3,            // the node's three bytes
  Grid4,            // the node's four bytes as stored
  GridGray,         // the node's byte in R, G and B
  Grid16,           // the 16-bit grid of RGB to RGB
  GridFloat,        // three floats per node
  Curves15,         // 15-to-16 (GL) or 15-to-8 ('shfs') of the input curves
  Curves14,         // 14-to-16 or 14-to-8 of a decomposition's input curves
  InvertedCMYK,     // entry 255 - i of four curves, inverted
  OutputCurves8,    // entry i of the three 8-bit output curves
  GrayTo32,         // bytes 1..3 of the 4-byte entry
  GrayToXYZ,        // X, Y, Z of the 'PXYZ' entry, rescaled to 65535
  Resampled4097,    // 2048 texels over the 4097-entry output tables of RGB to RGB
  EvenEntries4097,  // entry 2 i of the 4097-entry tables of XYZ to RGB
  Shaper,           // the over-range shaper's 8 knots
  FloatSamples,     // 2048 float samples of a float curve set
  FixedMatrix,      // a fixed-point matrix
  FloatMatrix,      // the left 3 x 3 of a float 3 x 4 matrix
};

// One row of a class's parameter list: what the host is told about the parameter, and what
// WriteData needs to fill it. bytes is the answer of ClassShaderParameterSize, so it must cover
// whatever the recipe writes.
struct Param {
  const char* suffix;
  uint32_t kind;
  QORTextureSpec texture;  // unused for matrices
  uint32_t bytes;
  Data data;
  QORPlacement placement = QORPlacement::Clamped;
  uint32_t nodes = 0;      // grid nodes per axis
  uint32_t nodeBytes = 0;
  float unit = 0;          // matrix: the value of 1.0
  const QORFloatCurveSet* set = nullptr;
};

constexpr uint32_t k1D = QOR_SHADER_TEXTURE_1D, k3D = QOR_SHADER_TEXTURE_3D;

QORTextureSpec Tex1D(uint32_t width, uint32_t type, uint8_t linear, uint32_t format) {
  return {width, 1, 1, type, linear, format, false};
}
QORTextureSpec Tex3D(uint32_t w, uint32_t h, uint32_t d, uint32_t type, uint32_t format) {
  return {w, h, d, type, 1, format, true};
}

// Four u16 or four u8 components per texel, as the layout and precision say.
uint32_t CurveBytes(uint32_t width, bool d3d) { return width * (d3d ? 4 : 8); }

// The parameters of a class, in index order; count is how many there are.
uint32_t Params(QORTransform& t, C id, const QORShaderTables& tables, uint32_t language, Param* out) {
  const bool d3d = language == kQORShaderHLSL;
  // Stored by ClassShaderFunctionName and read again on each call, so naming the function anew
  // with other options changes the sizes and formats reported from then on.
  const uint8_t ghqo = t.shaderOption1, gftf = t.shaderOption2;
  // 'shfs' gets 8-bit data, but its GL fields say what the other languages get.
  const uint32_t curveType = kTexelU16;
  // A grid of 25 nodes per axis placed in a cube of 32 texels. Three bytes per node become four
  // per texel, hence 32 * 32 * 32 * 4 = 131072 bytes.
  const Param table25 = {"Table", k3D, Tex3D(32, 32, 32, kTexelU8, kGLRGB), 131072, Data::Grid3,
                         QORPlacement::Clamped, 25, 3};
  const Param curves15 = {"Curves", k1D, Tex1D(256, curveType, 0, kGLRGB16F), CurveBytes(256, d3d), Data::Curves15};
  const Param output8 = {"Curves", k1D, Tex1D(256, kTexelU8, 1, kGLRGB), 1024, Data::OutputCurves8};
  // nodeBytes is left 0 because the two classes that use this row store their nodes differently, 4
  // bytes for CMYKtoRGB and 3 for CMYKtoXYZ. Both must set it, or the grid would be read with a
  // stride of 0.
  const Param fold9 = {"Table", k3D, Tex3D(16, 16, 128, kTexelU8, kGLRGB), 131072, Data::Fold3,
                       QORPlacement::Clamped, 9, 0};
  // unit is the stored number that stands for 1.0, so a stored 8192 means 0.5 in a matrix made
  // with 16384 and 1.0 in one made with 8192.
  const auto matrix = [&](float unit) {
    return Param{"Matrix", MatrixKindOf(language), {}, MatrixBytesOf(language), Data::FixedMatrix,
                 QORPlacement::Clamped, 0, 0, unit};
  };
  uint32_t n = 0;
  // The number of rows written for a class must match ClassShaderParameterCount, which counts from
  // a different source; otherwise an index the host was told about would be refused or a row would
  // stay hidden.
  switch (id) {
    case C::CMYKtoCMYK:
      // 16 nodes on four axes are 65536 nodes, exactly the 16 * 16 * 256 texels, at 4 bytes each.
      out[n++] = {"Table", k3D, Tex3D(16, 16, 256, kTexelU8, kGLRGBA), 262144, Data::FoldComplement4,
                  QORPlacement::Clamped, 16, 4};
      break;
    case C::CMYKtoRGB:
      // The shared row is copied without advancing n; the next statement patches the copy and then
      // advances.
      out[n] = fold9;
      out[n++].nodeBytes = 4;
      break;
    case C::CMYKtoXYZ:
      out[n++] = {"Curves", k1D, Tex1D(256, curveType, 0, kGLRGBA16F), CurveBytes(256, d3d), Data::InvertedCMYK};
      out[n] = fold9;
      out[n++].nodeBytes = 3;
      break;
    case C::GrayTo32:
      out[n++] = {"Curves", k1D, Tex1D(256, kTexelU8, 1, kGLRGB), 1024, Data::GrayTo32};
      break;
    case C::GrayToXYZ:
      // A sized 16-bit format: unsized GL_RGB keeps only 8 bits of the 16 given.
      out[n++] = {"Curves", k1D, Tex1D(256, kTexelU16, 1, kGLRGB16), 2048, Data::GrayToXYZ};
      break;
    case C::LabToRGB:
      out[n] = table25;
      out[n++].placement = QORPlacement::Partial;
      out[n++] = output8;
      break;
    case C::MatrixRGBtoRGB: {
      out[n++] = {"InCurves", k1D, Tex1D(256, curveType, gftf, kGLRGB16F), CurveBytes(256, d3d), Data::Curves14};
      out[n++] = matrix(16384.0f);
      // The first option alone selects 16-bit output curves. Outside HLSL that doubles the data,
      // 2048 * 8 = 16384 bytes against 2048 * 4 = 8192; HLSL data stays at four bytes per texel.
      const bool wide = ghqo != 0;
      out[n++] = {"OutCurves", k1D,
                  Tex1D(2048, wide ? kTexelU16 : kTexelU8, wide ? gftf : uint8_t(1), wide ? kGLRGB16F : kGLRGB),
                  wide && !d3d ? 16384u : 8192u, Data::Resampled4097};
      break;
    }
    case C::MatrixRGBtoRGBOverRange: {
      const QORFloatCurvesMatrixCurvesBlock& f = *tables.floatCurves;
      // Float curves need a sized float format: unsized GL_RGB clamps to 0..1 and keeps 8 bits.
      const Param samples = {"InCurves", k1D, Tex1D(2048, kTexelFloat, 0, kGLRGB32F), 32768, Data::FloatSamples};
      // A curve set without a sampled curve gets no texture, and the rows after it move down: the
      // matrix has index 1 behind an input texture and index 0 without one.
      if (HasSampledCurve(f.input)) {
        out[n] = samples;
        out[n++].set = &f.input;
      }
      // Nine plain floats, 36 bytes in every language, unlike the fixed-point matrices, whose kind
      // and size depend on the language.
      out[n++] = {"Matrix", QOR_SHADER_MATRIX_33, {}, 36, Data::FloatMatrix};
      if (HasSampledCurve(f.output)) {
        out[n] = samples;
        out[n].suffix = "OutCurves";
        out[n++].set = &f.output;
      }
      break;
    }
    case C::MatrixRGBtoXYZ:
      out[n++] = {"Curves", k1D, Tex1D(256, curveType, 0, kGLRGB16F), CurveBytes(256, d3d), Data::Curves14};
      out[n++] = matrix(16384.0f);
      break;
    case C::RGBtoCMYK:
    case C::XYZtoCMYK:
      out[n++] = {"Table", k3D, Tex3D(32, 32, 32, kTexelU8, kGLRGBA), 131072, Data::Grid4, QORPlacement::Clamped, 25, 4};
      break;
    case C::RGBtoGray:
      out[n++] = {"Curves", k1D, Tex1D(256, kTexelU16, 0, kGLRGB16F), 2048, Data::Curves15};
      out[n++] = {"Table", k3D, Tex3D(16, 16, 16, kTexelU8, kGLRGB), 16384, Data::GridGray, QORPlacement::Clamped, 16, 1};
      break;
    case C::RGBtoLab:
      out[n++] = {"Curves", k1D, Tex1D(256, kTexelU16, 1, kGLRGB16), 2048, Data::Curves15};
      out[n] = table25;
      out[n++].placement = QORPlacement::Partial;
      break;
    case C::RGBtoRGB: {
      out[n++] = curves15;
      // Both options are needed here, where MatrixRGBtoRGB looks at the first alone. A wide table
      // outside HLSL reads 6-byte nodes and fills 16 * 16 * 16 * 8 = 32768 bytes; the other cases
      // read 3-byte nodes and fill 16384.
      const bool wide = ghqo != 0 && gftf != 0;
      const QORTextureSpec texture = wide ? Tex3D(16, 16, 16, kTexelU16, kGLRGB16F) : Tex3D(16, 16, 16, kTexelU8, kGLRGB);
      if (wide && !d3d)
        out[n++] = {"Table", k3D, texture, 32768, Data::Grid16, QORPlacement::Clamped, 16, 6};
      else
        out[n++] = {"Table", k3D, texture, 16384, Data::Grid3, QORPlacement::Clamped, 16, 3};
      break;
    }
    case C::RGBtoRGBOverRange:
      // Eight knots of four floats: 8 * 16 = 128 bytes.
      out[n++] = {"Curves", k1D, Tex1D(8, kTexelFloat, 0, kGLRGB16F), 128, Data::Shaper};
      // 32 nodes per axis meet 32 texels, so the sizes match one to one; the 12 bytes of a node
      // grow to 16 with the fourth float.
      out[n++] = {"Table", k3D, {32, 32, 32, kTexelFloat, 1, kGLRGB32F, true}, 524288, Data::GridFloat,
                  QORPlacement::Clamped, 32, 12};
      break;
    case C::RGBtoXYZ:
      out[n++] = curves15;
      out[n++] = table25;
      break;
    case C::XYZtoMatrixRGB:
      out[n++] = matrix(8192.0f);
      out[n++] = {"Curves", k1D, Tex1D(2048, kTexelU8, 1, kGLRGB), 8192, Data::EvenEntries4097};
      break;
    case C::XYZtoRGB:
      out[n++] = table25;
      out[n++] = output8;
      break;
    default:
      break;  // the identity-like classes and the gamut tests answer for themselves
  }
  return n;
}

// Four 16-bit components; alpha 0.
void PutTexel16(uint8_t* texel, uint16_t r, uint16_t g, uint16_t b, uint16_t a = 0) {
  // Copied as bytes, so texel need not be aligned for 16-bit access.
  const uint16_t v[4] = {r, g, b, a};
  std::memcpy(texel, v, 8);
}
void PutTexelFloat(uint8_t* texel, float r, float g, float b) {
  const float v[4] = {r, g, b, 0.0f};
  std::memcpy(texel, v, 16);
}
uint16_t Load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
// Maps 0..32768 onto 0..65535, rounding to nearest: 16384 gives 32767.5 and so 32768. The cap
// matters for inputs above 32768, which would otherwise wrap in the cast.
uint16_t Rescale15To16(uint32_t v) { return uint16_t(std::min(std::lround(double(v) * 65535.0 / 32768.0), 65535l)); }

// One texel of a 4097-entry table at position i of 2048.
uint32_t Resample(const auto* e, uint32_t i, bool d3d) {
  // Outside HLSL the last texel would land on position 4096 and the interpolation would read entry
  // 4097, one past the end, so the last entry is returned directly. HLSL scales to 4095 instead:
  // its last texel has j = 4095 and a fraction of 0, and entry 4096 is still in range.
  if (!d3d && i == 2047) return e[4096];
  const float p = float(i) / 2047.0f * (d3d ? 4095.0f : 4096.0f);
  const uint32_t j = static_cast<uint32_t>(std::floor(p));
  const float f = p - float(j);
  // Linear interpolation, with 0.5 added so that the cast rounds to nearest. Outside HLSL texel 1
  // sits at about 2.001, so it is almost entirely entry 2 with a trace of entry 3.
  return static_cast<uint32_t>(float(e[j]) * (1.0f - f) + 0.5f + float(e[j + 1]) * f);
}

// Runs the recipe named by p.data. The table that the recipe reads must be present in tables, and
// out must hold the row's bytes.
void WriteData(const Param& p, const QORShaderTables& tables, uint32_t language, uint8_t* out) {
  const QORTexelLayout layout = TexelLayoutOf(language);
  const bool d3d = layout == QORTexelLayout::D3D;
  // Built for all recipes, but of use to the grid ones alone: curve and matrix rows leave nodes at
  // 0.
  const QORGridSource grid{tables.slabs, p.nodes, p.nodeBytes};
  const uint32_t side = p.texture.width;
  switch (p.data) {
    case Data::FoldComplement4:
      FoldCMYKGrid(grid, 16, 16, 256, out, 4, [&](const uint8_t* n, uint8_t* texel) {
        // A node of (0, 64, 128, 255) becomes (255, 191, 127, 0).
        PutTexel8(texel, layout, 255 - n[0], 255 - n[1], 255 - n[2], 255 - n[3]);
      });
      return;
    case Data::Fold3:
      FoldCMYKGrid(grid, 16, 16, 128, out, 4,
                   [&](const uint8_t* n, uint8_t* texel) { PutTexel8(texel, layout, n[0], n[1], n[2]); });
      return;
    case Data::Grid3:
      PlaceGrid3D(grid, side, p.placement, out, 4,
                  [&](const uint8_t* n, uint8_t* texel) { PutTexel8(texel, layout, n[0], n[1], n[2]); });
      return;
    case Data::Grid4:
      PlaceGrid3D(grid, side, p.placement, out, 4,
                  [&](const uint8_t* n, uint8_t* texel) { PutTexel8(texel, layout, n[0], n[1], n[2], n[3]); });
      return;
    case Data::GridGray:
      PlaceGrid3D(grid, side, p.placement, out, 4,
                  [&](const uint8_t* n, uint8_t* texel) { PutTexel8(texel, layout, n[0], n[0], n[0]); });
      return;
    case Data::Grid16: {
      // The 16-bit nodes live in a table of their own, slabs16, as three words at offsets 0, 2 and
      // 4.
      const QORGridSource wide{tables.slabs16, p.nodes, p.nodeBytes};
      PlaceGrid3D(wide, side, p.placement, out, 8, [](const uint8_t* n, uint8_t* texel) {
        PutTexel16(texel, Rescale15To16(Load16(n)), Rescale15To16(Load16(n + 2)), Rescale15To16(Load16(n + 4)));
      });
      return;
    }
    case Data::GridFloat:
      PlaceGrid3D(grid, side, p.placement, out, 16, [](const uint8_t* n, uint8_t* texel) {
        float v[3];
        std::memcpy(v, n, 12);
        PutTexelFloat(texel, v[0], v[1], v[2]);
      });
      return;
    case Data::Curves15:
    case Data::Curves14: {
      // 15-bit curves come from the plain curve table. 14-bit ones belong to a decomposition, and
      // there are two block types for it: the one with output curves is tried first, and if it is
      // null the other must be set.
      const uint16_t(*c)[256] = p.data == Data::Curves15 ? tables.curves : tables.curvesMatrixCurves != nullptr
                                                                              ? tables.curvesMatrixCurves->inputCurves
                                                                              : tables.curvesMatrix->inputCurves;
      const bool fourteen = p.data == Data::Curves14;
      for (uint32_t i = 0; i < 256; ++i) {
        if (d3d)
          PutTexel8(out + i * 4, layout, fourteen ? Convert14To8(c[0][i]) : Convert15To8(c[0][i]),
                    fourteen ? Convert14To8(c[1][i]) : Convert15To8(c[1][i]),
                    fourteen ? Convert14To8(c[2][i]) : Convert15To8(c[2][i]));
        else
          PutTexel16(out + i * 8, fourteen ? Convert14To16(c[0][i]) : Convert15To16(c[0][i]),
                     fourteen ? Convert14To16(c[1][i]) : Convert15To16(c[1][i]),
                     fourteen ? Convert14To16(c[2][i]) : Convert15To16(c[2][i]));
      }
      return;
    }
    case Data::InvertedCMYK: {
      const uint16_t(*c)[256] = tables.curves;
      for (uint32_t i = 0; i < 256; ++i) {
        // Index and value are both reversed: texel 0 holds the inverse of entry 255, and texel 255
        // that of entry 0.
        const uint32_t e = 255 - i;
        if (d3d)
          PutTexel8(out + i * 4, layout, ConvertInverted15To8(c[0][e]), ConvertInverted15To8(c[1][e]),
                    ConvertInverted15To8(c[2][e]), ConvertInverted15To8(c[3][e]));
        else
          PutTexel16(out + i * 8, ConvertInverted15To16(c[0][e]), ConvertInverted15To16(c[1][e]),
                     ConvertInverted15To16(c[2][e]), ConvertInverted15To16(c[3][e]));
      }
      return;
    }
    case Data::OutputCurves8:
      for (uint32_t i = 0; i < 256; ++i)
        PutTexel8(out + i * 4, layout, tables.outputCurves[0][i], tables.outputCurves[1][i], tables.outputCurves[2][i]);
      return;
    case Data::GrayTo32:
      for (uint32_t i = 0; i < 256; ++i) {
        // An entry has four bytes and its first is skipped, so entry 5 supplies bytes 21, 22 and
        // 23.
        const uint8_t* e = tables.grayTable + i * 4;
        PutTexel8(out + i * 4, QORTexelLayout::GL, e[1], e[2], e[3]);
      }
      return;
    case Data::GrayToXYZ:
      for (uint32_t i = 0; i < 256; ++i) {
        // An entry has four words and its first is skipped, so entry 5 supplies the words at bytes
        // 42, 44 and 46.
        const uint8_t* e = tables.grayTable + i * 8;
        PutTexel16(out + i * 8, Rescale15To16(Load16(e + 2)), Rescale15To16(Load16(e + 4)), Rescale15To16(Load16(e + 6)));
      }
      return;
    case Data::Resampled4097: {
      const QORCurvesMatrixCurvesBlock& b = *tables.curvesMatrixCurves;
      // Must make the same choice as Params: eight bytes per texel from the 16-bit tables when the
      // texture is 16-bit and the language is not HLSL, otherwise four from the 8-bit tables.
      const bool wide = p.texture.dataType == kTexelU16 && !d3d;
      for (uint32_t i = 0; i < 2048; ++i) {
        if (wide)
          PutTexel16(out + i * 8, uint16_t(Resample(b.outputCurves16[0], i, false)),
                     uint16_t(Resample(b.outputCurves16[1], i, false)), uint16_t(Resample(b.outputCurves16[2], i, false)));
        else
          PutTexel8(out + i * 4, layout, uint8_t(Resample(b.outputCurves[0], i, d3d)),
                    uint8_t(Resample(b.outputCurves[1], i, d3d)), uint8_t(Resample(b.outputCurves[2], i, d3d)));
      }
      return;
    }
    case Data::EvenEntries4097: {
      const QORMatrixCurvesBlock& b = *tables.matrixCurves;
      // Texels fall exactly on entries, so nothing is interpolated; the last texel, 2047, takes
      // entry 4094.
      for (uint32_t i = 0; i < 2048; ++i)
        PutTexel8(out + i * 4, layout, b.outputCurves[0][2 * i], b.outputCurves[1][2 * i], b.outputCurves[2][2 * i]);
      return;
    }
    case Data::Shaper:
      // One shaper curve serves the three channels, so a knot is repeated in R, G and B.
      for (uint32_t k = 0; k < 8; ++k) PutTexelFloat(out + k * 16, tables.shaper[k], tables.shaper[k], tables.shaper[k]);
      return;
    case Data::FloatSamples:
      // set is filled in by the over-range class alone and points into tables.floatCurves, so that
      // block must outlive the row.
      for (uint32_t i = 0; i < 2048; ++i)
        PutTexelFloat(out + i * 16, p.set->samples[0][i], p.set->samples[1][i], p.set->samples[2][i]);
      return;
    case Data::FixedMatrix: {
      // The same order of choice as for the 14-bit curves, with the matrix-first block of
      // XYZtoMatrixRGB as the last resort; that one must be set when the other two are null.
      const int16_t* m = tables.curvesMatrixCurves != nullptr ? tables.curvesMatrixCurves->matrix
                         : tables.curvesMatrix != nullptr      ? tables.curvesMatrix->matrix
                                                               : tables.matrixCurves->matrix;
      WriteFixedMatrix(m, p.unit, language, out);
      return;
    }
    case Data::FloatMatrix: {
      const float* m = tables.floatCurves->matrix;
      // The source rows are four floats long, so elements 3, 7 and 11, the fourth column, are left
      // out.
      const float rows[9] = {m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]};
      float columns[9];
      WriteMatrix33(rows, columns);
      std::memcpy(out, columns, 36);
      return;
    }
  }
}

// Params writes into arrays of this size without checking, and its longest lists, those of the two
// RGB matrix classes with curves on both sides, have three rows. A class with a fourth parameter
// needs a larger value here.
constexpr uint32_t kMaxParams = 3;

// A class without a shader refuses every operation.
void RequireShader(C id) {
  if (id >= C::Count) ThrowQORError(QOR_ERR_PARM);
}

}  // namespace

void ClassShaderFunctionName(QORTransform& t, C id, uint32_t language, uint32_t serial, char* name, uint32_t capacity,
                             uint8_t option1, uint8_t option2) {
  RequireShader(id);
  // The gray table's bytes are handed out as R, G and B, so another destination space is refused;
  // ClassShaderFamily applies the same test.
  if (id == C::GrayTo32 && t.DestinationSpace() != kSpaceRGB) ThrowQORError(QOR_ERR_PARM);
  ShaderFunctionNameOf(id, language, serial, name, capacity);
  // Stored after the name has been made, so a call that throws there leaves the earlier options in
  // place. Other classes ignore the two arguments.
  if (id == C::MatrixRGBtoRGB || id == C::RGBtoGray || id == C::RGBtoRGB) {
    t.shaderOption1 = option1;
    t.shaderOption2 = option2;
  }
}

uint32_t ClassShaderFamily(QORTransform& t, C id) {
  RequireShader(id);
  if (id == C::GrayTo32 && t.DestinationSpace() != kSpaceRGB) ThrowQORError(QOR_ERR_PARM);
  return ShaderClassInfo(id).family;
}

void ClassShaderSource(QORTransform& t, C id, const QORShaderTables& tables, uint32_t language, const char* name,
                       QORString** outText, uint32_t* outCount) {
  RequireShader(id);
  // The over-range matrix shader is generated from its curve block, while the other classes get
  // their source by class and language.
  if (id != C::MatrixRGBtoRGBOverRange) {
    ShaderSourceOf(id, t.Owner(), language, name, outText, outCount);
    return;
  }
  // Set before the remaining arguments are checked, so the count is written even if the call then
  // throws.
  if (outCount != nullptr) *outCount = 1;
  if (outText == nullptr || name == nullptr) ThrowQORError(QOR_ERR_PARM);
  char buffer[8192];
  QORShaderText text(buffer, sizeof buffer);
  WriteOverRangeMatrixShader(*tables.floatCurves, name, text);
  *outText = QORString::Make(t.Owner(), text.Text(), nullptr);
}

uint32_t ClassShaderParameterCount(C id, const QORShaderTables& tables) {
  RequireShader(id);
  if (id == C::MatrixRGBtoRGBOverRange)
    return 1 + (HasSampledCurve(tables.floatCurves->input) ? 1 : 0) + (HasSampledCurve(tables.floatCurves->output) ? 1 : 0);
  const QORShaderClassInfo& info = ShaderClassInfo(id);
  // Used parameters stand at the front of params, so counting stops at the first None or after
  // kMaxParams entries.
  uint32_t n = 0;
  while (n < kMaxParams && info.params[n].kind != QORShaderParamKind::None) ++n;
  return n;
}

uint32_t ClassShaderParameterSize(QORTransform& t, C id, const QORShaderTables& tables, uint32_t language,
                                  uint32_t index) {
  RequireShader(id);
  Param params[kMaxParams];
  // This also covers classes without parameters: their count is 0, so index 0 is already refused.
  if (index >= Params(t, id, tables, language, params)) ThrowQORError(QOR_ERR_PARM);
  return params[index].bytes;
}

void ClassShaderParameterData(QORTransform& t, C id, const QORShaderTables& tables, uint32_t language,
                              const char* name, uint32_t index, QORShaderParameterDesc* desc) {
  RequireShader(id);
  Param params[kMaxParams];
  if (index >= Params(t, id, tables, language, params)) ThrowQORError(QOR_ERR_PARM);
  const Param& p = params[index];
  // A matrix row has an empty texture field, so null is passed in its place.
  const bool texture = p.kind == k1D || p.kind == k3D;
  // The lambda refers to locals of this function, so it may run during this call but must not be
  // kept for later.
  DescribeShaderParameter(&t, language, name, p.suffix, p.kind, texture ? &p.texture : nullptr, desc,
                          [&](uint8_t* out) { WriteData(p, tables, language, out); });
}
