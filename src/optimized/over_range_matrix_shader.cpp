/*
 * Writes a GLSL function that applies input curves, a matrix with an optional offset and output
 * curves, and that keeps values below 0 and above 1 meaningful. WriteOverRangeMatrixShader emits
 * the declarations, then the body in that order, calling CurveSetText once per side. That either
 * writes one shared power for the three channels or lets ChannelText write each by its curve kind.
 * Negative input is evaluated on its absolute value and then reflected by Mirror. Decisions to
 * drop a term are mostly made on the printed number, so the text has no terms that read as zero.
 */
#include "optimized/over_range_matrix_shader.h"

#include "optimized/shader_pieces.h"

namespace {

constexpr uint32_t kSampledCurve = 5;

// The names one side's channel text uses.
struct Side {
  // Both sides land in one function body, so their local variables need different names; GLSL
  // rejects a second declaration in the same scope.
  const char* kindVariable;     // "input%u" / "output%u" for kinds 3 and 4
  const char* sampledVariable;  // "in%s" / "out%s" for kind 5
  const char* sign;             // "is" / "os" of the common-power shortcut
  // Read for sampled curves only, where the text needs the name of the texture.
  const QORShaderParamNames* curves;
};

// Extends a curve to negative input by point reflection: v holds the name of the variable with
// f(|x|), and below zero the result is m - f(|x|). With m twice the value at zero the two halves
// meet: for f(0) = 0.1, m is 0.2, and f(|x|) = 0.5 becomes -0.3, as far below 0.1 as 0.5 is above.
void Mirror(QORShaderText& text, const char* ch, const char* v, const QORShaderNumber& m) {
  if (m.IsZeroText()) {
    text.Line("\t", ch, " = sign (", ch, ") * ", v, ";\n");
    return;
  }
  text.Line("\tif (", ch, " >= 0.0)\n", "\t\t", ch, " = ", v, ";\n", "\telse\n");
  text.Line("\t\t", ch, " = ", m.text, " - ", v, ";\n");
}

void ChannelText(QORShaderText& text, const QORFloatCurveSet& set, uint32_t i, const Side& side) {
  static const char* const kChannels[] = {"color.r", "color.g", "color.b"};
  static const char* const kLetters[] = {"r", "g", "b"};
  const char* ch = kChannels[i];
  const float* p = set.parameters[i];
  char v[16];
  switch (set.types[i]) {
    // Both kinds become a plain power with p0. Multiplying by the sign gives the absolute value,
    // needed because pow is undefined for a negative base; the outer sign restores the side.
    case 1:
    case 2: {
      const QORShaderNumber p0(p[0]);
      text.Line("\t", ch, " = sign (", ch, ") * pow (sign (", ch, ") * ", ch, ", ", p0.text, ");\n");
      return;
    }
    // Writes max (0, p1 * |x| + p2) ^ p0 + p3. The max holds the base at zero where a negative p2
    // outweighs p1 * |x|.
    case 3: {
      const QORShaderNumber p0(p[0]), p1(p[1]), p2(p[2]), p3(p[3]), m(p[7]);
      FormatText16(v, side.kindVariable, i);
      text.Line("\tfloat ", v, " = abs (", ch, ");\n");
      text.Line("\t", v, " = pow (max (0.0, ", p1.text, " * ", v);
      if (!p2.IsZeroText()) text.Line(" + ", p2.text);
      text.Line("), ", p0.text, ")");
      if (!p3.IsZeroText()) text.Line(" + ", p3.text);
      text.Append(";\n");
      Mirror(text, ch, v, m);
      return;
    }
    // Two segments split at p4: the power (p1 * |x| + p2) ^ p0 + p5 from there up, and the line p3
    // * |x| + p6 below.
    case 4: {
      const QORShaderNumber p0(p[0]), p1(p[1]), p2(p[2]), p3(p[3]), p4(p[4]), p5(p[5]), p6(p[6]), m(p[7]);
      FormatText16(v, side.kindVariable, i);
      text.Line("\tfloat ", v, " = abs (", ch, ");\n");
      auto power = [&] {
        text.Line("pow (", p1.text, " * ", v);
        if (!p2.IsZeroText()) text.Line(" + ", p2.text);
        text.Line(", ", p0.text, ")");
        if (!p5.IsZeroText()) text.Line(" + ", p5.text);
      };
      // |x| is at least 0, so with a split at zero the lower segment could not be reached and no
      // branch is written.
      if (p4.IsZeroText()) {
        text.Line("\t", v, " = ");
        power();
        text.Append(";\n");
      } else {
        text.Line("\tif (", v, " >= ", p4.text, ")\n", "\t\t", v, " = ");
        power();
        text.Line(";\n", "\telse\n", "\t\t", v, " = ");
        // With a zero slope the constant p6 is written even if it is zero itself, since the
        // assignment needs a right-hand side.
        if (!p3.IsZeroText()) {
          text.Line(p3.text, " * ", v);
          if (!p6.IsZeroText()) text.Line(" + ", p6.text);
        } else {
          text.Append(p6.text);
        }
        text.Append(";\n");
      }
      Mirror(text, ch, v, m);
      return;
    }
    case kSampledCurve: {
      const QORShaderNumber n(2047.0, 1);
      FormatNameSuffix(v, sizeof v, side.sampledVariable, kLetters[i]);
      // Maps 0..1 onto the centres of 2048 texels: 0 gives 0.5 / 2048 and 1 gives 2047.5 / 2048,
      // so the end samples are read unblended.
      text.Line("\tfloat ", v, " = abs (", ch, ") * ", n.text, ";\n");
      text.Line("\t", v, " = (0.5 + ", v, ") / 2048.0;\n");
      text.Line("\t", v, " = texture1D (", side.curves->lookup, ", ", v, ").", kLetters[i], ";\n");
      // The zero test is on the sample itself here, not on its printed text.
      const float s0 = set.samples[i][0];
      // Twice the first sample is the offset that makes the reflected half meet the curve at zero.
      const QORShaderNumber m(2.0 * static_cast<double>(s0));
      if (s0 == 0.0f)
        text.Line("\t", ch, " = sign (", ch, ") * ", v, ";\n");
      else
        Mirror(text, ch, v, m);
      return;
    }
    default:
      return;  // the channel passes unchanged
  }
}

// The shortcut needs kind 1 in all three channels and exactly equal exponents; kind 2 goes channel
// by channel although its text is the same power.
void CurveSetText(QORShaderText& text, const QORFloatCurveSet& set, const Side& side) {
  const bool common = set.types[0] == 1 && set.types[1] == 1 && set.types[2] == 1 &&
                      set.parameters[0][0] == set.parameters[1][0] && set.parameters[0][0] == set.parameters[2][0];
  if (common) {
    const QORShaderNumber g(set.parameters[0][0]);
    // An exponent that prints as 1 is the identity, so the whole side is left out.
    if (std::strcmp(g.text, "1.000000") == 0) return;
    text.Line("\tvec3 ", side.sign, " = sign (color.rgb);\n");
    text.Line("\tcolor.rgb = ", side.sign, " * pow (", side.sign, " * color.rgb, vec3 (", g.text, ", ", g.text, ", ");
    text.Line(g.text, "));\n");
    return;
  }
  for (uint32_t i = 0; i < 3; ++i) ChannelText(text, set, i, side);
}

}  // namespace

