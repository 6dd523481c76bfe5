#pragma once
// How the optimized classes hand their tables to a GPU: the common steps of a parameter
// description, the value conversions, the two texel layouts, the placements of node grids
// in power-of-two textures (clamped, partial, CMYK fold) and the matrix layouts.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "qor/shader.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_load_scope.h"
#include "transform/qor_transform.h"
#include "transform/shader_parameters.h"
#include "transform/shader_text.h"

// ---- value conversions (16-bit results saturate, so an entry above 1.0 cannot wrap)

constexpr uint16_t Convert15To16(uint32_t v) { return uint16_t(std::min<uint64_t>((v * 65535ull + 16384) >> 15, 65535)); }
constexpr uint8_t Convert15To8(uint32_t v) { return uint8_t(std::min<uint64_t>((v * 255ull + 16384) >> 15, 255)); }
constexpr uint16_t Convert14To16(uint32_t v) { return uint16_t(std::min<uint64_t>((v * 131070ull + 16384) >> 15, 65535)); }
constexpr uint8_t Convert14To8(uint32_t v) { return uint8_t(std::min<uint64_t>((v * 510ull + 16384) >> 15, 255)); }
constexpr uint16_t ConvertInverted15To16(uint32_t v) { return uint16_t(65535 - Convert15To16(v)); }
constexpr uint8_t ConvertInverted15To8(uint32_t v) { return uint8_t(255 - Convert15To8(v)); }

// ---- texel layouts

// 'shfs' gets 8-bit texels in B, G, R, A order with 255 for an unused alpha; every other
// language R, G, B, A with 0.
enum class QORTexelLayout : uint8_t { GL, D3D };
inline QORTexelLayout TexelLayoutOf(uint32_t language) noexcept {
  return language == kQORShaderHLSL ? QORTexelLayout::D3D : QORTexelLayout::GL;
}
// One 8-bit texel; a negative alpha means "no data".
inline void PutTexel8(uint8_t* texel, QORTexelLayout layout, uint8_t r, uint8_t g, uint8_t b, int alpha = -1) noexcept {
  const bool d3d = layout == QORTexelLayout::D3D;
  texel[0] = d3d ? b : r;
  texel[1] = g;
  texel[2] = d3d ? r : b;
  texel[3] = alpha >= 0 ? uint8_t(alpha) : (d3d ? 255 : 0);
}

// ---- node grids

// A grid whose slab k holds every node on node k of the first axis, the last axis fastest.
struct QORGridSource {
  const uint8_t* const* slabs;
  uint32_t nodes;
  uint32_t nodeBytes;

  const uint8_t* Node(uint32_t i0, uint32_t i1, uint32_t i2) const noexcept {
    return slabs[i0] + (uint64_t(i1) * nodes + i2) * nodeBytes;
  }
  const uint8_t* Node(uint32_t i0, uint32_t i1, uint32_t i2, uint32_t i3) const noexcept {
    return slabs[i0] + ((uint64_t(i1) * nodes + i2) * nodes + i3) * nodeBytes;
  }
};

// Clamped: every texel of the side^3 texture, coordinates above nodes - 1 taking the last
// node. Partial: only texels below nodes are written. Texture x runs along the first input.
enum class QORPlacement : uint8_t { Clamped, Partial };

template <class Texel>
void PlaceGrid3D(const QORGridSource& grid, uint32_t side, QORPlacement placement, uint8_t* out, uint32_t texelBytes,
                 Texel&& texel) {
  const uint32_t last = grid.nodes - 1;
  const uint32_t limit = placement == QORPlacement::Clamped ? side : grid.nodes;
  for (uint32_t z = 0; z < limit; ++z)
    for (uint32_t y = 0; y < limit; ++y)
      for (uint32_t x = 0; x < limit; ++x)
        texel(grid.Node(std::min(x, last), std::min(y, last), std::min(z, last)),
              out + ((uint64_t(z) * side + y) * side + x) * texelBytes);
}

// A CMYK grid of N nodes indexed by the complement (the CMYK packings' encoding) folded into
// a width x height x depth texture counted in ink: x = C, y = M, z = Y + N K; x and y clamp
// to N - 1, z to N N - 1.
template <class Texel>
void FoldCMYKGrid(const QORGridSource& grid, uint32_t width, uint32_t height, uint32_t depth, uint8_t* out,
                  uint32_t texelBytes, Texel&& texel) {
  const uint32_t n = grid.nodes, last = n - 1;
  for (uint32_t z = 0; z < depth; ++z) {
    const uint32_t zc = std::min(z, n * n - 1);
    const uint32_t yInk = zc % n, kInk = zc / n;
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x)
        texel(grid.Node(last - std::min(x, last), last - std::min(y, last), last - yInk, last - kInk),
              out + ((uint64_t(z) * height + y) * width + x) * texelBytes);
  }
}

// ---- matrices

// M[r][c] given row by row, written in column order: 9 floats ('sm33'), or 16 with
// the fourth row and column of the identity ('sm44').
void WriteMatrix33(const float rows[9], float* out) noexcept;
void WriteMatrix44(const float rows[9], float* out) noexcept;
// The parameter kind and byte count of a matrix for the language.
inline uint32_t MatrixKindOf(uint32_t language) noexcept {
  return language == kQORShaderHLSL ? QOR_SHADER_MATRIX_44 : QOR_SHADER_MATRIX_33;
}
inline uint32_t MatrixBytesOf(uint32_t language) noexcept { return language == kQORShaderHLSL ? 64 : 36; }
// Either layout of a fixed-point matrix (row by row) with that many units for 1.0.
void WriteFixedMatrix(const int16_t rows[9], float unit, uint32_t language, void* out) noexcept;

// ---- the common steps

struct QORTextureSpec {
  uint32_t width, height, depth;
  uint32_t dataType;  // kTexelU8, kTexelU16, kTexelFloat
  uint8_t linear;
  uint32_t internalFormat;
  bool is3D;
};

// Holds one use of the transform, writes kind and name, the data when desc->data is set, and
// for a texture its GL fields (and the D3D fields for 'shfs'). The caller has checked the index.
template <class WriteData>
void DescribeShaderParameter(QORTransform* transform, uint32_t language, const char* function, const char* suffix,
                             uint32_t kind, const QORTextureSpec* texture, QORShaderParameterDesc* desc,
                             WriteData&& writeData) {
  if (desc == nullptr || function == nullptr) ThrowQORError(QOR_ERR_PARM);
  QORLoadScope use(transform);
  desc->kind = kind;
  SetShaderParameterName(transform->Owner(), desc, function, suffix);
  if (desc->data != nullptr) writeData(static_cast<uint8_t*>(desc->data));
  if (texture == nullptr) return;
  if (texture->is3D)
    InitTexture3DDesc(desc, texture->width, texture->height, texture->depth, texture->dataType, texture->linear,
                      texture->internalFormat);
  else
    InitTexture1DDesc(desc, texture->width, texture->dataType, texture->linear, texture->internalFormat);
  if (language == kQORShaderHLSL) InitTextureD3DDesc(desc, texture->width, texture->height, texture->depth, texture->is3D);
}
