#pragma once
// The pieces every optimized-class shader text is made of, written in one language's
// spelling: declarations, the head, the scale and grid lines, curve and table lookups, the
// four-input lookup, and the Lab and XYZ conversions.

#include "transform/shader_text.h"

// The name of a parameter ("<function><suffix>", 64 characters) and the name a lookup reads
// it through: the same in GLSL and Cg, "<name>Sampler" (80 characters) in an HLSL effect.
struct QORShaderParamNames {
  QORShaderParamNames(const QORShaderLanguage& language, const char* function, const char* suffix) noexcept;
  char name[64];
  char lookup[80];
};

class QORShaderPieces {
 public:
  QORShaderPieces(QORShaderText& text, const QORShaderLanguage& language) noexcept
      : text_(text), language_(language) {}

  void Declare1D(const QORShaderParamNames& p) noexcept { DeclareTexture(p, false); }
  void Declare3D(const QORShaderParamNames& p) noexcept { DeclareTexture(p, true); }
  void DeclareMatrix(const QORShaderParamNames& p) noexcept;
  void Head(const char* function) noexcept { AppendShaderHead(text_, language_, function); }
  void End() noexcept { text_.Append("}\n"); }

  void Clamp() noexcept;
  void Scale256() noexcept;
  void Scale2048() noexcept;
  void Grid16() noexcept;
  void Grid25() noexcept;
  // Three 1-D lookups, one per channel.
  void Curves(const QORShaderParamNames& p) noexcept;
  // A fourth lookup for alpha.
  void CurveAlpha(const QORShaderParamNames& p) noexcept;
  void Table(const QORShaderParamNames& p) noexcept;
  void FullTable(const QORShaderParamNames& p) noexcept;
  void InkComplement() noexcept;
  void Matrix(const QORShaderParamNames& p) noexcept;
  void LabDecode() noexcept;
  void LabToXYZ() noexcept;
  void XYZToLab() noexcept;
  // K selects a slab pair of a 16-node table folded into a 16 x 16 x 256 texture.
  void FourInput16(const QORShaderParamNames& p) noexcept;
  // The same for 9 nodes in a 16 x 16 x 128 texture; swizzled reads 'k0.rgb' in GLSL.
  void FourInput9(const QORShaderParamNames& p, bool swizzled) noexcept;

  QORShaderText& Text() noexcept { return text_; }
  const QORShaderLanguage& Language() const noexcept { return language_; }

 private:
  void DeclareTexture(const QORShaderParamNames& p, bool is3D) noexcept;
  // "\tcolor.<c> = <lookup1D> (<T>, color.<c>).<c>;\n"
  void CurveLine(const char* channel, const QORShaderParamNames& p) noexcept;

  QORShaderText& text_;
  const QORShaderLanguage& language_;
};
