// The decomposition classes against the exact transforms they stand in for, and the scale of
// the decomposition records that the engine fills and the matrix kernels read.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "optimized/optimized_classes.h"
#include "optimized/optimized_matrix_classes.h"
#include "optimized_matrix_fixture.h"

namespace {

struct MatrixCase {
  const char* source;  // built-in code or path under the system's colour folder
  const char* destination;
  double largest, mean;  // bounds of the optimized output against the exact one, in output codes
};

std::string Named(const char* name) { return std::strlen(name) == 4 ? name : "/usr/share/color/icc/" + std::string(name); }

// Pixels through the exact and the optimized transform; the two outputs and their difference.
template <class Out>
Difference Against(QORTransform* exact, QORTransform* optimized, const void* in, uint32_t count, uint32_t from,
                   uint32_t to, uint32_t outSamples) {
  std::vector<Out> a(size_t(count) * outSamples), b(a.size());
  exact->ApplyBuffer(in, a.data(), count, from, to, 0);
  optimized->ApplyBuffer(in, b.data(), count, from, to, 0);
  return Compare(a, b, outSamples);
}

class MatrixClasses : public MatrixTest {};

}  // namespace

// 8-bit RGB to RGB through slot 149 on a 33^3 grid, in output codes.
TEST_F(MatrixClasses, MatrixRGBtoRGBFollowsTheExactTransform) {
  const MatrixCase cases[] = {
      {"colord/sRGB.icc", "colord/WideGamutRGB.icc", 1, 0.05},
      {"sRGB.icc", "colord/AdobeRGB1998.icc", 1, 0.1},
      {"sRGB", "colord/ProPhotoRGB.icc", 1, 0.05},
  };
  for (const MatrixCase& c : cases) {
    QORRef<QORTransform> exact(ExactBetween(Named(c.source), Named(c.destination)));
    ASSERT_NE(exact.Get(), nullptr) << c.destination;
    auto block = std::make_unique<QORCurvesMatrixCurvesBlock>();
    ASSERT_TRUE(exact->GetCurvesMatrixCurves(block.get())) << c.destination;
    QORRef<QORTransform> fast(NewOptimizedMatrixRGBtoRGB(exact.Get(), *block));
    EXPECT_EQ(fast->nativeInputs[0], uint32_t(QORPacking_prgb));
    EXPECT_EQ(fast->nativeOutputs[0], uint32_t(QORPacking_prgb));
    EXPECT_EQ(exact->ReferenceCount(), 1u) << "the matrix class holds nothing";
    const std::vector<uint8_t> grid = Grid8(33);
    const Difference e = Against<uint8_t>(exact.Get(), fast.Get(), grid.data(), 33 * 33 * 33, QORPacking_prgb,
                                          QORPacking_prgb, 4);
    EXPECT_LE(e.largest, c.largest) << c.destination;
    EXPECT_LE(e.mean, c.mean) << c.destination;
  }
}

// 8-bit RGB to 'PXYZ' (slot 148, bounds in 'PXYZ' words) and 'PXYZ' to 8-bit RGB (slot 147,
// in codes) against the exact transforms to and from the built-in flat XYZ profile, on 33^3
// grids. The records' matrices are on the 'PXYZ' scale (8192 and 16384 = 1.0), so white
// lands on white.
TEST_F(MatrixClasses, MatrixClassesToAndFromXYZFollowTheExactTransform) {
  const char* rgbProfiles[] = {"colord/sRGB.icc", "colord/WideGamutRGB.icc", "colord/AdobeRGB1998.icc"};
  for (const char* file : rgbProfiles) {
    {
      QORRef<QORTransform> exact(ExactBetween(Named(file), "fXYZ"));
      ASSERT_NE(exact.Get(), nullptr) << file;
      QORCurvesMatrixBlock block;
      ASSERT_TRUE(exact->GetCurvesMatrix(&block)) << file;
      QORRef<QORTransform> fast(NewOptimizedMatrixRGBtoXYZ(exact.Get(), block));
      EXPECT_EQ(fast->DestinationIsXYZ(), exact->DestinationIsXYZ());
      const std::vector<uint8_t> grid = Grid8(33);
      const Difference e = Against<uint16_t>(exact.Get(), fast.Get(), grid.data(), 33 * 33 * 33, QORPacking_prgb,
                                             QORPacking_PXYZ, 4);
      EXPECT_LE(e.largest, 3) << file;
      EXPECT_LE(e.mean, 0.8) << file;
    }
    {
      QORRef<QORTransform> exact(ExactBetween("fXYZ", Named(file)));
      auto block = std::make_unique<QORMatrixCurvesBlock>();
      ASSERT_TRUE(exact->GetMatrixCurves(block.get())) << file;
      QORRef<QORTransform> fast(NewOptimizedXYZtoMatrixRGB(exact.Get(), *block));
      EXPECT_EQ(fast->SourceIsXYZ(), exact->SourceIsXYZ());
      const std::vector<uint16_t> grid = GridXYZ(33, 32768);
      const Difference e = Against<uint8_t>(exact.Get(), fast.Get(), grid.data(), 33 * 33 * 33, QORPacking_PXYZ,
                                            QORPacking_prgb, 4);
      EXPECT_LE(e.largest, 1) << file;
      EXPECT_LE(e.mean, 0.02) << file;
    }
  }
}