bool HasSampledCurve(const QORFloatCurveSet& set) noexcept {
  return set.types[0] == kSampledCurve || set.types[1] == kSampledCurve || set.types[2] == kSampledCurve;
}

// Uniforms are declared before Head opens the function, because GLSL allows them at global scope
// only.
void WriteOverRangeMatrixShader(const QORFloatCurvesMatrixCurvesBlock& block, const char* name,
                                QORShaderText& text) {
  const QORShaderLanguage& glsl = *FindShaderLanguage(kQORShaderGLSL);
  const QORShaderParamNames in(glsl, name, "InCurves"), matrix(glsl, name, "Matrix"), out(glsl, name, "OutCurves");
  QORShaderPieces pieces(text, glsl);
  // Has to agree with ChannelText, which names the texture exactly when a channel is of kind 5.
  if (HasSampledCurve(block.input)) pieces.Declare1D(in);
  pieces.DeclareMatrix(matrix);
  if (HasSampledCurve(block.output)) pieces.Declare1D(out);
  pieces.Head(name);
  CurveSetText(text, block.input, {"input", "in", "is", &in});
  pieces.Matrix(matrix);
  // The matrix is stored as three rows of four; the last element of each row is that channel's
  // offset, added after the product.
  const float x = block.matrix[3], y = block.matrix[7], z = block.matrix[11];
  if (x != 0.0f || y != 0.0f || z != 0.0f) {
    const QORShaderNumber X(x), Y(y), Z(z);
    text.Line("\tcolor.rgb = color.rgb + vec3 (", X.text, ", ", Y.text, ", ");
    text.Line(Z.text, ");\n");
  }
  CurveSetText(text, block.output, {"output", "out", "os", &out});
  pieces.End();
}
