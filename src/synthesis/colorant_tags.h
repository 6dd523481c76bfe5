#pragma once
// The 'rXYZ', 'gXYZ' and 'bXYZ' tags of a matrix/TRC profile from the columns of a quantised
// 3x4 matrix (rows X, Y, Z), added to the builder in that order. The tags live with the object.

#include "icc/signatures.h"
#include "profile/basic_tags.h"
#include "profile/profile_builder.h"

struct ColorantTags {
  ColorantTags(CProfileBuilder& builder, const double m[12]) {
    for (int c = 0; c < 3; ++c) {
      tags[c].X = m[c];
      tags[c].Y = m[4 + c];
      tags[c].Z = m[8 + c];
      builder.AddTag(&tags[c]);
    }
  }
  CXYZTag tags[3] = {CXYZTag(FourCC("rXYZ")), CXYZTag(FourCC("gXYZ")), CXYZTag(FourCC("bXYZ"))};
};
