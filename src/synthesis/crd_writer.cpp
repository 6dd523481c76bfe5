/*
 * Writes a profile's PCS-to-device chain as a PostScript colour rendering dictionary. The chain is
 * first rearranged to fit the dictionary's fixed order: EncodeLMN, MatrixABC, EncodeABC,
 * RenderTable. The writer then emits the plan's slots in that order, each entry put into the
 * dictionary that stays on the operand stack. A chain that still needs a second matrix cannot be
 * expressed and ends in 'bPro'.
 */
#include "synthesis/crd_writer.h"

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
#include "transform/engine/table_1d_step.h"
#include "transform/engine/table_steps.h"

namespace {

using CurveSet = ICCChainPlan::CurveSet;

constexpr double kIdentity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
constexpr double kBradford[12] = {0.8951, 0.2664, -0.1614, 0, -0.7502, 1.7135, 0.0367, 0, 0.0389, -0.0685, 1.0296, 0};

bool AnyCurve(const CurveSet& set) {
  for (int c = 0; c < 3; ++c)
    if (set[c] != nullptr) return true;
  return false;
}

// A 33-point table from Lab: the identity on its first three outputs, 0 on the others, so
// that a table with more outputs can be baked into it.
std::unique_ptr<ICCStepMDTable> IdentityInputTable(QORGlobals* engine, uint32_t outputSpace, uint32_t outputs) {
  constexpr uint32_t n = 33;
  std::unique_ptr<ICCStepMDTable> t(new (engine) ICCStepMDTable(engine, false));
  CLUTParameterBlock& b = t->Parameters();
  b.inputSpace = kSpaceLab;
  b.outputSpace = outputSpace;
  b.inputs = 3;
  b.outputs = outputs;
  for (uint32_t i = 0; i < 3; ++i) b.gridPoints[i] = n;
  t->AllocateTable();
  uint16_t* e = t->Entries16();
  // Rounded to the nearest 16-bit value: node 16 of 0 to 32 gives 32768 and node 32 gives 65535.
  auto node = [](uint32_t i) { return static_cast<uint16_t>((uint64_t(i) * 65535 + n / 2) / (n - 1)); };
  for (uint32_t i = 0; i < n; ++i)
    for (uint32_t j = 0; j < n; ++j)
      for (uint32_t l = 0; l < n; ++l) {
        // The last input varies fastest, and the entries are written in one run without an index.
        const uint16_t v[3] = {node(i), node(j), node(l)};
        for (uint32_t c = 0; c < outputs; ++c) *e++ = c < 3 ? v[c] : 0;
      }
  return t;
}

// The plan made ready for the CRD stages; chain becomes the chain the plan reads.
std::unique_ptr<ICCChainPlan> PrepareCRDPlan(QORGlobals* engine, StepChainPtr& chain, uint32_t pcs,
                                             uint32_t outputSpace, const int32_t illuminant[3]) {
  auto plan = std::make_unique<ICCChainPlan>(engine, pcs, outputSpace, illuminant, chain.get());
  if (plan->M2() != nullptr) ThrowQORError(QOR_ERR_BPRO);
  // A single output channel needs no table: the plan is reduced to a curve over L*, and the chain
  // is not relinked.
  if (ColorSpaceChannels(outputSpace) == 1) {
    plan->CollapseToLStarCurve(engine);
    plan->MakeCurvesIncreasing(engine);
    return plan;
  }
  CurveSet s1{}, s2{}, s3 = plan->S3();
  ICCStep3by4Matrix* m1 = plan->M1();
  ICCEngineStep* table = plan->Table();
  // Without a first matrix the curves in front of the table sit in the plan's first set. They move
  // to the second, which becomes EncodeABC.
  if (m1 != nullptr)
    s1 = plan->S1(), s2 = plan->S2();
  else
    s2 = plan->S1();
  std::unique_ptr<ICCStepMDTable> made;
  // For Lab input, EncodeLMN is taken up by the XYZ to Lab formula, so curves in front of the
  // matrix have no entry of their own. They move to EncodeABC, and the matrix, the second curves
  // and the old table are baked into one new table behind them.
  if (pcs == kSpaceLab && AnyCurve(s1)) {
    const ICCStepMDTable* old = StepAs<ICCStepMDTable>(table);
    // Without a multidimensional table to bake in, the new table has three outputs.
    made = IdentityInputTable(engine, outputSpace, old != nullptr ? old->Parameters().outputs : 3);
    ICCEngineStep* steps[5] = {m1, s2[0], s2[1], s2[2], table};
    BakeStepsIntoTable(*made, steps, 5);
    table = made.get();
    m1 = nullptr;
    s2 = s1, s1 = {};
  }
  // Without a first matrix an identity one leads, so that the curves sort in front of the
  // table and the dictionary's MatrixABC has something to hold.
  StepChainPtr lead;
  if (m1 == nullptr) {
    lead.reset(new (engine) ICCStep3by4Matrix(engine, kIdentity, false));
    m1 = static_cast<ICCStep3by4Matrix*>(lead.get());
  }
  std::vector<ICCEngineStep*> order(s1.begin(), s1.end());
  order.push_back(m1);
  order.insert(order.end(), s2.begin(), s2.end());
  order.push_back(table);
  order.insert(order.end(), s3.begin(), s3.end());
  // The old plan goes before its steps are relinked. The new steps are released only once the list
  // is complete, so a failure while it grows still frees them; from then on the chain owns them.
  plan.reset();
  lead.release();
  made.release();
  chain = RelinkSteps(std::move(chain), order);
  plan = std::make_unique<ICCChainPlan>(engine, pcs, outputSpace, illuminant, chain.get());
  plan->MakeCurvesIncreasing(engine);
  // Sorting the relinked chain is a new classification, so the second matrix is tested again.
  if (plan->M2() != nullptr) ThrowQORError(QOR_ERR_BPRO);
  return plan;
}

void WriteLabEncodeLMN(QOROutputBuffer& out, const double v[3], const double white[3]) {
  WritePostScriptEncodeRange(out, "LMN", v);
  out.Append("dup /EncodeLMN [\n");
  for (int c = 0; c < 3; ++c) {
    out.Append("{", 1);
    WritePostScriptNumber(out, white[c] * kPostScriptXYZScale);
    out.Append(" div\n");
    // This is L* / 100 of the component over its white. Both branches give 0.08 at the joint
    // 216/24389, so the curve has no step there, and the white itself gives 1 before the scaling.
    out.Append("dup 216 24389 div le {24389 2700 div mul}\n");
    out.Append("{1 3 div exp 116 mul 16 sub 100 div} ifelse\n");
    WritePostScriptNumber(out, 0.625);
    out.Append(" mul");
    if (v[c] != 0) {
      out.Append(" ", 1);
      WritePostScriptNumber(out, v[c]);
      out.Append(" add");
    }
    out.Append("} bind\n");
  }
  out.Append("] put\n");
}

void WriteTransformPQR(QOROutputBuffer& out, uint32_t intent) {
  out.Append("dup /TransformPQR [\n");
  for (uint32_t c = 3; c <= 5; ++c) {
    // Intent 3 gives v * Wd / Ws and drops both blacks. The others give Bd + (v - Bs) / (Ws - Bs)
    // * (Wd - Bd), taking black to black and white to white. With Bs = 0, Ws = 1, Bd = 0.1 and Wd
    // = 0.9, v = 0.25 becomes 0.225 or 0.3.
    if (intent == 3) {
      out.Append("{exch pop exch ");
      WritePostScriptInteger(out, c);
      out.Append(" get mul exch pop exch ");
      WritePostScriptInteger(out, c);
      out.Append(" get div} bind\n");
    } else {
      out.Append("{4 -1 roll ");
      WritePostScriptInteger(out, c);
      out.Append(" get dup 3 1 roll sub 5 -1 roll ");
      WritePostScriptInteger(out, c);
      out.Append(" get 3 -1 roll sub div\n3 -1 roll ");
      WritePostScriptInteger(out, c);
      out.Append(" get 3 -1 roll ");
      WritePostScriptInteger(out, c);
      out.Append(" get dup 4 1 roll sub mul add} bind\n");
    }
  }
  out.Append("] put\n");
}

void WriteCRDFromPlan(ICCChainPlan& plan, QORProfile* profile, uint32_t intent, uint16_t black,
                      QOROutputBuffer& out) {
  const uint32_t m = ColorSpaceChannels(plan.OutputSpace());
  out.Append("20 dict\ndup /ColorRenderingType 1 put\n");
  WritePostScriptDictEntries(out, profile, intent);

  const int32_t* I = plan.White();
  double s[3] = {kPostScriptXYZScale, kPostScriptXYZScale, kPostScriptXYZScale};
  if (intent == 3) {
    int32_t media[3];
    profile->MediaWhitePoint(media);
    for (int c = 0; c < 3; ++c) {
      if (media[c] == 0) ThrowQORError(QOR_ERR_BPRO);
      // Scaling by illuminant over media white takes the medium's own white to the illuminant; a
      // component of 0 has no such factor.
      s[c] = kPostScriptXYZScale * I[c] / media[c];
    }
  }
  WritePostScriptMatrixLMN(out, s[0], s[1], s[2]);

  // Without a first matrix the curves in front of the table may sit in either set.
  ICCStep3by4Matrix* m1 = plan.M1();
  const CurveSet& encodeABC = m1 == nullptr && AnyCurve(plan.S1()) ? plan.S1() : plan.S2();
  double v[3];
  if (plan.InputSpace() == kSpaceXYZ) {
    if (m1 != nullptr) {
      // MatrixABC holds nine numbers and no offset, so the offset is added before the matrix,
      // taken through its inverse. For a scale of 2 and an offset of 0.1, v is 0.05: 2 * (x +
      // 0.05) = 2x + 0.1.
      InverseMatrixOffset(m1->Matrix(), v);
      WritePostScriptEncode(out, "LMN", plan.S1().data(), v);
      WritePostScriptMatrix(out, "ABC", m1->Matrix());
    }
  } else {
    double g[12];
    PostScriptLabMatrix(g);
    // The Lab matrix and the chain's first matrix share the one MatrixABC entry, so v is computed
    // from their product.
    if (m1 != nullptr) MultiplyMatrix3x4(g, m1->Matrix(), g);
    InverseMatrixOffset(g, v);
    WriteLabEncodeLMN(out, v, plan.WhiteXYZ());
    WritePostScriptMatrix(out, "ABC", g);
  }
  WritePostScriptEncode(out, "ABC", encodeABC.data(), nullptr);

  if (const ICCStepMDTable* table = plan.MDTable()) {
    out.Append("dup /RenderTable [");
    WritePostScriptTable(out, *table);
    out.Append(" ", 1);
    WritePostScriptInteger(out, m);
    out.Append("\n", 1);
    const CurveSet& s3 = plan.S3();
    for (uint32_t j = 0; j < m; ++j) {
      const ICCStep1DTable* t = j < 4 ? s3[j] : nullptr;
      // A curve equal to the previous channel's is not written out again; dup repeats the
      // procedure already on the stack. A channel without a curve gets an empty procedure, which
      // passes its value on unchanged.
      if (j > 0 && t != nullptr && t->Equals(s3[j - 1])) {
        out.Append("dup\n");
        continue;
      }
      out.Append("{", 1);
      if (t != nullptr) t->WritePostScript(out);
      out.Append("} bind\n");
    }
    out.Append("] put\n");
  } else if (plan.Table() != nullptr) {
    ThrowQORError(QOR_ERR_BPRO);  // a copy step has no render table
  }
  WriteBlackAndWhitePoints(out, black, plan.WhiteXYZ(), "] put\n");
  WritePostScriptMatrix(out, "PQR", kBradford);
  out.Append("dup /RangePQR [-0.3227950745 2.3229645538 -1.5003771057 3.5003465881 -0.1369979095 2.136967392] put\n");
  WriteTransformPQR(out, intent);
}

}  // namespace

void WriteCRDPostScript(QORProfile* profile, uint32_t intent, QOROutputBuffer& out) {
  PostScriptChain c = MakePostScriptChain(profile, 1, intent);
  const uint16_t black = profile->DestinationBlackPoint(c.intent, 0, 0);
  // The plan is declared after c, so it is destroyed before the chain it reads. From here on
  // c.intent is used in place of the requested intent, so that black point, matrices and chain
  // agree.
  std::unique_ptr<ICCChainPlan> plan =
      PrepareCRDPlan(profile->Engine(), c.chain, c.pcs, profile->Header().colorSpace, c.illuminant);
  WriteCRDFromPlan(*plan, profile, c.intent, black, out);
}
