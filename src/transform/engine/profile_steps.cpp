/*
 * Builds the step chain of one profile and picks the tag it is built from. SelectTransformTag
 * walks a short preference list and returns the first tag the profile can use. MakeProfileSteps
 * checks the header, asks for that tag and hands over to a table, multi-process, matrix/TRC or
 * gray builder according to the tag's name. EngineProfileFingerprint goes through the same
 * selection, so with equal arguments its checksum follows the tag the chain is built from. A
 * profile that fits no path ends in an exception, not in an empty chain.
 */
#include "transform/engine/profile_steps.h"

#include <memory>

#include "icc/color_spaces.h"
#include "icc/matrix3x4.h"
#include "icc/signatures.h"
#include "profile/qor_profile.h"
#include "qor/fourcc.h"
#include "runtime/qor_exception.h"
#include "transform/engine/curve_tags.h"
#include "transform/engine/engine_transform.h"
#include "transform/engine/matrix_step.h"
#include "transform/engine/mpe_elements.h"
#include "transform/engine/table_1d_step.h"
#include "transform/engine/table_tags.h"

namespace {

// The matrix/TRC model is named by its red colorant tag.
constexpr uint32_t kMatrixTRC = kTagRedColorant;

// Offset 0 stands for a missing tag.
bool HasTag(QORProfile* p, uint32_t sig) { return p->TagOffset(sig) != 0; }

// Matrix/TRC needs an XYZ connection space, one of five three-channel device spaces and the
// complete set of tags, so a profile lacking one curve falls through to the next candidate.
bool UsesMatrixTRC(QORProfile* p) {
  const ProfileHeaderRecord& h = p->Header();
  if (h.pcs != FourCC("XYZ ")) return false;
  switch (h.colorSpace) {
    case FourCC("RGB "):
    case FourCC("Lab "):
    case FourCC("XYZ "):
    case FourCC("YCbr"):
    case FourCC("3CLR"): break;
    default: return false;
  }
  for (const char* s : {"rXYZ", "gXYZ", "bXYZ", "rTRC", "gTRC", "bTRC"})
    if (!HasTag(p, QOR_FOURCC(s[0], s[1], s[2], s[3]))) return false;
  return true;
}

// One candidate of the preference lists: a tag, matrix/TRC, or gray TRC.
struct Candidate {
  uint32_t tag;  // kMatrixTRC for matrix/TRC
  bool floatOnly;
};

// The device-to-PCS side reads 'A2B'/'D2B', the other side 'B2A'/'B2D'; n is the digit.
uint32_t TableTag(bool toPCS, bool isFloat, uint32_t n) {
  // The '0' in the base is a placeholder that n replaces, so n must be a single digit: toPCS,
  // float and 3 give 'D2B3'.
  const char* base = toPCS ? (isFloat ? "D2B0" : "A2B0") : (isFloat ? "B2D0" : "B2A0");
  return QOR_FOURCC(base[0], base[1], base[2], static_cast<char>('0' + n));
}

// Side flags of a class in a direction: bit 0 output side (the tag reads the PCS), bit 1
// input side (it writes the PCS). 'bPro' for a class or direction the engine does not take.
void SideFlags(uint32_t deviceClass, uint32_t direction, uint8_t& outputSide, uint8_t& inputSide) {
  switch (deviceClass) {
    case FourCC("scnr"):
    case FourCC("mntr"):
    case FourCC("prtr"):
    case FourCC("spac"):
      if (direction == kProfileDeviceToPCS) {
        outputSide = 0, inputSide = 1;
        return;
      }
      if (direction == kProfilePCSToDevice) {
        outputSide = 1, inputSide = 0;
        return;
      }
      // A known class in a direction it does not serve, such as a monitor profile used as a link,
      // leaves the switch here and reaches the throw.
      break;
    case FourCC("link"):
      if (direction == kProfileDeviceLink) {
        outputSide = 0, inputSide = 0;
        return;
      }
      break;
    case FourCC("abst"):
      if (direction == kProfileAbstract) {
        outputSide = 1, inputSide = 1;
        return;
      }
      break;
    default: break;
  }
  ThrowQORError(QOR_ERR_BPRO);
}

// Callers use As1DTable on the result and invert it without a null check, so the chain has to
// start with a per-channel table.
StepChainPtr CurveFromTag(QORProfile* p, uint32_t sig, uint32_t channel, bool overRange) {
  uint32_t bytes = p->TagSize(sig);
  return StepChainPtr(MakeCurveTagStep(p, p->TagOffset(sig), bytes, channel, overRange, true));
}

// m holds three rows of four: entry 4·r + c weighs input c in output r, and entries 3, 7 and 11
// are the offsets.
StepChainPtr MatrixStep(QORGlobals* engine, const double m[12], bool unclamped) {
  return StepChainPtr(new (engine) ICCStep3by4Matrix(engine, m, unclamped));
}

// Towards the PCS the curves come first and the matrix second. The other direction undoes them in
// reverse: inverted matrix, then inverted curves.
StepChainPtr MatrixTRCSteps(QORProfile* p, uint32_t direction, const int32_t illuminant[3], bool overRange) {
  QORGlobals* engine = p->Engine();
  int32_t colorant[3][3];
  const uint32_t xyzTags[3] = {FourCC("rXYZ"), FourCC("gXYZ"), FourCC("bXYZ")};
  for (int c = 0; c < 3; ++c)
    if (!p->ReadXYZTag(xyzTags[c], colorant[c])) ThrowQORError(QOR_ERR_BPRO);
  double m[12] = {};
  // Each colorant becomes a column, so the Y of green lands in m[5], and the offsets stay 0. An
  // s15Fixed16 value of 65536 (1.0) becomes 65536/131070, about 0.50001.
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) m[4 * r + c] = colorant[c][r] * kS15ToWorkingXYZ;
  // Fitting comes before the directions part, so the inverse below is taken from the same fitted
  // matrix as the forward chain uses.
  FitMatrixToWhite(m, illuminant[0] * kS15ToWorkingXYZ, illuminant[1] * kS15ToWorkingXYZ,
                   illuminant[2] * kS15ToWorkingXYZ, 0.02);

