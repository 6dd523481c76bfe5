#pragma once
// The engine started through the broker stand-in (as a host runs it), the procedures the
// optimized tests use, and a gamut test between sRGB and Ghostscript's default CMYK.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "brokered_engine_test.h"
#include "qor/fourcc.h"
#include "qor/interface2.h"
#include "qor/packing.h"
#include "qor_broker/qor_broker.h"
#include "runtime/qor_globals.h"
#include "transform/qor_transform.h"

inline constexpr const char* kGhostscriptCMYK = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

class BrokeredOptimizedTest : public BrokeredEngineTest {
 protected:
  void SetUp() override {
    ResetBroker();
    ASSERT_EQ(StartThroughBroker(&engine), 1);
    fromCode = Proc<QOR_ProfileFromCodeProc2>("ProfileFromCode");
    makeBuffer = Proc<QOR_MakeBufferProfileProc2>("MakeBufferProfile");
    unReferenceProfile = Proc<QOR_UnReferenceProfileProc2>("UnReferenceProfile");
    makeGamutTest = Proc<QOR_MakeGamutTestProc2>("MakeGamutTest");
    apply = Proc<QOR_ApplyTransformProc2>("ApplyTransform");
    unReferenceTransform = Proc<QOR_UnReferenceTransformProc2>("UnReferenceTransform");
    makeNOP = Proc<QOR_MakeNOPTransformProc2>("MakeNOPTransform");
    ASSERT_TRUE(fromCode && makeBuffer && unReferenceProfile && makeGamutTest && apply && unReferenceTransform &&
                makeNOP);
    ASSERT_EQ(fromCode(&srgb, FourCC("sRGB")), 0u);
    // Opening a file profile makes the engine's own catalogue strings once; they live as long
    // as the engine and are not this test's objects.
    if (QORProfileRef warm = OpenFile(kGhostscriptCMYK)) {
      unReferenceProfile(warm);
      profiles.clear();
    }
    for (QORPooled* p = engine->FirstPooled(); p != nullptr; p = p->NextPooled()) before.insert(p);
  }

  void TearDown() override {
    for (QORTransformRef t : transforms) EXPECT_EQ(unReferenceTransform(reinterpret_cast<QORObjectRef>(t)), 0u);
    for (QORProfileRef p : profiles) EXPECT_EQ(unReferenceProfile(p), 0u);
    EXPECT_EQ(unReferenceProfile(srgb), 0u);
    if (GlobalEngine().load() == engine) {
      // The engine list (made by an engine choice) holds the names of its entries.
      delete engine->EngineListSlot();
      engine->EngineListSlot() = nullptr;
      for (QORPooled* p = engine->FirstPooled(); p != nullptr; p = p->NextPooled()) {
        if (before.count(p) == 0 && p != Internal(srgb))
          ADD_FAILURE() << "still alive: " << typeid(*p).name() << " references " << p->ReferenceCount();
      }
    }
    EXPECT_EQ(QORBrokerErrorReportCount(), 0u);
    ResetBroker();
    EXPECT_EQ(qor_broker::LiveContainerCount(), 0u);
  }

  // A profile from a file, released at the end of the test; null when the file is missing.
  QORProfileRef OpenFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    if (bytes.empty()) return nullptr;
    QORProfileRef p = nullptr;
    EXPECT_EQ(makeBuffer(&p, bytes.data(), uint32_t(bytes.size())), 0u);
    if (p != nullptr) profiles.push_back(p);
    return p;
  }

  // Kept until the end of the test.
  QORTransformRef Keep(QORTransformRef t) {
    transforms.push_back(t);
    return t;
  }
  QORTransformRef Keep(QORTransform* t) { return Keep(Handle(t)); }

  static QORPooled* Internal(QORProfileRef p) { return reinterpret_cast<QORPooled*>(p); }
  static QORTransform* Internal(QORTransformRef t) {
    return static_cast<QORTransform*>(reinterpret_cast<QORPooled*>(t));
  }
  static QORTransformRef Handle(QORTransform* t) {
    return reinterpret_cast<QORTransformRef>(static_cast<QORPooled*>(t));
  }

  // The gamut test sRGB -> Ghostscript CMYK (relative colorimetric) through the procedure.
  QORTransformRef SRGBToCMYKGamutTest() {
    QORProfileRef cmyk = OpenFile(kGhostscriptCMYK);
    if (cmyk == nullptr) return nullptr;
    QORTransformRef g = nullptr;
    EXPECT_EQ(makeGamutTest(&g, srgb, cmyk, 1, nullptr), 0u);
    return g != nullptr ? Keep(g) : nullptr;
  }

  // One mask byte per 'prgb' pixel.
  std::vector<uint8_t> Mask(QORTransformRef t, const std::vector<uint8_t>& prgb) {
    std::vector<uint8_t> out(prgb.size() / 4);
    EXPECT_EQ(apply(t, prgb.data(), out.data(), uint32_t(out.size()), QORPacking_prgb, QORPacking_g8k0, nullptr), 0u);
    return out;
  }

  QORGlobals* engine = nullptr;
  std::set<QORPooled*> before;
  QORProfileRef srgb = nullptr;
  std::vector<QORProfileRef> profiles;
  std::vector<QORTransformRef> transforms;
  QOR_ProfileFromCodeProc2 fromCode = nullptr;
  QOR_MakeBufferProfileProc2 makeBuffer = nullptr;
  QOR_UnReferenceProfileProc2 unReferenceProfile = nullptr;
  QOR_MakeGamutTestProc2 makeGamutTest = nullptr;
  QOR_ApplyTransformProc2 apply = nullptr;
  QOR_UnReferenceTransformProc2 unReferenceTransform = nullptr;
  QOR_MakeNOPTransformProc2 makeNOP = nullptr;
};

// 'prgb' pixels (pad first) over an n^3 grid of 0..255.
inline std::vector<uint8_t> RGBGrid(uint32_t n) {
  std::vector<uint8_t> p;
  for (uint32_t r = 0; r < n; ++r)
    for (uint32_t g = 0; g < n; ++g)
      for (uint32_t b = 0; b < n; ++b)
        for (uint32_t v : {0u, r * 255 / (n - 1), g * 255 / (n - 1), b * 255 / (n - 1)}) p.push_back(uint8_t(v));
  return p;
}
