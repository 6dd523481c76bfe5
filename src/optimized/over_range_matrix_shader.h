#pragma once
// The text of the over-range matrix class: its curves written as arithmetic with the
// numbers of its decomposition, sampled curves as 2048-texel lookups.

#include <cstdint>

#include "transform/qor_transform.h"
#include "transform/shader_text.h"

// Whether any channel of the set is a sampled curve (kind 5): then the set is a texture.
bool HasSampledCurve(const QORFloatCurveSet& set) noexcept;

// The GLSL text into an 8192-byte buffer's builder; 'parm' for a number that is not finite.
void WriteOverRangeMatrixShader(const QORFloatCurvesMatrixCurvesBlock& block, const char* name,
                                QORShaderText& text);