  const uint32_t trcTags[3] = {FourCC("rTRC"), FourCC("gTRC"), FourCC("bTRC")};
  StepChainPtr head;
  if (direction == kProfileDeviceToPCS) {
    for (uint32_t c = 0; c < 3; ++c) AppendSteps(head, CurveFromTag(p, trcTags[c], c, overRange));
    AppendSteps(head, MatrixStep(engine, m, overRange));
    return head;
  }
  // Linearly dependent colorants, for example two equal ones, have no inverse and end in 'bPro'.
  if (!InvertMatrix3x4(m)) ThrowQORError(QOR_ERR_BPRO);
  head = MatrixStep(engine, m, overRange);
  for (uint32_t c = 0; c < 3; ++c) {
    StepChainPtr curve = CurveFromTag(p, trcTags[c], c, overRange);
    As1DTable(curve.get())->Invert();
    AppendSteps(head, std::move(curve));
  }
  return head;
}

// Towards the PCS the curve works on channel 0 and the matrix then spreads that value over three
// channels. Backwards the matrix first gathers one lightness value into channel 0 for the inverted
// curve.
StepChainPtr GraySteps(QORProfile* p, uint32_t direction, uint32_t pcs, const int32_t illuminant[3],
                       bool overRange) {
  QORGlobals* engine = p->Engine();
  StepChainPtr curve = CurveFromTag(p, FourCC("kTRC"), 0, overRange);
  double m[12] = {};
  const bool xyz = pcs == FourCC("XYZ ");
  if (direction == kProfileDeviceToPCS) {
    if (xyz) {
      for (int r = 0; r < 3; ++r) m[4 * r] = illuminant[r] * kS15ToWorkingXYZ;
    } else {
      // L takes the gray value as it is. The 0.5 entries are offsets of the second and third rows,
      // which is a* = b* = 0 in the working encoding.
      m[0] = 1.0;
      m[7] = 0.5;
      m[11] = 0.5;
    }
    AppendSteps(curve, MatrixStep(engine, m, overRange));
    return curve;
  }
  As1DTable(curve.get())->Invert();
  // Gray is read from Y alone and scaled so that the illuminant's Y gives 1: with Y = 65536 the
  // factor is 131070/65536, about 1.99997.
  if (xyz) {
    // A zero illuminant Y leaves the matrix zero: every gray becomes 0.
    if (illuminant[1] != 0) m[1] = 1.0 / (illuminant[1] * kS15ToWorkingXYZ);
  } else {
    // Gray is L alone; a* and b* are dropped.
    m[0] = 1.0;
  }
  StepChainPtr head = MatrixStep(engine, m, overRange);
  AppendSteps(head, std::move(curve));
  return head;
}

}  // namespace

