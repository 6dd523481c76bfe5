#pragma once
// Tone mapping of high-dynamic-range float RGB into [0, 1]: three curves ('curv'), exposure
// and gamma ('exga') or highlight compression ('hico'). Other modes make a transform that
// writes nothing. It describes itself as a GLSL function with, for 'curv', one 1D texture.

#include <cstdint>

#include "qor/interface2.h"
#include "transform/qor_transform.h"

class QORProfile;

class QORHDRToningTransform : public QORTransform {
 public:
  static constexpr uint32_t kTexels = 2048;

  // Copies the block (exposure clamped to [-20, 20] and gamma to [0.1, 9.99] for 'exga') and,
  // for 'curv', the curves' values; 'parm' for fewer than two values or a copy that fails.
  QORHDRToningTransform(QORGlobals* engine, const QORHDRParameters& parameters);
  ~QORHDRToningTransform() override;

  void ApplyPixels(const void* source, void* destination, uint32_t count, uint32_t sourcePacking,
                   uint32_t destinationPacking) override;
  bool IsSampleable() override { return false; }
  void ShaderFunctionName(uint32_t language, uint32_t serial, char* name, uint32_t capacity, uint8_t option1,
                          uint8_t option2) override;
  uint32_t ShaderFamily(uint32_t language) override;
  void ShaderSource(uint32_t language, const char* name, QORString** outText, uint32_t* outCount) override;
  uint32_t ShaderParameterCount(uint32_t language) override;
  uint32_t ShaderParameterSize(uint32_t language, uint32_t index) override;
  void ShaderParameterData(uint32_t language, const char* name, uint32_t index, QORShaderParameterDesc* desc) override;

  const QORHDRParameters& Parameters() const noexcept { return parameters_; }
  // The 'curv' texture: 2048 texels of R, G, B, 0 (four f32 each) resampling the curves.
  void CurveTexels(float* texels) const;

 private:
  QORHDRParameters parameters_;
  float* curves_[3] = {};
};

// The toning, a device link re-applying the RGB profile's tone curves, and the transform from
// the profile to the destination, concatenated; one reference. 'uSpc' for a profile that is
// not RGB.
QORTransform* NewHDRToningTransform(QORProfile* profile, QORProfile* destination, uint32_t intent,
                                    const QORHDRParameters& parameters, const QOROptionList* options);
