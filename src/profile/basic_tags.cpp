/*
 * Serialises small tags, each as a type head followed by a payload whose length must agree with
 * the constant its Size reports.
 */
#include "profile/basic_tags.h"

#include "profile/tag_fixed_point.h"
#include "runtime/qor_stream.h"

void CXYZTag::Write(QORStream& stream) {
  WriteTypeHead(stream, FourCC("XYZ "));
  stream.WriteU32(S15Fixed16Nearest(X));
  stream.WriteU32(S15Fixed16Nearest(Y));
  stream.WriteU32(S15Fixed16Nearest(Z));
}

void CChromaticAdaptationTag::Write(QORStream& stream) {
  WriteTypeHead(stream, FourCC("sf32"));
  // Without a matrix nine zeros go out, so the length still matches Size: 8 + 9 × 4 = 44.
  for (int i = 0; i < 9; ++i) stream.WriteU32(matrix ? S15Fixed16HalfUp(matrix[i]) : 0);
}

void CSignatureTag::Write(QORStream& stream) {
  WriteTypeHead(stream, FourCC("sig "));
  stream.WriteU32(value);
}

void CIDTag::Write(QORStream& stream) {
  WriteTypeHead(stream, FourCC("data"));
  stream.Write(sizeof id, id);
}

void CProfileSequenceDescriptionTag::Write(QORStream& stream) {
  WriteTypeHead(stream, FourCC("pseq"));
  stream.WriteU32(2);
  for (int i = 0; i < 2; ++i) {
    stream.WriteZeros(20);  // manufacturer, model, attributes, technology
    // Two empty texts of 16 bytes close each description: 8 + 4 + 2 × (20 + 2 × 16) = 116.
    for (int j = 0; j < 2; ++j) {
      stream.WriteU32(FourCC("mluc"));
      stream.WriteU32(0);
      stream.WriteU32(0);   // no records
      stream.WriteU32(12);  // record size
    }
  }
}
