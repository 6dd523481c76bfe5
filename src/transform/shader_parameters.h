#pragma once
// Filling QORShaderParameterDesc: the GL texture fields, the D3D fields of the HLSL effect
// language and the parameter name. Shared by every transform that describes itself as a shader.

#include <cstdint>

#include "qor/shader.h"

class QORGlobals;

// GL enumeration values the descriptions carry (the engine calls no GL itself).
enum QORGLEnum : uint32_t {
  kGLTexture1D = 0x0DE0,
  kGLTexture3D = 0x806F,
  kGLUnsignedByte = 0x1401,
  kGLUnsignedShort = 0x1403,
  kGLFloat = 0x1406,
  kGLRGB = 0x1907,
  kGLRGBA = 0x1908,
  kGLRGB16 = 0x8054,
  kGLRGB32F = 0x8815,
  kGLRGBA16F = 0x881A,
  kGLRGB16F = 0x881B,
  kGLNearest = 0x2600,
  kGLLinear = 0x2601,
  kGLClampToEdge = 0x812F,
};
// Texel data types of InitTexture1DDesc and InitTexture3DDesc.
enum QORTexelType : uint32_t { kTexelU8 = 0, kTexelU16 = 1, kTexelFloat = 2 };
inline constexpr uint32_t kD3DFormatA8R8G8B8 = 21;

// Target, sizes, level and border 0, type and format (RGBA) for a known data type, the
// internal format, the filter (nearest + linear) and clamp-to-edge wrapping.
void InitTexture1DDesc(QORShaderParameterDesc* desc, uint32_t width, uint32_t dataType, uint8_t linear,
                       uint32_t internalFormat) noexcept;
void InitTexture3DDesc(QORShaderParameterDesc* desc, uint32_t width, uint32_t height, uint32_t depth,
                       uint32_t dataType, uint8_t linear, uint32_t internalFormat) noexcept;
// The D3D fields of an 'shfs' texture: sizes (depth only for 3-D), one level, usage 0, A8R8G8B8.
void InitTextureD3DDesc(QORShaderParameterDesc* desc, uint32_t width, uint32_t height, uint32_t depth,
                        bool is3D) noexcept;
// A new string "<function><suffix>" (at most 63 characters) into desc->name.
void SetShaderParameterName(QORGlobals* engine, QORShaderParameterDesc* desc, const char* function,
                            const char* suffix);
