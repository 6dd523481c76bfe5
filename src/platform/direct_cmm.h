#pragma once
// A loaded direct external CMM library: its module and six entry points, counted by those who
// hold it (the engine for its current library, every transform made by it), unloaded with
// the last holder, so that a transform always reaches the library that made it.

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/direct_cmm_api.h"

namespace platform {

struct DirectCMMLibrary {
  void* module = nullptr;
  QORxCMMCreateMultiProfileTransform create = nullptr;
  QORxCMMCreateMultiProfileTransformEx createEx = nullptr;
  QORxCMMIsBlackPointCompensationSupported isBPCSupported = nullptr;
  QORxCMMDeleteTransform deleteTransform = nullptr;
  QORxCMMTranslateColors translateColors = nullptr;
  QORxCMMTranslateColorsGeneral translateGeneral = nullptr;
  std::atomic<uint32_t> holders{1};
};

// One holder; null when the path is not absolute or the library does not load. Entry points
// the library lacks stay null.
DirectCMMLibrary* OpenDirectCMMLibrary(const std::string& path);
void HoldDirectCMMLibrary(DirectCMMLibrary* library) noexcept;
// Unloads with the last holder; null does nothing.
void ReleaseDirectCMMLibrary(DirectCMMLibrary* library) noexcept;

}  // namespace platform
