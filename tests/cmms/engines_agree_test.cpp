// The built-in engine, the colour system stand-in ('icm2') and the direct CMM stand-in
// ('dcmm') convert the same profile pairs alike: sRGB to the machine's CMYK and wide-gamut
// profiles, every intent, compensation off and on, measured in Lab through the destination.
#include <lcms2.h>

#include <algorithm>
#include <cstdio>

#include "cmm_fixture.h"

namespace {

struct Measured {
  double mean = 0, max = 0, p99 = 0;
};

// The 16^3 grid of 'PRGB' pixels.
std::vector<uint16_t> Grid() {
  std::vector<uint16_t> out;
  for (int r = 0; r < 16; ++r)
    for (int g = 0; g < 16; ++g)
      for (int b = 0; b < 16; ++b) {
        out.push_back(0);
        for (int v : {r, g, b}) out.push_back(uint16_t(v * 32768 / 15));
      }
  return out;
}

// Device values of the destination as Little CMS doubles (CMYK as ink percentages).
std::vector<cmsCIELab> ToLab(const Bytes& profile, bool cmyk, const std::vector<uint16_t>& pixels) {
  cmsHPROFILE p = cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()));
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  const cmsUInt32Number format = cmyk ? TYPE_CMYK_DBL : TYPE_RGB_DBL;
  cmsHTRANSFORM t = cmsCreateTransform(p, format, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                       cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE);
  std::vector<double> values;
  for (size_t i = 0; i < pixels.size(); i += 4) {
    if (cmyk)
      for (int c = 0; c < 4; ++c) values.push_back((32768 - pixels[i + c]) / 32768.0 * 100.0);
    else
      for (int c = 1; c < 4; ++c) values.push_back(pixels[i + c] / 32768.0);
  }
  std::vector<cmsCIELab> out(pixels.size() / 4);
  cmsDoTransform(t, values.data(), out.data(), cmsUInt32Number(out.size()));
  cmsDeleteTransform(t);
  cmsCloseProfile(lab);
  cmsCloseProfile(p);
  return out;
}

Measured Compare(const std::vector<cmsCIELab>& a, const std::vector<cmsCIELab>& b) {
  Measured m;
  std::vector<double> d(a.size());
  for (size_t i = 0; i < a.size(); ++i) {
    d[i] = cmsCIE2000DeltaE(const_cast<cmsCIELab*>(&a[i]), const_cast<cmsCIELab*>(&b[i]), 1, 1, 1);
    m.mean += d[i] / double(a.size());
    m.max = std::max(m.max, d[i]);
  }
  std::sort(d.begin(), d.end());
  m.p99 = d[d.size() * 99 / 100];
  return m;
}

}  // namespace

class EnginesAgree : public CmmTest {};

TEST_F(EnginesAgree, BuiltInColorSystemAndDirectCMMWithinOnePointFiveDeltaE) {
  const Bytes srgbBytes = SRGBBytes();
  const std::vector<NamedProfile> destinations = DestinationProfiles();
  if (srgbBytes.empty() || destinations.empty()) GTEST_SKIP() << "no profiles of the cross-check on this machine";
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_EQ(SetDirectPath(StandIn("directcmm/directcmm.so")), 0u);
  QORProfileRef srgb = Open(srgbBytes);
  const std::vector<uint16_t> grid = Grid();
  const uint32_t count = uint32_t(grid.size() / 4);
  for (const NamedProfile& destination : destinations) {
    QORProfileRef d = Open(destination.bytes);
    const bool cmyk = destination.bytes.size() > 20 && std::string(destination.bytes.begin() + 16,
                                                                   destination.bytes.begin() + 20) == "CMYK";
    for (uint32_t intent = 0; intent < 4; ++intent) {
      for (uint32_t compensation : {0u, 1u}) {
        std::vector<std::vector<cmsCIELab>> lab;
        for (uint32_t kind : {0u, kICM, kDirect}) {
          SCOPED_TRACE(destination.name + " intent " + std::to_string(intent) + " kptc " +
                       std::to_string(compensation) + " kind " + std::to_string(kind));
          const uint64_t before = kind == kICM ? system.Count(kStandInCreates) : direct.Count(kStandInCreates);
          QORTransformRef t = nullptr;
          ASSERT_EQ(Make(&t, srgb, d, intent, kind, 0, {{QOR_OPT_KPTC, compensation}}), 0u);
          if (kind != 0) {
            const uint64_t after = kind == kICM ? system.Count(kStandInCreates) : direct.Count(kStandInCreates);
            EXPECT_GT(after, before) << "the external CMM made no transform";
          }
          std::vector<uint16_t> out(grid.size());
          ASSERT_EQ(ApplyTransform(t, grid.data(), out.data(), count, QORPacking_PRGB,
                                   cmyk ? QORPacking_CMYK : QORPacking_PRGB, nullptr),
                    0u);
          Release(t);
          lab.push_back(ToLab(destination.bytes, cmyk, out));
        }
        for (size_t other : {1u, 2u}) {
          const Measured m = Compare(lab[0], lab[other]);
          std::printf("%-24s intent %u kptc %u built-in vs %s: mean %.3f p99 %.3f max %.3f\n",
                      destination.name.c_str(), intent, compensation, other == 1 ? "icm2" : "dcmm", m.mean, m.p99,
                      m.max);
          // Absolute colorimetric differs by design: the built-in engine scales to a display
          // profile's own media white, Little CMS takes a display profile's white as D50.
          if (intent != 3) {
            EXPECT_LE(m.mean, 1.5) << destination.name << " intent " << intent << " kptc " << compensation;
          }
        }
        // Without compensation both stand-ins are Little CMS with the same intents.
        if (compensation == 0) {
          EXPECT_LE(Compare(lab[1], lab[2]).max, 0.01) << destination.name << " intent " << intent;
        }
      }
    }
    Release(d);
  }
  Release(srgb);
}
