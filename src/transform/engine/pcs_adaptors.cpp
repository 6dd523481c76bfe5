/*
 * Builds the step chains that convert between XYZ, Lab and a white-relative encoding, plus black
 * and white scaling and an identity table. Most conversions are a matrix, one curve per channel,
 * or both in the order the direction requires, and each Lab conversion has a partner that undoes
 * it. Two internal scales matter: the relative encoding puts zero at 0.125 and white at 0.375,
 * while the scaled XYZ used on the direct Lab path puts zero at 0 and white at 0.375. Matrices and
 * curves of different scales cannot be mixed.
 */
#include "transform/engine/pcs_adaptors.h"

#include <memory>

#include "icc/lstar.h"
#include "icc/matrix3x4.h"
#include "qor/fourcc.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_globals.h"
#include "transform/engine/matrix_step.h"
#include "transform/engine/profile_steps.h"
#include "transform/engine/table_1d_makers.h"
#include "transform/engine/table_1d_step.h"
#include "transform/engine/table_steps.h"

namespace {

constexpr double k = kS15ToWorkingXYZ;
constexpr double kRelativeToXYZ = 3.0518043793392844e-5;  // 4/131070

// A nonzero overRange makes the matrix step unclamped, so values outside the normal range pass
// through it.
StepChainPtr Matrix(QORGlobals* engine, const double m[12], uint8_t overRange) {
  return StepChainPtr(new (engine) ICCStep3by4Matrix(engine, m, overRange != 0));
}

StepChainPtr Diagonal(QORGlobals* engine, double x, double y, double z, double offset, uint8_t overRange) {
  // The offset is added before the scaling: each output is x · (v + offset), which is why it is
  // multiplied into the last column.
  const double m[12] = {x, 0, 0, offset * x, 0, y, 0, offset * y, 0, 0, z, offset * z};
  return Matrix(engine, m, overRange);
}

// One companding curve on a channel, entry i at x = i/2048.
template <class F>
StepChainPtr Curve(QORGlobals* engine, uint32_t channel, uint8_t overRange, F entry) {
  std::unique_ptr<ICCStepSmall1DTable> t(MakeSmall1DTableStep(engine, channel, overRange ? 5 : 0));
  for (uint32_t i = 0; i <= ICCStepSmall1DTable::kLast; ++i) t->SetEntry(i, entry(i / 2048.0));
  // Runs on the finished table, so the entries must be set first.
  if (overRange) FitPowerContinuation(*t, true);
  return StepChainPtr(t.release());
}

template <class F>
void AppendCurves(StepChainPtr& head, QORGlobals* engine, uint8_t overRange, F entry) {
  for (uint32_t c = 0; c < 3; ++c) AppendSteps(head, Curve(engine, c, overRange, entry));
}

// White at 0.375 gives Y = 1 and L* = 100, stored as 0.5; zero at 0.125 gives 0.25.
// LStarToRelative goes the other way.
double RelativeToLStar(double x) { return 0.25 + YToLStar((x - 0.125) * 4) * 0.0025; }
double LStarToRelative(double x) { return 0.125 + 0.25 * LStarToY((x - 0.25) * 400); }
// White at 0.375 becomes 0.625 here, and ScaledLStarToY takes 0.625 · 160 = 100 back to 0.375.
double ScaledYToLStar(double x) { return YToLStar(x * 2.6666666666666665) * 0.00625; }
double ScaledLStarToY(double x) { return 0.375 * LStarToY(x * 160); }

void RequireNonZero(const int32_t w[3]) {
  if (w[0] == 0 || w[1] == 0 || w[2] == 0) ThrowQORError(QOR_ERR_BPRO);
}

void RequireConnectionWhite(const int32_t w[3]) {
  // The white is s15Fixed16, so each component must be positive and below 2.0 (0x20000).
  for (int i = 0; i < 3; ++i)
    if (w[i] < 1 || w[i] > 0x1FFFF) ThrowQORError(QOR_ERR_BPRO);
}

}  // namespace

StepChainPtr MakeXYZToRelativeStep(QORGlobals* engine, const int32_t white[3], uint8_t overRange) {
  RequireNonZero(white);
  // A value equal to the white gives 0.25 + 0.125 = 0.375. The offset leaves room for values below
  // zero, and 1.0 stands for 3.5 times the white.
  const double x = 0.25 / (white[0] * k), y = 0.25 / (white[1] * k), z = 0.25 / (white[2] * k);
  const double m[12] = {x, 0, 0, 0.125, 0, y, 0, 0.125, 0, 0, z, 0.125};
  return Matrix(engine, m, overRange);
}

StepChainPtr MakeRelativeToXYZStep(QORGlobals* engine, const int32_t white[3], uint8_t overRange) {
  return Diagonal(engine, white[0] * kRelativeToXYZ, white[1] * kRelativeToXYZ, white[2] * kRelativeToXYZ, -0.125,
                  overRange);
}

StepChainPtr MakeLabToRelativeSteps(QORGlobals* engine, uint8_t overRange) {
  // With L* at 1 and a* and b* at their neutral 0.5, all three rows give 0.5, which the curves
  // turn into the relative white 0.375.
  const double m[12] = {0.25, 0.1484832763671875, 0, 0.17575836181640625,  //
                        0.25, 0, 0, 0.25,                                   //
                        0.25, 0, -0.3712005615234375, 0.43560028076171875};
  StepChainPtr head = Matrix(engine, m, overRange);
  AppendCurves(head, engine, overRange, LStarToRelative);
  return head;
}

