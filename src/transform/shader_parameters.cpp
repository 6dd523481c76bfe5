/*
 * Fills the fields of a shader parameter description that tell a host how to create a texture, for
 * OpenGL or Direct3D, and gives the parameter its name. The two GL entry points share InitTexture;
 * the Direct3D fields and the name are set by separate calls.
 */
#include "transform/shader_parameters.h"

#include "runtime/qor_string.h"
#include "transform/shader_text.h"

namespace {

void InitTexture(QORShaderParameterDesc* desc, uint32_t target, uint32_t width, uint32_t height, uint32_t depth,
                 uint32_t dataType, uint8_t linear, uint32_t internalFormat) noexcept {
  // Indexed by QORTexelType, so the order must follow that enum.
  static constexpr uint32_t kTypes[] = {kGLUnsignedByte, kGLUnsignedShort, kGLFloat};
  desc->glTarget = target;
  desc->glLevel = 0;
  desc->glInternalFormat = internalFormat;
  desc->glWidth = width;
  desc->glHeight = height;
  desc->glDepth = depth;
  desc->glBorder = 0;
  // An unknown type leaves glType and glFormat as the caller had them.
  if (dataType < 3) {
    desc->glType = kTypes[dataType];
    desc->glFormat = kGLRGBA;
  }
  // Linear is nearest plus one (0x2600, 0x2601); a nonzero flag of another value still adds just
  // 1.
  desc->glMinFilter = desc->glMagFilter = kGLNearest + (linear != 0 ? 1u : 0u);
  desc->glWrapS = desc->glWrapT = desc->glWrapR = kGLClampToEdge;
}

}  // namespace

void InitTexture1DDesc(QORShaderParameterDesc* desc, uint32_t width, uint32_t dataType, uint8_t linear,
                       uint32_t internalFormat) noexcept {
  InitTexture(desc, kGLTexture1D, width, 1, 1, dataType, linear, internalFormat);
}

void InitTexture3DDesc(QORShaderParameterDesc* desc, uint32_t width, uint32_t height, uint32_t depth,
                       uint32_t dataType, uint8_t linear, uint32_t internalFormat) noexcept {
  InitTexture(desc, kGLTexture3D, width, height, depth, dataType, linear, internalFormat);
}

void InitTextureD3DDesc(QORShaderParameterDesc* desc, uint32_t width, uint32_t height, uint32_t depth,
                        bool is3D) noexcept {
  desc->d3dWidth = width;
  desc->d3dHeight = is3D ? height : 1;
  // For a texture that is not 3-D, d3dDepth keeps its earlier value.
  if (is3D) desc->d3dDepth = depth;
  desc->d3dLevels = 1;
  desc->d3dUsage = 0;
  desc->d3dFormat = kD3DFormatA8R8G8B8;
}

void SetShaderParameterName(QORGlobals* engine, QORShaderParameterDesc* desc, const char* function,
                            const char* suffix) {
  // Longer names are cut to 63 characters, losing the suffix first. The buffer ends with this
  // call, so the description gets a string object instead of a pointer to it.
  char field[64];
  FormatNameSuffix(field, sizeof field, function, suffix);
  desc->name = reinterpret_cast<QORStringRef>(QORString::Make(engine, field, nullptr));
}
