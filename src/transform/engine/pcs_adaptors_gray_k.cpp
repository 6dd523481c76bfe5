// The K-only destination chain of gray to CMYK transforms: the lightness of black ink is read
// through transforms from the CMYK profile to the built-in Lab profile.
#include <algorithm>

#include "profile/builtin_profiles.h"
#include "profile/qor_profile.h"
#include "qor/fourcc.h"
#include "qor/packing.h"
#include "runtime/qor_exception.h"
#include "transform/construction.h"
#include "transform/engine/pcs_adaptors.h"
#include "transform/engine/table_1d_makers.h"
#include "transform/engine/table_1d_step.h"
#include "transform/qor_transform.h"

namespace {

// L of pixel i of a 'PLAB' buffer (pad word first).
uint16_t LabL(const uint16_t* plab, uint32_t i) { return plab[4 * i + 1]; }

}  // namespace

StepChainPtr MakeGrayToCMYKKOnlySteps(QORProfile* gray, QORProfile* cmyk, uint32_t intent, uint32_t& pcs,
                                      int32_t white[3], uint16_t& blackL, uint8_t overRange) {
  const ProfileHeaderRecord& g = gray->Header();
  const ProfileHeaderRecord& c = cmyk->Header();
  if (g.colorSpace != FourCC("GRAY") || c.colorSpace != FourCC("CMYK") ||
      (c.pcs != FourCC("Lab ") && c.pcs != FourCC("XYZ ")))
    ThrowQORError(QOR_ERR_BPRO);
  pcs = FourCC("Lab ");
  for (int i = 0; i < 3; ++i) white[i] = c.illuminant[i];
  QORGlobals* engine = cmyk->Engine();

  QORRef<QORProfile> lab(BuiltInLabProfile(engine, 0));
  QORTransformFlags flags = kQORProbeFlags;
  // Solid black ink, no cyan, magenta or yellow (16-bit CMYK holds the complement of the ink).
  {
    QORRef<QORTransform> t(MakeTransformFromProfiles(cmyk, lab.Get(), intent, 0, flags, 0, 0, kQORColorTransform));
    const uint16_t in[4] = {0x8000, 0x8000, 0x8000, 0};
    uint16_t out[4] = {};
    t->ApplyBuffer(in, out, 1, QORPacking_CMYK, QORPacking_PLAB, 0);
    blackL = LabL(out, 0);
  }

  // Lightness of black ink 0 to 255.
  uint16_t lk[256];
  {
    flags.ovrn = overRange;
    QORRef<QORTransform> t(MakeTransformFromProfiles(cmyk, lab.Get(), intent, 0, flags, 0, 0, kQORColorTransform));
    uint8_t in[256 * 4] = {};
    uint16_t out[256 * 4] = {};
    for (uint32_t j = 0; j < 256; ++j) in[4 * j + 3] = static_cast<uint8_t>(j);
    t->ApplyBuffer(in, out, 256, QORPacking_cmyw, QORPacking_PLAB, 0);
    for (uint32_t j = 0; j < 256; ++j) lk[j] = static_cast<uint16_t>(LabL(out, j) * 1.999969482421875);
  }

  StepChainPtr head(new (engine) ICCStep1toNCopy(engine, 4));
  static const uint16_t kNone[2] = {0, 0};
  for (uint32_t ch = 0; ch < 3; ++ch)
    AppendSteps(head, StepChainPtr(MakeSmallTableFromCurve(engine, ch, 2, kNone, overRange != 0, true)));
  StepChainPtr k(MakeSmallTableFromCurve(engine, 3, 256, lk, overRange != 0, true));
  ICCStep1DTable* table = As1DTable(k.get());
  table->Invert();
  for (uint32_t i = 0; i <= table->EndIndex(); ++i) table->SetEntry(i, std::clamp(table->GetEntry(i), 0.0, 1.0));
  AppendSteps(head, std::move(k));
  return head;
}
