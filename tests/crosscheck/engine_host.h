#pragma once
// The engine as a host reaches it: started through the broker stand-in, profiles and
// transforms made and applied through the procedures of QORInterface2 only.

#include <cstdint>
#include <string>
#include <vector>

#include "qor/interface2.h"

class EngineHost {
 public:
  // Starts the engine; Ok() tells whether that and every procedure lookup worked.
  EngineHost();
  ~EngineHost();
  EngineHost(const EngineHost&) = delete;
  EngineHost& operator=(const EngineHost&) = delete;

  bool Ok() const { return error_.empty(); }
  const std::string& Error() const { return error_; }

  // Each returns 0 or the engine's code; outs hold one reference for the caller.
  uint32_t MakeProfile(const std::vector<uint8_t>& bytes, QORProfileRef* out);
  // The bytes of a built-in profile (ProfileFromCode, ProfileSize, ProfileData).
  uint32_t BuiltInBytes(uint32_t code, std::vector<uint8_t>& bytes);
  uint32_t MakeTransform(QORProfileRef source, QORProfileRef destination, uint32_t intent, bool bpc, bool fppf,
                         QORTransformRef* out);
  uint32_t Optimize(QORTransformRef transform, QORTransformRef* out);
  uint32_t ApplyPacked(QORTransformRef transform, const void* source, void* destination, uint32_t count,
                       uint32_t sourcePacking, uint32_t destinationPacking);
  // Interleaved samples of one size (1, 2 full range, or 4 float) in the given spaces; CMYK
  // planes hold ink amounts.
  uint32_t ApplyInterleaved(QORTransformRef transform, uint32_t sourceSpace, const void* source,
                            uint32_t destinationSpace, void* destination, uint32_t count, uint32_t bytesPerSample);
  void Release(QORProfileRef profile);
  void Release(QORTransformRef transform);

 private:
  template <class Fn>
  Fn Proc(const char* method);

  std::string error_;
  QOR_MakeBufferProfileProc2 makeBufferProfile_ = nullptr;
  QOR_ProfileFromCodeProc2 profileFromCode_ = nullptr;
  QOR_ProfileSizeProc2 profileSize_ = nullptr;
  QOR_ProfileDataProc2 profileData_ = nullptr;
  QOR_MakeColorTransformProc2 makeColorTransform_ = nullptr;
  QOR_OptimizeTransformProc2 optimizeTransform_ = nullptr;
  QOR_ApplyTransformProc2 applyTransform_ = nullptr;
  QOR_ApplyGeneralProc2 applyGeneral_ = nullptr;
  QOR_UnReferenceProfileProc2 unReferenceProfile_ = nullptr;
  QOR_UnReferenceTransformProc2 unReferenceTransform_ = nullptr;
};

uint32_t SpaceChannels(uint32_t space);
std::string CodeString(uint32_t code);
