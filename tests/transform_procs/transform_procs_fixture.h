#pragma once
// A host of the transform procedures: the engine started through the broker stand-in, the
// procedures fetched by name from "QORInterface2", profiles opened from bytes, and a check
// that every object the test made is released by its end.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "brokered_engine_test.h"
#include "qor/fourcc.h"
#include "qor/interface2.h"
#include "qor/packing.h"
#include "qor/qor.h"
#include "qor_broker/qor_broker.h"
#include "runtime/qor_globals.h"

using Bytes = std::vector<uint8_t>;

inline Bytes ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

class TransformProcs : public BrokeredEngineTest {
 protected:
  void SetUp() override {
    ResetBroker();
    ASSERT_EQ(StartThroughBroker(&engine), 1);
#define QOR_FETCH(name) name = Proc<QOR_##name##Proc2>(#name); ASSERT_NE(name, nullptr) << #name
    QOR_FETCH(MakeBufferProfile);
    QOR_FETCH(UnReferenceProfile);
    QOR_FETCH(MakeString);
    QOR_FETCH(UnReferenceString);
    QOR_FETCH(ReferenceTransform);
    QOR_FETCH(UnReferenceTransform);
    QOR_FETCH(MakeColorTransform);
    QOR_FETCH(MakeGamutTest);
    QOR_FETCH(LoadTransform);
    QOR_FETCH(UnloadTransform);
    QOR_FETCH(TransformColorSpaces);
    QOR_FETCH(TransformComponents);
    QOR_FETCH(ApplyTransform);
    QOR_FETCH(ApplyGeneral);
    QOR_FETCH(ConcatTransforms);
    QOR_FETCH(MergeTransforms);
    QOR_FETCH(OptimizeTransform);
    QOR_FETCH(QueryTransform);
    QOR_FETCH(MakeCompressXYZ);
    QOR_FETCH(MakeExtractChannel);
    QOR_FETCH(MakeSubsetChannels);
    QOR_FETCH(MakeSpotMixerXYZ);
    QOR_FETCH(MakeAlphaMixerXYZ);
    QOR_FETCH(MakeCheckerMixerXYZ);
    QOR_FETCH(MakeTintMixerXYZ);
    QOR_FETCH(MakeNOPTransform);
    QOR_FETCH(MakeNullWhiteXYZ);
    QOR_FETCH(MakeTableTransform);
    QOR_FETCH(MakeHDRTransform);
#undef QOR_FETCH
  }

  void TearDown() override {
    if (engine != nullptr && GlobalEngine().load() == engine) {
      // The database of installed profiles (made when a large profile looked for its
      // installed equal) holds its descriptions; nothing else may be left.
      engine->DeleteDatabase();
      // The engine list (made by an engine choice) holds the names of its entries.
      delete engine->EngineListSlot();
      engine->EngineListSlot() = nullptr;
      EXPECT_EQ(engine->FirstPooled(), nullptr) << "an object is still alive";
    }
    ResetBroker();
  }

  QORProfileRef Open(const Bytes& bytes) {
    QORProfileRef p = nullptr;
    EXPECT_EQ(MakeBufferProfile(&p, bytes.data(), uint32_t(bytes.size())), 0u);
    return p;
  }
  void Release(QORProfileRef p) {
    if (p != nullptr) {
      EXPECT_EQ(UnReferenceProfile(p), 0u);
    }
  }
  void Release(QORTransformRef t) {
    if (t != nullptr) {
      EXPECT_EQ(UnReferenceTransform(t), 0u);
    }
  }

  // A transform from source to destination (one reference) with the option list given.
  QORTransformRef Make(QORProfileRef source, QORProfileRef destination, uint32_t intent,
                       const QOROptionList* options = nullptr) {
    QORTransformRef t = nullptr;
    EXPECT_EQ(MakeColorTransform(&t, source, destination, intent, options), 0u);
    return t;
  }

  QORGlobals* engine = nullptr;
  QOR_MakeBufferProfileProc2 MakeBufferProfile;
  QOR_UnReferenceProfileProc2 UnReferenceProfile;
  QOR_MakeStringProc2 MakeString;
  QOR_UnReferenceStringProc2 UnReferenceString;
  QOR_ReferenceTransformProc2 ReferenceTransform;
  QOR_UnReferenceTransformProc2 UnReferenceTransform;
  QOR_MakeColorTransformProc2 MakeColorTransform;
  QOR_MakeGamutTestProc2 MakeGamutTest;
  QOR_LoadTransformProc2 LoadTransform;
  QOR_UnloadTransformProc2 UnloadTransform;
  QOR_TransformColorSpacesProc2 TransformColorSpaces;
  QOR_TransformComponentsProc2 TransformComponents;
  QOR_ApplyTransformProc2 ApplyTransform;
  QOR_ApplyGeneralProc2 ApplyGeneral;
  QOR_ConcatTransformsProc2 ConcatTransforms;
  QOR_MergeTransformsProc2 MergeTransforms;
  QOR_OptimizeTransformProc2 OptimizeTransform;
  QOR_QueryTransformProc2 QueryTransform;
  QOR_MakeCompressXYZProc2 MakeCompressXYZ;
  QOR_MakeExtractChannelProc2 MakeExtractChannel;
  QOR_MakeSubsetChannelsProc2 MakeSubsetChannels;
  QOR_MakeSpotMixerXYZProc2 MakeSpotMixerXYZ;
  QOR_MakeAlphaMixerXYZProc2 MakeAlphaMixerXYZ;
  QOR_MakeCheckerMixerXYZProc2 MakeCheckerMixerXYZ;
  QOR_MakeTintMixerXYZProc2 MakeTintMixerXYZ;
  QOR_MakeNOPTransformProc2 MakeNOPTransform;
  QOR_MakeNullWhiteXYZProc2 MakeNullWhiteXYZ;
  QOR_MakeTableTransformProc2 MakeTableTransform;
  QOR_MakeHDRTransformProc2 MakeHDRTransform;
};

// An option list of up to eight entries.
struct Options {
  uint32_t words[1 + 2 * 8] = {};
  Options(std::initializer_list<QOROptionEntry> entries) {
    for (const QOROptionEntry& e : entries) {
      words[1 + 2 * words[0]] = e.code;
      words[2 + 2 * words[0]] = e.value;
      ++words[0];
    }
  }
  const QOROptionList* get() const { return reinterpret_cast<const QOROptionList*>(words); }
};
