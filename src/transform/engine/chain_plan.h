#pragma once
// A profile's step chain seen through fixed slots: curves, matrix, curves, table, curves,
// matrix, curves, matrix. The plan points into the caller's chain without owning it, evaluates
// single colours in slot order and rewrites parts of itself with steps it owns. Extraction of
// calibration parameters and the PostScript writers read profiles through it.

#include <array>
#include <cstdint>

#include "transform/engine/engine_step.h"

class QORGlobals;
class ICCStep1DTable;
class ICCStep3by4Matrix;
class ICCStepMDTable;

class ICCChainPlan {
 public:
  using CurveSet = std::array<ICCStep1DTable*, 4>;

  // Sorts the chain from first on into the slots; 'gen ' when it does not fit them. white is
  // the s15Fixed16 white the Lab output of Evaluate is converted against.
  ICCChainPlan(QORGlobals* engine, uint32_t inputSpace, uint32_t outputSpace, const int32_t white[3],
               ICCEngineStep* first);
  // Deletes only what the plan made itself.
  ~ICCChainPlan();
  ICCChainPlan(const ICCChainPlan&) = delete;
  ICCChainPlan& operator=(const ICCChainPlan&) = delete;

  // Three device values through the slots, each step as its kernel computes it; PCS XYZ
  // with 1.0 for the white's Y (a Lab output converted against the plan's white).
  void Evaluate(double out[3], double x0, double x1, double x2);

  // Replaces everything up to curve set 3 channel 0 by one L* curve in S2[0]; the input
  // becomes 'Lab '.
  void CollapseToLStarCurve(QORGlobals* engine);
  // Replaces S2[0] through S4 by a spreading matrix M2 and three curves in S4; the output
  // becomes 'XYZ '.
  void CollapseToXYZCurves(QORGlobals* engine);
  // Makes every decreasing curve increasing, its neighbouring matrix or table absorbing the
  // change, so that the plan computes the same function. 'gen ' where the change would fall
  // on a matrix's offset column or on a copy step.
  void MakeCurvesIncreasing(QORGlobals* engine);

  QORGlobals* Engine() const noexcept { return engine_; }
  uint32_t InputSpace() const noexcept { return inputSpace_; }
  uint32_t OutputSpace() const noexcept { return outputSpace_; }
  const int32_t* White() const noexcept { return white_; }
  const double* WhiteXYZ() const noexcept { return whiteXYZ_; }

  const CurveSet& S1() const noexcept { return s1_; }
  ICCStep3by4Matrix* M1() const noexcept { return m1_; }
  const CurveSet& S2() const noexcept { return s2_; }
  // An ICCStepMDTable or an ICCStep1toNCopy.
  ICCEngineStep* Table() const noexcept { return table_; }
  ICCStepMDTable* MDTable() const noexcept;
  const CurveSet& S3() const noexcept { return s3_; }
  ICCStep3by4Matrix* M2() const noexcept { return m2_; }
  const CurveSet& S4() const noexcept { return s4_; }
  ICCStep3by4Matrix* M3() const noexcept { return m3_; }

 private:
  void Sort(ICCEngineStep* step);
  // Appends a step the plan made to the owned list.
  template <class T>
  T* Own(T* step) noexcept;
  ICCStep3by4Matrix* NewIdentityMatrix();

  QORGlobals* engine_;
  uint32_t inputSpace_;
  uint32_t outputSpace_;
  int32_t white_[3];
  double whiteXYZ_[3];
  CurveSet s1_{};
  ICCStep3by4Matrix* m1_ = nullptr;
  CurveSet s2_{};
  ICCEngineStep* table_ = nullptr;
  CurveSet s3_{};
  ICCStep3by4Matrix* m2_ = nullptr;
  CurveSet s4_{};
  ICCStep3by4Matrix* m3_ = nullptr;
  StepChainPtr owned_;
  StepChainPtr labToXYZ_;
};

// Runs every grid node of a u16 table through steps (null entries skipped) and stores the
// results back in the node; the steps map the table's outputs onto as many channels. 'bPro'
// for more nodes than 2^32 - 1.
void BakeStepsIntoTable(ICCStepMDTable& table, ICCEngineStep* const* steps, uint32_t count);
