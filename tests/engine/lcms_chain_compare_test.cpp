// Every fixture profile, in every direction and intent it supports, through the chain the
// engine builds for it, against Little CMS's unoptimized pipeline of the same tag (a float
// transform between the profile and a Lab or XYZ identity profile, with the intent that makes
// Little CMS read that tag). Differences are measured on the connection-space side (Delta E
// 2000): device results are brought to Lab through one and the same Little CMS transform.
#include <gtest/gtest.h>

#if defined(QOR_HAVE_LCMS2)

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "icc/color_spaces.h"
#include "lcms_fixtures.h"
#include "qor/fourcc.h"
#include "tag_steps_support.h"
#include "transform/engine/profile_steps.h"

namespace {

constexpr uint32_t kLab = FourCC("Lab ");
constexpr uint32_t kXYZ = FourCC("XYZ ");

bool IsPCS(uint32_t s) { return s == kLab || s == kXYZ; }

// Values in real units: Lab as L*, a*, b*; XYZ with 1.0 for the white's Y; device 0..1.
void EngineToReal(uint32_t space, const double* v, double* out, uint32_t n) {
  if (space == kLab) {
    EngineLabToLab(v, out);
  } else if (space == kXYZ) {
    for (int c = 0; c < 3; ++c) out[c] = v[c] / kEngineXYZ;
  } else {
    std::copy(v, v + n, out);
  }
}
void RealToEngine(uint32_t space, const double* v, double* out, uint32_t n) {
  if (space == kLab) {
    LabToEngineLab(v, out);
  } else if (space == kXYZ) {
    for (int c = 0; c < 3; ++c) out[c] = v[c] * kEngineXYZ;
  } else {
    std::copy(v, v + n, out);
  }
}

cmsUInt32Number DoubleFormat(uint32_t space) {
  switch (space) {
    case FourCC("GRAY"): return TYPE_GRAY_DBL;
    case FourCC("RGB "): return TYPE_RGB_DBL;
    case FourCC("CMYK"): return TYPE_CMYK_DBL;
    case kLab: return TYPE_Lab_DBL;
    case kXYZ: return TYPE_XYZ_DBL;
    default: return 0;
  }
}

// Runs real values through an unoptimized Little CMS transform (CMYK in ink percent).
std::vector<double> LcmsTransform(cmsHPROFILE from, uint32_t fromSpace, cmsHPROFILE to, uint32_t toSpace,
                                  const std::vector<double>& in, cmsUInt32Number intent = INTENT_RELATIVE_COLORIMETRIC,
                                  cmsHPROFILE middle = nullptr) {
  const uint32_t nin = ColorSpaceChannels(fromSpace), nout = ColorSpaceChannels(toSpace);
  const size_t pixels = in.size() / nin;
  std::vector<double> out(pixels * nout), src = in;
  cmsHPROFILE chain[3] = {from, middle != nullptr ? middle : to, to};
  cmsHTRANSFORM t = cmsCreateMultiprofileTransform(chain, middle != nullptr ? 3 : (to != nullptr ? 2 : 1),
                                                   DoubleFormat(fromSpace), DoubleFormat(toSpace), intent,
                                                   cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
  EXPECT_NE(t, nullptr);
  if (t == nullptr) return out;
  if (fromSpace == FourCC("CMYK"))
    for (double& v : src) v *= 100.0;
  cmsDoTransform(t, src.data(), out.data(), cmsUInt32Number(pixels));
  cmsDeleteTransform(t);
  if (toSpace == FourCC("CMYK"))
    for (double& v : out) v /= 100.0;
  return out;
}

// The connection-space profile Little CMS converts to and from: version 2, since Little CMS
// adds black point scaling of its own to perceptual and saturation with version 4 profiles.
cmsHPROFILE NewPCSProfile(uint32_t pcs) {
  if (pcs == kLab) return cmsCreateLab2Profile(nullptr);
  cmsHPROFILE h = cmsCreateXYZProfile();
  cmsSetProfileVersion(h, 2.1);
  return h;
}

// Input grid in real units.
std::vector<double> RealGrid(uint32_t space) {
  const uint32_t n = ColorSpaceChannels(space);
  if (!IsPCS(space)) return GridPixels(n, n == 1 ? 33 : (n == 4 ? 6 : 9));
  std::vector<double> lab = GridPixels(3, 9);
  for (size_t i = 0; i < lab.size(); i += 3) {
    lab[i] *= 100.0;
    lab[i + 1] = lab[i + 1] * 200.0 - 100.0;
    lab[i + 2] = lab[i + 2] * 200.0 - 100.0;
  }
  if (space == kLab) return lab;
  std::vector<double> xyz;
  for (size_t i = 0; i < lab.size(); i += 3) {
    const cmsCIELab l{lab[i], lab[i + 1], lab[i + 2]};
    cmsCIEXYZ x;
    cmsLab2XYZ(cmsD50_XYZ(), &x, &l);
    if (x.X < 0 || x.Y < 0 || x.Z < 0 || x.X > 1.0 || x.Y > 1.0 || x.Z > 1.0) continue;
    xyz.insert(xyz.end(), {x.X, x.Y, x.Z});
  }
  return xyz;
}

void ToLab(uint32_t space, const double* v, double lab[3]) {
  if (space == kXYZ)
    XYZToLabD50(v, lab);
  else
    std::copy(v, v + 3, lab);
}

// The tag Little CMS reads for a direction and intent: the float tag first, then the
// intent's table, then the first table; 0 for the matrix/TRC or gray models.
uint32_t LcmsTagFor(cmsHPROFILE h, uint32_t direction, uint32_t intent) {
  const bool toPCS = direction != kProfilePCSToDevice;
  const char* f = toPCS ? "D2B0" : "B2D0";
  const char* t = toPCS ? "A2B0" : "B2A0";
  const uint32_t digit = intent == 3 ? 1 : intent;
  const uint32_t floatTag = QOR_FOURCC(f[0], f[1], f[2], char('0' + intent));
  const uint32_t tableTag = QOR_FOURCC(t[0], t[1], t[2], char('0' + digit));
  if (cmsIsTag(h, cmsTagSignature(floatTag))) return floatTag;
  if (cmsIsTag(h, cmsTagSignature(tableTag))) return tableTag;
  const uint32_t first = QOR_FOURCC(t[0], t[1], t[2], '0');
  return cmsIsTag(h, cmsTagSignature(first)) ? first : 0;
}

// An intent that makes Little CMS read the tag; relative colorimetric when it does, so that
// no black point scaling of its own (perceptual with version 4 profiles) gets in the way.
bool LcmsIntentFor(cmsHPROFILE h, uint32_t direction, uint32_t tag, cmsUInt32Number& intent) {
  const uint32_t ours = tag == FourCC("rXYZ") || tag == FourCC("kTRC") ? 0 : tag;
  for (cmsUInt32Number i : {INTENT_RELATIVE_COLORIMETRIC, INTENT_PERCEPTUAL, INTENT_SATURATION})
    if (LcmsTagFor(h, direction, i) == ours) {
      intent = i;
      return true;
    }
  return false;
}

struct Measured {
  double deltaE = 0;
  double deviceDiff = 0;
  size_t pixels = 0;
};

struct Case {
  FixtureKind kind;
  uint32_t direction, intent;
  uint8_t fppf;
  uint32_t tag;
};

Measured Compare(QORProfile* p, const std::vector<uint8_t>& bytes, const Case& c) {
  const ProfileHeaderRecord& hd = p->Header();
  LcmsProfile lcms(bytes);
  cmsHPROFILE h = lcms.Get();
  cmsUInt32Number intent = INTENT_RELATIVE_COLORIMETRIC;
  EXPECT_TRUE(LcmsIntentFor(h, c.direction, c.tag, intent)) << "Little CMS reads another tag";
  // Little CMS scales black points of its own in perceptual and saturation transforms with
  // version 4 profiles; as version 2 it reads the same tags without.
  if (intent != INTENT_RELATIVE_COLORIMETRIC) cmsSetProfileVersion(h, 2.1);
  uint32_t pcs = 0;
  int32_t white[3];
  StepChainPtr chain = MakeProfileSteps(p, c.direction, c.intent, pcs, white, 0, 0, c.fppf, 0);
  const bool toDevice = c.direction == kProfilePCSToDevice;
  const uint32_t in = toDevice ? hd.pcs : hd.colorSpace, out = toDevice ? hd.colorSpace : hd.pcs;
  const uint32_t nin = ColorSpaceChannels(in), nout = ColorSpaceChannels(out);

  // Connection-space inputs of a device side are the device grid's colours (Little CMS's
  // forward transform): colours the profile can reproduce.
  std::vector<double> real = RealGrid(in);
  if (toDevice) {
    cmsHPROFILE pcsProfile = NewPCSProfile(hd.pcs);
    real = LcmsTransform(h, hd.colorSpace, pcsProfile, hd.pcs, RealGrid(hd.colorSpace), intent);
    cmsCloseProfile(pcsProfile);
  }
  const size_t pixels = real.size() / nin;
  std::vector<double> engineIn(real.size());
  for (size_t i = 0; i < pixels; ++i) RealToEngine(in, &real[i * nin], &engineIn[i * nin], nin);
  std::vector<double> ours = RunChainPixels(chain.get(), engineIn, nin, nout);
  for (size_t i = 0; i < pixels; ++i) {
    double v[16];
    EngineToReal(out, &ours[i * nout], v, nout);
    std::copy(v, v + nout, &ours[i * nout]);
  }

  std::vector<double> theirs;
  if (hd.deviceClass == FourCC("link")) {
    theirs = LcmsTransform(h, in, nullptr, out, real, intent);
  } else {
    cmsHPROFILE pcsIn = NewPCSProfile(in), pcsOut = NewPCSProfile(hd.pcs);
    if (hd.deviceClass == FourCC("abst"))
      theirs = LcmsTransform(pcsIn, in, pcsOut, out, real, intent, h);
    else if (toDevice)
      theirs = LcmsTransform(pcsOut, in, h, out, real, intent);
    else
      theirs = LcmsTransform(h, in, pcsOut, out, real, intent);
    cmsCloseProfile(pcsIn);
    cmsCloseProfile(pcsOut);
  }

  Measured m;
  m.pixels = pixels;
  if (IsPCS(out)) {
    for (size_t i = 0; i < pixels; ++i) {
      double a[3], b[3];
      ToLab(out, &ours[i * 3], a);
      ToLab(out, &theirs[i * 3], b);
      m.deltaE = std::max(m.deltaE, DeltaE2000(a, b));
    }
    return m;
  }
  // Device results: clamped as the engine's integer outputs are, then brought to Lab alike.
  for (double& v : ours) v = std::clamp(v, 0.0, 1.0);
  for (double& v : theirs) v = std::clamp(v, 0.0, 1.0);
  for (size_t i = 0; i < ours.size(); ++i) m.deviceDiff = std::max(m.deviceDiff, std::fabs(ours[i] - theirs[i]));
  std::vector<double> labOurs(pixels * 3), labTheirs(pixels * 3);
  if (hd.deviceClass == FourCC("link")) {
    for (size_t i = 0; i < pixels; ++i) {
      PressInkToLab(&ours[i * 4], &labOurs[i * 3]);
      PressInkToLab(&theirs[i * 4], &labTheirs[i * 3]);
    }
  } else {
    cmsHPROFILE lab = cmsCreateLab2Profile(nullptr);
    labOurs = LcmsTransform(h, out, lab, kLab, ours, intent);
    labTheirs = LcmsTransform(h, out, lab, kLab, theirs, intent);
    cmsCloseProfile(lab);
  }
  for (size_t i = 0; i < pixels; ++i) m.deltaE = std::max(m.deltaE, DeltaE2000(&labOurs[i * 3], &labTheirs[i * 3]));
  return m;
}

}  // namespace

TEST(LcmsChainCompare, EveryFixtureDirectionAndIntent) {
  if (!LcmsFixturesAvailable()) GTEST_SKIP() << "no Little CMS";
  StepEngine engine;
  const TempDir scratch("qor_h11_chain_compare");
  const std::string& dir = scratch.Path();
  // lut8 tags part further: their curves are smoothed (a moving average over 17 entries),
  // which moves dark colours by up to 1.1, and a Lab-input lut8 table whose grid has its
  // centre node at 0.5 is read without the 256/255 a*/b* scale (the neutral probe cannot
  // tell the encodings apart there), which shifts neutrals by half a unit of a* and b*:
  // up to 2.0 through the fixture's B2A0. Measured maxima: lut8 1.98 (lut8_rgb_lab B2A0),
  // every other tag 0.32 (lut16_rgb_lab B2A0).
  constexpr double kBound = 0.5, kLut8Bound = 2.0;
  double worst = 0, worstDevice = 0;
  std::set<std::tuple<FixtureKind, uint32_t, uint32_t>> done;
  int compared = 0;
  for (FixtureKind kind : AllFixtureKinds()) {
    const std::vector<uint8_t> bytes = ReadFileBytes(WriteFixtureProfile(kind, dir));
    ProfileHandle profile(engine, bytes);
    LcmsProfile lcms(bytes);
    ASSERT_NE(profile.Get(), nullptr);
    ASSERT_NE(lcms.Get(), nullptr);
    const uint32_t cls = profile->Header().deviceClass;
    std::vector<uint32_t> directions = {kProfileDeviceToPCS, kProfilePCSToDevice};
    if (cls == FourCC("link")) directions = {kProfileDeviceLink};
    if (cls == FourCC("abst")) directions = {kProfileAbstract};
    for (uint32_t direction : directions)
      for (uint32_t intent = 0; intent <= 3; ++intent)
        for (uint8_t fppf : {0, 1}) {
          uint32_t tag = 0;
          if (CodeOf([&] { tag = SelectTransformTag(profile.Get(), direction, intent, fppf); }) != 0) continue;
          if (!done.insert({kind, direction, tag}).second) continue;
          const Case c{kind, direction, intent, fppf, tag};
          SCOPED_TRACE(std::string(FixtureKindName(kind)) + " direction " + std::to_string(direction) + " " +
                       SigName(tag));
          Measured m;
          const uint32_t err = CodeOf([&] { m = Compare(profile.Get(), bytes, c); });
          EXPECT_EQ(err, 0u);
          if (err != 0) continue;
          std::printf("  %-16s direction %u intent %u %s: %zu colours, max dE2000 %.4f, max device difference %.5f\n",
                      FixtureKindName(kind), direction, intent, SigName(tag).c_str(), m.pixels, m.deltaE,
                      m.deviceDiff);
          const bool lut8 = tag != FourCC("rXYZ") && tag != FourCC("kTRC") && profile->TagType(tag) == FourCC("mft1");
          EXPECT_LT(m.deltaE, lut8 ? kLut8Bound : kBound);
          EXPECT_LT(m.deviceDiff, 0.03);
          worst = std::max(worst, m.deltaE);
          worstDevice = std::max(worstDevice, m.deviceDiff);
          ++compared;
        }
  }
  std::printf("chains compared: %d, max dE2000 %.4f, max device difference %.5f\n", compared, worst, worstDevice);
  EXPECT_GE(compared, 30);
}

#endif  // QOR_HAVE_LCMS2