uint32_t SelectTransformTag(QORProfile* profile, uint32_t direction, uint32_t intent, uint8_t fppf) {
  const ProfileHeaderRecord& h = profile->Header();
  // Six is the exact need of the device directions: with first = 0 both other digits are added at
  // the end, otherwise digit 0 comes early and one is left. One more candidate needs a larger
  // array.
  Candidate list[6];
  uint32_t count = 0;
  auto add = [&](uint32_t tag, bool floatOnly = false) { list[count++] = {tag, floatOnly}; };
  const uint32_t kGray = FourCC("kTRC");
  if (direction == kProfileDeviceLink || direction == kProfileAbstract) {
    add(FourCC("D2B0"), true);
    add(FourCC("A2B0"));
  } else {
    const bool toPCS = direction == kProfileDeviceToPCS;
    const uint32_t i = intent > 3 ? 3 : intent;
    // Absolute colorimetric reads the relative table; only the float tags have its own.
    const uint32_t first = i == 3 ? 1 : i;
    // Intent 3 towards the PCS gives D2B3, A2B1, A2B0, matrix/TRC, gray TRC, A2B2.
    add(TableTag(toPCS, true, i), true);
    add(TableTag(toPCS, false, first));
    if (first != 0) add(TableTag(toPCS, false, 0));
    add(kMatrixTRC);
    add(kGray);
    // Tables of the other intents are a last resort, tried after matrix/TRC and gray.
    for (uint32_t k = 1; k <= 2; ++k)
      if (k != first) add(TableTag(toPCS, false, k));
  }
  for (uint32_t k = 0; k < count; ++k) {
    const Candidate& c = list[k];
    if (c.floatOnly && !fppf) continue;
    if (c.tag == kMatrixTRC) {
      if (UsesMatrixTRC(profile)) return kMatrixTRC;
    } else if (c.tag == kGray) {
      // A kTRC tag counts only in a gray profile; elsewhere the search goes on.
      if (h.colorSpace == FourCC("GRAY") && HasTag(profile, kGray)) return kGray;
    } else if (HasTag(profile, c.tag)) {
      return c.tag;
    }
  }
  ThrowQORError(QOR_ERR_BPRO);
}

StepChainPtr MakeProfileSteps(QORProfile* profile, uint32_t direction, uint32_t intent, uint32_t& pcs,
                              int32_t illuminant[3], uint8_t kprs, uint8_t overRange, uint8_t fppf,
                              uint16_t blackL) {
  const ProfileHeaderRecord& h = profile->Header();
  // The top byte is the major version, so 0x04200000 gives 4. Versions 0 and 2 to 4 pass.
  const uint32_t major = h.version >> 24;
  if (major != 0 && (major < 2 || major > 4)) ThrowQORError(QOR_ERR_UPRO);

  uint8_t outputSide = 0, inputSide = 0;
  SideFlags(h.deviceClass, direction, outputSide, inputSide);

  const bool isLink = h.deviceClass == FourCC("link");
  const bool isAbstract = h.deviceClass == FourCC("abst");
  if (!IsValidProfileSpace(h.colorSpace, isAbstract)) ThrowQORError(QOR_ERR_BPRO);
  pcs = h.pcs;
  if (!IsValidProfileSpace(h.pcs, !isLink)) ThrowQORError(QOR_ERR_BPRO);
  for (int k = 0; k < 3; ++k) illuminant[k] = h.illuminant[k];

  const uint32_t tag = SelectTransformTag(profile, direction, intent, fppf);
  // 'A2B1' splits into family 'A2B' and digit 1. A last character below '0' wraps to a huge
  // unsigned value, so it fails the upper-bound tests below.
  const uint32_t digit = (tag & 0xFF) - '0';
  const uint32_t family = tag & 0xFFFFFF00u;
  StepChainPtr chain;
  // Links and abstract profiles come here too, since their list holds D2B0 and A2B0.
  if (family == (FourCC("A2B0") & 0xFFFFFF00u) && digit <= 2) {
    chain = MakeLutTagSteps(profile, profile->TagOffset(tag), profile->TagSize(tag), h.colorSpace, h.pcs,
                            illuminant, outputSide, inputSide, kprs, overRange, blackL);
  } else if (family == (FourCC("B2A0") & 0xFFFFFF00u) && digit <= 2) {
    // B2Ax tags read the connection space, so the two spaces change places against the A2Bx call.
    chain = MakeLutTagSteps(profile, profile->TagOffset(tag), profile->TagSize(tag), h.pcs, h.colorSpace,
                            illuminant, outputSide, inputSide, 0, overRange, 0);
  } else if (family == (FourCC("D2B0") & 0xFFFFFF00u) && digit <= 3) {
    chain = MakeMPETagSteps(profile, profile->TagOffset(tag), profile->TagSize(tag), h.colorSpace, h.pcs,
                            outputSide, inputSide);
  } else if (family == (FourCC("B2D0") & 0xFFFFFF00u) && digit <= 3) {
    chain = MakeMPETagSteps(profile, profile->TagOffset(tag), profile->TagSize(tag), h.pcs, h.colorSpace,
                            outputSide, inputSide);
  } else if (tag == kMatrixTRC) {
    chain = MatrixTRCSteps(profile, direction, illuminant, overRange != 0);
  } else if (tag == FourCC("kTRC")) {
    chain = GraySteps(profile, direction, h.pcs, illuminant, overRange != 0);
  }
  // Turns a builder's null result, or a tag no branch took, into an error, which keeps the promise
  // of a non-empty chain.
  if (!chain) ThrowQORError(QOR_ERR_BPRO);
  return chain;
}

uint32_t EngineProfileFingerprint(QORProfile* profile, uint32_t direction, uint32_t intent, uint8_t fppf) {
  if (profile == nullptr) return 0;
  // Throws 'bPro' like the chain builder when no candidate fits.
  return EngineProfileFingerprintForTag(profile, SelectTransformTag(profile, direction, intent, fppf));
}
