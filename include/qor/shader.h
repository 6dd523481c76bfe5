/* "QORShaderInterface": a transform described as one GPU shader function with its texture and
 * matrix parameters. The engine fills QORShaderParameterDesc records in host memory. */
#ifndef QOR_SHADER_H
#define QOR_SHADER_H

#include <stddef.h>
#include <stdint.h>

#include "qor/broker.h"
#include "qor/interface2.h"
#include "qor/options.h"
#include "qor/static_assert.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Shading languages. */
#define QOR_SHADER_GLSL 0x73616673u /* 'safs' */
#define QOR_SHADER_CG 0x73636673u   /* 'scfs' */
#define QOR_SHADER_HLSL 0x73686673u /* 'shfs' HLSL effect */

/* Parameter kinds. */
#define QOR_SHADER_TEXTURE_1D 0x73743164u /* 'st1d' */
#define QOR_SHADER_TEXTURE_3D 0x73743364u /* 'st3d' */
#define QOR_SHADER_MATRIX_33 0x736D3333u  /* 'sm33' 9 floats, column order */
#define QOR_SHADER_MATRIX_44 0x736D3434u  /* 'sm44' 16 floats, column order */

/* One shader parameter. For a matrix only kind, name and the data are written; the D3D fields
 * are written for 'shfs' only. The name holds one reference for the host. */
typedef struct QORShaderParameterDesc {
  uint32_t kind;
  uint32_t pad;
  QORStringRef name;
  uint32_t glTarget;
  uint32_t glLevel;
  uint32_t glInternalFormat;
  uint32_t glWidth;
  uint32_t glHeight;
  uint32_t glDepth;
  uint32_t glBorder;
  uint32_t glFormat;
  uint32_t glType;
  uint32_t glMinFilter;
  uint32_t glMagFilter;
  uint32_t glWrapS;
  uint32_t glWrapT;
  uint32_t glWrapR;
  void* data; /* set by the caller: where the parameter's bytes go (null: description only) */
  uint32_t d3dWidth;
  uint32_t d3dHeight;
  uint32_t d3dDepth;
  uint32_t d3dLevels;
  uint32_t d3dUsage;
  uint32_t d3dFormat;
} QORShaderParameterDesc;
QOR_STATIC_ASSERT(sizeof(QORShaderParameterDesc) == 104, "QORShaderParameterDesc");
QOR_STATIC_ASSERT(offsetof(QORShaderParameterDesc, name) == 8, "QORShaderParameterDesc");
QOR_STATIC_ASSERT(offsetof(QORShaderParameterDesc, glTarget) == 16, "QORShaderParameterDesc");
QOR_STATIC_ASSERT(offsetof(QORShaderParameterDesc, glFormat) == 44, "QORShaderParameterDesc");
QOR_STATIC_ASSERT(offsetof(QORShaderParameterDesc, glWrapR) == 68, "QORShaderParameterDesc");
QOR_STATIC_ASSERT(offsetof(QORShaderParameterDesc, data) == 72, "QORShaderParameterDesc");
QOR_STATIC_ASSERT(offsetof(QORShaderParameterDesc, d3dWidth) == 80, "QORShaderParameterDesc");
QOR_STATIC_ASSERT(offsetof(QORShaderParameterDesc, d3dLevels) == 92, "QORShaderParameterDesc");
QOR_STATIC_ASSERT(offsetof(QORShaderParameterDesc, d3dFormat) == 100, "QORShaderParameterDesc");

/* The procedures of "QORShaderInterface"; each answers a broker error with one reference for
 * the host, null for success. */
typedef DUXErrorRef (*QORNewShaderProc)(uint32_t language, QORTransformRef transform,
                                        const QOROptionList* options, DUXContainerRef* outShader);
typedef DUXErrorRef (*QORFamilyProc)(DUXContainerRef shader, uint32_t* outFamily);
typedef DUXErrorRef (*QORStringsProc)(DUXContainerRef shader, QORStringRef* outFunctionName,
                                      QORStringRef* outSource, uint32_t* outCount);
typedef DUXErrorRef (*QORNumParametersProc)(DUXContainerRef shader, uint32_t* outCount);
typedef DUXErrorRef (*QORParameterProc)(DUXContainerRef shader, uint32_t index,
                                        QORShaderParameterDesc* desc);
typedef DUXErrorRef (*QORCopyDataProc)(DUXContainerRef shader, uint32_t index, void* destination,
                                       uint32_t* outSize);

#ifdef __cplusplus
}
#endif

#endif
