/*
 * Turns a profile's device-to-PCS steps into the text of a PostScript colour space array. The
 * entry function gets the chain, PrepareCSAPlan rearranges it until its parts fit the stages, and
 * WriteCSAFromPlan prints the result. CSASlots gives both halves one naming of a plan's parts:
 * Normalised fills it from the first classification, Labelled from the second, made once the chain
 * has been relinked. The slots only point at steps, which the chain owns. Steps that find no stage
 * of their own are baked into the table.
 */
#include "synthesis/csa_writer.h"

#include <cmath>
#include <memory>
#include <vector>

#include "icc/color_spaces.h"
#include "icc/matrix3x4.h"
#include "icc/signatures.h"
#include "profile/qor_profile.h"
#include "runtime/qor_exception.h"
#include "synthesis/postscript_chain.h"
#include "synthesis/postscript_text.h"
#include "transform/engine/chain_plan.h"
#include "transform/engine/matrix_step.h"
#include "transform/engine/output_buffer.h"
#include "transform/engine/pcs_adaptors.h"
#include "transform/engine/table_1d_step.h"
#include "transform/engine/table_steps.h"
#include "transform/engine/table_tags.h"

namespace {

using CurveSet = ICCChainPlan::CurveSet;

// The plan's slots as the CSA stages read them: curves before the table (DecodeDEF(G)), the
// table, curves after it (DecodeABC), the matrix (MatrixABC), curves after it (DecodeLMN).
struct CSASlots {
  CurveSet s2{}, s3{}, s4{};
  ICCEngineStep* table = nullptr;
  ICCStep3by4Matrix* m2 = nullptr;
  ICCStep3by4Matrix* m3 = nullptr;
};

// A plan numbers its parts by position, so one stage can have several names. Without a leading
// matrix the curves before a table are S1; with one they are S2, which is the case Labelled reads.
CSASlots Normalised(const ICCChainPlan& p) {
  CSASlots s;
  if (p.M1() != nullptr) {
    // No stage in front of the table can hold a matrix, and without a table only one matrix stage
    // is free, as MatrixLMN is taken by the final scale.
    if (p.Table() != nullptr || p.M2() != nullptr) ThrowQORError(QOR_ERR_BPRO);
    s.s3 = p.S1(), s.m2 = p.M1(), s.s4 = p.S2();
  } else if (p.Table() == nullptr) {
    s.s3 = p.S1();
  } else {
    s.s2 = p.S1(), s.table = p.Table(), s.s3 = p.S3(), s.m2 = p.M2(), s.s4 = p.S4(), s.m3 = p.M3();
  }
  return s;
}

bool AnyCurve(const CurveSet& set, int n = 3) {
  for (int c = 0; c < n; ++c)
    if (set[c] != nullptr) return true;
  return false;
}

ICCStepMDTable& TableOf(ICCEngineStep* step) {
  ICCStepMDTable* t = StepAs<ICCStepMDTable>(step);
  if (t == nullptr || t->IsFloat()) ThrowQORError(QOR_ERR_BPRO);
  return *t;
}

// The lists may hold nulls for empty slots, and they must give the steps in the order in which
// they follow the table.
void Bake(ICCEngineStep* table, std::vector<ICCEngineStep*> steps) {
  BakeStepsIntoTable(TableOf(table), steps.data(), uint32_t(steps.size()));
}

// The chain in slot order. With a table an identity matrix leads, so that a plan sorts the
// curves in front of the table next to the table, which absorbs their reversal.
std::vector<ICCEngineStep*> ChainOrder(const CSASlots& s, ICCEngineStep* lead) {
  std::vector<ICCEngineStep*> order;
  if (s.table != nullptr) order.push_back(lead);
  for (ICCStep1DTable* c : s.s2) order.push_back(c);
  // Empty slots go in as nulls here too, so the list is a fixed sequence of places and not a list
  // of existing steps.
  order.push_back(s.table);
  for (ICCStep1DTable* c : s.s3) order.push_back(c);
  order.push_back(s.m2);
  for (ICCStep1DTable* c : s.s4) order.push_back(c);
  order.push_back(s.m3);
  return order;
}

// The slots of a plan over a chain in ChainOrder.
CSASlots Labelled(const ICCChainPlan& p) {
  CSASlots s;
  if (p.Table() != nullptr) {
    s.s2 = p.S2(), s.table = p.Table(), s.s3 = p.S3(), s.m2 = p.M2(), s.s4 = p.S4(), s.m3 = p.M3();
  } else {
    s.s3 = p.S1(), s.m2 = p.M1(), s.s4 = p.S2(), s.m3 = p.M2();
  }
  // Without a table m3 is the plan's second matrix, so this refuses it as well. With a table the
  // lead comes first, and curves in front of it would have no slot.
  if (s.m3 != nullptr || (p.Table() != nullptr && AnyCurve(p.S1(), 4))) ThrowQORError(QOR_ERR_BPRO);
  return s;
}

// The plan made ready for the CSA stages; chain becomes the chain the plan reads.
std::unique_ptr<ICCChainPlan> PrepareCSAPlan(QORGlobals* engine, StepChainPtr& chain, uint32_t inputSpace,
                                             uint32_t pcs, const int32_t illuminant[3]) {
  // The slots outlive the first plan because they point at the chain's steps. That plan is dropped
  // before the chain is changed.
  CSASlots s;
  {
    ICCChainPlan classified(engine, inputSpace, pcs, illuminant, chain.get());
    s = Normalised(classified);
  }
  static constexpr double kIdentity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  StepChainPtr lead(new (engine) ICCStep3by4Matrix(engine, kIdentity, false));
  uint32_t output = pcs;
  std::vector<StepChainPtr> made;  // new tables until they join the chain
  // The curves that came first move in front of the new identity table, which leaves the places
  // behind it free for whatever is baked next.
  const auto newTable = [&](uint32_t out) {
    made.emplace_back(MakeIdentity3DTableStep(engine, 33, inputSpace, out));
    s.table = made.back().get();
    s.s2 = s.s3;
    s.s3 = {};
  };
  const bool gray = ColorSpaceChannels(inputSpace) == 1;
  const ICCStepMDTable* md = StepAs<ICCStepMDTable>(s.table);
  // Two nodes per input hold only what is linear along each input, so such a table cannot take up
  // curves or the Lab conversion without losing their shape.
  const bool twoPoint = md != nullptr && md->Parameters().gridPoints[0] == 2;
  if (gray) {
    // Collapsed below, with the curves in front of the table sampled along.
  } else if (pcs == kSpaceXYZ && s.table != nullptr && !twoPoint) {
    // The whole tail and the XYZ-to-Lab steps go into the table, whose output is Lab from here on.
    // The slots are then cleared so that the tail is not applied twice, and `output` changes for
    // the second classification. `lab` must live until Bake returns, since the list borrows its
    // steps.
    StepChainPtr lab = MakeXYZToLabSteps(engine, illuminant, 0);
    std::vector<ICCEngineStep*> steps = {s.s3[0], s.s3[1], s.s3[2], s.m2, s.s4[0], s.s4[1], s.s4[2], s.m3};
    for (ICCEngineStep* step = lab.get(); step != nullptr; step = step->Next()) steps.push_back(step);
    Bake(s.table, steps);
    s.s3 = {}, s.s4 = {}, s.m2 = nullptr, s.m3 = nullptr;
    output = kSpaceLab;
  } else if (s.m3 != nullptr) {
    if (s.table == nullptr) newTable(output);
    Bake(s.table, {s.s3[0], s.s3[1], s.s3[2], s.m2, s.s4[0], s.s4[1], s.s4[2], s.m3});
    s.s3 = {}, s.s4 = {}, s.m2 = nullptr, s.m3 = nullptr;
  } else if (pcs == kSpaceLab && AnyCurve(s.s4)) {
    // For Lab, DecodeLMN is needed for the Lab-to-XYZ arithmetic, so curves behind the matrix
    // cannot stay there. Baking the first curves and the matrix into the table lets the last
    // curves move up to DecodeABC.
    if (s.table == nullptr) {
      newTable(kSpaceLab);
    } else if (twoPoint) {
      made.emplace_back(ResampleMDTableStep(engine, *md, 33));
      s.table = made.back().get();
    }
    Bake(s.table, {s.s3[0], s.s3[1], s.s3[2], s.m2});
    s.s3 = s.s4, s.s4 = {}, s.m2 = nullptr;
  }
  const bool collapse = gray && (s.table != nullptr || pcs == kSpaceLab);
  if (collapse && s.table == nullptr) {
    // The collapse samples from the curves behind a leading matrix on.
    s.s2 = s.s3, s.s3 = {};
  }
  std::vector<ICCEngineStep*> order = ChainOrder(s, lead.get());
  if (collapse && s.table == nullptr) order.insert(order.begin(), lead.get());
  // From here the order list refers to the tables by plain pointers and the relinked chain takes
  // them over; keeping them in `made` would delete them twice. The lead is let go in the same way,
  // but it joins the chain only if the order contains it, hence the search below.
  for (StepChainPtr& m : made) m.release();  // joined to the chain here
  ICCEngineStep* leadStep = lead.release();
  chain = RelinkSteps(std::move(chain), order);
  bool leadUsed = false;
  for (ICCEngineStep* step : order) leadUsed |= step == leadStep;
  if (!leadUsed) delete leadStep;

  // Classified again because the chain and perhaps its output space have changed.
  auto plan = std::make_unique<ICCChainPlan>(engine, inputSpace, output, illuminant, chain.get());
  if (collapse) {
    if (plan->M3() != nullptr) ThrowQORError(QOR_ERR_BPRO);
    plan->CollapseToXYZCurves(engine);
  }
  plan->MakeCurvesIncreasing(engine);
  return plan;
}

// The offset column of a matrix, tiny entries as 0.
void Offsets(const double m[12], double p[3]) noexcept {
  // PostScript matrices have nine entries and no offsets, so the fourth column goes into the
  // decode procedures that follow the matrix.
  for (int r = 0; r < 3; ++r) p[r] = std::fabs(m[4 * r + 3]) < 0.000001 ? 0 : m[4 * r + 3];
}

// Each component becomes L*-like by 100 / 0.625, that is times 160, and then goes through the
// inverse Lab function. An input of 0.625 gives 100, then (116 / 116)³ = 1, then the white. At 8,
// reached from 0.05, both branches give 216 / 24389, so the curve has no jump.
void WriteLabDecodeLMN(QOROutputBuffer& out, const double p[3], const double white[3]) {
  out.Append("dup /RangeLMN [");
  for (int c = 0; c < 3; ++c) {
    if (c > 0) out.Append(" ", 1);
    // The range has to hold the values before the offset is added: for p = -0.2 it is 0 to 1.2, so
    // that the sum can still reach 1.
    WritePostScriptNumber(out, std::fmin(0.0, -p[c]));
    out.Append(" ", 1);
    WritePostScriptNumber(out, std::fmax(1.0, 1 - p[c]));
  }
  out.Append("] put\n");
  out.Append("dup /DecodeLMN [\n");
  for (int c = 0; c < 3; ++c) {
    out.Append("{", 1);
    if (p[c] != 0) {
      WritePostScriptNumber(out, p[c]);
      out.Append(" add ");
    }
    out.Append("100 mul ");
    WritePostScriptNumber(out, 0.625);
    out.Append(" div\n");
    out.Append("dup 8 le {27 24389 div mul}\n");
    out.Append("{16 add 116 div dup dup mul mul} ifelse\n");
    WritePostScriptNumber(out, white[c] * kPostScriptXYZScale);
    out.Append(" mul} bind\n");
  }
  out.Append("] put\n");
}

void WriteCSAFromPlan(ICCChainPlan& plan, QORProfile* profile, uint32_t intent, uint16_t black,
                      QOROutputBuffer& out) {
  const uint32_t n = ColorSpaceChannels(plan.InputSpace());
  CSASlots s;
  // Labelled would refuse this plan, because it takes a second matrix for one without a stage.
  if (n == 1 && plan.Table() == nullptr && plan.M2() != nullptr && plan.M1() != nullptr) {
    // A collapsed gray plan: the leading identity, then the spreading matrix and its curves.
    s.m2 = plan.M2(), s.s4 = plan.S4();
  } else {
    s = Labelled(plan);
  }
  const bool table = s.table != nullptr;
  if (n == 1) {
    out.Append("[/CIEBasedA 20 dict\n");
  } else if (!table) {
    out.Append("[/CIEBasedABC 20 dict\n");
  } else if (n == 3) {
    // The interpreter decides when it runs the text: if it does not know the family, the first
    // procedure gives the device space, otherwise the second gives the array. The closing "ifelse"
    // is written at the very end.
    out.Append("/CIEBasedDEF /ColorSpaceFamily resourcestatus\n{pop pop false} {true} ifelse\n"
               "{[/DeviceRGB]}\n{[/CIEBasedDEF 20 dict\n");
  } else {
    out.Append("/CIEBasedDEFG /ColorSpaceFamily resourcestatus\n{pop pop false} {true} ifelse\n"
               "{[/DeviceCMYK]}\n{[/CIEBasedDEFG 20 dict\n");
  }
  WritePostScriptDictEntries(out, profile, intent);

  double o[4] = {0, 0, 0, 0}, sc[4] = {1, 1, 1, 1};
  if (n > 1 && plan.InputSpace() == kSpaceLab) {
    // These bring Lab input to 0..1: L* 50 becomes 0.5, and a* 0 becomes 128 / 256 = 0.5.
    o[1] = o[2] = 128;
    sc[0] = 0.01, sc[1] = sc[2] = 1 / 256.0;
  } else if (n > 1 && plan.InputSpace() == kSpaceXYZ) {
    sc[0] = sc[1] = sc[2] = kPostScriptXYZScale;
  }
  double p[3] = {0, 0, 0};
  const bool labOutput = plan.OutputSpace() == kSpaceLab;
  if (n == 1) {
    WritePostScriptDecode(out, "A", o, sc, s.s3.data());
    if (s.m2 != nullptr) {
      WritePostScriptMatrix(out, "A", s.m2->Matrix());
      Offsets(s.m2->Matrix(), p);
    }
    WritePostScriptDecode(out, "LMN", p, nullptr, s.s4.data());
  } else {
    if (table) {
      WritePostScriptDecode(out, n == 3 ? "DEF" : "DEFG", o, sc, s.s2.data());
      out.Append("dup /Table [");
      WritePostScriptTable(out, TableOf(s.table));
      out.Append("] put\n");
      // The input's offsets and scales were used up in front of the table; its outputs need none.
      for (int c = 0; c < 4; ++c) o[c] = 0, sc[c] = 1;
    }
    WritePostScriptDecode(out, "ABC", o, sc, s.s3.data());
    if (!labOutput) {
      if (s.m2 != nullptr) {
        WritePostScriptMatrix(out, "ABC", s.m2->Matrix());
        Offsets(s.m2->Matrix(), p);
        WritePostScriptDecode(out, "LMN", p, nullptr, s.s4.data());
      }
    } else {
      double k[12];
      PostScriptLabMatrix(k);
      InvertMatrix3x4(k);
      // The profile's matrix and the step from Lab to the scaled f-values share MatrixABC, so they
      // are multiplied into one.
      if (s.m2 != nullptr) MultiplyMatrix3x4(k, k, s.m2->Matrix());
      WritePostScriptMatrix(out, "ABC", k);
      Offsets(k, p);
      WriteLabDecodeLMN(out, p, plan.WhiteXYZ());
    }
  }

  const int32_t* I = plan.White();
  if (intent == 3) {
    int32_t media[3];
    profile->MediaWhitePoint(media);
    double d[3];
    for (int c = 0; c < 3; ++c) {
      // The illuminant is the divisor. A medium equal to it gives the same factors as the other
      // intents.
      if (I[c] == 0) ThrowQORError(QOR_ERR_BPRO);
      d[c] = 1.999969482421875 * media[c] / I[c];
    }
    WritePostScriptMatrixLMN(out, d[0], d[1], d[2]);
  } else {
    WritePostScriptMatrixLMN(out, 1.999969482421875, 1.999969482421875, 1.999969482421875);
  }
  WriteBlackAndWhitePoints(out, black, plan.WhiteXYZ(), "] put]\n");
  if (n > 1 && table) out.Append("} ifelse\n");
}

}  // namespace

void WriteCSAPostScript(QORProfile* profile, uint32_t intent, QOROutputBuffer& out) {
  // The intent is taken from the chain from here on, so black point, plan and text agree on it.
  // `c` is declared before the plan and so outlives it, which matters as the plan reads the steps
  // of c.chain.
  PostScriptChain c = MakePostScriptChain(profile, 0, intent);
  const uint16_t black = profile->SourceBlackPoint(c.intent, 0, 0);
  std::unique_ptr<ICCChainPlan> plan =
      PrepareCSAPlan(profile->Engine(), c.chain, profile->Header().colorSpace, c.pcs, c.illuminant);
  WriteCSAFromPlan(*plan, profile, c.intent, black, out);
}