StepChainPtr MakeRelativeToLabSteps(QORGlobals* engine, uint8_t overRange) {
  StepChainPtr head;
  AppendCurves(head, engine, overRange, RelativeToLStar);
  // The first row undoes the L* scale (4 · 0.5 - 1 = 1). The others take differences of the curve
  // outputs, so equal channels give the neutral 0.5.
  const double m[12] = {0, 4, 0, -1,                                         //
                        6.734765183434385, -6.734765183434385, 0, 0.5,       //
                        0, 2.6939614420191558, -2.6939614420191558, 0.5};
  AppendSteps(head, Matrix(engine, m, overRange));
  return head;
}

StepChainPtr MakeBlackScalingStep(QORGlobals* engine, uint16_t sourceBlackL, uint16_t destinationBlackL,
                                  uint8_t overRange) {
  const double ys = LStarToY(sourceBlackL * 100.0 / 32768.0);
  const double yd = LStarToY(destinationBlackL * 100.0 / 32768.0);
  // A source black at or above the white has no scaling that maps it onto another black.
  if (!(ys < 1.0)) ThrowQORError(QOR_ERR_BPRO);
  // Keeps white at 0.375 fixed and moves the source black onto the destination black. With ys =
  // 0.02 and yd = 0, s is about 1.0204 and o about -0.00765, so 0.375 · 0.02 = 0.0075 lands on 0.
  const double s = (1.0 - yd) / (1.0 - ys);
  const double o = (1.0 - s) * 0.375;
  const double m[12] = {s, 0, 0, o, 0, s, 0, o, 0, 0, s, o};
  return Matrix(engine, m, overRange);
}

StepChainPtr MakeWhiteScalingStep(QORGlobals* engine, const int32_t from[3], const int32_t to[3],
                                  uint8_t overRange) {
  for (int i = 0; i < 3; ++i)
    if (from[i] <= 0 || to[i] <= 0) ThrowQORError(QOR_ERR_BPRO);
  return Diagonal(engine, double(to[0]) / from[0], double(to[1]) / from[1], double(to[2]) / from[2], 0, overRange);
}

StepChainPtr MakeLabToXYZSteps(QORGlobals* engine, const int32_t white[3], uint8_t overRange) {
  RequireConnectionWhite(white);
  double linear[12];
  // Neutral white leaves this matrix as 0.625 in each channel, the curves make it 0.375, and the
  // last matrix scales that to the given white.
  MakeLinearLabToXYZMatrix(linear);
  StepChainPtr head = Matrix(engine, linear, overRange);
  AppendCurves(head, engine, overRange, ScaledLStarToY);
  AppendSteps(head, Diagonal(engine, white[0] * k / 0.375, white[1] * k / 0.375, white[2] * k / 0.375, 0, overRange));
  return head;
}

StepChainPtr MakeXYZToLabSteps(QORGlobals* engine, const int32_t white[3], uint8_t overRange) {
  RequireConnectionWhite(white);
  StepChainPtr head =
      Diagonal(engine, 0.375 / (white[0] * k), 0.375 / (white[1] * k), 0.375 / (white[2] * k), 0, overRange);
  AppendCurves(head, engine, overRange, ScaledYToLStar);
  // When clamped, this matrix quantises to the constants SetMatrix recognises and so gets the
  // dedicated XYZ-to-linear-Lab record. Rounding the coefficients here differently could lose
  // that.
  const double m[12] = {0, 1.6, 0, 0,                                        //
                        2.6939655172413794, -2.6939655172413794, 0, 0.5,     //
                        0, 1.0775862068965518, -1.0775862068965518, 0.5};
  AppendSteps(head, Matrix(engine, m, overRange));
  return head;
}

ICCStepMDTable* MakeIdentity3DTableStep(QORGlobals* engine, uint32_t n, uint32_t inputSpace, uint32_t outputSpace) {
  // Node n - 1 holds (65535·(n - 1) + n/2) div (n - 1): above 65535 for n = 2, undefined for n = 1.
  if (n == 1 || n == 2) ThrowQORError(QOR_ERR_PARM);
  std::unique_ptr<ICCStepMDTable> t(new (engine) ICCStepMDTable(engine, false));
  CLUTParameterBlock& b = t->Parameters();
  b.inputSpace = inputSpace;
  b.outputSpace = outputSpace;
  b.inputs = 3;
  b.outputs = 3;
  for (uint32_t i = 0; i < 3; ++i) b.gridPoints[i] = n;
  t->AllocateTable();
  // An empty grid is returned without nodes; n - 1 below would wrap round for it.
  if (n == 0) return t.release();
  uint16_t* e = t->Entries16();
  const uint32_t d = n - 1, half = n / 2;
  // Half of n makes the division round: for n = 3 the nodes are 0, 32768 and 65535. The first
  // input varies slowest in the table.
  auto node = [&](uint32_t i) { return static_cast<uint16_t>((uint64_t(i) * 65535 + half) / d); };
  size_t at = 0;
  for (uint32_t i = 0; i < n; ++i)
    for (uint32_t j = 0; j < n; ++j)
      for (uint32_t l = 0; l < n; ++l) {
        e[at++] = node(i);
        e[at++] = node(j);
        e[at++] = node(l);
      }
  return t.release();
}
